// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/timeline/timelinemodel.h"

#include "core/files/fsutil.h"
#include "core/recorder/recording.h"

#include <algorithm>
#include <cmath>

namespace timeline {

namespace {

// Day numbers count from this date: day 0 is 2000-01-01, and two-digit years map to 2000 through
// 2099.
const QDate kFirstDay(2000, 1, 1);

// The number of two ASCII digits, -1 when they are not both digits.
int twoDigits(char16_t high, char16_t low)
{
    // For example, '0' and '7' give 7, while '1' and 'a' give -1.
    if (high < u'0' || high > u'9' || low < u'0' || low > u'9')
        return -1;
    return (high - u'0') * 10 + (low - u'0');
}

} // namespace

EventType eventType(char16_t letter)
{
    switch (letter) {
    case u'R':
        return EventType::Doorbell;
    case u'D':
        return EventType::DoorSensor;
    case u'M':
        return EventType::Motion;
    case u'P':
        return EventType::Password;
    case u'C':
        return EventType::Card;
    case u'E':
        return EventType::Recording;
    default:
        return EventType::Other;
    }
}

QString eventText(char16_t letter)
{
    // A letter of 0 is what readName() gives a name too short to have a 15th character; it has no
    // event text.
    if (letter == 0)
        return {};
    return recording::eventName(QString(QChar(letter)));
}

// Recognizes only the three shapes that dayPattern() and hourPattern() build. Any other pattern,
// such as "*.hgd" or one typed by hand, gives a default Scope{}.
Scope scopeOf(const QString& pattern)
{
    // The bounds test comes first, so a short pattern gives false rather than indexing past its
    // end.
    const auto digits = [&](qsizetype from, qsizetype count) {
        for (qsizetype i = from; i < from + count; ++i) {
            if (i >= pattern.size() || pattern[i] < u'0' || pattern[i] > u'9')
                return false;
        }
        return true;
    };
    const auto hourScope = [&](qsizetype at) {
        // This indexes at and at + 1 without a bounds check; each caller reaches it only after
        // digits() has confirmed both positions.
        const int hour = twoDigits(pattern[at].unicode(), pattern[at + 1].unicode());
        return hour >= 0 && hour < 24 ? Scope{Scope::Kind::Hour, hour} : Scope{};
    };
    const QLatin1StringView hourTail("??????.hgd");
    // A 12-character pattern is a day, "260315-*.hgd". Its hour is 0 and is not used.
    if (pattern.size() == 12 && digits(0, 6) && pattern[6] == u'-' &&
        QStringView(pattern).sliced(7) == QLatin1StringView("*.hgd"))
        return {Scope::Kind::Day, 0};
    if (pattern.size() == 19 && digits(0, 6) && pattern[6] == u'-' && digits(7, 2) &&
        QStringView(pattern).sliced(9) == hourTail)
        return hourScope(7);
    if (pattern.size() == 14 && pattern.startsWith(QLatin1StringView("*-")) && digits(2, 2) &&
        QStringView(pattern).sliced(4) == hourTail)
        return hourScope(2);
    return {};
}

Stamp readName(QByteArrayView name)
{
    // The fields cut characters out of the name's display text. For a name whose first 15
    // bytes are ASCII (every recorder's name) those characters are the bytes; any other name is
    // converted as the list shows it.
    constexpr qsizetype kHead = 15;
    char16_t units[kHead] = {};
    qsizetype count = std::min(name.size(), kHead);
    // The ASCII test looks only at the first count bytes; bytes after the 15th never matter.
    const bool ascii = std::all_of(name.begin(), name.begin() + count,
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii) {
        for (qsizetype i = 0; i < count; ++i)
            units[i] = static_cast<char16_t>(name[i]);
    } else {
        // The count is taken again from the converted text, which may differ in length from the
        // bytes.
        const QString text = fsutil::displayName(name);
        count = std::min(text.size(), kHead);
        for (qsizetype i = 0; i < count; ++i)
            units[i] = text[i].unicode();
    }
    Stamp stamp;
    stamp.letter = count == kHead ? units[14] : 0;
    // Thirteen characters are needed to reach the last second digit. The dash at index 6 is never
    // checked.
    if (count < 13)
        return stamp;
    const int year = twoDigits(units[0], units[1]);
    const int month = twoDigits(units[2], units[3]);
    const int day = twoDigits(units[4], units[5]);
    const int hour = twoDigits(units[7], units[8]);
    const int minute = twoDigits(units[9], units[10]);
    const int second = twoDigits(units[11], units[12]);
    // Any bad field leaves the stamp's day and second as they were default-built; "260230-..."
    // fails because 30 February is no date.
    if (year < 0 || month < 0 || day < 0 || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59 || !QDate::isValid(2000 + year, month, day))
        return stamp;
    // "260315" gives the number of days from 2000-01-01 to 2026-03-15.
    stamp.day = static_cast<qint32>(kFirstDay.daysTo(QDate(2000 + year, month, day)));
    // 09:30:12 gives 9 × 3600 + 30 × 60 + 12 = 34212.
    stamp.second = hour * 3600 + minute * 60 + second;
    return stamp;
}

QDate dateOfDay(qint32 day)
{
    return kFirstDay.addDays(day);
}

QString clockText(qint32 second)
{
    // Hours are not wrapped: 34212 gives "09:30:12", and 90000 gives "25:00:00".
    return QStringLiteral("%1:%2:%3")
        .arg(second / 3600, 2, 10, QLatin1Char('0'))
        .arg(second / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(second % 60, 2, 10, QLatin1Char('0'));
}

QString tickText(qint32 second)
{
    return QStringLiteral("%1:%2")
        .arg(second / 3600, 2, 10, QLatin1Char('0'))
        .arg(second / 60 % 60, 2, 10, QLatin1Char('0'));
}

QString dayText(qint32 day)
{
    return dateOfDay(day).toString(QStringLiteral("yy/MM/dd"));
}

QString shortDayText(qint32 day)
{
    return dateOfDay(day).toString(QStringLiteral("MM/dd"));
}

QString markerName(qint32 second, char16_t letter)
{
    const QString event = eventText(letter);
    // A name with no event letter shows only its time.
    return event.isEmpty() ? clockText(second) : clockText(second) + u' ' + event;
}

QString columnName(qint32 day, int count)
{
    // Day 0 with 3 recordings gives "00/01/01 3 個檔案".
    return QStringLiteral("%1 %2 個檔案").arg(dayText(day)).arg(count);
}

QString leftOutText(int count)
{
    return QStringLiteral("%1 個檔案無時間").arg(count);
}

} // namespace timeline

using namespace timeline;

void TimelineModel::setNames(const NameList& names, Scope scope)
{
    // The lambda holds names by reference; it is only called during this call.
    setNames(
        static_cast<qsizetype>(names.size()),
        [&names](qsizetype i) { return names[static_cast<std::size_t>(i)]; }, scope);
}

void TimelineModel::setNames(qsizetype count, const std::function<QByteArrayView(qsizetype)>& name,
                             Scope scope)
{
    // Everything is rebuilt. Earlier entries, columns, the left-out count and the view are all
    // discarded.
    m_scope = scope;
    m_entries.clear();
    m_entries.reserve(static_cast<std::size_t>(count));
    m_leftOut = 0;
    // Units along the axis are day columns when every day is shown; the end of 1 is provisional
    // until the columns are counted. A day covers seconds 0 to kSecondsPerDay. An hour covers its
    // own 3600 seconds: hour 9 gives 32400 to 36000.
    if (scope.kind == Scope::Kind::AllDays) {
        m_rangeStart = 0;
        m_rangeEnd = 1;
    } else if (scope.kind == Scope::Kind::Day) {
        m_rangeStart = 0;
        m_rangeEnd = kSecondsPerDay;
    } else {
        m_rangeStart = scope.hour * 3600;
        m_rangeEnd = m_rangeStart + 3600;
    }
    for (qsizetype row = 0; row < count; ++row) {
        const Stamp stamp = readName(name(row));
        // A day or an hour shows only its own part of the day; the list holds nothing else.
        if (!stamp.isValid() ||
            (!byDay() && (stamp.second < m_rangeStart || stamp.second >= m_rangeEnd))) {
            // The left-out count includes both names without a valid stamp and names outside the
            // range.
            ++m_leftOut;
            continue;
        }
        // The entry keeps the row in the caller's list, so it can be mapped back later. Day
        // numbers up to 2099 stay below 36525, so they fit 16 bits.
        m_entries.push_back({static_cast<qint32>(row), stamp.second,
                             static_cast<std::uint16_t>(stamp.day), stamp.letter});
    }
    // Along the axis: by time of day for a day or an hour (an hour of every day puts the days
    // together), by day and time for every day; rows keep their order among equals. The list's
    // own order is time order for recorders' names, so the sort is seldom needed.
    bool (*before)(const Entry&, const Entry&) =
        byDay()
            ? +[](const Entry& a,
                  const Entry& b) { return a.day != b.day ? a.day < b.day : a.second < b.second; }
            : +[](const Entry& a, const Entry& b) {
                  return a.second != b.second ? a.second < b.second : a.day < b.day;
              };
    if (!std::is_sorted(m_entries.begin(), m_entries.end(), before))
        std::stable_sort(m_entries.begin(), m_entries.end(), before);
    // Columns must be built after the sort, because they group consecutive entries with the same
    // day.
    buildColumns();
    if (byDay())
        m_rangeEnd = std::max<double>(1, static_cast<double>(m_columns.size()));
    resetView();
}

void TimelineModel::buildColumns()
{
    m_columns.clear();
    m_maxColumnCount = 0;
    if (!byDay())
        return;
    for (qint32 i = 0; i < static_cast<qint32>(m_entries.size()); ++i) {
        const Entry& entry = m_entries[static_cast<std::size_t>(i)];
        // A new column starts whenever the day changes, which relies on the sort by day. A column
        // holds the day, its first entry's index, its count and per-type counts.
        if (m_columns.empty() || m_columns.back().day != entry.day)
            m_columns.push_back({entry.day, i, 0, {}});
        Column& column = m_columns.back();
        ++column.count;
        // The per-type counts are indexed by the EventType value.
        ++column.perType[static_cast<std::size_t>(eventType(entry.letter))];
        m_maxColumnCount = std::max(m_maxColumnCount, column.count);
    }
}

void TimelineModel::setWidth(double width)
{
    // A negative width is taken as 0, which the geometry functions treat as having no layout.
    m_width = std::max(0.0, width);
}

double TimelineModel::minSpan() const
{
    const double whole = m_rangeEnd - m_rangeStart;
    // Zooming in stops at one column or at kMinSpanSeconds, and never asks for more than the whole
    // range.
    return std::min(whole, byDay() ? 1.0 : kMinSpanSeconds);
}

double TimelineModel::xOf(double unit) const
{
    return (unit - m_viewStart) * m_width / m_viewSpan;
}

double TimelineModel::unitAt(double x) const
{
    // With no width, every x maps to the view's start instead of dividing by zero.
    if (m_width <= 0)
        return m_viewStart;
    return m_viewStart + x * m_viewSpan / m_width;
}

double TimelineModel::entryX(int i) const
{
    const Entry& entry = m_entries[static_cast<std::size_t>(i)];
    if (!byDay())
        return xOf(entry.second);
    // upper_bound finds the first column that starts after entry i, so that index less 0.5 is the
    // middle of i's column. With columns starting at 0, 3 and 5, entry 4 gives 2 - 0.5 = 1.5.
    const auto column =
        std::upper_bound(m_columns.begin(), m_columns.end(), i,
                         [](int index, const Column& c) { return index < c.first; });
    return xOf(static_cast<double>(column - m_columns.begin()) - 0.5);
}

std::pair<double, double> TimelineModel::columnSpan(int c) const
{
    // Column c occupies units c to c + 1.
    return {xOf(c), xOf(c + 1)};
}

void TimelineModel::zoomBy(double steps, double anchorX)
{
    if (m_width <= 0)
        anchorX = 0;
    // The unit under anchorX is taken before the span changes, so it stays under anchorX
    // afterwards.
    const double anchor = unitAt(anchorX);
    const double whole = m_rangeEnd - m_rangeStart;
    // The span is divided by kZoomStep raised to steps, then held between minSpan() and the whole
    // range.
    m_viewSpan = std::clamp(m_viewSpan / std::pow(kZoomStep, steps), minSpan(), whole);
    m_viewStart = m_width > 0 ? anchor - anchorX * m_viewSpan / m_width : anchor;
    clampView();
}

void TimelineModel::panBy(double dx)
{
    if (m_width <= 0)
        return;
    // The content moves with the drag: a positive dx moves the view's start earlier.
    m_viewStart -= dx * m_viewSpan / m_width;
    clampView();
}

void TimelineModel::resetView()
{
    m_viewStart = m_rangeStart;
    m_viewSpan = m_rangeEnd - m_rangeStart;
}

void TimelineModel::clampView()
{
    m_viewSpan = std::clamp(m_viewSpan, minSpan(), m_rangeEnd - m_rangeStart);
    // The span is clamped first, so the start's upper bound m_rangeEnd - m_viewSpan cannot fall
    // below m_rangeStart.
    m_viewStart = std::clamp(m_viewStart, m_rangeStart, m_rangeEnd - m_viewSpan);
}

void TimelineModel::showItem(int item)
{
    if (item < 0 || item >= itemCount())
        return;
    // A column is the unit interval [item, item + 1), and an entry is a single point in time.
    const double from = byDay() ? item : m_entries[static_cast<std::size_t>(item)].second;
    const double to = byDay() ? item + 1 : from;
    // When the view has to move, it leaves a margin of 5% of the span so the item does not sit on
    // the edge.
    const double margin = m_viewSpan * 0.05;
    if (from < m_viewStart)
        m_viewStart = from - margin;
    else if (to > viewEnd())
        m_viewStart = to - m_viewSpan + margin;
    clampView();
}

std::pair<int, int> TimelineModel::entriesInView() const
{
    if (byDay()) {
        // Every column the view touches counts: a view from 1.5 to 3.2 takes columns 1 to 3 (end
        // 4), held within the columns that exist.
        const int firstColumn = std::clamp(static_cast<int>(std::floor(m_viewStart)), 0,
                                           static_cast<int>(m_columns.size()));
        const int endColumn = std::clamp(static_cast<int>(std::ceil(viewEnd())), firstColumn,
                                         static_cast<int>(m_columns.size()));
        if (firstColumn == endColumn)
            return {0, 0};
        const Column& last = m_columns[static_cast<std::size_t>(endColumn - 1)];
        // Entries are sorted by day, so the chosen columns hold one run of entries, from the first
        // column's first entry to the end of the last column.
        return {m_columns[static_cast<std::size_t>(firstColumn)].first, last.first + last.count};
    }
    const auto first =
        std::lower_bound(m_entries.begin(), m_entries.end(), m_viewStart,
                         [](const Entry& e, double unit) { return e.second < unit; });
    const auto end = std::upper_bound(first, m_entries.end(), viewEnd(),
                                      [](double unit, const Entry& e) { return unit < e.second; });
    return {static_cast<int>(first - m_entries.begin()), static_cast<int>(end - m_entries.begin())};
}

std::vector<TimelineModel::Mark> TimelineModel::marks(double pixel) const
{
    std::vector<Mark> out;
    if (byDay() || m_width <= 0)
        return out;
    // A tiny floor on pixel keeps the bucket division finite.
    pixel = std::max(pixel, 1e-6);
    const auto [first, end] = entriesInView();
    double bucket = -1;
    for (int i = first; i < end; ++i) {
        const Entry& entry = m_entries[static_cast<std::size_t>(i)];
        const double x = xOf(entry.second);
        // Entries whose x falls in the same pixel-wide bucket merge into one mark. The mark keeps
        // the first entry's x and index, counts the rest and ORs their type bits together.
        const double at = std::floor(x / pixel);
        const auto type =
            static_cast<std::uint8_t>(1u << static_cast<unsigned>(eventType(entry.letter)));
        if (out.empty() || at != bucket) {
            out.push_back({x, i, 1, type, m_width});
            bucket = at;
        } else {
            ++out.back().count;
            out.back().types |= type;
        }
    }
    // Room starts at the width and shrinks to the distance to the nearest neighbouring mark; a
    // lone mark keeps the whole width.
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i > 0)
            out[i].room = std::min(out[i].room, out[i].x - out[i - 1].x);
        if (i + 1 < out.size())
            out[i].room = std::min(out[i].room, out[i + 1].x - out[i].x);
    }
    return out;
}

