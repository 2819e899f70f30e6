// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class MarkSlider;
class QAction;
class QLabel;
class QMenu;
class QToolButton;

// The playback area's own small control bar: play/pause, stop, one frame back and forward, the in
// and out marks of a clip, a position slider that shows the marks, elapsed and total time, the
// current speed, a snapshot and an export button (its menu: "匯出本檔…", "匯出片段…"). It only
// shows what it is told and reports what the user asks for. Its parts take no keyboard focus: the
// playback area has keys for all of them.
class TransportBar : public QWidget
{
    Q_OBJECT
public:
    explicit TransportBar(QWidget* parent = nullptr);
    ~TransportBar() override;

    void setPlaying(bool playing);
    // Total length in seconds; 0 (or less) when nothing is open.
    void setDuration(double seconds);
    void setPosition(double seconds);
    void setSpeed(int factor);
    // Whether a file is open: the slider and the frame steps work only then.
    void setFileOpen(bool open);
    // Whether a snapshot can be taken (a picture of the recording is shown) and whether there is
    // a recording to export.
    void setRecordingActions(bool snapshot, bool exportable);
    // The marks shown on the slider (seconds; unset ones none), and whether a clip between them
    // can be exported.
    void setMarks(std::optional<double> in, std::optional<double> out, bool clipExportable);

    QString timeText() const;
    QString speedText() const;

Q_SIGNALS:
    void playPauseClicked();
    void stopClicked();
    void seekRequested(double seconds);
    // +1 one frame forward, -1 one frame back.
    void frameStepRequested(int direction);
    void snapshotClicked();
    void exportClicked();
    void inMarkClicked();
    void outMarkClicked();
    void clipExportClicked();

private:
    void updateTime();
    void updatePlayButton();
    void seekToSlider();

    QToolButton* m_playPause;
    QToolButton* m_stop;
    QToolButton* m_frameBack;
    QToolButton* m_frameForward;
    QToolButton* m_inMark;
    QToolButton* m_outMark;
    MarkSlider* m_slider;
    QLabel* m_time;
    QLabel* m_speed;
    QToolButton* m_snapshot;
    QToolButton* m_export;
    QAction* m_exportThis;
    QAction* m_exportClip;
    // The export button's menu, a window of its own: not a child, so that the bar and everything
    // in it move as one (into full screen and back).
    std::unique_ptr<QMenu> m_exportMenu;
    bool m_playing = false;
    double m_duration = 0;
    double m_position = 0;
};
