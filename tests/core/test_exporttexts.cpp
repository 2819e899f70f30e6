// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/exporter.h"
#include "core/export/exporttexts.h"
#include "core/files/errortext.h"

#include <QTest>

#include <cerrno>

using exporter::Outcome;
using exporter::Problem;

namespace {

// Every size in the rows is built from this, so each unit is 1024 of the one below it: "1 KB" here
// means 1024 bytes.
constexpr qint64 kKiB = 1024;

// Builds one file's result with only the fields the texts read. Problem defaults to None and error
// to 0, so each row states just what differs.
exporter::FileResult file(const QByteArray& name, Outcome outcome, Problem problem = Problem::None,
                          int error = 0)
{
    exporter::FileResult result;
    result.name = name;
    result.outcome = outcome;
    result.problem = problem;
    result.error = error;
    return result;
}

// `count` recordings that could not be read, named f01.hgd, f02.hgd, ...
std::vector<exporter::FileResult> unreadable(int count)
{
    std::vector<exporter::FileResult> files;
    for (int i = 1; i <= count; ++i)
        files.push_back(file(QStringLiteral("f%1.hgd").arg(i, 2, 10, QLatin1Char('0')).toUtf8(),
                             Outcome::Failed, Problem::None, EACCES));
    return files;
}

// The line the summary gives for the i-th file made by unreadable(): an indent of a full-width
// space, the two-digit name, a full-width colon, then the system's text for EACCES. Problem None
// adds no reason before the errno text, unlike the Destination rows, which add one.
QString failureLine(int i)
{
    return QStringLiteral("　f%1.hgd：").arg(i, 2, 10, QLatin1Char('0')) +
           fsutil::errorText(EACCES);
}

} // namespace

// Lets a Report travel as a column of the data-driven summary test, since QFETCH needs the type
// registered as a metatype.
Q_DECLARE_METATYPE(exporter::Report)

