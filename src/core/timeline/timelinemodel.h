// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/names/namelist.h"

#include <QByteArrayView>
#include <QDate>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

// The timeline of the listed recordings: which recordings it shows and where, the axis, zooming
// and panning, what a click or a key reaches. Plain arithmetic on numbers; the strip that shows
// it only paints what this says and forwards the user's input.
namespace timeline {

// The event types of the recorder's table, in the order they stack in a day's column; every
// other letter is Other.
enum class EventType : std::uint8_t
{
    Doorbell,   // R 門鈴
    DoorSensor, // D 門窗感應器
    Motion,     // M 移動偵測
    Password,   // P 連續密碼錯誤
    Card,       // C 刷卡錄影
    Recording,  // E 錄影
    Other,
};
inline constexpr int kEventTypeCount = 7;

// The type of an event letter (the 15th character of a name); 0 for a name without one.
EventType eventType(char16_t letter);
// The event text shown for a letter, as the event field shows it ("門鈴" for R, any other letter
// itself, nothing for 0).
QString eventText(char16_t letter);

// What the list shows, read from its pattern: one day ("YYMMDD-*.hgd", the axis 00:00 to 24:00),
// one hour of a day or of every day ("YYMMDD-hh??????.hgd", "*-hh??????.hgd": that hour), or
// anything else, such as every recording ("*.hgd": one column per day).
struct Scope
{
    enum class Kind : std::uint8_t
    {
        Day,
        Hour,
        AllDays,
    };
    Kind kind = Kind::AllDays;
    int hour = 0; // Hour: 0 to 23

    bool operator==(const Scope&) const = default;
};
Scope scopeOf(const QString& pattern);

inline constexpr qint32 kSecondsPerDay = 24 * 60 * 60;

// When a recording was made, read from its name by the same cut as the date and time fields
// (characters 1-6 YYMMDD, 8-13 hhmmss, recording::dateText and timeText): day 0 is 2000-01-01
// (YY is 20YY), second 0 is midnight. A name whose characters there are not a valid date and
// time of day gives an invalid stamp.
struct Stamp
{
    qint32 day = -1;
    qint32 second = -1;
    char16_t letter = 0; // the 15th character (one UTF-16 unit, as the event field cuts it)

    bool isValid() const { return day >= 0 && second >= 0; }
};
Stamp readName(QByteArrayView name);

QDate dateOfDay(qint32 day);
// "HH:MM:SS", "HH:MM" (a tick of the axis), "YY/MM/DD" and "MM/DD" (a day's column).
QString clockText(qint32 second);
QString tickText(qint32 second);
QString dayText(qint32 day);
QString shortDayText(qint32 day);
// Accessible names: a marker "14:02:11 門鈴", a day's column "26/03/15 12 個檔案".
QString markerName(qint32 second, char16_t letter);
QString columnName(qint32 day, int count);
// What the strip says about the names it could not place: "3 個檔案無時間".
QString leftOutText(int count);

} // namespace timeline

// The layout of the timeline. Entries are the listed recordings whose name gives a time, in time
// order (day, second, then list order); each remembers its row in the list. Per recording it
// keeps 12 bytes and no text. Laying out is one pass over the names (a sort only when the list's
// order is not time order), and everything asked while painting or hovering (what is in view,
// the nearest marker) is a binary search.
//
// The axis is measured in units: seconds of the day for a day or an hour, column numbers for
// every day (column i spans [i, i + 1)). The view is the part of the axis shown across `width`
// pixels; x = (unit - viewStart) * width / viewSpan.
//
// Items are what a click, a key and assistive technology reach: the entries for a day or an
// hour, the columns for every day.
class TimelineModel
{
public:
    struct Entry
    {
        qint32 row;
        qint32 second;
        std::uint16_t day;
        char16_t letter;
    };
    struct Column
    {
        qint32 day;
        qint32 first; // its entries are [first, first + count) in time order
        qint32 count;
        std::array<qint32, timeline::kEventTypeCount> perType;
    };
    // Entries that fall on the same pixel column are one mark.
    struct Mark
    {
        double x;
        qint32 first; // entries [first, first + count)
        qint32 count;
        std::uint8_t types; // bit 1 << EventType of each type among them
        double room;        // pixels to the nearest other mark (the width when alone)
    };
    struct Tick
    {
        double x;
        qint32 value; // seconds (a day or an hour), column (every day)
        bool labelled;
    };
    enum class Move
    {
        Previous,
        Next,
        First,
        Last,
    };

