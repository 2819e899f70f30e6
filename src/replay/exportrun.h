#pragma once

#include "core/export/exporter.h"

#include <QObject>

#include <atomic>

class QThread;

// One export, run off the user-interface thread: exporter::run() on a thread of its own, its
// progress and results posted back as queued signals to the thread that made the run. Destroying
// the run cancels it and waits for the thread, which stops within one block.
class ExportRun : public QObject
{
    Q_OBJECT
public:
    explicit ExportRun(exporter::Request request, QObject* parent = nullptr);
    ~ExportRun() override;

    void start();
    // Asks the copy to stop; finished() follows, with the copies made so far kept.
    void cancel();
    const exporter::Request& request() const { return m_request; }

Q_SIGNALS:
    void progressed(const exporter::Progress& progress);
    void fileDone(const exporter::FileResult& result);
    void finished(const exporter::Report& report);

private:
    exporter::Request m_request;
    std::atomic<bool> m_cancel = false;
    QThread* m_thread = nullptr;
};
