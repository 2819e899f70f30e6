/*
 * Checks the helpers in `recording` that turn dates and hours into file-list patterns and split a
 * recording name into the date, time and event texts the window shows. Each test slot reads the
 * rows that its `_data` slot adds. `hourPattern` is always given an hour that has first been
 * passed through `formatHour`, so the two are checked together.
 */
#include "replay/recordingname.h"

#include <QTest>

class TestRecordingName : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The year keeps only its last two digits and month and day are zero-padded: 2031-01-02 gives
    // "310102-*.hgd", and 2000 gives "00".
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
        QTest::newRow("typed single digit") << "260315-*.hgd"
                                            << "7"
                                            << "260315-07??????.hgd";
        QTest::newRow("typed text kept") << "*.hgd"
                                         << "ab"
                                         << "*-ab??????.hgd";
        QTest::newRow("dash after the seventh keeps seven") << "2603151-*.hgd"
                                                            << "09"
                                                            << "260315109??????.hgd";
        // With the dash one place earlier the pattern is not read as a day, and the result is the
        // same as starting from "*.hgd".
        QTest::newRow("dash at the sixth is not a day") << "26031-*.hgd"
                                                        << "09"
                                                        << "*-09??????.hgd";
        // An empty pattern is treated like the all-files pattern.
        QTest::newRow("empty pattern") << ""
                                       << "23"
                                       << "*-23??????.hgd";
    }
    void hourPattern()
    {
        QFETCH(QString, current);
        QFETCH(QString, hourText);
        QFETCH(QString, expected);
        // `formatHour` pads a single digit ("7" becomes "07") and leaves text that is not a number
        // ("ab") as it is; only then does `hourPattern` place the hour.
        QCOMPARE(recording::hourPattern(current, recording::formatHour(hourText)), expected);
    }

    void fields_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("event");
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
        // The character after the time and the "A" (index 14) picks the event. The six upper-case
        // letters above have a text of their own; any other character, including lower case and
        // digits, is shown as it stands.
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
        // Date and time are sliced by position, and the separators are added even when the name is
        // too short. Here "x.", "hg" and "d" give "x./hg/d", and the empty time positions give
        // "::".
        QTest::newRow("x.hgd") << "x.hgd"
                               << "x./hg/d"
                               << "::"
                               << "";
        // A name that ends before index 14 has no event character, so the event text is empty
        // while date and time still come out whole.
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
        // `QTEST` compares against the column with that name in the current row, so only `name`
        // needs `QFETCH`.
        QTEST(recording::dateText(name), "date");
        QTEST(recording::timeText(name), "time");
        QTEST(recording::eventText(name), "event");
    }
};

// No application object is created, because these cases call only string functions and no widgets.
QTEST_APPLESS_MAIN(TestRecordingName)
#include "test_recordingname.moc"
