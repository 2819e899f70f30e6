// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/transportbar.h"

#include "core/playback/playbacktexts.h"
#include "playback/markslider.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSlider>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Picks what glyphIcon paints. Each value needs its own case in the switch there; a value without
// one leaves the icon fully transparent.
enum class Glyph
{
    Play,
    Pause,
    Stop,
    FrameBack,
    FrameForward,
    Snapshot,
    Export,
    InMark,
    OutMark,
};

// Every coordinate in glyphIcon is in these 12 logical units, so one drawing serves both pixmap
// scales.
constexpr int kIconSize = 12;
// Buttons are fixed at 20 by 20, which leaves 4 pixels around the 12-pixel icon on each side.
constexpr int kButtonSize = 20;

// Light glyphs that read well on the dark bar whatever the widget style.
QIcon glyphIcon(Glyph glyph)
{
    // Four pixmaps are added: a light and a grey colour for Normal and Disabled, each at scale 1
    // (12 px) and 2 (24 px). QIcon then picks the sharp one on high-DPI screens and shows grey
    // when the button is disabled.
    QIcon icon;
    for (const auto& [mode, colour] : {std::pair{QIcon::Normal, QColor(230, 230, 230)},
                                       {QIcon::Disabled, QColor(110, 110, 110)}}) {
        for (int scale = 1; scale <= 2; ++scale) {
            QPixmap pixmap(kIconSize * scale, kIconSize * scale);
            pixmap.fill(Qt::transparent);
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // Scaling the painter lets each shape be written once in logical units; at scale 2 a
            // bar 3 units wide becomes 6 pixels.
            p.scale(scale, scale);
            // Shapes are filled only, with no outline, so their edges sit exactly on the given
            // coordinates.
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            const qreal s = kIconSize;
            // Fills a triangle whose base is the vertical line x = left (y 1 to s - 1) and whose
            // tip is at x = right, halfway down. With left < right it points right; with left >
            // right it points left, as FrameBack's triangle(11, 4) does.
            auto triangle = [&](qreal left, qreal right) {
                QPainterPath path;
                path.moveTo(left, 1);
                path.lineTo(right, s / 2);
                path.lineTo(left, s - 1);
                path.closeSubpath();
                p.drawPath(path);
            };
            switch (glyph) {
            case Glyph::Play:
                triangle(2, s - 1);
                break;
            case Glyph::Pause:
                // Two 3-wide bars at x 2 to 5 and 7 to 10, with a gap of 2 between them.
                p.drawRect(QRectF(2, 1, 3, s - 2));
                p.drawRect(QRectF(s - 5, 1, 3, s - 2));
                break;
            case Glyph::Stop:
                // An 8 by 8 square, inset 2 on every side.
                p.drawRect(QRectF(2, 2, s - 4, s - 4));
                break;
            case Glyph::FrameBack:
                // A bar at x 1 to 3, then a left-pointing triangle with its tip at 4, leaving one
                // unit between bar and tip.
                p.drawRect(QRectF(1, 1, 2, s - 2));
                triangle(s - 1, 4);
                break;
            case Glyph::FrameForward:
                // The mirror of FrameBack: the tip at 8, then the bar from 9 to 11.
                triangle(1, s - 4);
                p.drawRect(QRectF(s - 3, 1, 2, s - 2));
                break;
            case Glyph::Snapshot: {
                // A camera: body, lens (cut out) and viewfinder.
                QPainterPath body;
                // The body spans y 3 to 10.5. The viewfinder rect (x 3.5 to 7.5, y 1.5 to 3.5)
                // overlaps its top edge so the two fill as one shape.
                body.addRoundedRect(QRectF(0.5, 3, s - 1, s - 4.5), 1.5, 1.5);
                body.addRect(QRectF(3.5, 1.5, 4, 2));
                QPainterPath lens;
                lens.addEllipse(QPointF(s / 2, s / 2 + 1.25), 2.5, 2.5);
                // Subtracting the lens (radius 2.5 around (6, 7.25)) cuts a hole through the body.
                // The dot drawn next, radius 1.2, leaves a ring 1.3 wide around it.
                p.drawPath(body.subtracted(lens));
                p.drawEllipse(QPointF(s / 2, s / 2 + 1.25), 1.2, 1.2);
                break;
            }
            case Glyph::InMark:
            case Glyph::OutMark: {
                // A bracket opening onto the clip ("[" and "]"), with a small flag inside.
                const bool in = glyph == Glyph::InMark;
                // The In bar runs from x 2 to 3.5 and the Out bar from 8.5 to 10, so each sits 2
                // units from its outer edge.
                const qreal edge = in ? 2 : s - 3.5;
                p.drawRect(QRectF(edge, 1, 1.5, s - 2));
                // The top and bottom serifs are 4 wide and start at the bar's outer edge: from 2
                // to 6 for In, and from 6 to 10 for Out, so they point inward.
                p.drawRect(QRectF(in ? edge : edge - 2.5, 1, 4, 1.5));
                p.drawRect(QRectF(in ? edge : edge - 2.5, s - 2.5, 4, 1.5));
                // The flag points into the clip: for In a triangle from 5 to 10, for Out one from
                // 7 to 2.
                if (in)
                    triangle(5, s - 2);
                else
                    triangle(s - 5, 2);
                break;
            }
            case Glyph::Export: {
                // An arrow up and out of an open tray.
                p.drawRect(QRectF(1, s - 2.5, s - 2, 1.5));
                p.drawRect(QRectF(1, s - 6, 1.5, 4));
                p.drawRect(QRectF(s - 2.5, s - 6, 1.5, 4));
                p.drawRect(QRectF(s / 2 - 0.75, 4, 1.5, s - 7));
                QPainterPath head;
                head.moveTo(s / 2, 0.5);
                head.lineTo(s / 2 + 3.5, 4.5);
                head.lineTo(s / 2 - 3.5, 4.5);
                head.closeSubpath();
                p.drawPath(head);
                break;
            }
            }
            // The painter is ended before the pixmap is handed to the icon, so the icon gets the
            // finished drawing.
            p.end();
            // The ratio tells QIcon that the 24-pixel pixmap is the 2x form of the 12-unit icon,
            // not a bigger icon.
            pixmap.setDevicePixelRatio(scale);
            icon.addPixmap(pixmap, mode);
        }
    }
    return icon;
}