std::vector<TimelineModel::Tick> TimelineModel::ticks(double labelWidth, double minGap) const
{
    std::vector<Tick> out;
    if (m_width <= 0)
        return out;
    const double perUnit = m_width / m_viewSpan;
    if (byDay()) {
        // One tick a column; labels on every k-th column where they would crowd.
        const int every = std::max(1, static_cast<int>(std::ceil(labelWidth / perUnit)));
        const int firstColumn = std::max(0, static_cast<int>(std::floor(m_viewStart)));
        const int endColumn =
            std::min(static_cast<int>(m_columns.size()), static_cast<int>(std::ceil(viewEnd())));
        for (int c = firstColumn; c < endColumn; ++c)
            out.push_back({xOf(c + 0.5), c, c % every == 0});
        return out;
    }
    static constexpr qint32 kSteps[] = {60,   120,  300,   600,   900,   1800,
                                        3600, 7200, 10800, 21600, 43200, 86400};
    // A day shows hours; only a view of a few hours shows minutes.
    const qint32 finest =
        m_scope.kind == Scope::Kind::Day && m_viewSpan >= 4 * 3600 ? 3600 : kSteps[0];
    qint32 tick = kSteps[std::size(kSteps) - 1];
    for (qint32 step : kSteps) {
        // The tick is the smallest step at or above finest whose ticks are at least minGap apart;
        // if none fits, it stays a day.
        if (step >= finest && step * perUnit >= minGap) {
            tick = step;
            break;
        }
    }
    qint32 label = 0;
    // The label step must be a multiple of the tick and wide enough for a label; 0 means no tick
    // is labelled. At 0.02 per second with minGap 8 and labelWidth 50, the tick is 600 (12 apart)
    // and labels fall every 3600 (72 apart).
    for (qint32 step : kSteps) {
        if (step >= tick && step % tick == 0 && step * perUnit >= labelWidth) {
            label = step;
            break;
        }
    }
    // This is the first multiple of the tick at or after the view's start, and ticks run up to the
    // view's end inclusive.
    const qint64 from = static_cast<qint64>(std::ceil(m_viewStart / tick)) * tick;
    for (qint64 value = from; value <= viewEnd(); value += tick)
        out.push_back({xOf(static_cast<double>(value)), static_cast<qint32>(value),
                       label > 0 && value % label == 0});
    return out;
}

