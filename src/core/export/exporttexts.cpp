// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/exporttexts.h"

#include "core/files/errortext.h"
#include "core/files/fsutil.h"

#include <cmath>

namespace exporttexts {

QString sizeText(qint64 bytes)
{
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    constexpr int kLastUnit = int(std::size(units)) - 1;
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    double value = double(bytes) / 1024;
    int unit = 0;
    // The figure as shown, one decimal: 1023.95 KB would show as "1024.0 KB".
    while (unit < kLastUnit && std::round(value * 10) >= 1024 * 10) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral("%1 %2").arg(value, 0, 'f', 1).arg(QLatin1String(units[unit]));
}

// A specific problem takes priority over the errno. Only Destination adds the errno text, after a
// folder label. None, and any case that breaks out of the switch, shows the errno alone.
QString reason(const exporter::FileResult& result)
{
    using exporter::Problem;
    switch (result.problem) {
    case Problem::NotAFile:
        return QStringLiteral("不是一般檔案");
    case Problem::LinkOutside:
        return QStringLiteral("連結指向錄影資料夾以外的檔案（%1）")
            .arg(fsutil::displayName(result.linkTarget));
    case Problem::Mismatch:
        return QStringLiteral("複製後讀回的內容與原檔不符");
    case Problem::Changed:
        return QStringLiteral("錄影檔在複製時變更");
    case Problem::SameFolder:
        return QStringLiteral("目的資料夾就是錄影資料夾");
    case Problem::Destination:
        return QStringLiteral("目的資料夾：") + fsutil::errorText(result.error);
    case Problem::None:
        break;
    }
    return fsutil::errorText(result.error);
}

// Every Failed result is counted, but only the first kFailuresNamed, in report order, get a line.
// For example, 13 failures give 10 named lines and then "另有 3". With no failures the list is
// empty.
QStringList failureLines(const exporter::Report& report)
{
    QStringList lines;
    int failed = 0;
    for (const exporter::FileResult& r : report.files) {
        if (r.outcome != exporter::Outcome::Failed)
            continue;
        if (++failed <= kFailuresNamed)
            lines << QStringLiteral("　%1：%2").arg(fsutil::displayName(r.name), reason(r));
    }
    if (failed > kFailuresNamed)
        lines << QStringLiteral("　……另有 %1 個檔案失敗").arg(failed - kFailuresNamed);
    return lines;
}

QString preparingText(const QByteArray& destination)
{
    return QStringLiteral("準備匯出到「%1」…").arg(fsutil::displayName(destination));
}

// fileIndex is 0-based, hence the +1. The sizes shown are the whole export's done and total, not
// this file's.
QString progressText(const exporter::Progress& progress, const QByteArray& name)
{
    return QStringLiteral("正在匯出第 %1 / %2 個檔案：%3\n%4 / %5")
        .arg(progress.fileIndex + 1)
        .arg(progress.fileCount)
        .arg(fsutil::displayName(name), sizeText(progress.bytesDone),
             sizeText(progress.bytesTotal));
}

// A same-folder refusal is checked before a destination error, and each returns a single line with
// no counts. A removed folder is reported instead of a move.
QString summary(const QByteArray& destination, const exporter::Report& report)
{
    const QString folder = fsutil::displayName(destination);
    if (report.sameFolder)
        return QStringLiteral("無法匯出：目的資料夾就是錄影資料夾。\n請選擇其他資料夾。");
    if (report.destinationError)
        return QStringLiteral("無法匯出到「%1」：%2")
            .arg(folder, fsutil::errorText(report.destinationError));
    // A recording stopped mid-copy (Cancelled) is counted together with the ones never started,
    // under "未匯出".
    int copied = 0, skipped = 0, failed = 0, notTried = 0;
    for (const exporter::FileResult& r : report.files) {
        switch (r.outcome) {
        case exporter::Outcome::Copied:
            ++copied;
            break;
        case exporter::Outcome::Skipped:
            ++skipped;
            break;
        case exporter::Outcome::Failed:
            ++failed;
            break;
        case exporter::Outcome::Cancelled:
        case exporter::Outcome::NotTried:
            ++notTried;
            break;
        }
    }
    QStringList lines;
    QString where = folder;
    if (report.destinationRemoved)
        where += QStringLiteral("（匯出期間已被刪除）");
    else if (!report.movedTo.isEmpty())
        where +=
            QStringLiteral("（匯出期間已移至「%1」）").arg(fsutil::displayName(report.movedTo));
    lines << (report.cancelled ? QStringLiteral("匯出已取消：%1") : QStringLiteral("匯出完成：%1"))
                 .arg(where);
    lines << QStringLiteral("已複製：%1 個檔案").arg(copied);
    lines << QStringLiteral("已略過（目的資料夾已有同名檔案）：%1 個檔案").arg(skipped);
    lines << QStringLiteral("失敗：%1 個檔案").arg(failed);
    lines << failureLines(report);
    if (notTried > 0)
        lines << QStringLiteral("未匯出：%1 個檔案").arg(notTried);
    // When a manifest was written, its name is shown and any manifestError is not.
    if (!report.manifestName.isEmpty())
        lines << QStringLiteral("檢查碼清單：%1").arg(fsutil::displayName(report.manifestName));
    else if (report.manifestError)
        lines << QStringLiteral("無法寫入檢查碼清單：%1")
                     .arg(fsutil::errorText(report.manifestError));
    return lines.join(QLatin1Char('\n'));
}

} // namespace exporttexts
