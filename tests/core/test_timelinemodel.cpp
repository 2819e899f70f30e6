// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/fsutil.h"
#include "core/recorder/recording.h"
#include "core/timeline/timelinemodel.h"
#include "support/randomseed.h"

#include <QMap>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <set>

// The timeline's layout against plain references: the time a name gives against the date and
// time fields, x against the axis formula, the nearest marker against a search of every marker,
// the day columns against plain counting.

namespace {

using timeline::Scope;
using Kind = timeline::Scope::Kind;

// The model reads names through a callback by index rather than taking a list, so this wraps the
// QList in a lambda that hands out views into its elements; `names` must stay alive for as long as
// the model calls back.
void setNames(TimelineModel& model, const QList<QByteArray>& names, Scope scope)
{
    model.setNames(
        names.size(), [&names](qsizetype i) { return QByteArrayView(names[i]); }, scope);
}

// The seconds of the day the time field shows for `name`, -1 when it shows no valid time; the
// field cut by the program's own function, read back with plain string arithmetic.
int referenceSecond(const QByteArray& name)
{
    // The time field is split on colons into hours, minutes and seconds; `value()` gives an empty
    // string for a missing part, so a short field fails the two-digit check below instead of
    // indexing out of range.
    const QStringList parts = recording::timeText(fsutil::displayName(name)).split(u':');
    const QString date = recording::dateText(fsutil::displayName(name));
    // Each flag records whether its `toInt` parsed; they are checked only after the format checks,
    // so a field like "9:30:12" is already rejected for its one-digit hour.
    bool ok[3];
    const int h = parts.value(0).toInt(&ok[0]);
    const int m = parts.value(1).toInt(&ok[1]);
    const int s = parts.value(2).toInt(&ok[2]);
    // Exactly two characters, each a digit and below 128: `isDigit` alone accepts full-width
    // digits, which the "full-width digits are not digits" row expects to be refused.
    const auto twoDigits = [](const QString& text) {
        return text.size() == 2 && text[0].isDigit() && text[1].isDigit() &&
               text[0].unicode() < 128 && text[1].unicode() < 128;
    };
    // An empty time field splits into one empty part, which fails here, so an empty name gives -1.
    for (const QString& part : parts) {
        if (!twoDigits(part))
            return -1;
    }
    // The date field is checked the same way, as two-digit parts separated by slashes.
    const QStringList dateParts = date.split(u'/');
    for (const QString& part : dateParts) {
        if (!twoDigits(part))
            return -1;
    }
    // The year is read as 2000 plus the two digits, so "240229" is a real 29 February and "250229"
    // is not; month 13 and day 0 fail here too.
    if (!QDate::isValid(2000 + dateParts[0].toInt(), dateParts[1].toInt(), dateParts[2].toInt()))
        return -1;
    // The range check comes after the date check, so hour 24, minute 60 and second 60 are refused
    // even on a valid date.
    if (!ok[0] || !ok[1] || !ok[2] || h > 23 || m > 59 || s > 59)
        return -1;
    // Example: "260315-093012AR.hgd" gives 9 * 3600 + 30 * 60 + 12 = 34212.
    return h * 3600 + m * 60 + s;
}

// Builds yyMMdd-hhmmss, then one letter drawn from "AB", then one drawn from the eight-letter set
// (which includes a lower-case letter), then ".hgd". Example: second 50531 is 14 h, remainder 131,
// so 02 min 11 s and "140211". The hour has two digits only for seconds below 86400.
QByteArray recordingName(QRandomGenerator& random, const QDate& day, int second)
{
    return QStringLiteral("%1-%2%3%4%5%6.hgd")
        .arg(day.toString(QStringLiteral("yyMMdd")))
        .arg(second / 3600, 2, 10, QLatin1Char('0'))
        .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'))
        .arg(QChar(u"AB"[random.bounded(2)]))
        .arg(QChar(u"RDMPCEXr"[random.bounded(8)]))
        .toLatin1();
}

// A day's recordings at random times, sorted as the list sorts them, with a few names that give
// no time.
QList<QByteArray> randomDay(QRandomGenerator& random, const QDate& day, int count)
{
    QList<QByteArray> names;
    // `bounded(kSecondsPerDay)` draws from 0 up to one less than a day's seconds, so every
    // generated time is a valid clock time.
    for (int i = 0; i < count; ++i)
        names << recordingName(random, day, int(random.bounded(timeline::kSecondsPerDay)));
    // The two extra names per day give no time: one has letters in its time digits, the other has
    // no time at all, so each day adds exactly two left-out rows.
    names << day.toString(QStringLiteral("yyMMdd")).toLatin1() + "-2561xxAM.hgd"
          << day.toString(QStringLiteral("yyMMdd")).toLatin1() + "-note.hgd";
    // Sorting QByteArray compares bytes; for these names that is date-then-time order, with the
    // two timeless names falling where their bytes put them.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// QtTest runs each private slot as a test; a slot named X_data builds a table of rows, and X runs
// once per row, fetching the columns by name.
class TestTimelineModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void nameGivesTheFieldsTime_data();
    void nameGivesTheFieldsTime();
    void scopeFromPattern_data();
    void scopeFromPattern();
    void entriesInAxisOrder();
    void markerPlacementAgainstReference_data();
    void markerPlacementAgainstReference();
    void zoomAndPanStayInsideTheAxis();
    void nearestMarkerAgainstSearch();
    void marksMergeOnePixel();
    void dayColumnsAgainstCounting();
    void ticks_data();
    void ticks();
    void keyMoves_data();
    void keyMoves();
    void accessibleNames_data();
    void accessibleNames();
};

void TestTimelineModel::nameGivesTheFieldsTime_data()
{
    QTest::addColumn<QByteArray>("name");
    // Several invalid rows still expect an event text: the event comes from the character at index
    // 14 of the display name whether or not the time is valid.
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("event"); // the event text of the 15th character

    QTest::newRow("recorder's name") << QByteArray("260315-093012AR.hgd") << true << "門鈴";
    QTest::newRow("first second of the day")
        << QByteArray("260315-000000AM.hgd") << true << "移動偵測";
    QTest::newRow("last second of the day") << QByteArray("260315-235959AE.hgd") << true << "錄影";
    QTest::newRow("letter outside the table") << QByteArray("260315-093012AX.hgd") << true << "X";
    QTest::newRow("lower-case letter is not the table's")
        << QByteArray("260315-093012ar.hgd") << true << "r";
    // Without a 15th character the event text is empty.
    QTest::newRow("time without a letter") << QByteArray("260315-093012") << true << "";
    QTest::newRow("29 February of a leap year")
        << QByteArray("240229-120000AC.hgd") << true << "刷卡錄影";
    QTest::newRow("any character between date and time")
        << QByteArray("260315_093012AP.hgd") << true << "連續密碼錯誤";
    // The é takes one character, so the time starts at index 7 and index 14 holds 'D' rather than
    // 'R'.
    QTest::newRow("two-byte character before the time: cut by characters")
        << QByteArray("260315\xc3\xa9"
                      "093012AD.hgd")
        << true << "門窗感應器";
    QTest::newRow("byte that is not UTF-8 before the time counts as one character")
        << QByteArray("260315\xff"
                      "093012AR.hgd")
        << true << "門鈴";
    // Two UTF-16 units push the time field out of place, so the name is invalid, and index 14 now
    // holds the 'A'.
    QTest::newRow("character outside the BMP is two units, as the field cuts it")
        << QByteArray("260315\xf0\x9f\x98\x80"
                      "093012AR.hgd")
        << false << "A";
    QTest::newRow("hour 24") << QByteArray("260315-240000AR.hgd") << false << "門鈴";
    QTest::newRow("minute 60") << QByteArray("260315-096000AR.hgd") << false << "門鈴";
    QTest::newRow("second 60") << QByteArray("260315-093060AR.hgd") << false << "門鈴";
    QTest::newRow("29 February of another year")
        << QByteArray("250229-120000AR.hgd") << false << "門鈴";
    QTest::newRow("month 13") << QByteArray("261315-120000AR.hgd") << false << "門鈴";
    QTest::newRow("day 0") << QByteArray("260300-120000AR.hgd") << false << "門鈴";
    QTest::newRow("letters in the time") << QByteArray("260315-09x012AR.hgd") << false << "門鈴";
    QTest::newRow("full-width digits are not digits") << QByteArray("260315-\xef\xbc\x90"
                                                                    "93012AR.hgd")
                                                      << false << "門鈴";
    // Index 14 of "260315-0930.hgd" is the 'd' of the extension, so a name too short for a time
    // still shows an event.
    QTest::newRow("too short for a time") << QByteArray("260315-0930.hgd") << false << "d";
    QTest::newRow("empty") << QByteArray() << false << "";
}

// The time and event of a name are those its date, time and event fields show.
void TestTimelineModel::nameGivesTheFieldsTime()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, valid);
    QFETCH(QString, event);
    const timeline::Stamp stamp = timeline::readName(name);
    QCOMPARE(stamp.isValid(), valid);
    const QString display = fsutil::displayName(name);
    // The model's event text must match the recording module's own reading of the same display
    // name, and also the expected table value.
    QCOMPARE(timeline::eventText(stamp.letter), recording::eventText(display));
    QCOMPARE(timeline::eventText(stamp.letter), event);
    // This also holds for invalid names: `readName` must give second -1 wherever the reference
    // gives -1.
    QCOMPARE(stamp.second, referenceSecond(name));
    // The clock and day texts are compared only for valid stamps, since an invalid one has no
    // fields to show.
    if (valid) {
        QCOMPARE(timeline::clockText(stamp.second), recording::timeText(display));
        QCOMPARE(timeline::dayText(stamp.day), recording::dateText(display));
    }
}

