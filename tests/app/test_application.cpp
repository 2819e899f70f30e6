// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"
#include "common/programstate.h"
#include "core/commandline.h"
#include "file_select/file_select3.h"
#include "replay/replay.h"

#include <QApplication>
#include <QIcon>
#include <QRegularExpression>
#include <QTest>

namespace {

const QString kCurrent = QStringLiteral("/home/op/錄影");

QStringList commandLine(const QStringList& arguments)
{
    return QStringList{QStringLiteral("replay")} + arguments;
}

} // namespace

// The application as the program sets it up: its names, Qt's translations (which the command
// line's texts use) and its icon.
class TestApplication : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { application::setUp(*QCoreApplication::instance()); }

    // The texts: help in Chinese (Qt's framing) and English, the version as "Replay 0.1.0", a
    // usage error as the error and then the help.
    void texts()
    {
        const QString help = commandline::helpText();
        for (const char* part :
             {"用法：", "選項：", "-h, --help", "-v, --version", "file.vxp", "顯示這份說明。",
              "Show this help.", "要載入的伺服器參數檔", "Server parameter file to load"})
            QVERIFY2(help.contains(QString::fromUtf8(part)), part);
        QVERIFY(QRegularExpression(QStringLiteral("^Replay \\d+\\.\\d+\\.\\d+\\n$"))
                    .match(commandline::versionText())
                    .hasMatch());
        const QString error = commandline::parse(commandLine({"--bogus"}), kCurrent).error;
        QVERIFY(error.contains(QLatin1String("bogus")));
        QCOMPARE(commandline::usageErrorText(error), "Replay: " + error + "\n\n" + help);
    }

    // Set up as the program does: Qt's standard buttons in Chinese, the icon in every size on
    // every window, the chooser's included, from the program's own resources.
    void applicationSetUp()
    {
        QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Replay"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "OK"), QStringLiteral("確定"));
        QCOMPARE(QGuiApplication::desktopFileName(), QStringLiteral("org.replayviewer.Replay"));
        const QIcon icon = application::icon();
        for (int size : {16, 32, 48, 64, 128, 256}) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            QVERIFY(image.hasAlphaChannel());
        }
        ProgramState state;
        Replay window(state);
        QVERIFY(!window.windowIcon().isNull());
        QCOMPARE(window.windowIcon().availableSizes(), icon.availableSizes());
        file_select3 chooser(state.sel_info, &window);
        QCOMPARE(chooser.windowIcon().availableSizes(), icon.availableSizes());
    }
};

QTEST_MAIN(TestApplication)
#include "test_application.moc"
