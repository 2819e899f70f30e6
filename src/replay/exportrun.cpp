// SPDX-License-Identifier: GPL-3.0-or-later
#include "replay/exportrun.h"

#include "controls/messages.h"
#include "core/export/exporttexts.h"

#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <utility>

namespace {

constexpr qint64 kProgressIntervalMs = 40;
const QString kProgressCaption = QStringLiteral("匯出影像");

} // namespace

ExportRun::ExportRun(exporter::Request request, QWidget* window,
                     std::function<void(const exporter::Progress&)> onProgress)
    : m_request(std::move(request)), m_window(window), m_onProgress(std::move(onProgress))
{
    // Raised on the export's thread, received here on the window's: queued.
    connect(this, &ExportRun::progressed, this, &ExportRun::showProgress);
    connect(this, &ExportRun::finished, this, &ExportRun::conclude);
}

ExportRun::~ExportRun()
{
    if (m_thread) {
        cancel();
        m_thread->wait();
        delete m_thread;
    }
    delete m_progress;
}

void ExportRun::start()
{
    if (m_thread)
        return;
    // Window-modal: the window keeps painting and playing, but nothing in it changes the list or
    // deletes while the copies are made.
    m_progress = new QProgressDialog(m_window);
    m_progress->setObjectName(QStringLiteral("exportProgress"));
    m_progress->setWindowTitle(kProgressCaption);
    m_progress->setWindowModality(Qt::WindowModal);
    m_progress->setCancelButtonText(QStringLiteral("取消"));
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setRange(0, 1000);
    m_progress->setMinimumWidth(360);
    m_progress->setLabelText(exporttexts::preparingText(m_request.destination));
    m_progress->setValue(0);
    m_progress->show();
    connect(m_progress, &QProgressDialog::canceled, this, &ExportRun::cancel);

    // The signals are raised on the export's thread; Qt queues them to the receivers, which live
    // on the thread of the window.
    m_thread = QThread::create([this] {
        // Progress at most every 40 ms: enough for a bar and a label, and no flood of events for
        // the window when the recordings are small.
        QElapsedTimer sinceProgress;
        exporter::Callbacks callbacks;
        callbacks.progress = [&](const exporter::Progress& p) {
            if (m_onProgress)
                m_onProgress(p);
            if (sinceProgress.isValid() && sinceProgress.elapsed() < kProgressIntervalMs)
                return;
            sinceProgress.start();
            Q_EMIT progressed(p);
        };
        callbacks.fileDone = [this](const exporter::FileResult& r) { Q_EMIT fileDone(r); };
        const exporter::Report report = exporter::run(m_request, callbacks, &m_cancel);
        Q_EMIT finished(report);
    });
    m_thread->setObjectName(QStringLiteral("export"));
    m_thread->start();
}

void ExportRun::cancel()
{
    m_cancel = true;
}

QProgressDialog* ExportRun::progressDialog() const
{
    return m_progress;
}

void ExportRun::showProgress(const exporter::Progress& progress)
{
    if (!m_progress)
        return;
    const QByteArray& name = m_request.names[static_cast<size_t>(progress.fileIndex)];
    m_progress->setLabelText(exporttexts::progressText(progress, name));
    const qint64 total = std::max<qint64>(progress.bytesTotal, 1);
    m_progress->setValue(
        static_cast<int>(std::min<qint64>(1000, progress.bytesDone * 1000 / total)));
}

void ExportRun::conclude(const exporter::Report& report)
{
    if (m_progress) {
        m_progress->hide();
        m_progress->deleteLater();
        m_progress = nullptr;
    }
    Q_EMIT ended();
    messages::showMessage(m_window, exporttexts::summary(m_request.destination, report));
}
