// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSlider>

#include <optional>

// The transport bar's position slider, which also shows the in and out marks of a clip: a tick
// at each mark and, when both are set, the range between them on the groove. The marks are in
// the slider's own units (milliseconds).
class MarkSlider : public QSlider
{
    Q_OBJECT
public:
    explicit MarkSlider(QWidget* parent = nullptr);

    void setMarks(std::optional<int> in, std::optional<int> out);
    std::optional<int> inMark() const { return m_in; }
    std::optional<int> outMark() const { return m_out; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The x coordinate of `value` along the groove.
    int xOf(int value) const;

    std::optional<int> m_in;
    std::optional<int> m_out;
};
