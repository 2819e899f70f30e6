#include "replay/exportrun.h"

#include <QThread>

#include <utility>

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
        exporter::Callbacks callbacks;
        callbacks.progress = [this](const exporter::Progress& p) { Q_EMIT progressed(p); };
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