void TestTimelineModel::scopeFromPattern_data()
{
    // Kind is stored as an int so the enum fits a test column; hour is 0 wherever the kind is not
    // Hour.
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("hour");
    const QDate day(2026, 3, 15);
    QTest::newRow("a day") << recording::dayPattern(day) << int(Kind::Day) << 0;
    QTest::newRow("an hour of a day")
        << recording::hourPattern(recording::dayPattern(day), QStringLiteral("14"))
        << int(Kind::Hour) << 14;
    QTest::newRow("an hour of every day")
        << recording::hourPattern(recording::kAllPattern, QStringLiteral("09")) << int(Kind::Hour)
        << 9;
    // Six question marks cover the minutes, seconds and two letters, leaving only the hour fixed.
    QTest::newRow("midnight's hour")
        << QStringLiteral("260315-00??????.hgd") << int(Kind::Hour) << 0;
    QTest::newRow("every recording") << recording::kAllPattern << int(Kind::AllDays) << 0;
    // An hour outside 0 to 23, a non-number or a negative one does not give an Hour scope; the
    // pattern falls back to every day with hour 0.
    QTest::newRow("an hour typed out of range: every day")
        << recording::hourPattern(recording::dayPattern(day), QStringLiteral("24"))
        << int(Kind::AllDays) << 0;
    QTest::newRow("an hour that is not a number: every day")
        << recording::hourPattern(recording::dayPattern(day), QStringLiteral("ab"))
        << int(Kind::AllDays) << 0;
    QTest::newRow("a negative hour: every day")
        << recording::hourPattern(recording::dayPattern(day), QStringLiteral("-5"))
        << int(Kind::AllDays) << 0;
    QTest::newRow("anything else") << QStringLiteral("*") << int(Kind::AllDays) << 0;
}

