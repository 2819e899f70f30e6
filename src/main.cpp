#include "app/application.h"
#include "common/programstate.h"
#include "core/commandline.h"
#include "core/fsutil.h"
#include "playback/mpvplayback.h"
#include "replay/replay.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>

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
    return app.exec();
}
