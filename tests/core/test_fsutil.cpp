// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/fsutil.h"
#include "core/names/nametext.h"
#include "core/names/utf8.h"

#include "support/fileholder.h"
#include "support/lettercases.h"
#include "support/randomseed.h"
#include "support/tempfolder.h"
#include "support/unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

QStringList displayNames(const std::vector<QByteArray>& raw)
{
    QStringList names;
    for (const QByteArray& name : raw)
        names.append(fsutil::displayName(name));
    return names;
}

QStringList listed(const QString& folder, const QString& pattern)
{
    return displayNames(fsutil::listMatchingFiles(folder, NamePattern(pattern)));
}

// Binds a Unix socket at `path`; the file stays after the descriptor is closed.
bool createSocket(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    sockaddr_un address{};
    if (static_cast<std::size_t>(native.size()) >= sizeof(address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

// Every kind of directory entry that the listing rules tell apart, all with names ending in
// ".vxp" so that only the kind decides.
void fillWithEveryKind(TempFolder& folder)
{
    folder.createFiles({"a.vxp", "B.VXP", ".hidden.vxp", "semi;colon.vxp"});
    folder.createFolder("dir.vxp");
    folder.createFolder(".hiddendir");
    folder.createFifo("pipe.vxp");
    folder.createSymlink(folder.filePath("a.vxp"), "link.vxp");
    folder.createSymlink(folder.filePath("missing"), "dead.vxp");
    folder.createSymlink(folder.filePath("dir.vxp"), "linkdir.vxp");
    folder.createSymlink(folder.filePath("pipe.vxp"), "linkpipe.vxp");
    folder.createSymlink(QStringLiteral("/dev/null"), "device.vxp");
    if (!createSocket(folder.filePath("sock.vxp")))
        qWarning("could not create a socket; that case is not covered");
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(native(path).constData(), mode) == 0;
}

bool exists(const QString& path)
{
    struct stat info;
    return ::lstat(native(path).constData(), &info) == 0;
}

// What random names are made of: ASCII of both cases and a few controls; e with acute in both
// cases; k, K and the Kelvin sign (which folds to k); s, S and the long s (which folds to s); A
// with stroke (2 bytes, folding to a letter of 3 bytes) and that letter; capital, final and small
// sigma; Chinese; a Deseret capital and small letter and an emoji (beyond U+FFFF); bytes that are
// not valid UTF-8 (lone, cut short, an encoded surrogate).
// clang-format off
const char* const kNamePieces[] = {
    "a", "A", "b", "B", "z", "Z", "0", "9", "-", "_", " ", ".", "~", "\x01", "\x7F",
    "\xC3\xA9", "\xC3\x89",
    "k", "K", "\xE2\x84\xAA",
    "s", "S", "\xC5\xBF",
    "\xC8\xBA", "\xE2\xB1\xA5",
    "\xCE\xA3", "\xCF\x82", "\xCF\x83",
    "\xE9\x8C\x84", "\xE5\xBD\xB1", "\xE4\xB8\x80",
    "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", "\xF0\x9F\x98\x80",
    "\x80", "\xBF", "\xC0", "\xFF", "\xE4\xB8", "\xED\xA0\x80",
};
// clang-format on

std::string randomPieces(QRandomGenerator& random, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += kNamePieces[random.bounded(int(std::size(kNamePieces)))];
    return out;
}

// Random names, a third of them behind one of a few long prefixes (so that comparisons reach far
// beyond the first bytes) and a quarter the case variant of an earlier one (equal without regard
// to case). Never empty and free of "/" and NUL; `maxBytes` cuts longer ones, anywhere.
std::vector<std::string> randomNames(QRandomGenerator& random, int count, std::size_t maxBytes)
{
    std::vector<std::string> prefixes;
    for (int i = 0; i < 4; ++i)
        prefixes.push_back(randomPieces(random, random.bounded(12, 40)));
    prefixes.push_back("260315-0930");
    std::vector<std::string> names;
    while (int(names.size()) < count) {
        std::string name;
        if (!names.empty() && random.bounded(4) == 0) {
            name = names[random.bounded(int(names.size()))];
            for (char& c : name) {
                if (std::isalpha(static_cast<unsigned char>(c)) && random.bounded(2) == 0)
                    c = static_cast<char>(c ^ 0x20);
            }
        } else {
            if (random.bounded(3) == 0)
                name = prefixes[random.bounded(int(prefixes.size()))];
            name += randomPieces(random, random.bounded(1, 10));
        }
        names.push_back(name.substr(0, maxBytes));
    }
    return names;
}

// The sort key written out plainly: each character case-folded with Qt's table and written as
// UTF-8, each byte that is not valid UTF-8 as it is.
std::string referenceKey(std::string_view raw)
{
    std::string key;
    std::size_t pos = 0;
    while (pos < raw.size()) {
        const std::size_t start = pos;
        const char32_t c = utf8::decode(raw, pos);
        if (utf8::isInvalid(c)) {
            key += raw[start];
        } else {
            const char32_t folded = QChar::toCaseFolded(c);
            key += QString::fromUcs4(&folded, 1).toStdString();
        }
    }
    return key;
}

// The listing order by its definition: std::sort on (folded key, raw bytes).
std::vector<std::string> referenceOrder(std::vector<std::string> names)
{
    std::vector<std::pair<std::string, std::string>> keyed;
    for (std::string& name : names)
        keyed.emplace_back(referenceKey(name), std::move(name));
    std::sort(keyed.begin(), keyed.end());
    std::vector<std::string> out;
    for (auto& entry : keyed)
        out.push_back(std::move(entry.second));
    return out;
}

// Empty when equal, otherwise where and how the two orders differ.
QString orderDifference(const std::vector<QByteArray>& got, const std::vector<std::string>& want)
{
    if (got.size() != want.size())
        return QStringLiteral("%1 names instead of %2").arg(got.size()).arg(want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (got[i].toStdString() != want[i]) {
            return QStringLiteral("at %1: \"%2\" instead of \"%3\"")
                .arg(i)
                .arg(QString::fromLatin1(got[i].toPercentEncoding()),
                     QString::fromLatin1(QByteArray::fromStdString(want[i]).toPercentEncoding()));
        }
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(fsutil::Removal)

class TestFsutil : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void listsOnlyOrdinaryFiles();
    void recordingPatterns_data();
    void recordingPatterns();
    void sorting_data();
    void sorting();
    void sortedNamesEqualTheReference();
    void listingOrderEqualsTheReference();
    void invalidUtf8NamesKeepTheirBytes();
    void missingOrOddFolderGivesNothing();
    void folderThatCannotBeOpened_data();
    void folderThatCannotBeOpened();
    void existence_data();
    void existence();
    void existenceAtTheRoot();
    void existenceRelativeToCurrentFolder();
    void subfolders();
    void matchingFile_data();
    void matchingFile();
    void removeRecording_data();
    void removeRecording();
    void removeRecordingWithoutLease();
    void openRegularFile_data();
    void openRegularFile();
    void openRecordingFile_data();
    void openRecordingFile();
    void handlesAreClosedOnce();
    void joinPath_data();
    void joinPath();
    void pathCodec_data();
    void pathCodec();
    void pathCodecKeepsEveryShortName();
    void keptBytesReachTheirFiles_data();
    void keptBytesReachTheirFiles();
    void currentAndAbsolutePaths();
};

void TestFsutil::listsOnlyOrdinaryFiles()
{
    TempFolder folder;
    fillWithEveryKind(folder);
    // Hidden files, folders, FIFOs, sockets, devices and dangling links are never listed; a
    // link to a file is.
    QCOMPARE(listed(folder.path(), "*"),
             QStringList({"a.vxp", "B.VXP", "link.vxp", "semi;colon.vxp"}));
    QCOMPARE(listed(folder.path(), "*.vxp;*.VXP"),
             QStringList({"a.vxp", "B.VXP", "link.vxp", "semi;colon.vxp"}));
    QCOMPARE(listed(folder.path(), ".*"), QStringList());
    QCOMPARE(listed(folder.path(), "?.vxp"), QStringList({"a.vxp", "B.VXP"}));
}

void TestFsutil::recordingPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("expected");

    // 260315-09ABCDEFR.hgd has seven characters between the hour and ".hgd".
    QTest::newRow("all recordings")
        << "*.hgd"
        << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd", "260315-09ABCDEFR.hgd",
                       "260315-173000XM.hgd", "260316-091500XR.hgd", "x.hgd"};
    QTest::newRow("day pattern") << "260315-*.hgd"
                                 << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd",
                                                "260315-09ABCDEFR.hgd", "260315-173000XM.hgd"};
    QTest::newRow("day-and-hour pattern")
        << "260315-09??????.hgd" << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd"};
    QTest::newRow("hour-of-any-day pattern")
        << "*-09??????.hgd"
        << QStringList{"260315-093012AR.hgd", "260315-095959bm.hgd", "260316-091500XR.hgd"};
    QTest::newRow("other hour") << "*-17??????.hgd" << QStringList{"260315-173000XM.hgd"};
    QTest::newRow("day without recordings") << "260401-*.hgd" << QStringList{};
}

void TestFsutil::recordingPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, expected);
    TempFolder folder;
    folder.createFiles({"260316-091500XR.hgd", "260315-173000XM.hgd", "260315-093012AR.hgd",
                        "260315-09ABCDEFR.hgd", "260315-095959bm.hgd", "x.hgd",
                        "260315-093012AR.avi", "260315-093012AR.hgd.part"});
    folder.createFolder("260315-090000XX.hgd");
    QCOMPARE(listed(folder.path(), pattern), expected);
}

