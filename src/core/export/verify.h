// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Checks an export folder against its manifests, as its receiver would: every file named in
// "SHA256SUMS" and in each later "SHA256SUMS-N" is read again and hashed, and every other file of
// the folder is named as not listed. Nothing in the folder is written, and files are read without
// changing their access times where the system allows it.
namespace verify {

// One line of a manifest in the format `sha256sum` writes and `sha256sum -c` reads.
struct ManifestLine
{
    QByteArray sha256; // lower-case hex
    QByteArray name;   // unescaped
};

// Reads one line (without its line end) as `sha256sum -c` does: 64 hex digits, a space, a space
// or "*" (binary mode), the name; a line beginning with a backslash has its name escaped ("\\",
// "\n", "\r"). Nothing for anything else (a short hash, an unknown escape, an empty name).
std::optional<ManifestLine> parseManifestLine(QByteArrayView line);

enum class State
{
    Ok,         // read again with the listed hash
    Changed,    // read again with another hash
    Missing,    // no such file
    Unreadable, // there, but not a regular file or not readable: `error` says why
    Unlisted,   // in the folder, in no manifest
};

struct Entry
{
    QByteArray name;
    State state = State::Ok;
    int error = 0;       // errno, for Unreadable
    QByteArray manifest; // the manifest that lists it (empty for Unlisted)
};

struct Result
{
    int folderError = 0;               // errno when the folder could not be read at all
    std::vector<QByteArray> manifests; // the manifests read, in order
    std::vector<Entry> entries;        // listed files in the manifests' order, then unlisted ones
    // Manifest lines that could not be read, as "NAME:LINE" (1-based), and manifests that could
    // not be opened, with their errno text.
    std::vector<QString> problems;

    // True only when there was a manifest, all of it could be read, and every listed file is OK.
    bool passed() const;
};

// Checks the folder at `folder` (a native path).
Result run(const QByteArray& folder);

// The line printed for `entry`: its name as the manifest writes it (escaped where needed), ": "
// and the state ("OK", "已變更", "遺失", "未列出", or "無法讀取" with the reason).
QByteArray lineText(const Entry& entry);

// What is printed for `result`, one line per file, problems first; and the exit status:
// 0 when result.passed(), 1 otherwise.
QByteArray report(const Result& result);
int exitCode(const Result& result);

} // namespace verify
