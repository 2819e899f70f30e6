// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/verify.h"

#include "core/export/exporter.h"
#include "core/export/sha256.h"
#include "core/files/errortext.h"
#include "core/files/fsutil.h"

#include <QList>

#include <algorithm>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace verify {

namespace {

// Accepts upper- and lower-case hex digits; parseManifestLine lower-cases the hash it keeps, so
// the stored hash is always lower-case whichever case the manifest used.
bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A name that stands for one entry of the folder itself: a manifest naming "../x" or "sub/x"
// would have the check read files that are not part of the export.
bool isPlainName(const QByteArray& name)
{
    return !name.isEmpty() && !name.contains('/') && !name.contains('\0') && name != "." &&
           name != "..";
}

// "SHA256SUMS", then "SHA256SUMS-2", "SHA256SUMS-3", ... as the exporter names them; the number
// of a manifest's name, 0 for anything else.
int manifestNumber(const QByteArray& name)
{
    const QByteArray base(exporter::kManifestName);
    if (name == base)
        return 1;
    if (!name.startsWith(QByteArray(base + '-')))
        return 0;
    const QByteArray digits = name.mid(base.size() + 1);
    // Examples: "SHA256SUMS-12" gives 12; "SHA256SUMS-02" and "SHA256SUMS-" give 0; "SHA256SUMS-1"
    // also gives 0, because 1 belongs to the bare name. Six digits at most keep toInt() far from
    // overflow.
    if (digits.isEmpty() || digits.size() > 6 || digits.startsWith('0') ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 0;
    const int number = digits.toInt();
    return number >= 2 ? number : 0;
}

// Files that an export writes about itself rather than copies: its manifests and its records.
bool isExportRecord(const QByteArray& name)
{
    // Used by run() only to keep these names out of the Unlisted entries; a manifest is checked as
    // a manifest, never as a copied file.
    if (manifestNumber(name) > 0)
        return true;
    return name.startsWith("CUSTODY") && name.endsWith(".json");
}

// Opens the entry `name` of the folder for reading without changing its access time where the
// system allows it (the owner, or root), as the exporter reads recordings.
fsutil::OpenedFile openForReading(const fsutil::Descriptor& folder, const QByteArray& name)
{
    fsutil::OpenedFile file = fsutil::openRegularFile(folder, name);
    // The result of keepAccessTime is not checked: where O_NOATIME is refused (not the owner), the
    // file is still read with the descriptor already open.
    if (file.fd)
        fsutil::keepAccessTime(file.fd);
    return file;
}

// The inverse of parseManifestLine's unescaping. For example, "a\nb" becomes "a\\nb" and sets
// *escapes, so lineText can add the leading backslash that marks the line as escaped.
QByteArray escapedName(const QByteArray& name, bool* escapes)
{
    QByteArray escaped;
    *escapes = false;
    for (const char c : name) {
        if (c == '\\' || c == '\n' || c == '\r') {
            *escapes = true;
            escaped += '\\';
            escaped += c == '\\' ? '\\' : c == '\n' ? 'n' : 'r';
        } else {
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

std::optional<ManifestLine> parseManifestLine(QByteArrayView line)
{
    // The leading backslash belongs to the line, not the hash, so it is dropped before the hash
    // and separator offsets are measured.
    const bool escaped = line.startsWith('\\');
    if (escaped)
        line = line.sliced(1);
    constexpr qsizetype kHexLength = 64;
    // 67 bytes at least: 64 hex digits, the space, the mode character and one name byte. This is
    // what rejects an empty name.
    if (line.size() < kHexLength + 3 || line[kHexLength] != ' ' ||
        (line[kHexLength + 1] != ' ' && line[kHexLength + 1] != '*'))
        return std::nullopt;
    const QByteArrayView hex = line.first(kHexLength);
    if (!std::all_of(hex.begin(), hex.end(), isHexDigit))
        return std::nullopt;
    ManifestLine result;
    result.sha256 = hex.toByteArray().toLower();
    const QByteArrayView name = line.sliced(kHexLength + 2);
    if (!escaped) {
        result.name = name.toByteArray();
        return result;
    }
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name[i] != '\\') {
            result.name += name[i];
            continue;
        }
        // A backslash at the very end of an escaped name has nothing to escape, so the whole line
        // is refused.
        if (++i == name.size())
            return std::nullopt;
        switch (name[i]) {
        case '\\':
            result.name += '\\';
            break;
        case 'n':
            result.name += '\n';
            break;
        case 'r':
            result.name += '\r';
            break;
        default:
            return std::nullopt;
        }
    }
    return result;
}

bool Result::passed() const
{
    // Unlisted files do not fail the check. Any manifest or line in problems does, as does a
    // Missing, Changed or Unreadable entry, or a folder with no manifest.
    if (folderError != 0 || manifests.empty() || !problems.empty())
        return false;
    return std::all_of(entries.begin(), entries.end(), [](const Entry& entry) {
        return entry.state == State::Ok || entry.state == State::Unlisted;
    });
}

Result run(const QByteArray& folder)
{
    Result result;
    const QString folderPath = fsutil::pathFromNative(folder);
    // An empty path, or one with a NUL byte, cannot be handed to the system at all; it is reported
    // as not found without any call.
    if (!fsutil::isUsableNativePath(folder)) {
        result.folderError = ENOENT;
        return result;
    }
    if (!fsutil::canOpenFolder(folderPath)) {
        struct stat status;
        // canOpenFolder gives no errno, so a stat rebuilds one. Its own error if stat fails;
        // ENOTDIR for a non-folder; otherwise EACCES, as when the folder cannot be listed or
        // searched.
        result.folderError = ::stat(folder.constData(), &status) != 0 ? errno
                             : !S_ISDIR(status.st_mode)               ? ENOTDIR
                                                                      : EACCES;
        return result;
    }
    // Every manifest and listed file is then opened relative to this descriptor. All of them come
    // from the same folder even if its path is renamed during the check.
    const fsutil::Result<fsutil::Descriptor> dir = fsutil::openFolderDescriptor(folder);
    if (!dir) {
        result.folderError = dir.error();
        return result;
    }
    // Every ordinary file of the folder, once; the manifests among them in their own order.
    const std::vector<QByteArray> present =
        fsutil::listMatchingFiles(folderPath, NamePattern(QStringLiteral("*")));
    // Manifests are found among the listed regular files, so a folder or hidden entry named like a
    // manifest is never read.
    std::vector<QByteArray> manifests;
    for (const QByteArray& name : present) {
        if (manifestNumber(name) > 0)
            manifests.push_back(name);
    }
    // Ordered by number, not by bytes: "SHA256SUMS-10" comes after "SHA256SUMS-9", where plain
    // byte order would put it before.
    std::sort(manifests.begin(), manifests.end(), [](const QByteArray& a, const QByteArray& b) {
        return manifestNumber(a) < manifestNumber(b);
    });
    result.manifests = manifests;

    // Every name any valid line mentions, even one whose file is missing. The final loop uses it
    // so that no listed file is also reported Unlisted.
    std::set<QByteArray> listed;
    std::set<std::pair<QByteArray, QByteArray>> checked; // (name, hash) already reported
    for (const QByteArray& manifest : manifests) {
        fsutil::OpenedFile file = openForReading(*dir, manifest);
        QByteArray text;
        // A failed open with no errno means the name is not a regular file (openRegular sets only
        // notAFile), which is reported as EISDIR.
        int readError = file.fd ? 0 : (file.error ? file.error : EISDIR);
        // A manifest is a small text; anything larger than this is not one of ours.
        constexpr qint64 kMaxManifest = qint64(64) << 20;
        // 64 MiB (64 << 20 bytes).
        if (file.fd && file.size > kMaxManifest)
            readError = EFBIG;
        if (readError == 0) {
            text.resize(file.size);
            qint64 done = 0;
            // read() may return less than asked, so the loop continues from `done`. EINTR is
            // retried. A zero return before `size` bytes (the file shrank) counts as EIO.
            while (done < file.size) {
                const ssize_t n = ::read(file.fd.get(), text.data() + done,
                                         static_cast<size_t>(file.size - done));
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0) {
                    readError = n < 0 ? errno : EIO;
                    break;
                }
                done += n;
            }
        }
        // An unreadable manifest becomes one problem, and none of its lines are checked; the other
        // manifests still are.
        if (readError != 0) {
            result.problems.push_back(fsutil::displayName(manifest) + QStringLiteral("：") +
                                      fsutil::errorText(readError));
            continue;
        }
        const QList<QByteArray> lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            // A manifest ending in "\n" splits into a last empty element, which is not a line. An
            // empty element anywhere else fails to parse and is reported.
            if (i == lines.size() - 1 && lines[i].isEmpty())
                break; // the line end of the last line
            const std::optional<ManifestLine> line = parseManifestLine(lines[i]);
            // Lines that do not parse, or whose name is not a single entry of this folder, are
            // reported as "NAME:LINE" with a 1-based number.
            if (!line || !isPlainName(line->name)) {
                result.problems.push_back(fsutil::displayName(manifest) + u':' +
                                          QString::number(i + 1) +
                                          QStringLiteral("：無法讀取的一行"));
                continue;
            }
            listed.insert(line->name);
            // The same name with the same hash in two manifests is hashed and reported once. The
            // same name with a different hash gets a second entry, and at most one of them can be
            // Ok.
            if (!checked.insert({line->name, line->sha256}).second)
                continue;
            Entry entry;
            entry.name = line->name;
            entry.manifest = manifest;
            const fsutil::OpenedFile listedFile = openForReading(*dir, line->name);
            // openRegularFile does not follow links here, so a symlink, like a folder, comes back
            // as notAFile. It is reported as Unreadable with EISDIR rather than read through.
            if (!listedFile.fd) {
                if (listedFile.error == ENOENT) {
                    entry.state = State::Missing;
                } else {
                    entry.state = State::Unreadable;
                    entry.error = listedFile.notAFile ? EISDIR : listedFile.error;
                }
            } else {
                const FileHash hash = sha256OfFile(listedFile.fd.get());
                if (hash.error != 0) {
                    entry.state = State::Unreadable;
                    entry.error = hash.error;
                } else {
                    entry.state = hash.sha256 == line->sha256 ? State::Ok : State::Changed;
                }
            }
            result.entries.push_back(entry);
        }
    }
    // Unlisted entries follow the listing order of `present` and come after all listed ones. Their
    // `manifest` stays empty.
    for (const QByteArray& name : present) {
        if (listed.count(name) || isExportRecord(name))
            continue;
        Entry entry;
        entry.name = name;
        entry.state = State::Unlisted;
        result.entries.push_back(entry);
    }
    return result;
}

QByteArray lineText(const Entry& entry)
{
    bool escapes = false;
    const QByteArray name = escapedName(entry.name, &escapes);
    QString state;
    switch (entry.state) {
    case State::Ok:
        state = QStringLiteral("OK");
        break;
    case State::Changed:
        state = QStringLiteral("已變更");
        break;
    case State::Missing:
        state = QStringLiteral("遺失");
        break;
    case State::Unreadable:
        state = entry.error == EISDIR
                    ? QStringLiteral("無法讀取（不是一般檔案）")
                    : QStringLiteral("無法讀取：") + fsutil::errorText(entry.error);
        break;
    case State::Unlisted:
        state = QStringLiteral("未列出");
        break;
    }
    // The backslash goes before the whole line, as sha256sum marks an escaped name. For example,
    // "a\nb" with state OK prints "\a\nb: OK".
    return (escapes ? "\\" : "") + name + ": " + state.toUtf8();
}

QByteArray report(const Result& result)
{
    QByteArray text;
    // A folder that could not be read produces only this one line, since nothing else in the
    // result was filled in.
    if (result.folderError != 0)
        return QStringLiteral("無法讀取資料夾：%1\n")
            .arg(fsutil::errorText(result.folderError))
            .toUtf8();
    // Without any manifest the report still lists the problems and entries. Every file is then
    // Unlisted.
    if (result.manifests.empty())
        text += QStringLiteral("找不到 %1\n").arg(QLatin1String(exporter::kManifestName)).toUtf8();
    for (const QString& problem : result.problems)
        text += problem.toUtf8() + '\n';
    for (const Entry& entry : result.entries)
        text += lineText(entry) + '\n';
    return text;
}

int exitCode(const Result& result)
{
    return result.passed() ? 0 : 1;
}

} // namespace verify