void TestFsutil::sorting_data()
{
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("case ignored, ties by code point")
        << QStringList{"b", "a", "B", "A"} << QStringList{"A", "a", "B", "b"};
    QTest::newRow("case ties in longer names")
        << QStringList{"abC", "ABc", "Abc", "abc"} << QStringList{"ABc", "Abc", "abC", "abc"};
    QTest::newRow("letters compare as lower case")
        << QStringList{"Ax", "_x", "ax0"} << QStringList{"_x", "Ax", "ax0"};
    QTest::newRow("prefix first") << QStringList{"ab", "a", "A"} << QStringList{"A", "a", "ab"};
    QTest::newRow("recording time order")
        << QStringList{"260315-173000XM.hgd", "260315-093012ar.hgd", "250101-000000AR.hgd",
                       "260315-093012AR.hgd"}
        << QStringList{"250101-000000AR.hgd", "260315-093012AR.hgd", "260315-093012ar.hgd",
                       "260315-173000XM.hgd"};
    QTest::newRow("non-ASCII folded") << QStringList{u"\u00E9c"_qs, "eb", u"\u00C9a"_qs, "Ez"}
                                      << QStringList{"eb", "Ez", u"\u00C9a"_qs, u"\u00E9c"_qs};
    QTest::newRow("chinese by code point") << QStringList{u"\u9304"_qs, u"\u4E00"_qs, "z"}
                                           << QStringList{"z", u"\u4E00"_qs, u"\u9304"_qs};
}

void TestFsutil::sorting()
{
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);
    TempFolder folder;
    folder.createFiles(names);
    QCOMPARE(listed(folder.path(), "*"), expected);
}

