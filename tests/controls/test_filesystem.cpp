/*
 * Exercises the fsutil listing helpers against real temporary folders: listMatchingFiles with
 * NamePattern, displayName, joinPath and joinNativePath, anyOrdinaryFileMatches and
 * listSubfolders. Each test builds its own TempFolder and fills it with files, folders, FIFOs,
 * links or a socket. It then compares what the helpers return with expected names, mostly after
 * turning raw byte names into display strings. Each data-driven slot pairs a `_data` table with a
 * slot that fetches one row, so every row runs against a fresh folder. The tests that change the
 * current folder or folder permissions set them back before returning.
 */
#include "controls/filesystem.h"

#include "support/tempfolder.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace {

// Turns the raw byte names from a listing into display strings, keeping their order, so tests can
// compare them with QStringList literals.
QStringList displayNames(const std::vector<QByteArray>& raw)
{
    QStringList names;
    for (const QByteArray& name : raw)
        names.append(fsutil::displayName(name));
    return names;
}

// Lists `folder` with `pattern` and gives the matches as display strings; every check on listing
// output below goes through here.
QStringList listed(const QString& folder, const QString& pattern)
{
    return displayNames(fsutil::listMatchingFiles(folder, NamePattern(pattern)));
}

// Binds a Unix socket at `path`; the file stays after the descriptor is closed.
bool createSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    // The check uses >= because sun_path must keep one byte for the terminating NUL, which the
    // zero-initialised address already holds; on a longer path the function gives up and
    // fillWithEveryKind only warns.
    if (static_cast<std::size_t>(native.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // bind creates the socket file on disk; closing the descriptor right after leaves that file in
    // place, which is all the tests need.
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Every kind of directory entry that the listing rules tell apart, all with names ending in
// ".vxp" so that only the kind decides.
void fillWithEveryKind(TempFolder& folder)
{
    // The files cover lower and upper case, a hidden name and a semicolon inside a name; the links
    // below point at a file, a missing target, a folder, a FIFO and a device, so each kind of link
    // target is present.
    folder.createFiles({"a.vxp", "B.VXP", ".hidden.vxp", "semi;colon.vxp"});
    folder.createFolder("dir.vxp");
    folder.createFolder(".hiddendir");
    folder.createFifo("pipe.vxp");
    folder.createSymlink(folder.filePath("a.vxp"), "link.vxp");
    folder.createSymlink(folder.filePath("missing"), "dead.vxp");
    folder.createSymlink(folder.filePath("dir.vxp"), "linkdir.vxp");
    folder.createSymlink(folder.filePath("pipe.vxp"), "linkpipe.vxp");
    folder.createSymlink(QStringLiteral("/dev/null"), "device.vxp");
    // A failed socket only warns, so the other rows still run; the socket rows then look up a name
    // that is simply absent.
    if (!createSocket(folder.filePath("sock.vxp")))
        qWarning("could not create a socket; that case is not covered");
}

} // namespace

class TestFileSystem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsOnlyOrdinaryFiles();
    void recordingPatterns_data();
    void recordingPatterns();
    void sorting_data();
    void sorting();
    void invalidUtf8NamesKeepTheirBytes();
    void missingOrOddFolderGivesNothing();
    void unreadableFolderGivesNothing();
    void existence_data();
    void existence();
    void existenceAtTheRoot();
    void existenceRelativeToCurrentFolder();
    void subfolders();
    void joinPath_data();
    void joinPath();
};

void TestFileSystem::listsOnlyOrdinaryFiles()
{
    TempFolder folder;
    fillWithEveryKind(folder);
    // Hidden files, folders, FIFOs, sockets, devices and dangling links are never listed; a
    // link to a file is.
    QCOMPARE(listed(folder.path(), "*"),
             QStringList({"a.vxp", "B.VXP", "link.vxp", "semi;colon.vxp"}));
    // The two-part pattern gives the same four names as "*", each once, so names that match both
    // parts are not repeated.
    QCOMPARE(listed(folder.path(), "*.vxp;*.VXP"),
             QStringList({"a.vxp", "B.VXP", "link.vxp", "semi;colon.vxp"}));
    // Hidden entries stay out even when the pattern itself starts with a dot.
    QCOMPARE(listed(folder.path(), ".*"), QStringList());
    // "?" stands for exactly one character and case is ignored, so B.VXP matches "?.vxp" while
    // semi;colon.vxp and link.vxp do not.
    QCOMPARE(listed(folder.path(), "?.vxp"), QStringList({"a.vxp", "B.VXP"}));
}

