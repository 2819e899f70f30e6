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

namespace {

// The command line as paths that keep their bytes (fsutil::pathFromNative), so that a parameter
// file whose name is not valid UTF-8 is read by the name it was given. Qt's own arguments() would
// change such a name on the way. Read after the application object has taken out Qt's options.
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

} // namespace

int main(int argc, char* argv[])
{
    // Help, the version and a wrong command line need no display: they are answered before
    // anything graphical starts. Anything else is read once QApplication has taken out Qt's own
    // options (-platform, -style, ...).
    if (commandline::answeredWithoutDisplay(nativeArguments(argc, argv))) {
        QCoreApplication app(argc, argv);
        application::setUp(app);
        return commandline::answer(
            commandline::parse(nativeArguments(argc, argv), fsutil::currentFolder()));
    }

    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv reads numbers in the C locale only
    application::setUp(app);
    const commandline::Request request =
        commandline::parse(nativeArguments(argc, argv), fsutil::currentFolder());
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
