// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/exporter.h"
#include "core/export/exporttexts.h"
#include "core/files/errortext.h"
#include "core/playback/snapshot.h"

#include <QTest>

#include <cerrno>

// One table turns an errno into the words the user reads, and a snapshot and an export that fail
// for the same errno say the same words: a full disk quota once read "磁碟空間不足" in one and
// "超過磁碟配額" in the other.
class TestErrorText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sameWordsEverywhere_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("words");
        QTest::newRow("full disk") << ENOSPC << "磁碟空間不足";
        QTest::newRow("disk quota") << EDQUOT << "超過磁碟配額";
        QTest::newRow("no permission") << EACCES << "沒有權限";
        QTest::newRow("operation not permitted") << EPERM << "沒有權限";
        QTest::newRow("read-only file system") << EROFS << "唯讀的磁碟";
        QTest::newRow("missing") << ENOENT << "找不到";
        QTest::newRow("not a folder") << ENOTDIR << "不是資料夾";
        QTest::newRow("input/output error") << EIO << "讀寫錯誤";
        QTest::newRow("name taken") << EEXIST << "名稱已存在";
        QTest::newRow("file too large") << EFBIG << "檔案太大";
        QTest::newRow("name too long") << ENAMETOOLONG << "名稱太長";
        QTest::newRow("no words of its own") << ELOOP << "系統錯誤";
    }
    void sameWordsEverywhere()
    {
        QFETCH(int, error);
        QFETCH(QString, words);
        const QString text = fsutil::errorText(error);
        // The words, then the system's own message, which says exactly what happened.
        QCOMPARE(text, words + u'（' + fsutil::systemErrorText(error) + u'）');
        QVERIFY(!fsutil::systemErrorText(error).isEmpty());

        // A snapshot that cannot be saved.
        const QString notSaved = snapshot::notSavedText(QStringLiteral("/home/op/圖片"), error);
        QCOMPARE(notSaved, QStringLiteral("無法儲存擷取的畫面到\n/home/op/圖片\n") + text);

        // An export: a recording that cannot be read, a destination that fails.
        exporter::FileResult failed;
        failed.outcome = exporter::Outcome::Failed;
        failed.error = error;
        QCOMPARE(exporttexts::reason(failed), text);
        failed.problem = exporter::Problem::Destination;
        QCOMPARE(exporttexts::reason(failed), QStringLiteral("目的資料夾：") + text);
        // The export's summary, when the destination cannot be used at all.
        exporter::Report refused;
        refused.destinationError = error;
        QCOMPARE(exporttexts::summary("/mnt/usb", refused),
                 QStringLiteral("無法匯出到「/mnt/usb」：") + text);
    }

    // No failure, no words.
    void noError() { QVERIFY(fsutil::errorText(0).isEmpty()); }
};

QTEST_APPLESS_MAIN(TestErrorText)
#include "test_errortext.moc"
