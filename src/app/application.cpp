// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include "common/programstate.h"

#include <QGuiApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace application {

namespace {

// Name of the desktop entry, the icon and the metainfo, set by the build.
const QString kAppId = QStringLiteral(REPLAY_APP_ID);

} // namespace

// Names the program and its version, installs Qt's own Traditional Chinese translation when it
// loads, and gives a graphical application its desktop entry name and the window icon from icon(),
// which gathers one PNG per size from the program's resources under the build's app id.
void setUp(QCoreApplication& app)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QCoreApplication::setApplicationVersion(QStringLiteral(REPLAY_VERSION));

    // Parented to the application, the translator lives as long as it; when loading fails it is
    // left uninstalled.
    auto* qtTranslator = new QTranslator(&app);
    if (qtTranslator->load(QStringLiteral("qtbase_zh_TW"),
                           QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTranslator);

    // A plain QCoreApplication has no windows, so the desktop name and icon are skipped.
    if (qobject_cast<QGuiApplication*>(&app)) {
        QGuiApplication::setDesktopFileName(kAppId);
        QGuiApplication::setWindowIcon(icon());
    }
}

QIcon icon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/%1x%1/apps/%2.png").arg(size).arg(kAppId),
                     QSize(size, size));
    return icon;
}

} // namespace application