// The sorting helper of the listings against the order's definition, on random names up to 600
// bytes (longer than a name on disk can be), few and many.
void TestFsutil::sortedNamesEqualTheReference()
{
    const quint32 seed = testSeed(20261212);
    QRandomGenerator random(seed);
    for (int round = 0; round < 300; ++round) {
        // Few names are sorted one way, many (every tenth round) another.
        const int count = round % 10 == 9 ? random.bounded(256, 3000) : random.bounded(0, 300);
        const std::vector<std::string> names = randomNames(random, count, 600);
        nametext::SortedNames sorted;
        for (const std::string& name : names)
            sorted.add(name);
        QCOMPARE(sorted.size(), names.size());
        const QString difference = orderDifference(sorted.take().toVector(), referenceOrder(names));
        QVERIFY2(
            difference.isEmpty(),
            qPrintable(
                QStringLiteral("round %1, %2: %3").arg(round).arg(seedNote(seed), difference)));
    }
}

// The listing of a real folder of random names against the order's definition: only names that
// are not hidden, in the reference order.
void TestFsutil::listingOrderEqualsTheReference()
{
    const quint32 seed = testSeed(20261213);
    QRandomGenerator random(seed);
    for (int round = 0; round < 4; ++round) {
        TempFolder folder;
        std::set<std::string> made;
        // The folder cannot remove names that are not valid UTF-8 itself.
        const auto removeAll = qScopeGuard([&] {
            for (const std::string& name : made)
                ::unlink(folder.rawPath(QByteArray::fromStdString(name)).constData());
        });
        for (const std::string& name : randomNames(random, 600, 255)) {
            if (name == "." || name == ".." || made.count(name))
                continue;
            const QByteArray path = folder.rawPath(QByteArray::fromStdString(name));
            const int fd = ::open(path.constData(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
            QVERIFY2(fd >= 0, path.constData());
            ::close(fd);
            made.insert(name);
        }
        std::vector<std::string> visible;
        std::copy_if(made.begin(), made.end(), std::back_inserter(visible),
                     [](const std::string& name) { return name[0] != '.'; });
        const QString difference = orderDifference(
            fsutil::listMatchingFiles(folder.path(), NamePattern("*")), referenceOrder(visible));
        QVERIFY2(
            difference.isEmpty(),
            qPrintable(
                QStringLiteral("round %1, %2: %3").arg(round).arg(seedNote(seed), difference)));
    }
}

void TestFsutil::invalidUtf8NamesKeepTheirBytes()
{
    TempFolder folder;
    const QByteArray raw("260315-0930\xff\xfe"
                         "AR.hgd");
    folder.createRawFile(raw);
    folder.createFile("260315-093000AR.hgd");

    const std::vector<QByteArray> names =
        fsutil::listMatchingFiles(folder.path(), NamePattern("260315-09??????.hgd"));
    QCOMPARE(names.size(), std::size_t(2));
    QCOMPARE(names[1], raw);
    QCOMPARE(fsutil::displayName(names[1]), u"260315-0930\uFFFD\uFFFDAR.hgd"_qs);

    // The joined native path reaches the very file: stat it, delete it.
    const QByteArray path = fsutil::joinNativePath(folder.path(), names[1]);
    QCOMPARE(path, QFile::encodeName(folder.path()) + '/' + raw);
    struct stat info;
    QCOMPARE(::stat(path.constData(), &info), 0);
    QCOMPARE(::unlink(path.constData()), 0);
    QCOMPARE(fsutil::listMatchingFiles(folder.path(), NamePattern("*")).size(), std::size_t(1));
}

void TestFsutil::missingOrOddFolderGivesNothing()
{
    TempFolder folder;
    folder.createFile("file.hgd");
    const QString fifo = folder.createFifo("pipe");
    QVERIFY(fsutil::listMatchingFiles(folder.filePath("missing"), NamePattern()).empty());
    QVERIFY(fsutil::listMatchingFiles(folder.filePath("file.hgd"), NamePattern()).empty());
    QVERIFY(fsutil::listMatchingFiles(fifo, NamePattern()).empty()); // must not block
    QVERIFY(fsutil::listMatchingFiles(QString(), NamePattern()).empty());
    QVERIFY(fsutil::listSubfolders(fifo).isEmpty());
}

// A folder that exists but cannot be opened (no read or no search permission) counts as one
// that cannot be opened everywhere: nothing listed, no subfolders, no file found in it. The
// cases run with an unprivileged user's rights, also as root.
void TestFsutil::folderThatCannotBeOpened_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("opens");
    QTest::newRow("no permission at all") << 0000 << false;
    QTest::newRow("search only") << 0111 << false;
    QTest::newRow("read only, no search") << 0444 << false;
    QTest::newRow("write and search, no read") << 0333 << false;
    QTest::newRow("read and search") << 0555 << true;
    QTest::newRow("every permission") << 0777 << true;
}

void TestFsutil::folderThatCannotBeOpened()
{
    QFETCH(int, mode);
    QFETCH(bool, opens);
    TempFolder folder;
    folder.createFile("locked/a.hgd");
    folder.createFolder("locked/sub");
    QVERIFY(setMode(folder.path(), 0755));
    const QString locked = folder.filePath("locked");
    QVERIFY(setMode(locked, static_cast<mode_t>(mode)));

    const Unprivileged unprivileged;
    QCOMPARE(fsutil::canOpenFolder(locked), opens);
    QCOMPARE(fsutil::listMatchingFiles(locked, NamePattern()).size(), opens ? 1u : 0u);
    QCOMPARE(fsutil::listSubfolders(locked), opens ? QStringList{"sub"} : QStringList());
    // The exact name too: a folder that can be searched but not listed lets the system reach
    // the file, but the existence test lists the folder and finds nothing there.
    for (const char* name : {"locked/A.HGD", "locked/a.hgd"}) {
        const QString path = folder.filePath(QLatin1String(name));
        QCOMPARE(fsutil::anyOrdinaryFileMatches(path), opens);
        QCOMPARE(fsutil::matchingFile(path).isEmpty(), !opens);
    }
    QCOMPARE(fsutil::isOrdinaryFile(fsutil::nativePath(folder.filePath("locked/a.hgd"))), opens);
}

void TestFsutil::existence_data()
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
    QTest::newRow("semicolon does not split") << "nothing;a.vxp" << false;
    QTest::newRow("hidden") << ".hidden.vxp" << false;
    QTest::newRow("hidden by wildcard") << ".hid*" << false;
    QTest::newRow("folder") << "dir.vxp" << false;
    QTest::newRow("fifo (never opened)") << "pipe.vxp" << false;
    QTest::newRow("socket") << "sock.vxp" << false;
    QTest::newRow("device through link") << "device.vxp" << false;
    QTest::newRow("dangling link") << "dead.vxp" << false;
    QTest::newRow("link to folder") << "linkdir.vxp" << false;
    QTest::newRow("link to fifo") << "linkpipe.vxp" << false;
    QTest::newRow("link to file") << "link.vxp" << true;
    QTest::newRow("only odd kinds match") << "d*.vxp" << false;
    QTest::newRow("empty name") << "" << false;
    QTest::newRow("missing folder") << "nowhere/a.vxp" << false;
    QTest::newRow("file as folder") << "a.vxp/a.vxp" << false;
    QTest::newRow("fifo as folder") << "pipe.vxp/a.vxp" << false;
    QTest::newRow("double separator") << "/a.vxp" << true;
}

