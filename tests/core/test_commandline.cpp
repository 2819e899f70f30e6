// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commandline.h"

#include <QTest>

using commandline::Action;

// Registers Action as a metatype so it can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(Action)

namespace {

// The current folder handed to parse; relative names in the rows are expected with it as their
// prefix, non-ASCII characters included.
const QString kCurrent = QStringLiteral("/home/op/錄影");

QStringList commandLine(const QStringList& arguments)
{
    // Each function under test takes the whole command line with the program's name first, so
    // every row's arguments get one in front; qtArgumentCount counts it too.
    return QStringList{QStringLiteral("replay")} + arguments;
}

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What each command line asks for; help wins over the version, both over a file.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("file"); // the absolute path; empty for none
        // An empty expected file means parameterFile must be left unset.
        const QString none;
        QTest::newRow("nothing: the chooser") << QStringList{} << Action::Run << none;
        QTest::newRow("relative name")
            << QStringList{"demo.vxp"} << Action::Run << QString(kCurrent + "/demo.vxp");
        QTest::newRow("absolute name")
            << QStringList{"/srv/rec/SERVER.VXP"} << Action::Run << QString("/srv/rec/SERVER.VXP");
        QTest::newRow("dash after --")
            << QStringList{"--", "-odd.vxp"} << Action::Run << QString(kCurrent + "/-odd.vxp");
        QTest::newRow("help") << QStringList{"--help"} << Action::ShowHelp << none;
        // Help wins even when a file is also given, and the file is then not reported.
        QTest::newRow("-h with a file") << QStringList{"a.vxp", "-h"} << Action::ShowHelp << none;
        // Help wins over the version whatever their order on the line.
        QTest::newRow("help and version")
            << QStringList{"--version", "--help"} << Action::ShowHelp << none;
        QTest::newRow("version") << QStringList{"--version"} << Action::ShowVersion << none;
        QTest::newRow("-v") << QStringList{"-v"} << Action::ShowVersion << none;
        QTest::newRow("unknown long option")
            << QStringList{"--bogus"} << Action::UsageError << none;
        QTest::newRow("unknown short option with a file")
            << QStringList{"-x", "a.vxp"} << Action::UsageError << none;
        // A flag that takes no value is an error when given one with "=".
        QTest::newRow("value for a flag")
            << QStringList{"--help=yes"} << Action::UsageError << none;
        QTest::newRow("two files") << QStringList{"a.vxp", "b.vxp"} << Action::UsageError << none;
        QTest::newRow("empty name") << QStringList{""} << Action::UsageError << none;
        QTest::newRow("verify with a file")
            << QStringList{"--verify", "out", "a.vxp"} << Action::UsageError << none;
        QTest::newRow("verify without a folder")
            << QStringList{"--verify"} << Action::UsageError << none;
        QTest::newRow("verify an empty name")
            << QStringList{"--verify", ""} << Action::UsageError << none;
    }
    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(Action, action);
        QFETCH(QString, file);
        const commandline::Request request = commandline::parse(commandLine(arguments), kCurrent);
        QCOMPARE(request.action, action);
        // These checks tie parameterFile to the expected column: it is set exactly when a
        // non-empty path is expected, and then it equals that path.
        QCOMPARE(request.parameterFile.has_value(), !file.isEmpty());
        QCOMPARE(request.parameterFile.value_or(QString()), file);
        // An error message is present for usage errors and for nothing else.
        QCOMPARE(request.error.isEmpty(), action != Action::UsageError);
    }

    // --verify takes a folder, relative to the current one, and needs no display.
    void verifyFolder_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("folder");
        QTest::newRow("relative") << QStringList{"--verify", "export"}
                                  << QString(kCurrent + "/export");
        // The "=" form gives the folder in the same argument; an absolute folder is used as it
        // stands.
        QTest::newRow("with =") << QStringList{"--verify=/media/usb/案件"}
                                << QString("/media/usb/案件");
        // The folder's trailing separator is kept as given.
        QTest::newRow("trailing separator")
            << QStringList{"--verify", "/media/usb/"} << QString("/media/usb/");
    }
    void verifyFolder()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, folder);
        const commandline::Request request = commandline::parse(commandLine(arguments), kCurrent);
        QCOMPARE(request.action, Action::Verify);
        QCOMPARE(request.verifyFolder, folder);
        // Verifying never also names a file to open.
        QVERIFY(!request.parameterFile.has_value());
        // Every verify row is also answered before any display is needed.
        QVERIFY(commandline::answeredWithoutDisplay(commandLine(arguments)));
    }

    // A relative name is taken from the current folder; only parts that never change which file
    // is meant are dropped.
    void absolutePath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("plain") << "a.vxp"
                               << "/home/op"
                               << "/home/op/a.vxp";
        // Each "." part is dropped, since it never changes which file is meant.
        QTest::newRow("dot parts") << "./cfg/./a.vxp"
                                   << "/home/op"
                                   << "/home/op/cfg/a.vxp";
        // The doubled separator in the name, and the folder's own trailing separator, each
        // collapse into one.
        QTest::newRow("repeated separators") << "cfg//a.vxp"
                                             << "/home/op/"
                                             << "/home/op/cfg/a.vxp";
        // ".." is kept as written rather than folded into the folder above it.
        QTest::newRow("dot-dot kept") << "../a.vxp"
                                      << "/home/op"
                                      << "/home/op/../a.vxp";
        QTest::newRow("absolute ignores the folder") << "/etc/a.vxp"
                                                     << "/home/op"
                                                     << "/etc/a.vxp";
        // Joining onto the root gives one separator, not two.
        QTest::newRow("from the root") << "a.vxp"
                                       << "/"
                                       << "/a.vxp";
        QTest::newRow("trailing separator kept") << "a.vxp/"
                                                 << "/home/op"
                                                 << "/home/op/a.vxp/";
        // The name "." resolves to the folder itself, written with a trailing separator.
        QTest::newRow("the folder itself") << "."
                                           << "/home/op"
                                           << "/home/op/";
        QTest::newRow("Chinese and blanks") << "伺服器 參數.vxp"
                                            << "/資料"
                                            << "/資料/伺服器 參數.vxp";
    }
    void absolutePath()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(commandline::absolutePath(name, folder), path);
    }

    // Only command lines that need no window are answered before the graphical part starts; with
    // Qt's own options in it, a wrong command line waits for QApplication to take them out.
    void answeredWithoutDisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("answered");
        QTest::newRow("help") << QStringList{"--help"} << true;
        QTest::newRow("version") << QStringList{"-v"} << true;
        // Without Qt options even a wrong command line is answered at once, since nothing could be
        // taken out of it later.
        QTest::newRow("unknown option") << QStringList{"--bogus"} << true;
        QTest::newRow("two files") << QStringList{"a.vxp", "b.vxp"} << true;
        QTest::newRow("nothing") << QStringList{} << false;
        QTest::newRow("a file") << QStringList{"a.vxp"} << false;
        // A Qt option anywhere before "--" puts even help off until QApplication has removed its
        // options.
        QTest::newRow("Qt option and help") << QStringList{"-platform", "xcb", "--help"} << false;
        QTest::newRow("Qt option with =") << QStringList{"--style=fusion", "a.vxp"} << false;
        // The unknown option might be answered only after QApplication has taken its options out.
        QTest::newRow("Qt option, then unknown") << QStringList{"-reverse", "--bogus"} << false;
        // After "--" a Qt option's name is a file's: Qt never sees it.
        QTest::newRow("unknown, then a file named like a Qt option")
            << QStringList{"--bogus", "--", "-reverse"} << true;
        // Both names follow "--", so they are files; two files make an error that is answered at
        // once.
        QTest::newRow("two files named like Qt options")
            << QStringList{"--", "-style", "-platform"} << true;
    }
    void answeredWithoutDisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, answered);
        QCOMPARE(commandline::answeredWithoutDisplay(commandLine(arguments)), answered);
    }

    // How many arguments, the program's name first, QApplication may read for its own options:
    // those before the first "--". After it every argument is a file, whatever it looks like.
    void qtArgumentCount_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("count");
        // Only the program's name is there, so the count is 1.
        QTest::newRow("nothing") << QStringList{} << 1;
        // With no "--" every argument may be Qt's: the program's name and three arguments give 4.
        QTest::newRow("options and a file") << QStringList{"-platform", "xcb", "a.vxp"} << 4;
        // The "--" itself is not counted, so only the program's name is left for Qt.
        QTest::newRow("a file named like a Qt option") << QStringList{"--", "-reverse"} << 1;
        // Counting stops at the first "--": the program's name, "-style" and "fusion" give 3; the
        // second "--" is just a file.
        QTest::newRow("Qt options before, files after")
            << QStringList{"-style", "fusion", "--", "-platform", "--"} << 3;
        // A lone "-" after an option counts as that option's value and does not end the options,
        // giving 3.
        QTest::newRow("a value that is a dash") << QStringList{"-qwindowtitle", "-"} << 3;
    }
    void qtArgumentCount()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, count);
        QCOMPARE(commandline::qtArgumentCount(commandLine(arguments)), count);
    }
};

// This file's tests also run without a QApplication.
QTEST_APPLESS_MAIN(TestCommandLine)
#include "test_commandline.moc"