int TimelineModel::itemCount() const
{
    return static_cast<int>(byDay() ? m_columns.size() : m_entries.size());
}

int TimelineModel::nearestEntry(double x, double tolerance) const
{
    if (byDay() || m_entries.empty() || m_width <= 0)
        return -1;
    const double unit = unitAt(x);
    const auto secondBefore = [](const Entry& e, double u) { return e.second < u; };
    // after is the first entry at or after the unit under x.
    const auto after = std::lower_bound(m_entries.begin(), m_entries.end(), unit, secondBefore);
    int best = -1;
    double bestDistance = tolerance;
    // The first entry at or after the unit, and the first of those just before it.
    if (after != m_entries.begin()) {
        // Among entries sharing the second just before the unit, the lowest index is taken.
        const auto before = std::lower_bound(m_entries.begin(), after, (after - 1)->second,
                                             [](const Entry& e, qint32 s) { return e.second < s; });
        const double distance = std::abs(xOf(before->second) - x);
        // Within tolerance, the earlier candidate wins a tie. The later one replaces it only when
        // strictly closer, or when nothing was found yet.
        if (distance <= bestDistance) {
            best = static_cast<int>(before - m_entries.begin());
            bestDistance = distance;
        }
    }
    if (after != m_entries.end()) {
        const double distance = std::abs(xOf(after->second) - x);
        if (distance < bestDistance || (best < 0 && distance <= bestDistance))
            best = static_cast<int>(after - m_entries.begin());
    }
    return best;
}

