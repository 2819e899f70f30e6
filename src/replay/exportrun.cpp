#include "replay/exportrun.h"

#include <QElapsedTimer>
#include <QThread>

#include <utility>

namespace {

constexpr qint64 kProgressIntervalMs = 40;

} // namespace

ExportRun::ExportRun(exporter::Request request, QObject* parent)
    : QObject(parent), m_request(std::move(request))
{}

ExportRun::~ExportRun()
{
    if (!m_thread)
        return;
    cancel();
    m_thread->wait();
    delete m_thread;
}

void ExportRun::start()
{
    if (m_thread)
        return;
    // The signals are raised on the export's thread; Qt queues them to the receivers, which live
    // on the thread of the window.
    m_thread = QThread::create([this] {
        // Progress at most every 40 ms: enough for a bar and a label, and no flood of events for
        // the window when the recordings are small.
        QElapsedTimer sinceProgress;
        exporter::Callbacks callbacks;
        callbacks.progress = [&](const exporter::Progress& p) {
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
