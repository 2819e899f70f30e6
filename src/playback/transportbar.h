#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

// The playback area's own small control bar: play/pause, stop, one frame back and forward, a
// position slider, elapsed and total time, the current speed, a snapshot and an export button. It
// only shows what it is told and reports what the user asks for. Its parts take no keyboard focus:
// the playback area has keys for all of them.
class TransportBar : public QWidget
{
    Q_OBJECT
public:
    explicit TransportBar(QWidget* parent = nullptr);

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

private:
    void updateTime();
    void updatePlayButton();
    void seekToSlider();

    QToolButton* m_playPause;
    QToolButton* m_stop;
    QToolButton* m_frameBack;
    QToolButton* m_frameForward;
    QSlider* m_slider;
    QLabel* m_time;
    QLabel* m_speed;
    QToolButton* m_snapshot;
    QToolButton* m_export;
    bool m_playing = false;
    double m_duration = 0;
    double m_position = 0;
};