// What the user reads at the end of an export, and the sizes the progress shows, from plain
// reports: every way an export can end.
class TestExportTexts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sizeText_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 bytes";
        // The edge of the byte unit: below 1024 the count stays in whole bytes, and from 1024 on
        // it switches to a unit with one decimal.
        QTest::newRow("1023 B") << kKiB - 1 << "1023 bytes";
        QTest::newRow("1 KB") << kKiB << "1.0 KB";
        QTest::newRow("1.5 KB") << kKiB + kKiB / 2 << "1.5 KB";
        // 1023.999 KB would round to "1024.0 KB": it is a megabyte.
        QTest::newRow("1 MB less a byte") << kKiB * kKiB - 1 << "1.0 MB";
        QTest::newRow("1 MB") << kKiB * kKiB << "1.0 MB";
        QTest::newRow("2.5 GB") << kKiB * kKiB * kKiB * 5 / 2 << "2.5 GB";
        QTest::newRow("1 TB") << kKiB * kKiB * kKiB * kKiB << "1.0 TB";
        // TB is the largest unit, so 1024^5 bytes shows as 1024.0 TB instead of moving on to a
        // unit above it.
        QTest::newRow("beyond the largest unit") << kKiB * kKiB * kKiB * kKiB * kKiB << "1024.0 TB";
    }
    void sizeText()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(exporttexts::sizeText(bytes), text);
    }

    void summary_data()
    {
        QTest::addColumn<exporter::Report>("report");
        QTest::addColumn<QStringList>("lines");
        const QString done = QStringLiteral("匯出完成：/mnt/usb/證據");
        // The three count lines (copied, skipped because the destination already has that name,
        // failed) that a completed or cancelled summary carries. They are shown even when a count
        // is zero.
        const auto counts = [](int copied, int skipped, int failed) {
            return QStringList{
                QStringLiteral("已複製：%1 個檔案").arg(copied),
                QStringLiteral("已略過（目的資料夾已有同名檔案）：%1 個檔案").arg(skipped),
                QStringLiteral("失敗：%1 個檔案").arg(failed)};
        };

        exporter::Report all;
        all.files = {file("a.hgd", Outcome::Copied), file("b.hgd", Outcome::Skipped),
                     file("c.hgd", Outcome::Copied)};
        // The summary repeats the manifest name exactly as the report holds it, here one with a
        // suffix.
        all.manifestName = "SHA256SUMS-2";
        QTest::newRow("copied and skipped, manifest written")
            << all << (QStringList{done} << counts(2, 1, 0) << "檢查碼清單：SHA256SUMS-2");

        // Cancelled changes the heading. The Cancelled and NotTried files are counted together on
        // one extra line (2 here), and neither is counted as failed.
        exporter::Report cancelled;
        cancelled.cancelled = true;
        cancelled.files = {file("a.hgd", Outcome::Copied), file("b.hgd", Outcome::Cancelled),
                           file("c.hgd", Outcome::NotTried)};
        cancelled.manifestName = "SHA256SUMS";
        QTest::newRow("cancelled")
            << cancelled
            << (QStringList{"匯出已取消：/mnt/usb/證據"} << counts(1, 0, 0) << "未匯出：2 個檔案"
                                                         << "檢查碼清單：SHA256SUMS");

        exporter::Report full;
        full.files = {file("a.hgd", Outcome::Copied),
                      file("b.hgd", Outcome::Failed, Problem::Destination, ENOSPC),
                      file("c.hgd", Outcome::NotTried)};
        // A failure with Problem::Destination gets a prefix before its errno text. The NotTried
        // file yields the "not exported" line even without cancelling, and a manifestError
        // replaces the manifest-name line.
        full.manifestError = ENOSPC;
        QTest::newRow("the destination fills up, manifest failed")
            << full
            << (QStringList{done} << counts(1, 0, 1)
                                  << QStringLiteral("　b.hgd：目的資料夾：") +
                                         fsutil::errorText(ENOSPC)
                                  << "未匯出：1 個檔案"
                                  << QStringLiteral("無法寫入檢查碼清單：") +
                                         fsutil::errorText(ENOSPC));

        exporter::Report moved = all;
        // The trailing byte is not UTF-8, so it shows as U+FFFD inside the moved-to note appended
        // to the heading.
        moved.movedTo = "/mnt/usb/證據-\xff";
        QTest::newRow("the folder moved meanwhile")
            << moved
            << (QStringList{"匯出完成：/mnt/usb/證據（匯出期間已移至「/mnt/usb/證據-\uFFFD」）"}
                << counts(2, 1, 0) << "檢查碼清單：SHA256SUMS-2");
        exporter::Report movedAndCancelled = cancelled;
        movedAndCancelled.movedTo = "/mnt/usb/舊";
        QTest::newRow("the folder moved, cancelled")
            << movedAndCancelled
            << (QStringList{"匯出已取消：/mnt/usb/證據（匯出期間已移至「/mnt/usb/舊」）"}
                << counts(1, 0, 0) << "未匯出：2 個檔案"
                << "檢查碼清單：SHA256SUMS");
        exporter::Report removed = full;
        // A removed destination changes only the note after the heading. The per-file lines stay
        // those of `full`, and the manifest error shown is the new ENOENT.
        removed.destinationRemoved = true;
        removed.manifestError = ENOENT;
        QTest::newRow("the folder removed meanwhile")
            << removed
            << (QStringList{"匯出完成：/mnt/usb/證據（匯出期間已被刪除）"}
                << counts(1, 0, 1)
                << QStringLiteral("　b.hgd：目的資料夾：") + fsutil::errorText(ENOSPC)
                << "未匯出：1 個檔案"
                << QStringLiteral("無法寫入檢查碼清單：") + fsutil::errorText(ENOENT));

        exporter::Report reasons;
        // Each Problem that carries no errno has its own reason text. With neither a manifest name
        // nor a manifest error, no manifest line appears at all.
        reasons.files = {file("\xff.hgd", Outcome::Failed, Problem::NotAFile),
                         file("b.hgd", Outcome::Failed, Problem::Mismatch),
                         file("c.hgd", Outcome::Failed, Problem::Changed)};
        QTest::newRow("failures with their reasons, nothing to list")
            << reasons
            << (QStringList{done} << counts(0, 0, 3) << "　\uFFFD.hgd：不是一般檔案"
                                  << "　b.hgd：複製後讀回的內容與原檔不符"
                                  << "　c.hgd：錄影檔在複製時變更");

        exporter::Report ten;
        ten.files = unreadable(10);
        QStringList tenLines = QStringList{done} << counts(0, 0, 10);
        for (int i = 1; i <= 10; ++i)
            tenLines << failureLine(i);
        // Exactly ten failures: each one is named and no remainder line follows.
        QTest::newRow("10 failures: all named") << ten << tenLines;

        exporter::Report eleven;
        eleven.files = unreadable(11);
        eleven.files.push_back(file("z.hgd", Outcome::Copied));
        eleven.manifestName = "SHA256SUMS";
        // Eleven failures plus one copy: the first ten are named, the eleventh is only counted in
        // the remainder line, and the manifest line comes after it.
        QStringList elevenLines = QStringList{done} << counts(1, 0, 11);
        for (int i = 1; i <= 10; ++i)
            elevenLines << failureLine(i);
        elevenLines << "　……另有 1 個檔案失敗"
                    << "檢查碼清單：SHA256SUMS";
        QTest::newRow("11 failures: 10 named, 1 counted") << eleven << elevenLines;

        exporter::Report sameFolder;
        // With sameFolder set, the summary is only two lines of refusal, with no heading, no
        // counts and no per-file lines.
        sameFolder.sameFolder = true;
        sameFolder.files = {file("a.hgd", Outcome::Failed, Problem::SameFolder)};
        QTest::newRow("the recording folder refused")
            << sameFolder
            << QStringList{"無法匯出：目的資料夾就是錄影資料夾。", "請選擇其他資料夾。"};

        exporter::Report missing;
        // A destinationError likewise replaces everything with one line naming the destination and
        // the errno text. The NotTried file is not counted anywhere.
        missing.destinationError = ENOENT;
        missing.files = {file("a.hgd", Outcome::NotTried)};
        QTest::newRow("a destination error")
            << missing
            << QStringList{QStringLiteral("無法匯出到「/mnt/usb/證據」：") +
                           fsutil::errorText(ENOENT)};
    }
    void summary()
    {
        QFETCH(exporter::Report, report);
        QFETCH(QStringList, lines);
        // The destination is passed as bytes, and the result is split on newlines, so each row's
        // list is the summary's lines in order.
        QCOMPARE(exporttexts::summary(QByteArray("/mnt/usb/證據"), report).split(u'\n'), lines);
    }

    // The destination and the names are shown as text; bytes that are not UTF-8 as U+FFFD.
    void progress()
    {
        exporter::Progress progress;
        // fileIndex counts from zero, so index 2 of 12 shows as "3 / 12". bytesDone (1.5 MiB) and
        // bytesTotal (20 GiB) go through the size text and show as 1.5 MB and 20.0 GB on the
        // second line.
        progress.fileIndex = 2;
        progress.fileCount = 12;
        progress.bytesDone = 3 * kKiB * kKiB / 2;
        progress.bytesTotal = 20 * kKiB * kKiB * kKiB;
        QCOMPARE(exporttexts::progressText(progress, "261212-\xff.hgd"),
                 QStringLiteral("正在匯出第 3 / 12 個檔案：261212-\uFFFD.hgd\n1.5 MB / 20.0 GB"));
        QCOMPARE(exporttexts::preparingText("/mnt/\xff"),
                 QStringLiteral("準備匯出到「/mnt/\uFFFD」…"));
    }
};

// No application object is made; the checks call plain functions only.
QTEST_APPLESS_MAIN(TestExportTexts)
#include "test_exporttexts.moc"