void TestFsutil::existence()
{
    QFETCH(QString, name);
    QFETCH(bool, expected);
    TempFolder folder;
    fillWithEveryKind(folder);
    QCOMPARE(fsutil::anyOrdinaryFileMatches(fsutil::joinPath(folder.path(), name)), expected);
}

void TestFsutil::existenceAtTheRoot()
{
    // "//name" is folder "/" and name "name"; "/" itself is a folder, never a file.
    QVERIFY(!fsutil::anyOrdinaryFileMatches(fsutil::joinPath("/", "")));
    QVERIFY(!fsutil::anyOrdinaryFileMatches(fsutil::joinPath("/", "tmp")));
    QVERIFY(!fsutil::anyOrdinaryFileMatches(QStringLiteral("/replay-no-such-file-x7.vxp")));
    const QStringList rootFiles = QDir("/").entryList(QDir::Files | QDir::NoDotAndDotDot);
    if (rootFiles.isEmpty())
        QSKIP("no ordinary file at the root to find");
    QVERIFY(fsutil::anyOrdinaryFileMatches(fsutil::joinPath("/", rootFiles.first())));
    QVERIFY(fsutil::anyOrdinaryFileMatches(QLatin1Char('/') + rootFiles.first()));
}

void TestFsutil::existenceRelativeToCurrentFolder()
{
    TempFolder folder;
    folder.createFile("rel.vxp");
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(folder.path()));
    const bool found = fsutil::anyOrdinaryFileMatches(QStringLiteral("REL.vxp"));
    const bool notFound = fsutil::anyOrdinaryFileMatches(QStringLiteral("other.vxp"));
    QDir::setCurrent(previous);
    QVERIFY(found);
    QVERIFY(!notFound);
}

void TestFsutil::subfolders()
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
    QCOMPARE(fsutil::listSubfolders(folder.path()),
             QStringList({"Alpha", "alpha", "beta", "gamma-link"}));
    QVERIFY(fsutil::listSubfolders(folder.filePath("missing")).isEmpty());
}

// A name in another letter case: what the existence test says, and the file the name stands for
// (the table is shared with start-up and "刪除本檔", tests/support/lettercases.h).
void TestFsutil::matchingFile_data()
{
    lettercases::addRows();
}

void TestFsutil::matchingFile()
{
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(bool, accepted);
    QFETCH(QString, matched);
    TempFolder folder;
    folder.createFiles(files);
    const QString joined = fsutil::joinPath(folder.path(), typed);
    QCOMPARE(fsutil::anyOrdinaryFileMatches(joined), accepted);
    QCOMPARE(fsutil::matchingFile(joined),
             matched.isEmpty() ? QByteArray() : native(folder.filePath(matched)));
}

// The one removal of a recording: read-only and in-use files stay, whoever runs the program;
// a link goes as a link; nothing but a regular file or a link is removed, and nothing blocks.
// Rows marked "unprivileged" run with an ordinary user's rights, also as root.
void TestFsutil::removeRecording_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<fsutil::Removal>("expected");
    using R = fsutil::Removal;
    QTest::newRow("recording") << "file" << false << R::Removed;
    QTest::newRow("recording, unprivileged") << "file" << true << R::Removed;
    QTest::newRow("read-only 0444") << "mode 0444" << false << R::ReadOnly;
    QTest::newRow("read-only 0400") << "mode 0400" << false << R::ReadOnly;
    QTest::newRow("no permission at all 0000") << "mode 0000" << false << R::ReadOnly;
    QTest::newRow("read-only, unprivileged") << "mode 0444" << true << R::ReadOnly;
    QTest::newRow("only the group may write") << "mode 0464" << false << R::Removed;
    QTest::newRow("write only 0200") << "mode 0200" << false << R::Removed;
    QTest::newRow("held for writing by another process") << "writer" << false << R::InUse;
    QTest::newRow("held for reading by another process") << "reader" << false << R::InUse;
    QTest::newRow("held by this process too") << "own" << false << R::InUse;
    QTest::newRow("held, unprivileged") << "writer" << true << R::InUse;
    QTest::newRow("folder without write permission") << "locked folder" << true << R::Refused;
    QTest::newRow("link to a read-only file") << "link to read-only" << false << R::Removed;
    QTest::newRow("link to a file in use") << "link to held" << false << R::Removed;
    QTest::newRow("dangling link") << "dangling" << false << R::Removed;
    QTest::newRow("FIFO (never opened)") << "fifo" << false << R::NotAFile;
    QTest::newRow("folder") << "folder" << false << R::NotAFile;
    QTest::newRow("missing") << "missing" << false << R::Missing;
    QTest::newRow("path with a NUL") << "nul" << false << R::Missing;
}

