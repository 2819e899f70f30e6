// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/exporter.h"
#include "core/export/verify.h"

#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QFile>
#include <QProcess>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using verify::State;

// Lets the State enum travel in a data column of tampered_data.
Q_DECLARE_METATYPE(verify::State)

namespace {

// Sixty-four hex digits, the length of a SHA-256 digest. It is the hash of no file and only gives
// the manifest lines a well-formed hash field.
const QByteArray kHashA = QByteArray(64, 'a');

// An export of `names` (each holding its own name as content) from a fresh recording folder into
// a fresh destination, as the program makes it.
struct Exported
{
    TempFolder source;
    TempFolder destination;

    // Each file's content is "recording " plus its name, so the files differ and a one-byte change
    // is caught. The outcome is compared as an int, and any file not copied fails the test during
    // construction.
    explicit Exported(const std::vector<QByteArray>& names)
    {
        for (const QByteArray& name : names)
            source.createRawFile(name, "recording " + name);
        exporter::Request request;
        request.sourceFolder = source.path().toUtf8();
        request.names = names;
        request.destination = destination.path().toUtf8();
        const exporter::Report report = exporter::run(request);
        for (const exporter::FileResult& file : report.files)
            QCOMPARE_EQ(int(file.outcome), int(exporter::Outcome::Copied));
    }

    QByteArray path(const QByteArray& name) const { return destination.rawPath(name); }
};

// The state of `name` in `result`, or -1 when it is not reported.
int stateOf(const verify::Result& result, const QByteArray& name)
{
    for (const verify::Entry& entry : result.entries) {
        if (entry.name == name)
            return int(entry.state);
    }
    return -1;
}

// Flips the lowest bit of one byte in place, so the file keeps its size and only its content
// changes. The second seek is needed because getChar moved the position past the byte.
void overwriteByte(const QByteArray& path, qint64 offset)
{
    QFile file(QString::fromUtf8(path));
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.seek(offset));
    char c = 0;
    QVERIFY(file.getChar(&c));
    QVERIFY(file.seek(offset));
    QVERIFY(file.putChar(char(c ^ 0x01)));
}

// `sha256sum -c` run in `folder` on its manifest: its exit status.
int sha256sumCheck(const QString& folder)
{
    // Runs the system sha256sum on the file named SHA256SUMS only; later manifests such as
    // SHA256SUMS-2 are not read by it. A run that takes more than 60 seconds gives -1, which no
    // test accepts as a pass.
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(QStringLiteral("sha256sum"),
                  {QStringLiteral("--quiet"), QStringLiteral("-c"), QStringLiteral("SHA256SUMS")});
    if (!process.waitForFinished(60000))
        return -1;
    return process.exitCode();
}

} // namespace

