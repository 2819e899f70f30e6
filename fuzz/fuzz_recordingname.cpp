// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for what the window cuts out of a recording's name (date, time, event) and for
// the patterns the day and hour filters make. The input is a file name's raw bytes, shown the way
// the list shows it (fsutil::displayName). Besides crashes and sanitizer reports it aborts when:
// - a field differs from the same positions taken the plainest way (UTF-16 units by index, nothing
//   past the end);
// - a field depends on anything after the characters it is cut from;
// - the hour pattern made from any pattern does not end in the hour and "??????.hgd", or loses the
//   day of a day pattern;
// - a recording name built from the input's digits is not selected by its day and hour patterns.
#include "core/files/fsutil.h"
#include "core/names/namepattern.h"
#include "core/recorder/recording.h"

#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// Characters `from` to `from + count - 1` (counting from 1), one UTF-16 unit at a time.
QString plainCut(const QString& s, int from, int count)
{
    QString out;
    for (int i = from - 1; i < from - 1 + count && i < s.size(); ++i)
        out += s.at(i);
    return out;
}

const QStringList kEventTexts = {QStringLiteral("門鈴"),     QStringLiteral("門窗感應器"),
                                 QStringLiteral("移動偵測"), QStringLiteral("連續密碼錯誤"),
                                 QStringLiteral("刷卡錄影"), QStringLiteral("錄影")};
const QString kEventLetters = QStringLiteral("RDMPCE");

void checkFields(const QString& name)
{
    const QString date = recording::dateText(name);
    const QString time = recording::timeText(name);
    const QString event = recording::eventText(name);
    check(date == plainCut(name, 1, 2) + u'/' + plainCut(name, 3, 2) + u'/' + plainCut(name, 5, 2));
    check(time ==
          plainCut(name, 8, 2) + u':' + plainCut(name, 10, 2) + u':' + plainCut(name, 12, 2));
    const QString letter = plainCut(name, 15, 1);
    const qsizetype known = letter.isEmpty() ? -1 : kEventLetters.indexOf(letter);
    check(event == (known >= 0 ? kEventTexts.at(known) : letter));

    // Nothing after the cut characters counts.
    check(recording::dateText(name.left(6)) == date);
    check(recording::timeText(name.left(13)) == time);
    check(recording::eventText(name.left(15)) == event);
}

void checkHourPattern(const QString& current, const QString& hour)
{
    const QString pattern = recording::hourPattern(current, hour);
    check(pattern.endsWith(hour + QStringLiteral("??????.hgd")));
    const qsizetype dash = current.indexOf(u'-');
    if (dash >= 6)
        check(pattern.startsWith(current.left(7))); // a day pattern keeps its day
    else
        check(pattern.startsWith(QStringLiteral("*-")));
}

// A well-formed recording name from the input's bytes: its day and its hour select it.
void checkPatternsSelect(const uint8_t* data, size_t size)
{
    if (size < 14)
        return;
    QString digits;
    for (size_t i = 0; i < 12; ++i)
        digits += QChar(u'0' + data[i] % 10);
    const QString name = digits.left(6) + u'-' + digits.mid(6) + QChar(u'A' + data[12] % 26) +
                         kEventLetters.at(data[13] % kEventLetters.size()) + QStringLiteral(".hgd");
    const QDate day(2000 + digits.left(2).toInt(), 1 + digits.mid(2, 2).toInt() % 12,
                    1 + digits.mid(4, 2).toInt() % 28);
    const QString dayName = day.toString(QStringLiteral("yyMMdd")) + name.mid(6);
    const QString dayPattern = recording::dayPattern(day);
    check(NamePattern(dayPattern).matches(dayName));
    check(NamePattern(recording::kAllPattern).matches(dayName));
    const QString hour = recording::formatHour(dayName.mid(7, 2));
    check(NamePattern(recording::hourPattern(dayPattern, hour)).matches(dayName));
    check(NamePattern(recording::hourPattern(recording::kAllPattern, hour)).matches(dayName));
    checkFields(dayName);
    check(recording::eventText(dayName) == kEventTexts.at(data[13] % kEventLetters.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArrayView raw(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString name = fsutil::displayName(raw);
    checkFields(name);
    checkHourPattern(name, recording::formatHour(name.left(3)));
    checkHourPattern(name, QStringLiteral("07"));
    checkPatternsSelect(data, size);
    return 0;
}