void TestTimelineModel::scopeFromPattern()
{
    QFETCH(QString, pattern);
    QFETCH(int, kind);
    QFETCH(int, hour);
    const Scope scope = timeline::scopeOf(pattern);
    QCOMPARE(int(scope.kind), kind);
    QCOMPARE(scope.hour, hour);
}

// Entries are in the axis's order whatever the list's order, each keeping its row; names that
// give no time, or a time outside an hour shown, are counted and left out.
void TestTimelineModel::entriesInAxisOrder()
{
    // Rows 2 ("note.hgd") and 5 (letters in the time) give no time. By time: row 1 at 09:00, row 4
    // at 14:00, then rows 0 and 3 both at 14:02:11, kept in row order, which gives {1, 4, 0, 3}.
    const QList<QByteArray> names = {
        "260315-140211AR.hgd", "260315-090000AM.hgd", "note.hgd",
        "260315-140211BD.hgd", "260315-140000AE.hgd", "260315-2x0000AE.hgd",
    };
    TimelineModel model;
    setNames(model, names, {Kind::Day, 0});
    QList<int> rows;
    for (const TimelineModel::Entry& entry : model.entries())
        rows << entry.row;
    QCOMPARE(rows, (QList<int>{1, 4, 0, 3}));
    QCOMPARE(model.leftOut(), 2);

    // With hour 14 shown, row 1 at 09:00 is also left out, so three rows are left out.
    setNames(model, names, {Kind::Hour, 14});
    rows.clear();
    for (const TimelineModel::Entry& entry : model.entries())
        rows << entry.row;
    QCOMPARE(rows, (QList<int>{4, 0, 3}));
    QCOMPARE(model.leftOut(), 3);

    // An hour of every day: the days together, by time of day.
    setNames(model, {"260316-140500AR.hgd", "260315-141000AR.hgd", "260314-140500AR.hgd"},
             {Kind::Hour, 14});
    rows.clear();
    for (const TimelineModel::Entry& entry : model.entries())
        rows << entry.row;
    QCOMPARE(rows, (QList<int>{2, 0, 1}));
}

