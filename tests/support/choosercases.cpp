// SPDX-License-Identifier: GPL-3.0-or-later
#include "choosercases.h"

#include "tempfolder.h"

#include "common/programstate.h"

#include <QFile>
#include <QTest>

#include <set>

#include <sys/stat.h>

namespace choosercases {

namespace {

// A row that is added to the table, or thrown away when the test did not ask for it.
class Row
{
public:
    // A null data pointer makes the row a sink: values can be streamed into it the same way
    // whether or not the test asked for this row.
    explicit Row(QTestData* data) : m_data(data) {}
    template <typename T>
    Row& operator<<(const T& value)
    {
        // Skipped rows drop each value here, so no cell goes into a table that has no such row.
        if (m_data)
            *m_data << value;
        return *this;
    }

private:
    // Points at the row QTest::newRow() made in the current test function's table; it is null for
    // a row that was not taken.
    QTestData* m_data;
};

// The rows of a table that a test asked for; every tag asked for must name a row.
class Rows
{
public:
    // The set keeps one copy of each asked-for tag, so a tag listed twice still has to match only
    // one row.
    explicit Rows(const QStringList& only) : m_only(only.cbegin(), only.cend()) {}
    // Any tag still in m_only matched no row this table offered. The test then stops, naming the
    // first such tag in set order. When every row is taken, the set is empty and there is nothing
    // to check.
    ~Rows()
    {
        if (!m_only.empty())
            qFatal("no chooser case \"%s\"", qPrintable(*m_only.begin()));
    }
    // Copies would share nothing, so each copy's destructor would judge the leftover tags on its
    // own.
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;

