// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>

#include <optional>

// The main window's resize rule as plain arithmetic, in twips and single precision.
//
// The window keeps a minimum outer size (stored at the end of start-up; zero before) and the
// playback area takes the rest of the window: its height is the outer height less its top and
// 700, its width the outer width less its left and 350. Height and width are handled
// independently; a dimension under its minimum is set back to the minimum and the area is fitted
// in the pass that setting raises.
namespace resizerule {

enum class WindowState
{
    Normal,
    Minimized,
    Maximized
};

struct Input
{
    WindowState state = WindowState::Normal;
    float outerWidth = 0;  // twips, frame and caption bar included
    float outerHeight = 0; // twips
    qint16 minWidth = 0;   // twips; 0 until start-up stores it
    qint16 minHeight = 0;
    float areaLeft = 0; // the playback area's position in the client area, twips
    float areaTop = 0;
};

// What one pass sets. A window dimension set here raises another pass at once for the new size.
struct Step
{
    std::optional<float> windowHeight;
    std::optional<float> windowWidth;
    std::optional<float> areaHeight;
    std::optional<float> areaWidth;
};

inline constexpr float kBottomMargin = 700.0f;
inline constexpr float kRightMargin = 350.0f;

// One pass of the rule for the given size.
Step pass(const Input& in);

// The outcome of a pass together with the passes its own size changes raise: the window size to
// set (if any) and the playback area size that ends up in force. A maximized window cannot be
// resized: when it is smaller than the minimum its size is left alone and the area is fitted to
// the size it has, never below zero.
struct Outcome
{
    std::optional<float> windowWidth;
    std::optional<float> windowHeight;
    std::optional<float> areaWidth;
    std::optional<float> areaHeight;
};
Outcome apply(const Input& in);

} // namespace resizerule