void TestTimelineModel::markerPlacementAgainstReference_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("steps");  // zoom steps, about `anchor`
    QTest::addColumn<double>("anchor"); // in pixels
    QTest::addColumn<double>("pan");    // then a drag by this many pixels

    // Odd and even widths are used so pixel-to-second scaling is not always a whole number.
    for (double width : {329.0, 640.0, 1917.0}) {
        QTest::addRow("day, whole, %g", width) << int(Kind::Day) << width << 0.0 << 0.0 << 0.0;
        QTest::addRow("day, 3 steps at the left edge, %g", width)
            << int(Kind::Day) << width << 3.0 << 0.0 << 0.0;
        QTest::addRow("day, 5 steps about a third, dragged left, %g", width)
            << int(Kind::Day) << width << 5.0 << width / 3 << -120.0;
        // 86400 / sqrt(2)^40 = 86400 / 2^20 is under one second, so the span is clamped to 600
        // and, anchored at the right edge, the view ends at the end of the day.
        QTest::addRow("day, 40 steps (down to 10 minutes) at the right edge, %g", width)
            << int(Kind::Day) << width << 40.0 << width << 0.0;
        // A 5000 px drag to the right pushes the start below the axis start, so it is clamped
        // there.
        QTest::addRow("day, zoomed, dragged far right, %g", width)
            << int(Kind::Day) << width << 6.0 << width / 2 << 5000.0;
        QTest::addRow("hour, whole, %g", width) << int(Kind::Hour) << width << 0.0 << 0.0 << 0.0;
        QTest::addRow("hour, 2 steps about the middle, dragged, %g", width)
            << int(Kind::Hour) << width << 2.0 << width / 2 << 33.0;
    }
}

// x of every marker is (second - start) * width / span, where the view's start and span are the
// plain zoom arithmetic: the span divided by sqrt(2) a step, at least 10 minutes, the unit under
// the anchor kept where it was, the view inside the axis.
void TestTimelineModel::markerPlacementAgainstReference()
{
    QFETCH(int, kind);
    QFETCH(double, width);
    QFETCH(double, steps);
    QFETCH(double, anchor);
    QFETCH(double, pan);

    // The seed is put into every failure message through `seedNote`, so a failing random run can
    // be repeated.
    const quint32 seed = testSeed(20260315);
    QRandomGenerator random(seed);
    const QDate day(2026, 3, 15);
    QList<QByteArray> names = randomDay(random, day, 500);
    const int hour = 14;
    // The hour case replaces the day with 200 names whose seconds lie in 50400 to 53999, so none
    // are left out by the hour.
    if (kind == int(Kind::Hour)) {
        names.clear();
        for (int i = 0; i < 200; ++i)
            names << recordingName(random, day, hour * 3600 + int(random.bounded(3600)));
        std::sort(names.begin(), names.end());
    }

    TimelineModel model;
    setNames(model, names, {Kind(kind), hour});
    model.setWidth(width);
    model.zoomBy(steps, anchor);
    model.panBy(pan);

    // The axis runs over 0 to 86400 for a day and 50400 to 54000 for hour 14.
    const double axisStart = kind == int(Kind::Day) ? 0 : hour * 3600;
    const double whole = kind == int(Kind::Day) ? 86400 : 3600;
    // Example: 5 steps on a day give 86400 / (4 * sqrt(2)) ≈ 15273.7 seconds.
    const double span = std::max(600.0, whole / std::pow(std::sqrt(2.0), steps));
    // The second under the anchor is taken from the whole, unzoomed view, because each case zooms
    // once from a fresh model.
    const double anchorUnit = axisStart + anchor * whole / width;
    // The start is chosen so that the anchor's second stays at the anchor pixel, then clamped to
    // keep the span inside the axis. Example: anchor at width 640 with a 600 s span gives start
    // 86400 - 600 = 85800.
    double start =
        std::clamp(anchorUnit - anchor * span / width, axisStart, axisStart + whole - span);
    // A drag to the right (positive pixels) moves the view earlier. Example: -120 px at width 329
    // with a span of 15273.7 moves the start about 5571 s later, then it is clamped again.
    start = std::clamp(start - pan * span / width, axisStart, axisStart + whole - span);
    QVERIFY2(std::abs(model.viewSpan() - span) < 1e-6, qPrintable(seedNote(seed)));
    QVERIFY2(std::abs(model.viewStart() - start) < 1e-6, qPrintable(seedNote(seed)));

    int drawn = 0;
    std::multiset<int> inView;
    for (qsizetype row = 0; row < names.size(); ++row) {
        const int second = referenceSecond(names[row]);
        if (second < 0)
            continue;
        ++drawn;
        // Both ends of the view are inclusive here, so a marker exactly on either edge counts as
        // in view.
        if (second >= start && second <= start + span)
            inView.insert(int(row));
    }
    // Every name with a time is one entry, and every other name is counted as left out.
    QCOMPARE(int(model.entries().size()), drawn);
    QCOMPARE(model.leftOut(), int(names.size()) - drawn);
    for (int i = 0; i < int(model.entries().size()); ++i) {
        const TimelineModel::Entry& entry = model.entries()[size_t(i)];
        // The row stored in each entry leads back to its name, so x is checked against that name's
        // own second.
        const double x = (referenceSecond(names[entry.row]) - start) * width / span;
        QVERIFY2(std::abs(model.entryX(i) - x) < 1e-6,
                 qPrintable(QStringLiteral("%1: %2, not %3; %4")
                                .arg(QString::fromLatin1(names[entry.row]))
                                .arg(model.entryX(i))
                                .arg(x)
                                .arg(seedNote(seed))));
    }
    // `entriesInView` returns the half-open index range [first, end) of entries; comparing row
    // multisets checks membership without depending on order.
    const auto [first, end] = model.entriesInView();
    std::multiset<int> modelInView;
    for (int i = first; i < end; ++i)
        modelInView.insert(model.entries()[size_t(i)].row);
    QVERIFY2(modelInView == inView, qPrintable(seedNote(seed)));
}

