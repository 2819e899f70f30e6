#include "app/application.h"
#include "app/commandline.h"
#include "common/programstate.h"
#include "playback/mpvplayback.h"
#include "replay/replay.h"

#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QStyle>

int main(int argc, char* argv[])
{
    // Help, the version and a wrong command line need no display: they are answered before
    // anything graphical starts. Anything else is read once QApplication has taken out Qt's own
    // options (-platform, -style, ...).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (commandline::answeredWithoutDisplay(arguments)) {
        QCoreApplication app(argc, argv);
        application::setUp(app);
        return commandline::answer(commandline::parse(app.arguments(), QDir::currentPath()));
    }

    QApplication app(argc, argv);
    application::setUp(app);
    const commandline::Request request = commandline::parse(app.arguments(), QDir::currentPath());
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