void TestFsutil::removeRecording()
{
    QFETCH(QString, kind);
    QFETCH(bool, unprivileged);
    QFETCH(fsutil::Removal, expected);

    TempFolder folder;
    folder.openToOthers();
    const QString target = folder.createFile("keep/260315-093012AR.hgd", "video");
    QVERIFY(setMode(folder.filePath("keep"), 0777));
    QString path = folder.createFile("260315-093012AR.hgd", "video");
    QVERIFY(setMode(path, 0666));
    std::unique_ptr<FileHolder> holder;
    int own = -1;
    if (kind.startsWith("mode ")) {
        QVERIFY(setMode(path, static_cast<mode_t>(kind.mid(5).toInt(nullptr, 8))));
    } else if (kind == "writer" || kind == "reader") {
        holder = std::make_unique<FileHolder>(native(path), kind == "writer" ? FileHolder::Writing
                                                                             : FileHolder::Reading);
        QVERIFY(holder->holds());
    } else if (kind == "own") {
        own = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(own >= 0);
    } else if (kind == "locked folder") {
        path = folder.createFile("locked/260315-093012AR.hgd", "video");
        QVERIFY(setMode(folder.filePath("locked"), 0555));
    } else if (kind == "link to read-only" || kind == "link to held") {
        if (kind == "link to read-only") {
            QVERIFY(setMode(target, 0444));
        } else {
            holder = std::make_unique<FileHolder>(native(target), FileHolder::Writing);
            QVERIFY(holder->holds());
        }
        QVERIFY(QFile::remove(path));
        folder.createSymlink(target, "260315-093012AR.hgd");
    } else if (kind == "dangling") {
        QVERIFY(QFile::remove(path));
        folder.createSymlink(folder.filePath("gone"), "260315-093012AR.hgd");
    } else if (kind == "fifo") {
        QVERIFY(QFile::remove(path));
        folder.createFifo("260315-093012AR.hgd");
    } else if (kind == "folder") {
        QVERIFY(QFile::remove(path));
        folder.createFolder("260315-093012AR.hgd/inner");
    } else if (kind == "missing") {
        QVERIFY(QFile::remove(path));
    }
    QByteArray nativePath = native(path);
    if (kind == "nul")
        nativePath += QByteArray("\0x", 2);

    fsutil::RemovalResult result;
    {
        std::optional<Unprivileged> guard;
        if (unprivileged) {
            QVERIFY(Unprivileged::giveToUser(nativePath.constData()));
            guard.emplace();
        }
        result = fsutil::removeRecording(nativePath);
    }
    if (own >= 0)
        ::close(own);
    QCOMPARE(result.removal, expected);
    QCOMPARE(exists(path), expected != fsutil::Removal::Removed && kind != "missing");
    // What a link pointed to is never touched.
    QVERIFY(exists(target));
    if (holder) {
        holder->release();
        // Once the other process has let go, the file goes.
        if (kind == "writer" || kind == "reader")
            QCOMPARE(fsutil::removeRecording(native(path)).removal, fsutil::Removal::Removed);
    }
}

// Where the in-use check cannot be made (here: a file of another user, which an unprivileged
// user may delete from a shared folder but not lease), the file is deleted as before and the
// program says so once.
void TestFsutil::removeRecordingWithoutLease()
{
    if (::geteuid() != 0)
        QSKIP("needs a file owned by another user, which only root can make");
    TempFolder folder;
    folder.openToOthers();
    const QString first = folder.createFile("260315-010000AR.hgd", "video");
    const QString second = folder.createFile("260315-020000AR.hgd", "video");
    // Said once for the file system, not for every file.
    const QRegularExpression warning("cannot tell whether recordings are in use");
    QTest::ignoreMessage(QtWarningMsg, warning);
    QTest::failOnWarning(warning);
    {
        const Unprivileged guard;
        QVERIFY(guard.dropped());
        QCOMPARE(fsutil::removeRecording(native(first)).removal, fsutil::Removal::Removed);
        QCOMPARE(fsutil::removeRecording(native(second)).removal, fsutil::Removal::Removed);
    }
    QVERIFY(!exists(first));
    QVERIFY(!exists(second));
}