void TestTimelineModel::zoomAndPanStayInsideTheAxis()
{
    TimelineModel model;
    setNames(model, {"260315-120000AR.hgd"}, {Kind::Day, 0});
    model.setWidth(800);
    // Negative steps zoom out, and the span never grows past the whole axis, so the view is not
    // marked as zoomed.
    model.zoomBy(-3, 400); // out from the whole day: stays the whole day
    QCOMPARE(model.viewStart(), 0.0);
    QCOMPARE(model.viewSpan(), 86400.0);
    QVERIFY(!model.isZoomed());
    // 100 steps hit the minimum span, and the right-edge anchor puts the view at the end of the
    // day.
    model.zoomBy(100, 800);
    QCOMPARE(model.viewSpan(), TimelineModel::kMinSpanSeconds);
    QCOMPARE(model.viewStart(), 86400 - TimelineModel::kMinSpanSeconds);
    // A huge drag left moves the view later but stops at the end; a huge drag right stops at 0.
    model.panBy(-1e9);
    QCOMPARE(model.viewStart(), 86400 - TimelineModel::kMinSpanSeconds);
    model.panBy(1e9);
    QCOMPARE(model.viewStart(), 0.0);
    // Showing the item moves the view only as far as needed.
    model.showItem(0);
    QVERIFY(model.viewStart() <= 43200 && model.viewEnd() >= 43200);
    QVERIFY(model.viewEnd() - 43200 < model.viewSpan() / 2);
    model.resetView();
    QCOMPARE(model.viewSpan(), 86400.0);

    // Every day: down to one column.
    setNames(model, {"260313-120000AR.hgd", "260314-120000AR.hgd", "260315-120000AR.hgd"},
             {Kind::AllDays, 0});
    QCOMPARE(model.rangeEnd(), 3.0);
    model.zoomBy(100, 0);
    QCOMPARE(model.viewSpan(), 1.0);
    // The width of 800 set earlier still applies; pixel 10 lies in column 0 because the view
    // starts at 0.
    QCOMPARE(model.columnAt(10), 0);
    model.showItem(2);
    QCOMPARE(model.viewStart(), 2.0);
}