// Every bar button is built the same way: a fixed size, flat until hovered, and never focused, so
// keys stay with the playback area. `name` becomes both the accessible name and the tooltip; the
// constructor later replaces some tooltips to add the key.
QToolButton* makeButton(QWidget* parent, Glyph glyph, const QString& name)
{
    auto* button = new QToolButton(parent);
    button->setIcon(glyphIcon(glyph));
    button->setIconSize(QSize(kIconSize, kIconSize));
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setAccessibleName(name);
    button->setToolTip(name);
    return button;
}

} // namespace

// The initialisers follow the members' declaration order. The menu is made without a parent and is
// owned by m_exportMenu; every other part is a child of the bar.
TransportBar::TransportBar(QWidget* parent)
    : QWidget(parent), m_playPause(makeButton(this, Glyph::Play, QStringLiteral("播放"))),
      m_stop(makeButton(this, Glyph::Stop, QStringLiteral("停止"))),
      m_frameBack(makeButton(this, Glyph::FrameBack, QStringLiteral("上一格"))),
      m_frameForward(makeButton(this, Glyph::FrameForward, QStringLiteral("下一格"))),
      m_inMark(makeButton(this, Glyph::InMark, QStringLiteral("入點"))),
      m_outMark(makeButton(this, Glyph::OutMark, QStringLiteral("出點"))),
      m_slider(new MarkSlider(this)), m_time(new QLabel(this)), m_speed(new QLabel(this)),
      m_snapshot(makeButton(this, Glyph::Snapshot, QStringLiteral("擷取畫面"))),
      m_export(makeButton(this, Glyph::Export, QStringLiteral("匯出本檔…"))),
      m_exportThis(new QAction(QStringLiteral("匯出本檔…"), this)),
      m_exportClip(new QAction(QStringLiteral("匯出片段…"), this)), m_exportMenu(new QMenu)
{
    // Fixed dark colours, with the Window colour filled in, keep the bar dark whatever the style
    // or theme.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(32, 32, 32));
    pal.setColor(QPalette::WindowText, QColor(220, 220, 220));
    pal.setColor(QPalette::Button, QColor(48, 48, 48));
    setPalette(pal);
    QFont small = font();
    // Texts shrink to 85% of the inherited size, for example 10 pt becomes 8.5 pt.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);

    m_playPause->setToolTip(QStringLiteral("播放 / 暫停 (空白鍵)"));
    m_frameBack->setToolTip(QStringLiteral("上一格 (,)"));
    m_frameForward->setToolTip(QStringLiteral("下一格 (.)"));
    m_snapshot->setToolTip(
        QStringLiteral("擷取畫面 (S)\n以錄影的原始解析度存成 PNG，不受畫面放大影響"));
    m_inMark->setToolTip(QStringLiteral("入點 (I)"));
    m_outMark->setToolTip(QStringLiteral("出點 (O)"));
    // A click exports the recording; the arrow opens the menu, which also exports a clip.
    m_exportMenu->addAction(m_exportThis);
    m_exportMenu->addAction(m_exportClip);
    m_export->setMenu(m_exportMenu.get());
    // With MenuButtonPopup, the button's body emits clicked and its arrow opens the menu. The 12
    // extra pixels (32 in all) make room for the arrow.
    m_export->setPopupMode(QToolButton::MenuButtonPopup);
    m_export->setFixedWidth(kButtonSize + 12);

    m_slider->setFocusPolicy(Qt::NoFocus);
    m_slider->setAccessibleName(QStringLiteral("播放位置"));
    m_slider->setToolTip(QStringLiteral("播放位置 (← →)"));
    // The slider counts milliseconds and stays empty (0 to 0) until setDuration. A single step
    // moves 1000 ms and a page step 5000 ms.
    m_slider->setRange(0, 0);
    m_slider->setSingleStep(1000);
    m_slider->setPageStep(5000);
    m_time->setAccessibleName(QStringLiteral("播放時間"));
    m_speed->setAccessibleName(QStringLiteral("播放速度"));
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_speed->setAlignment(Qt::AlignCenter);
    // Wide enough for the longest texts, so that nothing moves while playing.
    m_time->setMinimumWidth(
        m_time->fontMetrics().horizontalAdvance(QStringLiteral("00:00 / 00:00")));
    m_speed->setMinimumWidth(m_speed->fontMetrics().horizontalAdvance(QStringLiteral("x16")) + 4);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 1, 4, 1);
    layout->setSpacing(1);
    layout->addWidget(m_playPause);
    layout->addWidget(m_stop);
    layout->addWidget(m_frameBack);
    layout->addWidget(m_frameForward);
    layout->addSpacing(3);
    layout->addWidget(m_inMark);
    layout->addWidget(m_outMark);
    layout->addSpacing(3);
    // Stretch factor 1 gives the slider alone all the spare width, so the buttons keep their fixed
    // sizes.
    layout->addWidget(m_slider, 1);
    layout->addSpacing(3);
    layout->addWidget(m_time);
    layout->addSpacing(3);
    layout->addWidget(m_speed);
    layout->addSpacing(2);
    layout->addWidget(m_snapshot);
    layout->addWidget(m_export);

    connect(m_playPause, &QToolButton::clicked, this, &TransportBar::playPauseClicked);
    connect(m_stop, &QToolButton::clicked, this, &TransportBar::stopClicked);
    connect(m_frameBack, &QToolButton::clicked, this, [this] { Q_EMIT frameStepRequested(-1); });
    connect(m_frameForward, &QToolButton::clicked, this, [this] { Q_EMIT frameStepRequested(+1); });
    connect(m_snapshot, &QToolButton::clicked, this, &TransportBar::snapshotClicked);
    connect(m_export, &QToolButton::clicked, this, &TransportBar::exportClicked);
    // The button's click and the menu's first action both emit exportClicked, so both export the
    // whole recording.
    connect(m_exportThis, &QAction::triggered, this, &TransportBar::exportClicked);
    connect(m_exportClip, &QAction::triggered, this, &TransportBar::clipExportClicked);
    connect(m_inMark, &QToolButton::clicked, this, &TransportBar::inMarkClicked);
    connect(m_outMark, &QToolButton::clicked, this, &TransportBar::outMarkClicked);
    // Dragging seeks as the handle moves; a click on the groove or a wheel step seeks once.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int) { seekToSlider(); });
    // SliderMove is skipped because sliderMoved already seeks while dragging, and a drag would
    // otherwise seek twice per move. Page steps, single steps and jumps seek once here.
    connect(m_slider, &QSlider::actionTriggered, this, [this](int action) {
        if (action != QAbstractSlider::SliderMove && action != QAbstractSlider::SliderNoAction)
            seekToSlider();
    });

    // Running the setters once gives the bar its closed state: speed 1, slider, frame steps,
    // marks, snapshot and export disabled, no marks, and the time for 0 of 0.
    setSpeed(1);
    setFileOpen(false);
    setRecordingActions(false, false);
    setMarks(std::nullopt, std::nullopt, false);
    updateTime();
}