    // The shortest span a day or an hour zooms to, in seconds, and the factor of one zoom step.
    static constexpr double kMinSpanSeconds = 600;
    static constexpr double kZoomStep = 1.4142135623730951;

    // Lays out `count` names (`name(i)` is row i of the list) for `scope`; the view shows all.
    void setNames(qsizetype count, const std::function<QByteArrayView(qsizetype)>& name,
                  timeline::Scope scope);
    void setNames(const NameList& names, timeline::Scope scope);

    timeline::Scope scope() const { return m_scope; }
    bool byDay() const { return m_scope.kind == timeline::Scope::Kind::AllDays; }
    const std::vector<Entry>& entries() const { return m_entries; }
    const std::vector<Column>& columns() const { return m_columns; }
    // Listed names that give no time and are not drawn.
    int leftOut() const { return m_leftOut; }
    int maxColumnCount() const { return m_maxColumnCount; }

    // ---- the view
    void setWidth(double width);
    double width() const { return m_width; }
    double rangeStart() const { return m_rangeStart; }
    double rangeEnd() const { return m_rangeEnd; }
    double viewStart() const { return m_viewStart; }
    double viewSpan() const { return m_viewSpan; }
    double viewEnd() const { return m_viewStart + m_viewSpan; }
    double minSpan() const;
    bool isZoomed() const { return m_viewSpan < m_rangeEnd - m_rangeStart; }

    double xOf(double unit) const;
    double unitAt(double x) const;
    // Where entry i is drawn (its second; every day: the middle of its column).
    double entryX(int i) const;
    // Column c spans [first, second) in x.
    std::pair<double, double> columnSpan(int c) const;

    // `steps` zoom steps in (positive) or out, keeping the unit under `anchorX` where it is; the
    // span stays between minSpan() and the whole axis, the view inside the axis.
    void zoomBy(double steps, double anchorX);
    // Moves the view by `dx` pixels as a drag does (positive: the axis moves right).
    void panBy(double dx);
    void resetView();
    // Moves the view the least that shows item i, when it is out of view.
    void showItem(int item);

    // ---- what is drawn
    // Entries in view: [first, end) in time order.
    std::pair<int, int> entriesInView() const;
    // The marks in view, entries on the same `pixel`-wide column merged; a day or an hour only.
    std::vector<Mark> marks(double pixel = 1) const;
    // Ticks in view: a day has hour ticks (finer ones once zoomed below a few hours), an hour
    // minute ticks, every day one per column. Ticks at least `minGap` pixels apart, labels at
    // least `labelWidth` apart.
    std::vector<Tick> ticks(double labelWidth, double minGap = 5) const;

    // ---- what input reaches
    int itemCount() const;
    // The entry nearest `x` within `tolerance` pixels; -1 when none. Of entries at the same
    // place the first in time order.
    int nearestEntry(double x, double tolerance) const;
    // The column under `x`; -1 when none.
    int columnAt(double x) const;
    // The item a click at `x` reaches (nearestEntry or columnAt), -1 for none.
    int itemAt(double x, double tolerance) const;
    // The item of list row `row` (the column of its day for every day); -1 when not drawn.
    int itemOfRow(int row) const;
    // The item a key moves to from `from` (-1: none yet, Next gives the first, Previous the
    // last); -1 when there are no items.
    int move(int from, Move move) const;

private:
    void buildColumns();
    void clampView();

    timeline::Scope m_scope;
    std::vector<Entry> m_entries;
    std::vector<Column> m_columns;
    int m_leftOut = 0;
    int m_maxColumnCount = 0;
    double m_width = 0;
    double m_rangeStart = 0;
    double m_rangeEnd = timeline::kSecondsPerDay;
    double m_viewStart = 0;
    double m_viewSpan = timeline::kSecondsPerDay;
};