// A click takes the marker nearest the pointer within the tolerance, the first in time order of
// markers at the same place: the same as looking at every marker.
void TestTimelineModel::nearestMarkerAgainstSearch()
{
    const quint32 seed = testSeed(140211);
    QRandomGenerator random(seed);
    const QDate day(2026, 3, 15);
    QList<QByteArray> names = randomDay(random, day, 300);
    // Markers on the same second.
    names << "260315-140211AR.hgd"
          << "260315-140211BM.hgd";
    std::sort(names.begin(), names.end());
    TimelineModel model;
    setNames(model, names, {Kind::Day, 0});
    for (double width : {200.0, 731.0}) {
        for (double steps : {0.0, 4.0, 9.0}) {
            model.resetView();
            model.setWidth(width);
            // Each zoom anchors at 60% of the width, after a reset, so the view does not carry
            // over between cases.
            model.zoomBy(steps, width * 0.6);
            for (int click = 0; click < 400; ++click) {
                // Clicks range over [-10, width + 10), so points just outside the axis are tried
                // too.
                const double x = random.bounded(width + 20) - 10;
                const double tolerance = 4;
                int expected = -1;
                double best = tolerance;
                for (int i = 0; i < int(model.entries().size()); ++i) {
                    const double distance = std::abs(model.entryX(i) - x);
                    // Strictly closer wins, so ties keep the earlier index, which is the first in
                    // time order. A marker at exactly the tolerance is accepted only while none
                    // has been found. With no marker in reach the answer is -1.
                    if (distance < best || (expected < 0 && distance <= best)) {
                        best = distance;
                        expected = i;
                    }
                }
                QVERIFY2(model.nearestEntry(x, tolerance) == expected,
                         qPrintable(QStringLiteral("x %1, width %2, steps %3: %4, not %5; %6")
                                        .arg(x)
                                        .arg(width)
                                        .arg(steps)
                                        .arg(model.nearestEntry(x, tolerance))
                                        .arg(expected)
                                        .arg(seedNote(seed))));
            }
        }
    }
}

// Markers on the same pixel are one mark that knows its types; every marker in view is in one.
void TestTimelineModel::marksMergeOnePixel()
{
    TimelineModel model;
    setNames(model,
             {"260315-000000AR.hgd", "260315-000030AM.hgd", "260315-000100AM.hgd",
              "260315-120000AX.hgd", "260315-235959AE.hgd"},
             {Kind::Day, 0});
    // 86400 s over 1440 px is 60 s a pixel: 00:00:00 and 00:00:30 are at x 0 and 0.5, sharing
    // pixel 0, so they form one mark; 00:01:00 is at x 1.
    model.setWidth(1440); // one pixel a minute
    const std::vector<TimelineModel::Mark> marks = model.marks();
    QCOMPARE(int(marks.size()), 4);
    QCOMPARE(marks[0].count, 2);
    // The two merged markers carry letters R and M, so their mark's type bits are the union of
    // both types.
    QCOMPARE(int(marks[0].types),
             (1 << int(timeline::EventType::Doorbell)) | (1 << int(timeline::EventType::Motion)));
    QCOMPARE(marks[1].count, 1);
    QCOMPARE(marks[1].room, 1.0);
    // Letter X is outside the table, so its mark has only the Other bit.
    QCOMPARE(int(marks[2].types), 1 << int(timeline::EventType::Other));
    // The 23:59:59 marker is entry 4 and lies at 1439.98, still inside the width.
    QCOMPARE(marks[3].first, 4);
    QVERIFY(marks[3].x < 1440);

    // 100,000 markers on 700 pixels: at most one mark a pixel, every marker counted once.
    QList<QByteArray> many;
    QRandomGenerator random(testSeed(7));
    for (int i = 0; i < 100000; ++i)
        many << recordingName(random, QDate(2026, 3, 15), i % timeline::kSecondsPerDay);
    std::sort(many.begin(), many.end());
    setNames(model, many, {Kind::Day, 0});
    model.setWidth(700);
    const std::vector<TimelineModel::Mark> dense = model.marks();
    // This is the bound of one mark a pixel, with one to spare.
    QVERIFY(dense.size() <= 701);
    int counted = 0;
    for (const TimelineModel::Mark& mark : dense)
        counted += mark.count;
    // The counts must add up to the total, so no marker is dropped or counted in two marks.
    QCOMPARE(counted, 100000);
}

