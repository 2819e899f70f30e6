// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"
#include "common/programstate.h"
#include "core/commandline.h"
#include "core/files/fsutil.h"
#include "core/logging.h"
#include "playback/mpvplayback.h"
#include "replay/replay.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The command line as paths that keep their bytes (fsutil::pathFromNative), so that a parameter
// file whose name is not valid UTF-8 is read by the name it was given. Qt's own arguments() would
// change such a name on the way.
QStringList nativeArguments(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(fsutil::pathFromNative(QByteArrayView(argv[i])));
    return arguments;
}

// Says (replay.app, information) when the main window has first been shown and drawn: the end
// of start-up. With QT_LOGGING_RULES="replay.app.info=true" and a QT_MESSAGE_PATTERN holding
// %{time boot}, start-up can be timed from outside the program (scripts/bench).
class ShownReporter : public QObject
{
public:
    explicit ShownReporter(QWindow* window) : QObject(window), m_window(window)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Expose && m_window->isExposed()) {
            m_window->removeEventFilter(this);
            // The window draws itself for this expose before the event loop turns again.
            QTimer::singleShot(0, this, [] { qCInfo(logging::lcApp, "main window shown"); });
        }
        return false;
    }

private:
    QWindow* m_window;
};

// The graphical part that cannot start (no display, a display that cannot be reached, a
// platform that does not exist) is a wrong command line too: the reason and the usage on
// standard error, exit status 2. Qt reports it with a fatal message from inside QApplication's
// constructor, which would abort the program with a core dump; by then Qt's translations can no
// longer be loaded, so the usage is made beforehand.
QString& usageForFailedStart()
{
    static QString help;
    return help;
}

QtMessageHandler g_previousHandler = nullptr;

void answerFailedStart(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg) {
        g_previousHandler(type, context, message); // what went wrong on the way, as usual
        return;
    }
    const QString text = commandline::usageErrorText(message.trimmed(), usageForFailedStart());
    std::fputs(text.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    std::_Exit(commandline::kUsageExitCode);
}

} // namespace

int main(int argc, char* argv[])
{
    const QStringList arguments = nativeArguments(argc, argv);
    {
        // Help, the version and a wrong command line need no display: they are answered before
        // anything graphical starts. This application object sees the program's name alone.
        int coreArgc = 1;
        char* coreArgv[] = {argv[0], nullptr};
        QCoreApplication core(coreArgc, coreArgv);
        application::setUp(core);
        if (commandline::answeredWithoutDisplay(arguments))
            return commandline::answer(commandline::parse(arguments, fsutil::currentFolder()));
        usageForFailedStart() = commandline::helpText();
    }

    // QApplication takes out its own options (-platform, -style, ...) from the arguments before
    // "--" only: after it every argument names a file, whatever it looks like. It keeps argc and
    // argv for as long as it lives.
    const qsizetype qtCount = commandline::qtArgumentCount(arguments);
    int qtArgc = static_cast<int>(qtCount);
    std::vector<char*> qtArgv(argv, argv + qtCount);
    qtArgv.push_back(nullptr);
    g_previousHandler = qInstallMessageHandler(answerFailedStart);
    QApplication app(qtArgc, qtArgv.data());
    qInstallMessageHandler(g_previousHandler);
    std::setlocale(LC_NUMERIC, "C"); // libmpv reads numbers in the C locale only
    application::setUp(app);
    const commandline::Request request = commandline::parse(
        nativeArguments(qtArgc, qtArgv.data()) + arguments.mid(qtCount), fsutil::currentFolder());
    if (request.action != commandline::Action::Run)
        return commandline::answer(request);

    ProgramState state;
    ReplayServices services;
    services.playback = new MpvPlayback; // the window takes it over
    Replay window(state, services);
    window.Form_Load(request.parameterFile);
    window.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, window.size(),
                                           window.screen()->availableGeometry()));
    window.show();
    if (logging::lcApp().isInfoEnabled())
        new ShownReporter(window.windowHandle()); // the window's handle takes it over
    return app.exec();
}