// Opening without blocking: only a regular file (links followed) is opened, for reading,
// non-blocking and closed on exec; every other kind is refused without being opened, so that a
// FIFO never waits for a writer. Rows marked "unprivileged" run with an ordinary user's rights.
void TestFsutil::openRegularFile_data()
{
    QTest::addColumn<QByteArray>("name"); // in a folder filled by fillWithEveryKind()
    QTest::addColumn<bool>("unprivileged");
    QTest::addColumn<QString>("expected"); // "open", "not a file" or the errno's name
    QTest::newRow("recording") << QByteArray("a.vxp") << false << "open";
    QTest::newRow("hidden") << QByteArray(".hidden.vxp") << false << "open";
    QTest::newRow("link to a recording") << QByteArray("link.vxp") << false << "open";
    QTest::newRow("folder") << QByteArray("dir.vxp") << false << "not a file";
    QTest::newRow("link to a folder") << QByteArray("linkdir.vxp") << false << "not a file";
    QTest::newRow("FIFO") << QByteArray("pipe.vxp") << false << "not a file";
    QTest::newRow("link to a FIFO") << QByteArray("linkpipe.vxp") << false << "not a file";
    QTest::newRow("device") << QByteArray("device.vxp") << false << "not a file";
    QTest::newRow("socket") << QByteArray("sock.vxp") << false << "not a file";
    QTest::newRow("dangling link") << QByteArray("dead.vxp") << false << "ENOENT";
    QTest::newRow("missing") << QByteArray("none.vxp") << false << "ENOENT";
    QTest::newRow("no permission") << QByteArray("locked.vxp") << true << "EACCES";
    QTest::newRow("empty path") << QByteArray() << false << "ENOENT";
    QTest::newRow("a NUL after a recording's path")
        << QByteArray("a.vxp\0", 6) << false << "ENOENT";
}

void TestFsutil::openRegularFile()
{
    QFETCH(QByteArray, name);
    QFETCH(bool, unprivileged);
    QFETCH(QString, expected);

    TempFolder folder;
    fillWithEveryKind(folder);
    folder.createFile("a.vxp", "video");
    folder.createFile("locked.vxp", "video");
    QVERIFY(setMode(folder.filePath("locked.vxp"), 0));
    folder.openToOthers();
    const QByteArray path = name.isEmpty() ? QByteArray() : folder.rawPath(name);

    fsutil::OpenedFile file;
    {
        std::optional<Unprivileged> guard;
        if (unprivileged)
            guard.emplace();
        file = fsutil::openRegularFile(path);
    }
    const QString outcome = file.fd                ? QStringLiteral("open")
                            : file.notAFile        ? QStringLiteral("not a file")
                            : file.error == ENOENT ? QStringLiteral("ENOENT")
                            : file.error == EACCES ? QStringLiteral("EACCES")
                                                   : QString::number(file.error);
    QCOMPARE(outcome, expected);
    if (!file.fd)
        return;
    QCOMPARE(file.error, 0);
    QCOMPARE(file.size, qint64(name == "a.vxp" || name == "link.vxp" ? 5 : 0));
    QVERIFY(::fcntl(file.fd.get(), F_GETFD) & FD_CLOEXEC);
    const int flags = ::fcntl(file.fd.get(), F_GETFL);
    QVERIFY(flags & O_NONBLOCK);
    QCOMPARE(flags & O_ACCMODE, O_RDONLY);
}

// A recording that is a link is opened only when it leads to a regular file directly in the
// folder that holds the link; the link's target is named whether it was opened or not.
void TestFsutil::openRecordingFile_data()
{
    QTest::addColumn<QString>("path");     // relative to the test's folder
    QTest::addColumn<QString>("expected"); // "open", "outside", "not a file" or an errno
    QTest::addColumn<QString>("target");   // the link's target, relative or absolute; none: ""

    QTest::newRow("plain file") << "rec/a.hgd"
                                << "open"
                                << "";
    QTest::newRow("link to a file in the folder") << "rec/link.hgd"
                                                  << "open"
                                                  << "rec/a.hgd";
    QTest::newRow("chain of links inside") << "rec/chain.hgd"
                                           << "open"
                                           << "rec/a.hgd";
    QTest::newRow("link through .. back in") << "rec/back.hgd"
                                             << "open"
                                             << "rec/a.hgd";
    QTest::newRow("folder path through a link") << "via/link.hgd"
                                                << "open"
                                                << "rec/a.hgd";
    QTest::newRow("plain file, folder through a link") << "via/a.hgd"
                                                       << "open"
                                                       << "";
    QTest::newRow("link to a file outside") << "rec/out.hgd"
                                            << "outside"
                                            << "out/x.hgd";
    QTest::newRow("link to /etc/passwd") << "rec/passwd.hgd"
                                         << "outside"
                                         << "/etc/passwd";
    QTest::newRow("chain leading outside") << "rec/chainout.hgd"
                                           << "outside"
                                           << "out/x.hgd";
    QTest::newRow("link into a subfolder") << "rec/sub.hgd"
                                           << "outside"
                                           << "rec/sub/s.hgd";
    QTest::newRow("link to a folder") << "rec/folder.hgd"
                                      << "not a file"
                                      << "rec/sub";
    QTest::newRow("dangling link") << "rec/dangling.hgd"
                                   << "ENOENT"
                                   << "";
    QTest::newRow("missing") << "rec/gone.hgd"
                             << "ENOENT"
                             << "";
}