// One column a day that has recordings, in date order, its count and its types those of plain
// counting; names without a time are in none.
void TestTimelineModel::dayColumnsAgainstCounting()
{
    const quint32 seed = testSeed(31);
    QRandomGenerator random(seed);
    QList<QByteArray> names;
    for (int i = 0; i < 3000; ++i) {
        // An even offset of 0 to 78 days leaves a day without recordings between each pair of
        // days, and the range crosses the turn of the year.
        const QDate day = QDate(2025, 12, 20).addDays(random.bounded(40) * 2); // gaps between
        names << recordingName(random, day, int(random.bounded(timeline::kSecondsPerDay)));
    }
    // "261399" has month 13 and "readme.hgd" has no time, so exactly two names are left out.
    names << "261399-120000AR.hgd"
          << "readme.hgd";
    std::sort(names.begin(), names.end());

    // QMap orders its keys as strings; two-digit yy/MM/dd fields within one century sort in date
    // order, which is the order the columns are expected in.
    QMap<QString, QMap<QString, int>> reference; // "yy/MM/dd" -> event text -> count
    for (const QByteArray& name : names) {
        if (referenceSecond(name) < 0)
            continue;
        // Latin-1 suffices because every generated name is ASCII.
        const QString display = QString::fromLatin1(name);
        const QString event = recording::eventText(display);
        // For a letter outside the table the event text is the letter itself, so an event equal to
        // the character at index 14 is counted under "?", the Other type.
        const bool inTable = event != display.mid(14, 1);
        reference[recording::dateText(display)][inTable ? event : QStringLiteral("?")]++;
    }

    TimelineModel model;
    setNames(model, names, {Kind::AllDays, 0});
    QCOMPARE(int(model.columns().size()), int(reference.size()));
    QCOMPARE(model.leftOut(), 2);
    int column = 0;
    int most = 0;
    // Reference days and model columns advance together, in step.
    for (auto day = reference.cbegin(); day != reference.cend(); ++day, ++column) {
        const TimelineModel::Column& c = model.columns()[size_t(column)];
        QCOMPARE(timeline::dayText(c.day), day.key());
        int total = 0;
        for (int count : day.value())
            total += count;
        QCOMPARE(c.count, total);
        most = std::max(most, total);
        for (int type = 0; type < timeline::kEventTypeCount; ++type) {
            // Type numbers other than Other are matched to the letters in "RDMPCE" by position, so
            // type k must show the event text of the k-th letter.
            const QString key = type == int(timeline::EventType::Other)
                                    ? QStringLiteral("?")
                                    : timeline::eventText(u"RDMPCE"[type]);
            // `value(key)` gives 0 for a type the day does not have, so an empty type must count
            // 0.
            QVERIFY2(c.perType[size_t(type)] == day.value().value(key),
                     qPrintable(day.key() + u' ' + key + u' ' + seedNote(seed)));
        }
        // The entries of the column are that day's.
        for (int i = c.first; i < c.first + c.count; ++i)
            QCOMPARE(int(model.entries()[size_t(i)].day), c.day);
    }
    // The busiest day's total is expected as the maximum column count, and the range ends at the
    // number of columns.
    QCOMPARE(model.maxColumnCount(), most);
    QCOMPARE(model.rangeEnd(), double(reference.size()));

    // A click in a column takes it; the items are the columns.
    model.setWidth(800);
    QCOMPARE(model.itemCount(), int(reference.size()));
    const auto [left, right] = model.columnSpan(3);
    // Clicking mid-column with tolerance 4 picks that column; pixel -1 lies outside every column.
    QCOMPARE(model.itemAt((left + right) / 2, 4), 3);
    QCOMPARE(model.columnAt(-1), -1);
    // The first entry of column 3 maps back through its row to item 3.
    QCOMPARE(model.itemOfRow(model.entries()[size_t(model.columns()[3].first)].row), 3);
}

void TestTimelineModel::ticks_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("width");
    QTest::addColumn<double>("steps");
    QTest::addColumn<int>("tickStep");   // seconds between ticks
    QTest::addColumn<int>("labelStep");  // seconds between labels
    QTest::addColumn<int>("firstValue"); // of the first tick

    // On 640 px a day is 135 s a pixel, so hours are about 26.7 px apart and two-hour labels about
    // 53 px apart. On 80 px, twelve hours span 40 px.
    QTest::newRow("a day on 640 px: hours, a label every 2 hours")
        << int(Kind::Day) << 640.0 << 0.0 << 3600 << 7200 << 0;
    QTest::newRow("a day on 1600 px: hours, every hour labelled")
        << int(Kind::Day) << 1600.0 << 0.0 << 3600 << 3600 << 0;
    QTest::newRow("a day on 300 px: hours, a label every 6")
        << int(Kind::Day) << 300.0 << 0.0 << 3600 << 21600 << 0;
    QTest::newRow("a day on 80 px: 2 hours, a label every 12")
        << int(Kind::Day) << 80.0 << 0.0 << 7200 << 43200 << 0;
    // 6 steps give 86400 / 8 = 10800 s. Anchored in the middle, the start is 43200 - 5400 = 37800,
    // which is 10:30.
    QTest::newRow("a day zoomed to 3 hours: minutes")
        << int(Kind::Day) << 640.0 << 6.0 << 120 << 1800 << 37800;
    // Hour 14 starts at 50400, which is the first tick.
    QTest::newRow("an hour on 640 px: minutes")
        << int(Kind::Hour) << 640.0 << 0.0 << 60 << 300 << 50400;
}

