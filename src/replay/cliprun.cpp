// SPDX-License-Identifier: GPL-3.0-or-later
#include "replay/cliprun.h"

#include "controls/messages.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <utility>

namespace {

// Progress reaches the dialog at most once per 40 ms; the first report always passes, since the
// timer starts invalid.
constexpr qint64 kProgressIntervalMs = 40;
// A clip that takes less than this shows no progress dialog at all.
constexpr int kProgressDelayMs = 400;

} // namespace

ClipRun::ClipRun(clip::Request request, QObject* parent)
    : QObject(parent), m_request(std::move(request))
{}

ClipRun::~ClipRun()
{
    // A run never started has no thread to stop or wait for.
    if (!m_thread)
        return;
    // Cancel before waiting: the thread's lambda reads m_request and m_cancel, so it must end
    // before those members are destroyed.
    cancel();
    m_thread->wait();
    delete m_thread;
}

void ClipRun::start()
{
    if (m_thread)
        return;
    m_thread = QThread::create([this] {
        QElapsedTimer sinceProgress;
        // The lambda runs on the new thread. For example, shares reported at 0, 10 and 50 ms emit
        // only the ones at 0 and 50 ms.
        const clip::Result result = clip::cut(m_request, &m_cancel, [&](double share) {
            if (sinceProgress.isValid() && sinceProgress.elapsed() < kProgressIntervalMs)
                return;
            sinceProgress.start();
            Q_EMIT progressed(share);
        });
        Q_EMIT finished(result);
    });
    m_thread->setObjectName(QStringLiteral("clip"));
    m_thread->start();
}

void ClipRun::cancel()
{
    m_cancel = true;
}

namespace clipexport {

bool running(const QWidget* window)
{
    // Only a direct child counts, which is the run that start() parents to the window, so this is
    // the one-at-a-time test.
    return window->findChild<ClipRun*>(QString(), Qt::FindDirectChildrenOnly) != nullptr;
}

bool start(QWidget* window, clip::Request request)
{
    if (running(window))
        return false;
    auto* run = new ClipRun(std::move(request), window);

    // Window-modal: the window keeps painting and playing, but nothing in it deletes the
    // recording or starts another export while the clip is written.
    auto* progress = new QProgressDialog(window);
    progress->setObjectName(QStringLiteral("clipProgress"));
    progress->setWindowTitle(QStringLiteral("匯出片段"));
    progress->setWindowModality(Qt::WindowModal);
    progress->setLabelText(QStringLiteral("正在匯出片段…"));
    progress->setCancelButtonText(QStringLiteral("取消"));
    progress->setAutoClose(false);
    progress->setAutoReset(false);
    progress->setMinimumDuration(kProgressDelayMs);
    progress->setRange(0, 1000);
    progress->setValue(0);
    QObject::connect(progress, &QProgressDialog::canceled, run, &ClipRun::cancel);
    QObject::connect(run, &ClipRun::progressed, progress, [progress](double share) {
        // The 0–1000 range turns a share into tenths of a percent: 0.4567 becomes lround(456.7) =
        // 457.
        progress->setValue(static_cast<int>(std::lround(share * 1000)));
    });
    QObject::connect(
        run, &ClipRun::finished, window,
        [window, run, progress = QPointer<QProgressDialog>(progress)](const clip::Result& result) {
            // The QPointer turns null if the dialog has already been destroyed with the window.
            if (progress) {
                progress->hide();
                progress->deleteLater();
            }
            // Deleting the run also removes it from the window's children, so running() is false
            // before the message box shows.
            delete run; // the thread has reported: it only ends now
            messages::showMessage(window, clip::message(result));
        });
    // Started only after every connection is made, so no progress or result is emitted unheard.
    run->start();
    return true;
}

} // namespace clipexport
