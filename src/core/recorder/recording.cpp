// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/recorder/recording.h"

#include "core/files/fsutil.h"

namespace recording {

namespace {

// Characters `from` (counting from 1) to `from + count - 1` of `s`; nothing past its end.
QString cut(const QString& s, qsizetype from, qsizetype count)
{
    // Positions count from 1, so from - 1 is the index: cut("260315", 3, 2) gives "03". A start
    // past the end gives an empty string, and mid() stops at the end when count runs over it.
    return from - 1 < s.size() ? s.mid(from - 1, count) : QString();
}

} // namespace

QString dayPattern(const QDate& date)
{
    // 15 March 2026 gives "260315-*.hgd".
    return date.toString(QStringLiteral("yyMMdd")) + QStringLiteral("-*.hgd");
}

QString formatHour(const QString& text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    // Text that does not read as a number comes back exactly as given, blanks included.
    if (!ok || text.trimmed().isEmpty())
        return text;
    // The sign is put back outside the padding: "9.4" rounds to 9 and gives "09", "-3" gives
    // "-03", and "123" stays "123".
    const qint64 rounded = qRound64(value);
    const QString digits = QString::number(rounded < 0 ? -rounded : rounded);
    return (rounded < 0 ? QStringLiteral("-") : QString()) +
           digits.rightJustified(2, QLatin1Char('0'));
}

QString hourPattern(const QString& current, const QString& hour)
{
    const QString tail = hour + QStringLiteral("??????.hgd");
    const qsizetype dash = current.indexOf(QLatin1Char('-')) + 1; // 0 when there is none
    if (dash < 7)
        return QStringLiteral("*-") + tail;
    return current.left(7) + tail;
}

QString dateText(const QString& name)
{
    // Characters 1 to 6 are YYMMDD: "260315-093012AR.hgd" gives "26/03/15".
    return cut(name, 1, 2) + QLatin1Char('/') + cut(name, 3, 2) + QLatin1Char('/') +
           cut(name, 5, 2);
}

QString timeText(const QString& name)
{
    // Characters 8 to 13 follow the dash at position 7: hhmmss "093012" gives "09:30:12".
    return cut(name, 8, 2) + QLatin1Char(':') + cut(name, 10, 2) + QLatin1Char(':') +
           cut(name, 12, 2);
}

QString eventText(const QString& name)
{
    return eventName(cut(name, 15, 1));
}

QString eventName(const QString& letter)
{
    // Only an exact one-character match is translated; an empty or longer text falls through
    // unchanged.
    if (letter == QLatin1String("R"))
        return QStringLiteral("門鈴");
    if (letter == QLatin1String("D"))
        return QStringLiteral("門窗感應器");
    if (letter == QLatin1String("M"))
        return QStringLiteral("移動偵測");
    if (letter == QLatin1String("P"))
        return QStringLiteral("連續密碼錯誤");
    if (letter == QLatin1String("C"))
        return QStringLiteral("刷卡錄影");
    if (letter == QLatin1String("E"))
        return QStringLiteral("錄影");
    return letter;
}

QByteArray fileToDelete(const QString& fieldText, const QByteArray& openedPath)
{
    if (!fsutil::isUsableNativePath(fsutil::nativePath(fieldText)))
        return {}; // empty, or holding a NUL: the system would stop reading there
    // The field is unedited when its text is exactly what the opened path's bytes display as; only
    // then do those bytes stand for the file.
    const bool unchanged = !openedPath.isEmpty() && fieldText == fsutil::displayName(openedPath);
    if (unchanged)
        return fsutil::isOrdinaryFile(openedPath) ? openedPath : QByteArray();
    return fsutil::matchingFile(fieldText);
}

} // namespace recording