void TestTimelineModel::ticks()
{
    QFETCH(int, kind);
    QFETCH(double, width);
    QFETCH(double, steps);
    QFETCH(int, tickStep);
    QFETCH(int, labelStep);
    QFETCH(int, firstValue);
    TimelineModel model;
    // No names are needed: ticks depend only on the scope and the view. Hour 14 matters only for
    // the Hour rows.
    setNames(model, {}, {Kind(kind), 14});
    model.setWidth(width);
    model.zoomBy(steps, width / 2);
    const std::vector<TimelineModel::Tick> ticks = model.ticks(40);
    QVERIFY(ticks.size() >= 2);
    QCOMPARE(ticks.front().value, firstValue);
    for (const TimelineModel::Tick& tick : ticks) {
        QCOMPARE(tick.value % tickStep, 0);
        QCOMPARE(tick.labelled, tick.value % labelStep == 0);
        // Each tick's x must be the model's own position for its value, and every tick must lie
        // within the view.
        QVERIFY(std::abs(tick.x - model.xOf(tick.value)) < 1e-9);
        QVERIFY(tick.value >= model.viewStart() && tick.value <= model.viewEnd());
    }
    QCOMPARE(ticks[1].value - ticks[0].value, tickStep);
    // `tickText` shows hours and minutes only; for example 37800 is "10:30".
    QCOMPARE(timeline::tickText(ticks.front().value),
             QStringLiteral("%1:%2")
                 .arg(firstValue / 3600, 2, 10, QLatin1Char('0'))
                 .arg(firstValue / 60 % 60, 2, 10, QLatin1Char('0')));
}

void TestTimelineModel::keyMoves_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("move");
    QTest::addColumn<int>("to");
    using Move = TimelineModel::Move;
    // `from` -1 means nothing is selected; Next then goes to the first item and Previous to the
    // last.
    QTest::newRow("next from none: the first") << 3 << -1 << int(Move::Next) << 0;
    QTest::newRow("previous from none: the last") << 3 << -1 << int(Move::Previous) << 2;
    QTest::newRow("next") << 3 << 0 << int(Move::Next) << 1;
    QTest::newRow("next at the last stays") << 3 << 2 << int(Move::Next) << 2;
    QTest::newRow("previous at the first stays") << 3 << 0 << int(Move::Previous) << 0;
    QTest::newRow("home") << 3 << 2 << int(Move::First) << 0;
    QTest::newRow("end") << 3 << 0 << int(Move::Last) << 2;
    QTest::newRow("nothing to move to") << 0 << -1 << int(Move::Next) << -1;
}

void TestTimelineModel::keyMoves()
{
    QFETCH(int, count);
    QFETCH(int, from);
    QFETCH(int, move);
    QFETCH(int, to);
    QList<QByteArray> names;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("260315-1%1").arg(i).toLatin1() + "0000AR.hgd";
    TimelineModel model;
    setNames(model, names, {Kind::Day, 0});
    // `move` returns the index reached, or -1 when there is nothing to move to.
    QCOMPARE(model.move(from, TimelineModel::Move(move)), to);
}

void TestTimelineModel::accessibleNames_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("column"); // with the count 12
    QTest::newRow("doorbell") << QByteArray("260315-140211AR.hgd") << "14:02:11 門鈴"
                              << "26/03/15 12 個檔案";
    QTest::newRow("card") << QByteArray("991231-235959AC.hgd") << "23:59:59 刷卡錄影"
                          << "99/12/31 12 個檔案";
    QTest::newRow("letter outside the table") << QByteArray("260101-000000AZ.hgd") << "00:00:00 Z"
                                              << "26/01/01 12 個檔案";
    // Without a letter the marker's name is only the time, with no event text after it.
    QTest::newRow("no letter") << QByteArray("260101-000001") << "00:00:01"
                               << "26/01/01 12 個檔案";
}

void TestTimelineModel::accessibleNames()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, marker);
    QFETCH(QString, column);
    const timeline::Stamp stamp = timeline::readName(name);
    QVERIFY(stamp.isValid());
    QCOMPARE(timeline::markerName(stamp.second, stamp.letter), marker);
    // The column name joins the day text and the count given, here 12.
    QCOMPARE(timeline::columnName(stamp.day, 12), column);
}

// QTEST_APPLESS_MAIN runs the tests without creating an application object, and the `.moc` include
// is needed because the Q_OBJECT class lives in this `.cpp` file.
QTEST_APPLESS_MAIN(TestTimelineModel)
#include "test_timelinemodel.moc"