void TestFileSystem::recordingPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    // 260315-09ABCDEFR.hgd has seven characters between the hour and ".hgd".
    QTest::newRow("all recordings")
        << "*.hgd"
        << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd", "260315-09ABCDEFR.hgd",
                       "260315-173000XM.hgd", "260316-091500XR.hgd", "x.hgd"};
    // "*" takes any length, so the day pattern also keeps the name with seven characters after the
    // hour.
    QTest::newRow("day pattern") << "260315-*.hgd"
                                 << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd",
                                                "260315-09ABCDEFR.hgd", "260315-173000XM.hgd"};
    // Six "?" after "09" need exactly six characters before ".hgd": "3012AR" and "5959bm" fit,
    // "ABCDEFR" has seven and drops out, and 260316 fails the fixed day prefix.
    QTest::newRow("day-and-hour pattern")
        << "260315-09??????.hgd" << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd"};
    // The leading "*" frees the day, so 260316-091500XR joins; it sorts last because the whole
    // name is compared.
    QTest::newRow("hour-of-any-day pattern")
        << "*-09??????.hgd"
        << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd", "260316-091500XR.hgd"};
    QTest::newRow("other hour") << "*-17??????.hgd" << QStringList{"260315-173000XM.hgd"};
    // No match gives an empty list, not an error.
    QTest::newRow("day without recordings") << "260401-*.hgd" << QStringList{};
}

void TestFileSystem::recordingPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    TempFolder folder;
    // Besides the recordings, the folder holds near misses: another extension, a name that only
    // starts like a recording, and (below) a folder with a matching name; none may appear in any
    // row, so a pattern must match the whole name and only files count.
    folder.createFiles({"260316-091500XR.hgd", "260315-173000XM.hgd", "260315-093012AR.hgd",
                        "260315-09ABCDEFR.hgd", "260315-095959bm.hgd", "x.hgd",
                        "260315-093012AR.avi", "260315-093012AR.hgd.part"});
    folder.createFolder("260315-090000XX.hgd");
    QCOMPARE(listed(folder.path(), pattern), expected);
}

void TestFileSystem::sorting_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    // Names compare with case folded first; only a tie falls back to code points, where upper case
    // (0x41) comes before lower case (0x61): b, a, B, A gives A, a, B, b.
    QTest::newRow("case ignored, ties by code point")
        << QStringList{"b", "a", "B", "A"} << QStringList{"A", "a", "B", "b"};
    QTest::newRow("case ties in longer names")
        << QStringList{"abC", "ABc", "Abc", "abc"} << QStringList{"ABc", "Abc", "abC", "abc"};
    // Folding goes to lower case: '_' is 0x5F, between 'A' 0x41 and 'a' 0x61, so "_x" sorts before
    // "Ax"; folding to upper case would put it after.
    QTest::newRow("letters compare as lower case")
        << QStringList{"Ax", "_x", "ax0"} << QStringList{"_x", "Ax", "ax0"};
    // A name that is a prefix of another sorts before it.
    QTest::newRow("prefix first") << QStringList{"ab", "a", "A"} << QStringList{"A", "a", "ab"};
    // The fixed-width digits at the front decide this order; the two 093012 names differ only in
    // case and fall back to code points, upper case first.
    QTest::newRow("recording time order")
        << QStringList{"260315-173000XM.hgd", "260315-093012ar.hgd", "250101-000000AR.hgd",
                       "260315-093012AR.hgd"}
        << QStringList{"250101-000000AR.hgd", "260315-093012AR.hgd", "260315-093012ar.hgd",
                       "260315-173000XM.hgd"};
    // Folding covers non-ASCII too: É and é fold together and then tie-break on the next letter,
    // and both come after the plain "e" names because U+00E9 is above every ASCII letter.
    QTest::newRow("non-ASCII folded") << QStringList{u"\u00E9c"_qs, "eb", u"\u00C9a"_qs, "Ez"}
                                      << QStringList{"eb", "Ez", u"\u00C9a"_qs, u"\u00E9c"_qs};
    // Characters without case order by code point: 'z' (0x7A), then U+4E00, then U+9304.
    QTest::newRow("chinese by code point") << QStringList{u"\u9304"_qs, u"\u4E00"_qs, "z"}
                                           << QStringList{"z", u"\u4E00"_qs, u"\u9304"_qs};
}

void TestFileSystem::sorting()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    TempFolder folder;
    // Each row writes its names into a fresh folder, so the expected order depends only on the
    // listing's sort.
    folder.createFiles(names);
    QCOMPARE(listed(folder.path(), "*"), expected);
}

