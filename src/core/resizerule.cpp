// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/resizerule.h"

#include <algorithm>

namespace resizerule {

Step pass(const Input& in)
{
    Step step;
    if (in.state == WindowState::Minimized)
        return step;
    if (in.outerHeight < static_cast<float>(in.minHeight))
        step.windowHeight = static_cast<float>(in.minHeight);
    else
        step.areaHeight = in.outerHeight - in.areaTop - kBottomMargin;
    if (in.outerWidth < static_cast<float>(in.minWidth))
        step.windowWidth = static_cast<float>(in.minWidth);
    else
        step.areaWidth = in.outerWidth - in.areaLeft - kRightMargin;
    return step;
}

Outcome apply(const Input& in)
{
    Outcome out;
    if (in.state == WindowState::Minimized)
        return out;
    Input now = in;
    const Step first = pass(now);
    if (in.state == WindowState::Maximized && (first.windowHeight || first.windowWidth)) {
        // A maximized window keeps the size the screen gives it; fit the area to that.
        out.areaHeight = std::max(0.0f, now.outerHeight - now.areaTop - kBottomMargin);
        out.areaWidth = std::max(0.0f, now.outerWidth - now.areaLeft - kRightMargin);
        return out;
    }
    // Setting the height raises a pass for the new height (which also looks at the width, and may
    // set it, raising one more); the outer pass then goes on with its width step on the size the
    // inner passes left. Every clamped dimension ends at its minimum, so the area ends fitted to
    // the final size in both dimensions.
    if (first.windowHeight) {
        out.windowHeight = first.windowHeight;
        now.outerHeight = *first.windowHeight;
    }
    if (first.windowWidth) {
        out.windowWidth = first.windowWidth;
        now.outerWidth = *first.windowWidth;
    }
    const Step settled = pass(now);
    out.areaHeight = settled.areaHeight;
    out.areaWidth = settled.areaWidth;
    return out;
}

} // namespace resizerule
