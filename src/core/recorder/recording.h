// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QDate>
#include <QString>

// Recording names, the file-list patterns built from them, and which recording "刪除本檔" deletes.
//
// A recorder names each event recording with 19 characters: YYMMDD-hhmmss, one character the
// viewer does not interpret, the event letter and ".hgd" (260315-093012AR.hgd). Nothing checks a
// name against this scheme: patterns select names by the dash and the hour digits, and the shown
// fields are cut out by position, so any other name still lists, shows and plays.
namespace recording {

// Lists every recording of the folder.
inline const QString kAllPattern = QStringLiteral("*.hgd");

// "YYMMDD-*.hgd": the recordings of one day. 2099 gives "99", which also lists 1999.
QString dayPattern(const QDate& date);

// The hour box's text formatted as a two-digit number ("9" -> "09"); text that is not a number
// is kept as it is.
QString formatHour(const QString& text);

// The pattern that picking hour `hour` in the hour box makes out of the pattern in force. A day
// or day-and-hour pattern (dash at the seventh character) keeps its day; any other pattern
// becomes the hour of any day.
QString hourPattern(const QString& current, const QString& hour);

// The fields shown for a recording, cut out of its name by position. A position past the end of
// the name gives nothing, so a short name still shows the separators.
QString dateText(const QString& name);  // "26/03/15"
QString timeText(const QString& name);  // "09:30:12"
QString eventText(const QString& name); // "門鈴" for R, ..., other characters unchanged
// The event text of one event letter (the 15th character of a name): "門鈴" for "R", ..., any
// other text unchanged.
QString eventName(const QString& letter);

// The file that "刪除本檔" deletes, as the exact bytes of its path; empty when it deletes none.
// `fieldText` is the path field's text and `openedPath` the bytes of the path last handed to the
// playback control. While the field still shows that path it stands for those very bytes, never
// for a name that display conversion changed, and deletes only while they name an ordinary file.
// A text the user edited stands for the file that the existence test matches
// (fsutil::matchingFile): the exact name first, otherwise the name in another letter case; "*"
// and "?" are not wildcards here. An empty text, or one holding a NUL, names no file.
QByteArray fileToDelete(const QString& fieldText, const QByteArray& openedPath);

} // namespace recording
