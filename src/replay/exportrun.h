// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/export/exporter.h"

#include <QObject>
#include <QPointer>

#include <atomic>
#include <functional>

class QProgressDialog;
class QThread;
class QWidget;

// One export, from its progress to its summary: exporter::run() on a thread of its own, its
// progress and results posted back as queued signals to the thread that made the run, a
// window-modal progress dialog over the window that can cancel, and at the end the summary
// (exporttexts::summary) in a message box. The window hosts it: it fixes what to export and where
// to, and keeps its menus. Destroying the run cancels it and waits for the thread, which stops
// within one block.
class ExportRun : public QObject
{
    Q_OBJECT
public:
    // `window`: the window the progress dialog and the summary show over.
    // `onProgress`, when given, is called on the export's thread after each block (for tests).
    ExportRun(exporter::Request request, QWidget* window,
              std::function<void(const exporter::Progress&)> onProgress = {});
    ~ExportRun() override;

    // Starts the copies and shows the progress.
    void start();
    // Asks the copy to stop; finished() follows, with the copies made so far kept.
    void cancel();
    const exporter::Request& request() const { return m_request; }
    // The progress dialog while the export runs; null before and after.
    QProgressDialog* progressDialog() const;

Q_SIGNALS:
    // Raised on the export's thread; queued to the receivers.
    void progressed(const exporter::Progress& progress);
    void fileDone(const exporter::FileResult& result);
    void finished(const exporter::Report& report);
    // On the window's thread, once the export has ended and its progress is closed, before the
    // summary shows: the window may take new commands (and let the run go with deleteLater()).
    void ended();

private:
    void showProgress(const exporter::Progress& progress);
    void conclude(const exporter::Report& report);

    exporter::Request m_request;
    QWidget* m_window;
    std::function<void(const exporter::Progress&)> m_onProgress;
    QPointer<QProgressDialog> m_progress;
    std::atomic<bool> m_cancel = false;
    QThread* m_thread = nullptr;
};