// Defined here, where QMenu is a complete type, so the unique_ptr can delete it.
TransportBar::~TransportBar() = default;

void TransportBar::setRecordingActions(bool snapshot, bool exportable)
{
    m_snapshot->setEnabled(snapshot);
    m_export->setEnabled(exportable);
    // The menu's "export this file" action follows the button, while the clip action is governed
    // by setMarks.
    m_exportThis->setEnabled(exportable);
}

void TransportBar::setMarks(std::optional<double> in, std::optional<double> out,
                            bool clipExportable)
{
    // Seconds become slider milliseconds, clamped to 0 through 1e6 s so the result fits in an int.
    // For example, 12.3456 s becomes 12346, and -3 becomes 0.
    const auto value = [](std::optional<double> seconds) -> std::optional<int> {
        if (!seconds)
            return std::nullopt;
        return static_cast<int>(std::lround(std::clamp(*seconds, 0.0, 1e6) * 1000));
    };
    m_slider->setMarks(value(in), value(out));
    m_exportClip->setEnabled(clipExportable);
}

void TransportBar::setPlaying(bool playing)
{
    m_playing = playing;
    updatePlayButton();
}

void TransportBar::setDuration(double seconds)
{
    // NaN, infinities and values at or below zero all become 0. The range is capped at 1e6 s; for
    // example, 90.5 s gives 0 to 90500.
    m_duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    m_slider->setRange(0, static_cast<int>(std::lround(std::min(m_duration, 1e6) * 1000)));
    updateTime();
}