void TestFsutil::openRecordingFile()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QFETCH(QString, target);

    TempFolder folder;
    folder.createFile("rec/a.hgd", "inside");
    folder.createFile("rec/sub/s.hgd", "in a subfolder");
    folder.createFile("out/x.hgd", "outside");
    folder.createSymlink("a.hgd", "rec/link.hgd");
    folder.createSymlink("link.hgd", "rec/chain2.hgd");
    folder.createSymlink("chain2.hgd", "rec/chain.hgd");
    folder.createSymlink("../rec/a.hgd", "rec/back.hgd");
    folder.createSymlink("rec", "via");
    folder.createSymlink(folder.filePath("out/x.hgd"), "rec/out.hgd");
    folder.createSymlink("/etc/passwd", "rec/passwd.hgd");
    folder.createSymlink("out.hgd", "rec/chainout.hgd");
    folder.createSymlink("sub/s.hgd", "rec/sub.hgd");
    folder.createSymlink("sub", "rec/folder.hgd");
    folder.createSymlink("gone.hgd", "rec/dangling.hgd");

    const fsutil::OpenedFile file =
        fsutil::openRecordingFile(QFile::encodeName(folder.filePath(path)));
    const QString outcome = file.fd                ? QStringLiteral("open")
                            : file.outsideFolder   ? QStringLiteral("outside")
                            : file.notAFile        ? QStringLiteral("not a file")
                            : file.error == ENOENT ? QStringLiteral("ENOENT")
                                                   : QString::number(file.error);
    QCOMPARE(outcome, expected);
    const QString targetPath = target.startsWith(QLatin1Char('/')) ? target
                               : target.isEmpty()                  ? QString()
                                                                   : folder.filePath(target);
    QCOMPARE(file.linkTarget, targetPath.isEmpty()
                                  ? QByteArray()
                                  : QFile::encodeName(QFileInfo(targetPath).canonicalFilePath()));
    if (!file.fd)
        return;
    QByteArray content(64, '\0');
    content.resize(::pread(file.fd.get(), content.data(), content.size(), 0));
    QCOMPARE(content, QByteArray("inside"));
}

// A descriptor or directory handle is closed exactly once, by whoever holds it last.
void TestFsutil::handlesAreClosedOnce()
{
    const auto isOpen = [](int fd) { return ::fcntl(fd, F_GETFD) != -1; };
    const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    QVERIFY(fd >= 0);
    {
        fsutil::Descriptor first(fd);
        fsutil::Descriptor second = std::move(first);
        QVERIFY(!first);
        QCOMPARE(second.get(), fd);
        first = std::move(second);
        QCOMPARE(first.get(), fd);
        QVERIFY(isOpen(fd));
    }
    QVERIFY(!isOpen(fd));

    fsutil::Descriptor kept(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    const int released = kept.release();
    QVERIFY(!kept);
    QVERIFY(isOpen(released));
    kept.reset(released);
    kept.reset();
    QVERIFY(!isOpen(released));

    TempFolder folder;
    fsutil::DirHandle dir(::opendir(native(folder.path()).constData()));
    QVERIFY(dir);
    const int dirFd = ::dirfd(dir.get());
    QVERIFY(isOpen(dirFd));
    dir.reset();
    QVERIFY(!dir);
    QVERIFY(!isOpen(dirFd));
}

void TestFsutil::joinPath_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root") << "/"
                          << "a.vxp"
                          << "//a.vxp";
    QTest::newRow("folder") << "/data"
                            << "a.vxp"
                            << "/data/a.vxp";
    QTest::newRow("folder ending in separator") << "/data/"
                                                << "a"
                                                << "/data//a";
    QTest::newRow("name with separator") << "/data"
                                         << "x/y"
                                         << "/data/x/y";
}

void TestFsutil::joinPath()
{
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(fsutil::joinPath(folder, name), expected);
    QCOMPARE(fsutil::joinNativePath(folder, name.toUtf8()), expected.toUtf8());
}

// Paths from the system keep their bytes through a QString; their display form is the one a
// raw name has.
void TestFsutil::pathCodec_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("path"); // what pathFromNative gives
    const auto kept = [](int byte) { return QChar(char16_t(0xDC00 + byte)); };
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ASCII") << QByteArray("/rec/a.hgd") << QStringLiteral("/rec/a.hgd");
    QTest::newRow("UTF-8") << QByteArray("/錄影") << QStringLiteral("/錄影");
    QTest::newRow("beyond U+FFFF")
        << QByteArray("\xf0\x9f\x8e\xa5") << QStringLiteral("\U0001F3A5");
    QTest::newRow("U+FFFD itself") << QByteArray("\xef\xbf\xbd") << QStringLiteral("\uFFFD");
    QTest::newRow("Latin-1") << QByteArray("caf\xe9") << QStringLiteral("caf") + kept(0xe9);
    QTest::newRow("stray bytes") << QByteArray("\xff\xfe") << QString(kept(0xff)) + kept(0xfe);
    QTest::newRow("lone continuation") << QByteArray("a\x80") << QStringLiteral("a") + kept(0x80);
    QTest::newRow("cut-off sequence")
        << QByteArray("\xe9\x8c/") << QString(kept(0xe9)) + kept(0x8c) + QStringLiteral("/");
    QTest::newRow("encoded surrogate")
        << QByteArray("\xed\xb3\xbf") << QString(kept(0xed)) + kept(0xb3) + kept(0xbf);
    QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString(kept(0xc0)) + kept(0xaf);
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                     << QString(kept(0xf4)) + kept(0x90) + kept(0x80) + kept(0x80);
    QTest::newRow("Big5") << QByteArray("\xbf\xfd\xbc\x76")
                          << QString(kept(0xbf)) + kept(0xfd) + kept(0xbc) + QStringLiteral("v");
    QTest::newRow("a NUL") << QByteArray("a\0b", 3) << QString::fromUtf8("a\0b", 3);
}

void TestFsutil::pathCodec()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, path);
    QCOMPARE(fsutil::pathFromNative(bytes), path);
    QCOMPARE(fsutil::nativePath(path), bytes);
    QCOMPARE(fsutil::displayPath(path), QString::fromUtf8(bytes));
    QCOMPARE(fsutil::displayPath(path), fsutil::displayName(bytes));
    // Joined with a folder, the bytes stay as they are.
    QCOMPARE(fsutil::joinNativePath(path, "x"), bytes + "/x");
    QCOMPARE(fsutil::nativePath(fsutil::joinPath(path, path)), bytes + "/" + bytes);
}