void TestFileSystem::invalidUtf8NamesKeepTheirBytes()
{
    TempFolder folder;
    // The name holds two bytes that are not valid UTF-8; the literal is split so "AR" is not read
    // as more hex digits after \xfe.
    const QByteArray raw("260315-0930\xff\xfe"
                         "AR.hgd");
    folder.createRawFile(raw);
    folder.createFile("260315-093000AR.hgd");

    // The valid name sorts first, so index 1 is the raw one; six "?" match it only because each
    // invalid byte counts as one character: "30", two bytes, "AR".
    const std::vector<QByteArray> names =
        fsutil::listMatchingFiles(folder.path(), NamePattern("260315-09??????.hgd"));
    QCOMPARE(names.size(), std::size_t(2));
    QCOMPARE(names[1], raw);
    // Each invalid byte becomes its own U+FFFD in the display form.
    QCOMPARE(fsutil::displayName(names[1]), u"260315-0930\uFFFD\uFFFDAR.hgd"_qs);

    // The joined native path reaches the very file: stat it, delete it.
    const QByteArray path = fsutil::joinNativePath(folder.path(), names[1]);
    // The native path is the folder's encoded path, one '/', and the name's bytes unchanged.
    QCOMPARE(path, QFile::encodeName(folder.path()) + '/' + raw);
    struct stat info;
    QCOMPARE(::stat(path.constData(), &info), 0);
    QCOMPARE(::unlink(path.constData()), 0);
    // Only the valid name is left after unlinking, so the joined path reached the raw file and not
    // its neighbour.
    QCOMPARE(fsutil::listMatchingFiles(folder.path(), NamePattern("*")).size(), std::size_t(1));
}

void TestFileSystem::missingOrOddFolderGivesNothing()
{
    TempFolder folder;
    folder.createFile("file.hgd");
    const QString fifo = folder.createFifo("pipe");
    // A missing path, an ordinary file, a FIFO and an empty path all give an empty list rather
    // than an error.
    QVERIFY(fsutil::listMatchingFiles(folder.filePath("missing"), NamePattern()).empty());
    QVERIFY(fsutil::listMatchingFiles(folder.filePath("file.hgd"), NamePattern()).empty());
    // Opening a FIFO for reading waits for a writer, so this row would hang if the path were
    // opened that way.
    QVERIFY(fsutil::listMatchingFiles(fifo, NamePattern()).empty()); // must not block
    QVERIFY(fsutil::listMatchingFiles(QString(), NamePattern()).empty());
    QVERIFY(fsutil::listSubfolders(fifo).isEmpty());
}

void TestFileSystem::unreadableFolderGivesNothing()
{
    // Root bypasses permission bits, so the locked folder would still be readable.
    if (::geteuid() == 0)
        QSKIP("permissions do not restrict root");
    TempFolder folder;
    folder.createFile("locked/a.hgd");
    folder.createFolder("locked/sub");
    const QByteArray locked = QFile::encodeName(folder.filePath("locked"));
    // Mode 0 takes every right from the folder, so neither listing it nor looking inside may find
    // the file and subfolder made in it.
    QCOMPARE(::chmod(locked.constData(), 0), 0);
    QVERIFY(fsutil::listMatchingFiles(folder.filePath("locked"), NamePattern()).empty());
    QVERIFY(fsutil::listSubfolders(folder.filePath("locked")).isEmpty());
    QVERIFY(!fsutil::anyOrdinaryFileMatches(folder.filePath("locked/a.hgd")));
    ::chmod(locked.constData(), 0700);
}

void TestFileSystem::existence_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("expected");

    QTest::newRow("exact") << "a.vxp" << true;
    QTest::newRow("case ignored") << "A.VXP" << true;
    QTest::newRow("case ignored other way") << "b.vxp" << true;
    QTest::newRow("star") << "*.vxp" << true;
    QTest::newRow("question") << "?.vxp" << true;
    QTest::newRow("missing") << "c.vxp" << false;
    QTest::newRow("semicolon is part of the name") << "semi;colon.vxp" << true;
    // Here the semicolon is an ordinary character of the name, so "nothing;a.vxp" is one missing
    // name rather than two patterns.
    QTest::newRow("semicolon does not split") << "nothing;a.vxp" << false;
    QTest::newRow("hidden") << ".hidden.vxp" << false;
    // A wildcard that only reaches hidden names finds nothing.
    QTest::newRow("hidden by wildcard") << ".hid*" << false;
    QTest::newRow("folder") << "dir.vxp" << false;
    // This row also shows that the check must not open the entry, which could wait for a writer.
    QTest::newRow("fifo (never opened)") << "pipe.vxp" << false;
    QTest::newRow("socket") << "sock.vxp" << false;
    // Links are judged by their target: a link to a device, a folder, a FIFO or nothing is
    // rejected, while a link to an ordinary file counts.
    QTest::newRow("device through link") << "device.vxp" << false;
    QTest::newRow("dangling link") << "dead.vxp" << false;
    QTest::newRow("link to folder") << "linkdir.vxp" << false;
    QTest::newRow("link to fifo") << "linkpipe.vxp" << false;
    QTest::newRow("link to file") << "link.vxp" << true;
    // "d*.vxp" matches dir.vxp, dead.vxp and device.vxp, none of them an ordinary file.
    QTest::newRow("only odd kinds match") << "d*.vxp" << false;
    QTest::newRow("empty name") << "" << false;
    QTest::newRow("missing folder") << "nowhere/a.vxp" << false;
    // A file or FIFO used as a folder in the path gives false.
    QTest::newRow("file as folder") << "a.vxp/a.vxp" << false;
    QTest::newRow("fifo as folder") << "pipe.vxp/a.vxp" << false;
    // joinPath adds its own '/', so this name gives a doubled separator inside the temp folder,
    // which still finds a.vxp.
    QTest::newRow("double separator") << "/a.vxp" << true;
}