void TransportBar::setPosition(double seconds)
{
    m_position = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
    // While the user holds the handle, playback updates do not pull it from under the drag, but
    // the time text still follows the playback position.
    if (!m_slider->isSliderDown())
        m_slider->setValue(static_cast<int>(std::lround(std::min(m_position, 1e6) * 1000)));
    updateTime();
}

void TransportBar::setSpeed(int factor)
{
    m_speed->setText(playbacktexts::speedText(factor));
}

void TransportBar::setFileOpen(bool open)
{
    // Play/pause, stop, snapshot and export are left alone here; snapshot and export follow
    // setRecordingActions.
    m_slider->setEnabled(open);
    m_frameBack->setEnabled(open);
    m_frameForward->setEnabled(open);
    m_inMark->setEnabled(open);
    m_outMark->setEnabled(open);
    if (!open) {
        // Closing resets the bar to 0 of 0, which empties the slider range and the time text.
        setDuration(0);
        setPosition(0);
    }
}

QString TransportBar::timeText() const
{
    // This returns whatever updateTime last wrote into the label.
    return m_time->text();
}

QString TransportBar::speedText() const
{
    return m_speed->text();
}

void TransportBar::updateTime()
{
    m_time->setText(playbacktexts::positionText(m_position, m_duration));
}

void TransportBar::updatePlayButton()
{
    // The icon shows what a click would do, pause while playing. glyphIcon paints all four pixmaps
    // again on each call, and the tooltip set in the constructor is kept.
    m_playPause->setIcon(glyphIcon(m_playing ? Glyph::Pause : Glyph::Play));
    m_playPause->setAccessibleName(m_playing ? QStringLiteral("暫停") : QStringLiteral("播放"));
}

void TransportBar::seekToSlider()
{
    // sliderPosition is used rather than value because during a drag, and when actionTriggered
    // fires, only the position holds the new place yet. For example, 90500 ms becomes 90.5 s.
    Q_EMIT seekRequested(m_slider->sliderPosition() / 1000.0);
}