// Every name of one or two bytes, and many longer ones made of the bytes that matter to UTF-8,
// go there and back unchanged and show as Qt shows them.
void TestFsutil::pathCodecKeepsEveryShortName()
{
    const auto check = [](const QByteArray& bytes) {
        const QString path = fsutil::pathFromNative(bytes);
        return fsutil::nativePath(path) == bytes &&
               fsutil::displayPath(path) == QString::fromUtf8(bytes);
    };
    for (int a = 0; a < 256; ++a) {
        for (int b = -1; b < 256; ++b) {
            QByteArray bytes(1, char(a));
            if (b >= 0)
                bytes.append(char(b));
            QVERIFY2(check(bytes), bytes.toHex().constData());
        }
    }
    const unsigned char alphabet[] = {'a',  '/',  0x7f, 0x80, 0x8f, 0x90, 0x9f, 0xa0,
                                      0xbf, 0xc0, 0xc2, 0xdf, 0xe0, 0xe1, 0xed, 0xee,
                                      0xef, 0xf0, 0xf1, 0xf4, 0xf5, 0xf8, 0xfe, 0xff};
    quint32 seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int i = 0; i < 200000; ++i) {
        QByteArray bytes;
        const int length = 3 + int(next() % 6);
        for (int k = 0; k < length; ++k)
            bytes.append(char(alphabet[next() % sizeof alphabet]));
        QVERIFY2(check(bytes), bytes.toHex().constData());
    }
    // A lone surrogate that stands for no byte never turns into some other byte.
    QCOMPARE(fsutil::nativePath(QString(QChar(char16_t(0xD800)))), QByteArray("\xef\xbf\xbd"));
    QCOMPARE(fsutil::nativePath(QString(QChar(char16_t(0xDC41)))), QByteArray("\xef\xbf\xbd"));
}

// Paths holding kept bytes reach the very files and folders they came from: listing, existence
// test (letter case ignored, kept bytes compared exactly), the file matched, and opening.
void TestFsutil::keptBytesReachTheirFiles_data()
{
    QTest::addColumn<QByteArray>("typed"); // the name, as bytes, in the folder "caf\xe9"
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QByteArray>("matched"); // the file it stands for
    QTest::newRow("exact") << QByteArray("r\xe9.vxp") << true << QByteArray("r\xe9.vxp");
    QTest::newRow("other letter case")
        << QByteArray("R\xe9.VXP") << true << QByteArray("r\xe9.vxp");
    QTest::newRow("another kept byte") << QByteArray("r\xe8.vxp") << false << QByteArray();
    QTest::newRow("as it shows") << QByteArray("r\xef\xbf\xbd.vxp") << false << QByteArray();
    QTest::newRow("question mark for the kept byte")
        << QByteArray("r?.vxp") << true << QByteArray();
    QTest::newRow("star") << QByteArray("*\xe9*") << true << QByteArray();
}

void TestFsutil::keptBytesReachTheirFiles()
{
    QFETCH(QByteArray, typed);
    QFETCH(bool, exists);
    QFETCH(QByteArray, matched);
    TempFolder folder;
    const QByteArray odd = folder.createRawFolder("caf\xe9");
    folder.createRawFile("caf\xe9/r\xe9.vxp");
    folder.createRawFolder("caf\xe9/sub\xff");
    const QString oddPath = fsutil::pathFromNative(odd);
    QVERIFY(fsutil::canOpenFolder(oddPath));
    QCOMPARE(fsutil::listMatchingFiles(oddPath, NamePattern("*.vxp")),
             std::vector<QByteArray>{"r\xe9.vxp"});
    QCOMPARE(fsutil::listSubfolders(oddPath), QStringList{fsutil::pathFromNative("sub\xff")});
    QVERIFY(fsutil::canOpenFolder(fsutil::joinPath(oddPath, fsutil::pathFromNative("sub\xff"))));

    const QString joined = fsutil::joinPath(oddPath, fsutil::pathFromNative(typed));
    QCOMPARE(fsutil::anyOrdinaryFileMatches(joined), exists);
    QCOMPARE(fsutil::matchingFile(joined), matched.isEmpty() ? QByteArray() : odd + "/" + matched);
}

// The current folder is read with its bytes; relative paths are made absolute against it.
void TestFsutil::currentAndAbsolutePaths()
{
    TempFolder folder;
    const QByteArray odd = folder.createRawFolder("\xff\xfe-cwd");
    folder.createRawFolder("\xff\xfe-cwd/sub");
    folder.createSymlink(folder.path(), "link");
    const QString previous = QDir::currentPath();
    const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
    QCOMPARE(::chdir(odd.constData()), 0);

    const QString current = fsutil::currentFolder();
    QCOMPARE(fsutil::nativePath(current), odd);
    QCOMPARE(fsutil::nativePath(fsutil::absolutePath("sub/../sub/./")), odd + "/sub");
    QCOMPARE(fsutil::nativePath(fsutil::absolutePath("")), odd);
    QCOMPARE(fsutil::absolutePath("/a//b/../c/"), QStringLiteral("/a/c"));
    QCOMPARE(fsutil::nativePath(fsutil::canonicalPath(fsutil::joinPath(
                 folder.filePath("link"), fsutil::pathFromNative("\xff\xfe-cwd")))),
             odd);
    QCOMPARE(fsutil::canonicalPath("missing"), QString());
    QVERIFY(fsutil::canOpenFolder("sub"));
}

QTEST_APPLESS_MAIN(TestFsutil)
#include "test_fsutil.moc"
