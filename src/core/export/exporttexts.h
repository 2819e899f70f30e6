// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/export/exporter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// What the user reads about an export: its progress, the reason of each failure and the summary
// at its end. Plain text, Traditional Chinese; names and paths in their display form.
namespace exporttexts {

// At most this many failures are named one by one in the summary; the rest are counted.
inline constexpr int kFailuresNamed = 10;

// A size for people: "1023 bytes" below 1 KB, otherwise KB, MB, GB or TB (1024 each) with one
// decimal ("1.0 KB", "1.5 MB"). The unit is the one the rounded figure stays below 1024 in, so
// 1 MB less a byte reads "1.0 MB", never "1024.0 KB".
QString sizeText(qint64 bytes);

// The reason of a failure: the problem, or the errno in the words of fsutil::errorText().
QString reason(const exporter::FileResult& result);

// The failures named in the summary, one line each ("　<name>：<reason>"), the first
// kFailuresNamed of them, then a line that counts the others.
QStringList failureLines(const exporter::Report& report);

// The progress dialog's text before the first file ("準備匯出到「<destination>」…"), and while
// `name` (as on disk), the file `progress` speaks of, is copied: its number, its name, and the
// bytes of the whole export done and in all.
QString preparingText(const QByteArray& destination);
QString progressText(const exporter::Progress& progress, const QByteArray& name);

// The summary at the end of an export into `destination` (its native path): refused (the
// recording folder itself, a destination that cannot be used), or done or cancelled with how
// many were copied, skipped and failed (the folder's new path when it was moved or renamed
// meanwhile, or that it was removed) (the failures named), not tried, and the manifest written
// or why none could be.
QString summary(const QByteArray& destination, const exporter::Report& report);

} // namespace exporttexts
