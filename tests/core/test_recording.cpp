// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recorder/recording.h"

#include "core/files/fsutil.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QTest>

#include <sys/stat.h>

class TestRecording : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Rows pair a date with the glob for that day's recordings: two-digit year, month and day, a
    // dash, any rest, then .hgd. Only the year's last two digits are kept, so 2099 gives 99 and
    // 2000 gives 00.
    void dayPattern_data()
    {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("pattern");
        QTest::newRow("15 March 2026") << QDate(2026, 3, 15) << "260315-*.hgd";
        QTest::newRow("leading zeros") << QDate(2031, 1, 2) << "310102-*.hgd";
        QTest::newRow("2099 keeps two digits") << QDate(2099, 12, 31) << "991231-*.hgd";
        QTest::newRow("2000") << QDate(2000, 2, 29) << "000229-*.hgd";
    }
    void dayPattern()
    {
        QFETCH(QDate, date);
        QFETCH(QString, pattern);
        QCOMPARE(recording::dayPattern(date), pattern);
    }

    // Every kind of pattern in force against every hour pick, including the hour box text
    // formatting and patterns whose dash sits elsewhere.
    void hourPattern_data()
    {
        // The six question marks after the hour match the rest of a name such as
        // 260315-093012AR.hgd: minutes 30, seconds 12 and the two letters AR.
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("hourText");
        QTest::addColumn<QString>("expected");
        QTest::newRow("day -> day and hour") << "260315-*.hgd"
                                             << "09"
                                             << "260315-09??????.hgd";
        QTest::newRow("day and hour -> other hour") << "260315-09??????.hgd"
                                                    << "17"
                                                    << "260315-17??????.hgd";
        QTest::newRow("all -> hour of any day") << "*.hgd"
                                                << "09"
                                                << "*-09??????.hgd";
        QTest::newRow("hour of any day -> other hour") << "*-09??????.hgd"
                                                       << "17"
                                                       << "*-17??????.hgd";
        // formatHour pads a single digit to two, so 7 becomes 07, and leaves other text as typed,
        // as the next row shows.
        QTest::newRow("typed single digit") << "260315-*.hgd"
                                            << "7"
                                            << "260315-07??????.hgd";
        QTest::newRow("typed text kept") << "*.hgd"
                                         << "ab"
                                         << "*-ab??????.hgd";
        // A pattern whose dash is the seventh character or later keeps its first seven characters,
        // so 2603151-*.hgd keeps 2603151 and the hour follows with no dash. An earlier dash, or
        // none, gives *- instead.
        QTest::newRow("dash after the seventh keeps seven") << "2603151-*.hgd"
                                                            << "09"
                                                            << "260315109??????.hgd";
        QTest::newRow("dash at the sixth is not a day") << "26031-*.hgd"
                                                        << "09"
                                                        << "*-09??????.hgd";
        QTest::newRow("empty pattern") << ""
                                       << "23"
                                       << "*-23??????.hgd";
    }
    void hourPattern()
    {
        QFETCH(QString, current);
        QFETCH(QString, hourText);
        QFETCH(QString, expected);
        // The hour goes through formatHour first, so the rows hold the hour box text as typed
        // rather than an already formatted hour.
        QCOMPARE(recording::hourPattern(current, recording::formatHour(hourText)), expected);
    }

    void fields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("event");
        // Date and time come from fixed positions. Characters 0 to 5 become pairs joined by
        // slashes and characters 7 to 12 become pairs joined by colons. The event comes from the
        // character at index 14, the second letter after the time.
        QTest::newRow("doorbell") << "260315-093012AR.hgd"
                                  << "26/03/15"
                                  << "09:30:12"
                                  << "門鈴";
        QTest::newRow("door sensor") << "260315-093012AD.hgd"
                                     << "26/03/15"
                                     << "09:30:12"
                                     << "門窗感應器";
        QTest::newRow("motion") << "260315-093012AM.hgd"
                                << "26/03/15"
                                << "09:30:12"
                                << "移動偵測";
        QTest::newRow("password") << "260315-093012AP.hgd"
                                  << "26/03/15"
                                  << "09:30:12"
                                  << "連續密碼錯誤";
        QTest::newRow("card") << "260315-093012AC.hgd"
                              << "26/03/15"
                              << "09:30:12"
                              << "刷卡錄影";
        QTest::newRow("recording") << "260315-093012AE.hgd"
                                   << "26/03/15"
                                   << "09:30:12"
                                   << "錄影";
        // Only the upper-case letters R, D, M, P, C and E have their own labels. Any other
        // character, lower case or digit, is shown as it is.
        QTest::newRow("lower case shown as is") << "260315-093012Ar.hgd"
                                                << "26/03/15"
                                                << "09:30:12"
                                                << "r";
        QTest::newRow("unknown letter") << "260315-093012AX.hgd"
                                        << "26/03/15"
                                        << "09:30:12"
                                        << "X";
        QTest::newRow("digit") << "260315-093012A1.hgd"
                               << "26/03/15"
                               << "09:30:12"
                               << "1";
        // Missing positions give empty pieces, not a failure. For the date, x.hgd splits into x.,
        // hg and d. It has nothing at 7 to 14, so the time is just the two colons and the event is
        // empty.
        QTest::newRow("x.hgd") << "x.hgd"
                               << "x./hg/d"
                               << "::"
                               << "";
        // Fourteen characters end just before index 14, so the date and time are whole but the
        // event is empty.
        QTest::newRow("fourteen characters") << "260315-093012A"
                                             << "26/03/15"
                                             << "09:30:12"
                                             << "";
        QTest::newRow("empty") << ""
                               << "//"
                               << "::"
                               << "";
    }
    void fields()
    {
        QFETCH(QString, name);
        QTEST(recording::dateText(name), "date");
        QTEST(recording::timeText(name), "time");
        QTEST(recording::eventText(name), "event");
    }

    // What "刪除本檔" deletes for the path field's text. The folder holds the recording that was
    // opened ("@" stands for the folder), one more recording, one whose name is not valid UTF-8,
    // a folder and a hidden file. `opened` is the file handed to the playback control, `text` what
    // the field shows; `deleted` is the file named, "" for none.
    void fileToDelete_data()
    {
        QTest::addColumn<QByteArray>("opened");
        QTest::addColumn<QString>("text"); // null: the display text of `opened`
        QTest::addColumn<QByteArray>("deleted");
        // A null string in the text column means the field shows the opened path as
        // QString::fromUtf8 gives it.
        const QString shown;
        const QByteArray a = "260315-010000AR.hgd";
        const QByteArray odd = "260315-0100\xff\xfe"
                               "AR.hgd";
        QTest::newRow("the opened file") << a << shown << a;
        // The opened path names a file the folder never holds, so nothing is deleted even though
        // the field still shows that path.
        QTest::newRow("the opened file, gone")
            << QByteArray("260315-090000AR.hgd") << shown << QByteArray();
        QTest::newRow("the opened file, now a folder")
            << QByteArray("sub") << shown << QByteArray();
        // The field shows the name with U+FFFD; it stands for the name's own bytes.
        QTest::newRow("the opened name not valid UTF-8") << odd << shown << odd;
        // Text typed into the field is read as a path. When it names a recording in the folder,
        // that file is the one deleted, whatever was opened.
        QTest::newRow("edited to another recording")
            << a << "@/260315-020000AD.hgd" << QByteArray("260315-020000AD.hgd");
        // The typed name matches an existing recording regardless of letter case, and the result
        // is the name as it is on disk, not as typed.
        QTest::newRow("edited to another case")
            << a << "@/260315-020000ad.HGD" << QByteArray("260315-020000AD.hgd");
        // What a name that is not valid UTF-8 shows names another file, which is not there.
        QTest::newRow("edited to the shown form of a name not valid UTF-8")
            << a << "@/260315-0100\uFFFD\uFFFDAR.hgd" << QByteArray();
        // A wildcard is not expanded. A folder, a hidden file, an empty field and text with a
        // trailing NUL are not taken as a recording either.
        QTest::newRow("edited to a wildcard") << a << "@/*.hgd" << QByteArray();
        QTest::newRow("edited to a folder") << a << "@/sub" << QByteArray();
        QTest::newRow("edited to a hidden file") << a << "@/.hidden.hgd" << QByteArray();
        QTest::newRow("emptied") << a << "" << QByteArray();
        QTest::newRow("a NUL after the opened path")
            << a << QStringLiteral("@/260315-010000AR.hgd") + QChar(0) << QByteArray();
        // With nothing opened, a typed path that names a recording is enough.
        QTest::newRow("nothing opened, a recording typed")
            << QByteArray() << "@/260315-010000AR.hgd" << a;
    }
    void fileToDelete()
    {
        QFETCH(QByteArray, opened);
        QFETCH(QString, text);
        QFETCH(QByteArray, deleted);
        TempFolder folder;
        folder.createFiles({"260315-010000AR.hgd", "260315-020000AD.hgd", ".hidden.hgd"});
        folder.createRawFile("260315-0100\xff\xfe"
                             "AR.hgd");
        folder.createFolder("sub");
        // An empty opened column stands for nothing opened and gives an empty path. Otherwise the
        // raw bytes are joined to the folder, so names that are not UTF-8 keep their bytes.
        const QByteArray openedPath = opened.isEmpty() ? QByteArray() : folder.rawPath(opened);
        // replace works on the fetched copy. The @ becomes the folder's path, so each row can name
        // files in a fresh folder.
        const QString fieldText =
            text.isNull() ? QString::fromUtf8(openedPath) : text.replace("@", folder.path());
        // The expected value is the folder's raw path, so the result must carry the file's own
        // bytes. This is how the row whose field shows U+FFFD still gives the odd name when that
        // text is the opened file's own.
        QCOMPARE(recording::fileToDelete(fieldText, openedPath),
                 deleted.isEmpty() ? QByteArray() : folder.rawPath(deleted));
    }

    // A folder that can be searched but not listed holds nothing for the existence test, so
    // "刪除本檔" deletes nothing in it, whether the field shows the file opened or a typed path
    // names it exactly; a folder that can be listed gives the file. With an unprivileged user's
    // rights, also as root.
    void fileToDeleteInFolderThatCannotBeListed_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("typed"); // the field typed into, not the opened file's own text
        QTest::addColumn<bool>("found");
        // 0111 lets anyone pass through the folder but not list it; 0555 adds reading, so the file
        // can be found.
        QTest::newRow("search only, the opened file") << 0111 << false << false;
        QTest::newRow("search only, typed") << 0111 << true << false;
        QTest::newRow("read and search, the opened file") << 0555 << false << true;
        QTest::newRow("read and search, typed") << 0555 << true << true;
    }
    void fileToDeleteInFolderThatCannotBeListed()
    {
        QFETCH(int, mode);
        QFETCH(bool, typed);
        QFETCH(bool, found);
        TempFolder folder;
        // Others need access to the temporary folder, or the unprivileged check could not reach
        // rec at all.
        folder.openToOthers();
        const QByteArray path = fsutil::nativePath(folder.createFile("rec/260315-010000AR.hgd"));
        const QByteArray rec = fsutil::nativePath(folder.filePath("rec"));
        // The mode is set on rec itself, the folder holding the recording, after the file has been
        // created in it.
        QCOMPARE(::chmod(rec.constData(), static_cast<mode_t>(mode)), 0);
        // A typed row passes no opened path, so only the field text can name the file.
        const QByteArray openedPath = typed ? QByteArray() : path;
        // Kept for the rest of the test so that the call below runs with an unprivileged user's
        // rights.
        const Unprivileged unprivileged;
        // The field text is the file's exact path in every row, so only the folder's mode decides
        // the result.
        QCOMPARE(recording::fileToDelete(fsutil::pathFromNative(path), openedPath),
                 found ? path : QByteArray());
    }
};

QTEST_APPLESS_MAIN(TestRecording)
#include "test_recording.moc"
