// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/export/clip.h"

#include <QObject>

#include <atomic>

class QThread;
class QWidget;

// One clip cut off the user-interface thread: clip::cut() on a thread of its own, its progress
// and result posted back as queued signals to the thread that made the run. Destroying the run
// cancels it and waits for the thread, which stops within one packet.
class ClipRun : public QObject
{
    Q_OBJECT
public:
    explicit ClipRun(clip::Request request, QObject* parent = nullptr);
    ~ClipRun() override;

    void start();
    // Asks the cut to stop; finished() follows, and nothing is left of the clip.
    void cancel();
    const clip::Request& request() const { return m_request; }

Q_SIGNALS:
    // The share of the range copied, 0 to 1.
    void progressed(double share);
    void finished(const clip::Result& result);

private:
    clip::Request m_request;
    std::atomic<bool> m_cancel = false;
    QThread* m_thread = nullptr;
};

namespace clipexport {

// Cuts the clip of `request` for `window`: a ClipRun owned by the window (closing the window
// cancels it), a window-modal progress dialog that can cancel (shown only if the cut takes more
// than a moment), and the result in a message box at the end. One clip at a time: false, and
// nothing done, while one is under way.
bool start(QWidget* window, clip::Request request);

// Whether a clip is being cut for `window`.
bool running(const QWidget* window);

} // namespace clipexport