int TimelineModel::columnAt(double x) const
{
    // An x outside [0, width) gives no column.
    if (!byDay() || m_width <= 0 || x < 0 || x >= m_width)
        return -1;
    const double unit = unitAt(x);
    const int column = static_cast<int>(std::floor(unit));
    return column >= 0 && column < static_cast<int>(m_columns.size()) ? column : -1;
}

int TimelineModel::itemAt(double x, double tolerance) const
{
    return byDay() ? columnAt(x) : nearestEntry(x, tolerance);
}

int TimelineModel::itemOfRow(int row) const
{
    // This is a linear search by row; a row that setNames() left out gives -1.
    const auto entry = std::find_if(m_entries.begin(), m_entries.end(),
                                    [row](const Entry& e) { return e.row == row; });
    if (entry == m_entries.end())
        return -1;
    const int index = static_cast<int>(entry - m_entries.begin());
    if (!byDay())
        return index;
    const auto column = std::upper_bound(m_columns.begin(), m_columns.end(), index,
                                         [](int i, const Column& c) { return i < c.first; });
    // The index of the column holding that entry, found as in entryX().
    return static_cast<int>(column - m_columns.begin()) - 1;
}

int TimelineModel::move(int from, Move move) const
{
    const int count = itemCount();
    if (count == 0)
        return -1;
    switch (move) {
    case Move::First:
        return 0;
    case Move::Last:
        return count - 1;
    case Move::Next:
        // With nothing selected, Next gives the first item and Previous the last. Both stop at the
        // ends and never wrap.
        return from < 0 ? 0 : std::min(from + 1, count - 1);
    case Move::Previous:
        return from < 0 ? count - 1 : std::max(from - 1, 0);
    }
    return -1;
}