    // True when the row `tag` is to be added.
    bool take(const char* tag) { return m_all || m_only.erase(QString::fromUtf8(tag)) > 0; }
    // Calls take() once, which erases the tag from m_only. Example: with only = {"dot"},
    // row("new") gives a sink, row("dot") makes a real row, and the destructor finds the set
    // empty. Asking for the same tag a second time yields a sink.
    Row row(const char* tag) { return Row(take(tag) ? &QTest::newRow(tag) : nullptr); }

private:
    // Tags asked for and not yet matched by a row.
    std::set<QString> m_only;
    // This initialiser reads m_only, so it relies on m_only being declared, and therefore
    // constructed, first. An empty `only` means every row is wanted.
    bool m_all = m_only.empty();
};

} // namespace

// Every .vxp name here differs only in what it is: a regular file, another case, a hidden file, a
// file in a subfolder, a folder, a FIFO and a dangling link. The main-button rows rely on each of
// them.
void fillMainButtonFolder(TempFolder& folder)
{
    // other.VXP makes the "new existing in other case" row find a file when "other" becomes
    // other.vxp.
    folder.createFiles({"cfg.vxp", "other.VXP", ".hidden.vxp", "readme.txt", "sub/inner.vxp"});
    folder.createFolder("dir.vxp");
    folder.createFifo("pipe.vxp");
    // "nowhere" is never created, so the link stays dangling.
    folder.createSymlink(folder.filePath("nowhere"), "dangling.vxp");
}

// The chmod comes after the folders are made, because creating them needs the write permission it
// takes away.
void fillCreateFolderFolder(TempFolder& folder, const QStringList& existing, bool unprivileged)
{
    // This file lets the "a file of that name" row prove that a folder name clashing with a file
    // is refused.
    folder.createFile("cfg.vxp");
    for (const QString& name : existing)
        folder.createFolder(name);
    // A failed chmod stops the test, so an unprivileged row cannot pass just because the folder
    // stayed writable.
    if (unprivileged && ::chmod(QFile::encodeName(folder.path()).constData(), 0555) != 0)
        qFatal("cannot take the write permission away");
}

// `existing` names are relative to the test folder (e.g. "here/a" or "target"), while the answers
// in addCreateFolderThroughAPathRows() are typed relative to "here".
QString fillThroughAPathFolder(TempFolder& folder, const QStringList& existing)
{
    const QString here = folder.createFolder("here");
    for (const QString& name : existing)
        folder.createFolder(name);
    // The link points at the absolute path of "target". It resolves only in rows that list
    // "target" in `existing`.
    folder.createSymlink(folder.filePath("target"), "here/link");
    return here;
}

// Rows go through the `row` lambda rather than Rows::row(). Its fixed parameter types convert
// every value to its column's type, e.g. a Button enumerator to int and a literal to QString.
void addMainButtonRows(const QStringList& only)
{
    Rows rows(only);
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("answer"); // to the question, when it comes
    QTest::addColumn<QString>("entry1");
    QTest::addColumn<QString>("entry2"); // "%D" stands for the folder shown
    QTest::addColumn<QString>("entry3");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("closes");

    // Held as int so the streamed answer matches the int column, since QTest checks each value's
    // type against its column.
    const int yes = Yes;
    const int no = No;
    // Modes, and result codes (also as modes, left from an earlier use).
    const QString open = selinfo::kOpenMode;
    const QString folder = selinfo::kFolderMode;
    // A null string: no mode at all, which the rows treat as new-or-open mode.
    const QString any = QString();
    const QString selected = selinfo::kSelected;
    const QString newFile = selinfo::kNew;
    const QString cancelled = selinfo::kCancelled;
    const auto row = [&rows](const char* tag, const QString& mode, const QString& name, int button,
                             int answer, const QString& e1, const QString& e2, const QString& e3,
                             const QStringList& messages, bool closes) {
        // A tag not taken adds nothing to the table.
        if (rows.take(tag))
            QTest::newRow(tag) << mode << name << button << answer << e1 << e2 << e3 << messages
                               << closes;
    };

    // Open mode: "選擇" and "取消".
    row("open/select existing", open, "cfg.vxp", Select, yes, selected, "%D/cfg.vxp",
        kEarlierFolder, {}, true);
    // The file on disk is cfg.vxp, yet the selection succeeds, and entry 2 keeps the case as
    // typed.
    row("open/select existing, other case", open, "CFG.VXP", Select, yes, selected, "%D/CFG.VXP",
        kEarlierFolder, {}, true);
    // When nothing closes, entry 1 stays the mode it began with, here open mode.
    row("open/select missing", open, "none.vxp", Select, yes, open, "%D/none.vxp", kEarlierFolder,
        {kMissing}, false);
    // Select appends no extension, so "cfg" is missing even though cfg.vxp exists. Compare the New
    // row for "cfg", which finds it.
    row("open/select adds no extension", open, "cfg", Select, yes, open, "%D/cfg", kEarlierFolder,
        {kMissing}, false);
    // The hidden file exists on disk, yet the row expects it to be treated as missing.
    row("open/select hidden file", open, ".hidden.vxp", Select, yes, open, "%D/.hidden.vxp",
        kEarlierFolder, {kMissing}, false);
    // A folder, a FIFO or a dangling link of a matching name counts as missing too; only the
    // regular files pass.
    row("open/select folder", open, "dir.vxp", Select, yes, open, "%D/dir.vxp", kEarlierFolder,
        {kMissing}, false);
    row("open/select FIFO", open, "pipe.vxp", Select, yes, open, "%D/pipe.vxp", kEarlierFolder,
        {kMissing}, false);
    row("open/select dangling link", open, "dangling.vxp", Select, yes, open, "%D/dangling.vxp",
        kEarlierFolder, {kMissing}, false);
    // The pattern matches cfg.vxp and other.VXP, and entry 2 keeps the pattern itself, not a
    // matched name.
    row("open/select wildcard matching", open, "*.vxp", Select, yes, selected, "%D/*.vxp",
        kEarlierFolder, {}, true);
    row("open/select wildcard matching nothing", open, "*.xyz", Select, yes, open, "%D/*.xyz",
        kEarlierFolder, {kMissing}, false);
    row("open/select in a subfolder", open, "sub/inner.vxp", Select, yes, selected,
        "%D/sub/inner.vxp", kEarlierFolder, {}, true);
    row("open/select dot dot", open, "..", Select, yes, open, "%D/..", kEarlierFolder, {kMissing},
        false);
    // 300 characters is longer than the 255-byte name limit of common Linux file systems.
    row("open/select over-long name", open, QString(300, QLatin1Char('a')), Select, yes, open,
        "%D/" + QString(300, QLatin1Char('a')), kEarlierFolder, {kMissing}, false);
    // With no name, entry 2 keeps what an earlier use left there.
    row("open/select empty", open, "", Select, yes, open, kEarlierFile, kEarlierFolder, {kNoName},
        false);
    // Blanks are not trimmed: the path ends in the two blanks.
    row("open/select blanks", open, "  ", Select, yes, open, "%D/  ", kEarlierFolder, {kMissing},
        false);
    // Cancel empties entry 2 even with a name typed.
    row("open/cancel with a name", open, "cfg.vxp", Cancel, yes, cancelled, "", kEarlierFolder, {},
        true);
    row("open/cancel empty", open, "", Cancel, yes, cancelled, "", kEarlierFolder, {}, true);

    // New-or-open mode: all three.
    row("new-or-open/new missing", any, "new", New, yes, newFile, "%D/new.vxp", kEarlierFolder, {},
        true);
    // The question comes because cfg.vxp exists; Yes accepts overwriting it and closes.
    row("new-or-open/new existing, Yes", any, "cfg.vxp", New, yes, newFile, "%D/cfg.vxp",
        kEarlierFolder, {kExists}, true);
    // Entry 1 is expected empty, as it began: a null and an empty QString compare equal.
    row("new-or-open/new existing, No", any, "cfg.vxp", New, no, "", "%D/cfg.vxp", kEarlierFolder,
        {kExists}, false);
    // New appends .vxp before checking, so "cfg" collides with cfg.vxp and the question comes.
    row("new-or-open/new existing after extension, Yes", any, "cfg", New, yes, newFile,
        "%D/cfg.vxp", kEarlierFolder, {kExists}, true);
    // other.vxp matches other.VXP, so the check for an existing file ignores case.
    row("new-or-open/new existing in other case, No", any, "other", New, no, "", "%D/other.vxp",
        kEarlierFolder, {kExists}, false);
    // .hidden.vxp exists, yet no question comes: the hidden file is not counted as existing.
    row("new-or-open/new hidden file", any, ".hidden", New, yes, newFile, "%D/.hidden.vxp",
        kEarlierFolder, {}, true);
    // A folder or FIFO named dir.vxp or pipe.vxp brings no question either; only regular files
    // collide.
    row("new-or-open/new folder", any, "dir", New, yes, newFile, "%D/dir.vxp", kEarlierFolder, {},
        true);
    row("new-or-open/new FIFO", any, "pipe", New, yes, newFile, "%D/pipe.vxp", kEarlierFolder, {},
        true);
    // The wildcard matches existing files, so it asks.
    row("new-or-open/new wildcard, Yes", any, "*.vxp", New, yes, newFile, "%D/*.vxp",
        kEarlierFolder, {kExists}, true);
    row("new-or-open/new empty", any, "", New, yes, "", kEarlierFile, kEarlierFolder, {kNoName},
        false);
    // The blanks are kept and the extension is added after them.
    row("new-or-open/new blanks", any, "  ", New, yes, newFile, "%D/  .vxp", kEarlierFolder, {},
        true);
    row("new-or-open/select existing", any, "cfg.vxp", Select, yes, selected, "%D/cfg.vxp",
        kEarlierFolder, {}, true);
    row("new-or-open/select missing", any, "new.vxp", Select, yes, "", "%D/new.vxp", kEarlierFolder,
        {kMissing}, false);
    row("new-or-open/select hidden file", any, ".hidden.vxp", Select, yes, "", "%D/.hidden.vxp",
        kEarlierFolder, {kMissing}, false);
    row("new-or-open/select folder", any, "dir.vxp", Select, yes, "", "%D/dir.vxp", kEarlierFolder,
        {kMissing}, false);
    // Both ? and * match (c?g.* finds cfg.vxp).
    row("new-or-open/select wildcard", any, "c?g.*", Select, yes, selected, "%D/c?g.*",
        kEarlierFolder, {}, true);
    row("new-or-open/select empty", any, "", Select, yes, "", kEarlierFile, kEarlierFolder,
        {kNoName}, false);
    row("new-or-open/cancel", any, "cfg.vxp", Cancel, yes, cancelled, "", kEarlierFolder, {}, true);

    // A result code left from an earlier use is new-or-open mode, and stays when nothing closes.
    row("left-over 1/new missing", selected, "new", New, yes, newFile, "%D/new.vxp", kEarlierFolder,
        {}, true);
    // Unlike the matching new-or-open row, entry 1 keeps the left-over code when the dialog stays
    // open.
    row("left-over 1/select missing", selected, "new.vxp", Select, yes, selected, "%D/new.vxp",
        kEarlierFolder, {kMissing}, false);
    row("left-over 3/cancel", cancelled, "", Cancel, yes, cancelled, "", kEarlierFolder, {}, true);

    // Folder mode: entry 1 emptied, entry 3 tells the buttons apart, entry 2 never written.
    row("folder/select", folder, "", Select, yes, "", kEarlierFile, "%D", {}, true);
    // Cancel empties entry 3 and leaves entry 2 as an earlier use left it.
    row("folder/cancel", folder, "", Cancel, yes, "", kEarlierFile, "", {}, true);
    // The hidden button, pressed by index, still closes. It leaves entries 2 and 3 as they were
    // and empties only entry 1.
    row("folder/new (hidden)", folder, "", New, yes, "", kEarlierFile, kEarlierFolder, {}, true);
}

void addExtensionRows(const QStringList& only)
{
    Rows rows(only);
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("target");

    // Only an all-lower or all-upper .vxp ending counts as the extension: "cfg.Vxp" gets another
    // one appended.
    rows.row("no extension") << "cfg"
                             << "cfg.vxp";
    rows.row("lower case") << "cfg.vxp"
                           << "cfg.vxp";
    rows.row("upper case") << "cfg.VXP"
                           << "cfg.VXP";
    rows.row("mixed case") << "cfg.Vxp"
                           << "cfg.Vxp.vxp";
    rows.row("other extension") << "cfg.txt"
                                << "cfg.txt.vxp";
    // The extension alone is kept as it is and not doubled.
    rows.row("extension alone") << ".vxp"
                                << ".vxp";
    rows.row("without dot") << "cfgvxp"
                            << "cfgvxp.vxp";
    // The trailing blank means the name no longer ends in .vxp, so .vxp follows the blank.
    rows.row("trailing blank") << "cfg.vxp "
                               << "cfg.vxp .vxp";
}

void addCreateFolderRows(const QStringList& only)
{
    Rows rows(only);
    QTest::addColumn<QString>("answer"); // the name typed into the input box
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("created");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("unprivileged"); // in a folder without write permission, as a user

    // Columns in order: answer, existing, created, refused, unprivileged.
    rows.row("new") << "old" << QStringList() << QStringList{"old"} << false << false;
    rows.row("exists already") << "old" << QStringList{"old"} << QStringList() << true << false;
    rows.row("a file of that name") << "cfg.vxp" << QStringList() << QStringList() << true << false;
    // The folder is made inside an existing x. Without x no parent is made and the name is
    // refused.
    rows.row("x/y with x") << "x/y" << QStringList{"x"} << QStringList{"x/y"} << false << false;
    rows.row("x/y without x") << "x/y" << QStringList() << QStringList() << true << false;
    rows.row("dot") << "." << QStringList() << QStringList() << true << false;
    rows.row("dot dot") << ".." << QStringList() << QStringList() << true << false;
    rows.row("blanks only") << "   " << QStringList() << QStringList() << true << false;
    rows.row("too long") << QString(300, QLatin1Char('n')) << QStringList() << QStringList() << true
                         << false;
    rows.row("blank inside") << "my folder" << QStringList() << QStringList{"my folder"} << false
                             << false;
    // Only this row sets unprivileged, which makes fillCreateFolderFolder() take the folder's
    // write permission away.
    rows.row("folder without write permission")
        << "new" << QStringList() << QStringList() << true << true;
    // The trailing separator is dropped and "t" is made.
    rows.row("trailing separator") << "t/" << QStringList() << QStringList{"t"} << false << false;
    // Control characters: Windows refuses them in names, and so does the chooser.
    rows.row("a line feed") << "new\nline" << QStringList() << QStringList() << true << false;
    rows.row("a carriage return") << "new\rline" << QStringList() << QStringList() << true << false;
    rows.row("a tab") << "new\tfolder" << QStringList() << QStringList() << true << false;
    rows.row("a C0 control") << "new\x01" << QStringList() << QStringList() << true << false;
    rows.row("an escape") << "new\x1b[31m" << QStringList() << QStringList() << true << false;
    rows.row("DEL") << "new\x7f" << QStringList() << QStringList() << true << false;
    // Built with QChar(0), because a NUL inside a string literal would end the string there.
    rows.row("a NUL") << QStringLiteral("new") + QChar(0) + QStringLiteral("x") << QStringList()
                      << QStringList() << true << false;
}

void addCreateFolderThroughAPathRows(const QStringList& only)
{
    Rows rows(only);
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("existing");
    QTest::addColumn<QStringList>("created");
    // "existing" and "created" are relative to the test folder, while the answer is typed in
    // "here". So a/b lands in here/a/b.
    rows.row("a/b with a") << "a/b" << QStringList{"here/a"} << QStringList{"here/a/b"};
    rows.row("a/b without a") << "a/b" << QStringList() << QStringList();
    // Only one missing level is needed to refuse: c is never made when b is missing.
    rows.row("a/b/c with a only") << "a/b/c" << QStringList{"here/a"} << QStringList();
    // The path goes through here/link, so the new folder appears under "target".
    rows.row("link/inner") << "link/inner" << QStringList{"target"} << QStringList{"target/inner"};
    // A path above the folder shown is accepted and lands beside "here".
    rows.row("../escaped") << "../escaped" << QStringList() << QStringList{"escaped"};
    // "../here" names the folder shown itself, which exists, so nothing is made.
    rows.row("../here: exists") << "../here" << QStringList() << QStringList();
}

} // namespace choosercases