class TestVerify : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Lines as sha256sum writes them, and what `sha256sum -c` would not read.
    void parseManifestLine_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QByteArray>("hash");
        QTest::addColumn<QByteArray>("name");
        const QByteArray a = kHashA;
        QTest::newRow("text mode") << a + "  x.hgd" << true << a << QByteArray("x.hgd");
        // Text mode separates hash and name with two blanks, binary mode with a blank and an
        // asterisk; both give the same name.
        QTest::newRow("binary mode") << a + " *x.hgd" << true << a << QByteArray("x.hgd");
        // The parsed hash is lower case, whatever the case of the manifest.
        QTest::newRow("upper-case hash")
            << QByteArray(64, 'F') + "  x" << true << QByteArray(64, 'f') << QByteArray("x");
        QTest::newRow("blanks in the name") << a + "  a b  c" << true << a << QByteArray("a b  c");
        QTest::newRow("backslash escaped")
            << "\\" + a + "  a\\\\b" << true << a << QByteArray("a\\b");
        QTest::newRow("line feed escaped")
            << "\\" + a + "  a\\nb" << true << a << QByteArray("a\nb");
        QTest::newRow("carriage return escaped")
            << "\\" + a + "  a\\rb" << true << a << QByteArray("a\rb");
        // Without the leading mark, backslashes in the name are literal, so "a\nb" stays four
        // characters.
        QTest::newRow("backslash kept without the escape mark")
            << a + "  a\\nb" << true << a << QByteArray("a\\nb");
        // In the invalid rows the hash column is never read, because parseManifestLine() checks
        // hash and name only when the line is valid.
        QTest::newRow("unknown escape") << "\\" + a + "  a\\tb" << false << a << QByteArray();
        QTest::newRow("escape at the end") << "\\" + a + "  ab\\" << false << a << QByteArray();
        QTest::newRow("short hash") << QByteArray(63, 'a') + "  x" << false << a << QByteArray();
        QTest::newRow("long hash") << QByteArray(65, 'a') + "  x" << false << a << QByteArray();
        QTest::newRow("not hex") << QByteArray(63, 'a') + "g  x" << false << a << QByteArray();
        QTest::newRow("one blank") << a + " x" << false << a << QByteArray();
        QTest::newRow("no name") << a + "  " << false << a << QByteArray();
        QTest::newRow("empty") << QByteArray() << false << a << QByteArray();
    }
    void parseManifestLine()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, valid);
        QFETCH(QByteArray, hash);
        QFETCH(QByteArray, name);
        const std::optional<verify::ManifestLine> parsed = verify::parseManifestLine(line);
        QCOMPARE(parsed.has_value(), valid);
        if (valid) {
            QCOMPARE(parsed->sha256, hash);
            QCOMPARE(parsed->name, name);
        }
    }

    // Every name the exporter can write reads back as itself.
    void manifestLinesReadBack_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("plain") << QByteArray("261213-093012AR.hgd");
        QTest::newRow("backslash") << QByteArray("a\\b");
        QTest::newRow("line feed and carriage return") << QByteArray("a\nb\rc\\");
        QTest::newRow("not UTF-8") << QByteArray("\xff\xfe.hgd");
        QTest::newRow("CJK") << QByteArray("門鈴.hgd");
    }
    void manifestLinesReadBack()
    {
        QFETCH(QByteArray, name);
        // manifestLine ends with a line feed, and the test removes it before parsing, so
        // parseManifestLine is given a line without its terminator.
        QByteArray line = exporter::manifestLine(kHashA, name);
        QVERIFY(line.endsWith('\n'));
        line.chop(1);
        const std::optional<verify::ManifestLine> parsed = verify::parseManifestLine(line);
        QVERIFY(parsed);
        QCOMPARE(parsed->name, name);
        QCOMPARE(parsed->sha256, kHashA);
        const verify::Entry entry{name, State::Ok, 0, "SHA256SUMS"};
        // The report names the file as the manifest does.
        const bool escaped = line.startsWith('\\');
        // The 64 hash digits and the two separator characters come to 66. For the plain name,
        // line.mid(66) is "261213-093012AR.hgd", so the expected text is "261213-093012AR.hgd:
        // OK". An escaped line keeps its leading backslash in front of the name, exactly as the
        // manifest writes it.
        QCOMPARE(verify::lineText(entry),
                 (escaped ? "\\" : "") + line.mid((escaped ? 1 : 0) + 66) + ": OK");
    }

    // A fresh export passes, and sha256sum agrees.
    void freshExportPasses()
    {
        // The names include a line feed, a backslash and bytes that are not UTF-8, so the escaped
        // form and raw bytes both go through the exporter, the verifier and sha256sum.
        const Exported exported(
            {"261213-093012AR.hgd", "261213-093013AM.hgd", "a\nb\\c.hgd", "\xff\xfe.hgd"});
        const verify::Result result = verify::run(exported.destination.path().toUtf8());
        QVERIFY(result.problems.empty());
        QCOMPARE(result.manifests.size(), size_t(1));
        QCOMPARE(result.entries.size(), size_t(4));
        for (const verify::Entry& entry : result.entries)
            QCOMPARE(entry.state, State::Ok);
        QVERIFY(result.passed());
        QCOMPARE(verify::exitCode(result), 0);
        QCOMPARE(sha256sumCheck(exported.destination.path()), 0);
        const QByteArray report = verify::report(result);
        QVERIFY2(report.contains("261213-093012AR.hgd: OK\n"), report.constData());
        QVERIFY2(report.contains("\\a\\nb\\\\c.hgd: OK\n"), report.constData());
    }

    // What a receiver finds when something happened to the folder: exactly that file is named,
    // and the exit status says whether every listed file is as listed.
    void tampered_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<State>("state");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("one byte flipped") << "flip" << QByteArray("b.hgd") << State::Changed << 1;
        QTest::newRow("truncated") << "truncate" << QByteArray("b.hgd") << State::Changed << 1;
        QTest::newRow("deleted") << "delete" << QByteArray("b.hgd") << State::Missing << 1;
        QTest::newRow("replaced by a folder")
            << "folder" << QByteArray("b.hgd") << State::Unreadable << 1;
        // An unlisted file is reported but leaves the exit status at 0: the status covers only the
        // files that a manifest lists.
        QTest::newRow("extra file") << "extra" << QByteArray("extra.hgd") << State::Unlisted << 0;
    }
    void tampered()
    {
        QFETCH(QString, change);
        QFETCH(QByteArray, name);
        QFETCH(State, state);
        QFETCH(int, exitCode);
        Exported exported({"a.hgd", "b.hgd", "c.hgd"});
        const QByteArray path = exported.path(name);
        if (change == "flip") {
            // Offset 3 lies inside "recording b.hgd", so the size stays the same and only the hash
            // differs.
            overwriteByte(path, 3);
        } else if (change == "truncate") {
            QCOMPARE(::truncate(path.constData(), 2), 0);
        } else if (change == "delete") {
            QCOMPARE(::unlink(path.constData()), 0);
        } else if (change == "folder") {
            // Deleting and then making a folder of the same name leaves an entry that exists but
            // cannot be read as a file. It is reported as Unreadable, not Missing.
            QCOMPARE(::unlink(path.constData()), 0);
            QCOMPARE(::mkdir(path.constData(), 0755), 0);
        } else {
            // Written into the destination after the export, so no manifest lists it.
            exported.destination.createRawFile(name, "not exported");
        }
        const verify::Result result = verify::run(exported.destination.path().toUtf8());
        // stateOf gives -1 for a name that is not reported, so an unreported file fails this
        // comparison.
        QCOMPARE(stateOf(result, name), int(state));
        for (const verify::Entry& entry : result.entries) {
            if (entry.name != name)
                QCOMPARE(entry.state, State::Ok);
        }
        QCOMPARE(verify::exitCode(result), exitCode);
        // Only the pass or fail of sha256sum is compared with the verifier's status, since its
        // non-zero codes can differ from the verifier's.
        QCOMPARE(sha256sumCheck(exported.destination.path()) == 0, exitCode == 0);
    }

    // Every manifest of the folder counts: a later export into the same folder wrote
    // "SHA256SUMS-2", and a file it lists is checked as well.
    void laterManifestsAreChecked()
    {
        Exported exported({"a.hgd"});
        exporter::Request again;
        // The file is made only after the first export, so only the second manifest lists b.hgd.
        exported.source.createRawFile("b.hgd", "second export");
        again.sourceFolder = exported.source.path().toUtf8();
        again.names = {"a.hgd", "b.hgd"};
        again.destination = exported.destination.path().toUtf8();
        const exporter::Report report = exporter::run(again);
        // The first export's SHA256SUMS already exists, so the second export writes the next free
        // name.
        QCOMPARE(report.manifestName, QByteArray("SHA256SUMS-2"));
        // Changes b.hgd after the second export has hashed it, so the entry from SHA256SUMS-2 must
        // be checked to find the change.
        overwriteByte(exported.path("b.hgd"), 0);
        const verify::Result result = verify::run(exported.destination.path().toUtf8());
        // Both manifests are read, in this order.
        QCOMPARE(result.manifests, (std::vector<QByteArray>{"SHA256SUMS", "SHA256SUMS-2"}));
        QCOMPARE(stateOf(result, "a.hgd"), int(State::Ok));
        QCOMPARE(stateOf(result, "b.hgd"), int(State::Changed));
        QCOMPARE(result.entries.size(), size_t(2)); // a.hgd once, though listed twice
        QCOMPARE(verify::exitCode(result), 1);
    }

    // A manifest that cannot be trusted fails the check; names that lead out of the folder are
    // never read.
    void badManifests_data()
    {
        QTest::addColumn<QByteArray>("manifest");
        QTest::newRow("garbage line") << QByteArray("not a line\n");
        QTest::newRow("leads out of the folder") << kHashA + "  ../outside.hgd\n";
        QTest::newRow("into a subfolder") << kHashA + "  sub/x.hgd\n";
    }
    void badManifests()
    {
        QFETCH(QByteArray, manifest);
        // The subfolder really holds x.hgd, so a verifier that followed "sub/x.hgd" or the other
        // paths would find a file to report. One problem and no entries shows that nothing was
        // read.
        TempFolder folder;
        folder.createRawFile("SHA256SUMS", manifest);
        folder.createFolder("sub");
        folder.createRawFile("sub/x.hgd", "x");
        const verify::Result result = verify::run(folder.path().toUtf8());
        QCOMPARE(result.problems.size(), size_t(1));
        QVERIFY(result.entries.empty());
        QCOMPARE(verify::exitCode(result), 1);
    }

    // Nothing to check against is no pass.
    void nothingToCheck_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("no manifest") << "empty";
        QTest::newRow("missing folder") << "missing";
        QTest::newRow("a file, not a folder") << "file";
    }
    void nothingToCheck()
    {
        QFETCH(QString, what);
        TempFolder folder;
        // The folder holds a file but no manifest. For "file", the path handed to verify::run is
        // that file itself.
        folder.createFile("a.hgd", "a");
        QString path = folder.path();
        if (what == "missing")
            path += "/nothing";
        else if (what == "file")
            path += "/a.hgd";
        const verify::Result result = verify::run(path.toUtf8());
        QVERIFY(!result.passed());
        QCOMPARE(verify::exitCode(result), 1);
        // Even a failed check writes a report, so the user learns why nothing passed.
        QVERIFY(!verify::report(result).isEmpty());
    }

    // A listed file that the user may not read is not OK: checked as an ordinary user, since root
    // reads it anyway.
    void unreadableAsOrdinaryUser()
    {
        Exported exported({"a.hgd", "b.hgd"});
        // The other user must be able to enter the folder and read the manifest and a.hgd. b.hgd
        // is made unreadable for everyone except root with mode 0.
        exported.destination.openToOthers();
        QCOMPARE(::chmod(exported.path("SHA256SUMS").constData(), 0644), 0);
        QCOMPARE(::chmod(exported.path("a.hgd").constData(), 0644), 0);
        QCOMPARE(::chmod(exported.path("b.hgd").constData(), 0), 0);
        verify::Result result;
        {
            // The braces end the guard's life right after the run, so the checks below run with
            // the test's own rights.
            Unprivileged nobody;
            result = verify::run(exported.destination.path().toUtf8());
        }
        QCOMPARE(stateOf(result, "a.hgd"), int(State::Ok));
        QCOMPARE(stateOf(result, "b.hgd"), int(State::Unreadable));
        QCOMPARE(verify::exitCode(result), 1);
        // The report words the Unreadable state as 無法讀取 after the file's name.
        QVERIFY(verify::report(result).contains("b.hgd: 無法讀取"));
    }
};

QTEST_APPLESS_MAIN(TestVerify)
#include "test_verify.moc"