void TestFileSystem::existence()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    TempFolder folder;
    fillWithEveryKind(folder);
    // Every row's name goes through joinPath, so each lookup is a path below the temp folder.
    QCOMPARE(fsutil::anyOrdinaryFileMatches(fsutil::joinPath(folder.path(), name)), expected);
}

void TestFileSystem::existenceAtTheRoot()
{
    // "//name" is folder "/" and name "name"; "/" itself is a folder, never a file.
    QVERIFY(!fsutil::anyOrdinaryFileMatches(fsutil::joinPath("/", "")));
    // "//tmp" names the folder /tmp, which is not an ordinary file.
    QVERIFY(!fsutil::anyOrdinaryFileMatches(fsutil::joinPath("/", "tmp")));
    QVERIFY(!fsutil::anyOrdinaryFileMatches(QStringLiteral("/replay-no-such-file-x7.vxp")));
    // The positive check needs a real ordinary file at "/", taken from the root listing.
    const QStringList rootFiles = QDir("/").entryList(QDir::Files | QDir::NoDotAndDotDot);
    if (rootFiles.isEmpty())
        QSKIP("no ordinary file at the root to find");
    QVERIFY(fsutil::anyOrdinaryFileMatches(fsutil::joinPath("/", rootFiles.first())));
    // A plain "/name" with one separator gives the same answer as the joined "//name".
    QVERIFY(fsutil::anyOrdinaryFileMatches(QLatin1Char('/') + rootFiles.first()));
}

void TestFileSystem::existenceRelativeToCurrentFolder()
{
    TempFolder folder;
    folder.createFile("rel.vxp");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    // A path without any folder part is looked up in the current folder, with case ignored as
    // elsewhere.
    const bool found = fsutil::anyOrdinaryFileMatches(QStringLiteral("REL.vxp"));
    const bool notFound = fsutil::anyOrdinaryFileMatches(QStringLiteral("other.vxp"));
    // Both answers are taken before the current folder is restored, so a failing check cannot
    // leave the process in the temp folder.
    QDir::setCurrent(previous);
    QVERIFY(found);
    QVERIFY(!notFound);
}

void TestFileSystem::subfolders()
{
    TempFolder folder;
    folder.createFolder("beta");
    folder.createFolder("Alpha");
    folder.createFolder("alpha");
    folder.createFolder(".hidden");
    folder.createFile("file");
    folder.createFifo("pipe");
    folder.createSymlink(folder.filePath("beta"), "gamma-link");
    folder.createSymlink(folder.filePath("missing"), "dead-link");
    // Subfolders include a link to a folder but not a dangling link, a hidden folder, a file or a
    // FIFO, and sort with case folded and upper case first on ties.
    QCOMPARE(fsutil::listSubfolders(folder.path()),
             QStringList({"Alpha", "alpha", "beta", "gamma-link"}));
    QVERIFY(fsutil::listSubfolders(folder.filePath("missing")).isEmpty());
}

void TestFileSystem::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Joining never cleans: a root folder gives "//a.vxp" and a folder ending in '/' keeps both
    // separators.
    QTest::newRow("root") << "/"
                          << "a.vxp"
                          << "//a.vxp";
    QTest::newRow("folder") << "/data"
                            << "a.vxp"
                            << "/data/a.vxp";
    QTest::newRow("folder ending in separator") << "/data/"
                                                << "a"
                                                << "/data//a";
    // A separator inside the name passes through unchanged.
    QTest::newRow("name with separator") << "/data"
                                         << "x/y"
                                         << "/data/x/y";
}

void TestFileSystem::joinPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(fsutil::joinPath(folder, name), expected);
    // For UTF-8 names the native join gives exactly the bytes of the text join.
    QCOMPARE(fsutil::joinNativePath(folder, name.toUtf8()), expected.toUtf8());
}

QTEST_APPLESS_MAIN(TestFileSystem)
#include "test_filesystem.moc"
