// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/programstate.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QVariant>

#include <vector>

// Reading the recorder's server parameter file (*.vxp): a text file of comma- or line-separated
// fields as written by Windows tools (Write # / Print # style output). Only the first 35 fields
// are read; the 22nd names the recording folder.
//
// How a field is read:
// - A field ends at a comma or a line end. A line end is CR LF, a lone LF or a lone CR; CR LF is
//   one line end, never an extra empty field. Every delimiter ends exactly one field, so two
//   delimiters in a row, a comma at the end of a line and an empty line each give an empty field.
// - Blanks (spaces and tabs) before a field are skipped.
// - A field that begins with a double quote runs to the next double quote; its value is the text
//   between the quotes, commas and line ends included. Text after the closing quote up to the next
//   delimiter is ignored ("abc"def reads as abc). A quoted field is always text, even "12" or "".
// - Any other field runs to the next comma or line end; trailing blanks are dropped. An empty
//   (or all-blank) field is empty: an invalid QVariant.
// - An unquoted field becomes a number (a double) only when fieldText() of that number gives the
//   field back exactly: 12, -3, 1.5, 2024 are numbers; 007, +3, 1.50, 1e5, 0x10, inf stay text. So
//   fieldText() of any entry is always the text that was in the file, and a folder named 2024 or
//   007 comes back unchanged. Windows' #TRUE#, #NULL# and date literals are kept as text.
// - The 35th field may end at the end of the input without a line end. The input running out
//   before the 35th field begins, or inside a quoted field whose closing quote never comes, is a
//   failure. Nothing after the 35th field is looked at, so later content never matters.
//
// Text encoding: the UTF-8 byte order mark at the start is skipped. The field values read are
// taken as UTF-8 when they are all valid UTF-8, otherwise as Big5 (code page 950). Bytes that are
// not valid Big5 either become U+FFFD. The decision looks only at the values read, never at what
// follows the 35th field.

namespace parafile {

// Number of fields read from a parameter file.
inline constexpr int kFieldCount = static_cast<int>(std::tuple_size_v<ParaData>);
// The entry of the recording folder (the 22nd field).
inline constexpr int kFolderEntry = 21;

// The most bytes of a parameter file that are ever read. A file whose 35 fields do not end
// within this prefix is an incorrect parameter file.
inline constexpr qsizetype kReadLimit = 4 * 1024 * 1024;

// Whether the bytes handed to readFields() are the whole file or only its first part.
enum class Input
{
    Whole,  // the end of the bytes is the end of the file
    Prefix, // more may follow: a field that touches the end of the bytes is not complete
};

// Reads the first 35 fields of `bytes` into out[0] to out[34], storing each field as it is read.
// Returns true when all 35 were read. On false, the entries of the fields read before the failure
// hold their new values and the others keep what they held. Should the values need Big5 and the
// system have no Big5 converter, nothing is stored and the result is false.
//
// `folderField`, when given, receives the bytes of the 22nd field as they stand in the file
// (without quotes or the blanks around an unquoted value, not decoded), or is emptied when the
// input ends before that field. The folder named there may be a name on disk in either encoding,
// or in neither, whatever the other fields hold; the caller decides with these bytes.
bool readFields(QByteArrayView bytes, ParaData& out, Input input = Input::Whole,
                QByteArray* folderField = nullptr);

// Why readFile() rejected a file.
enum class Problem
{
    None,         // accepted: all 35 fields were read
    Missing,      // no file of that name, or a path that names no file (empty, holding a NUL)
    NotAFile,     // a folder, FIFO, socket or device: never opened
    Unreadable,   // it could not be opened or read (no permission, an I/O error, ...)
    TooFewFields, // the file ends before its 35th field is complete
    OpenQuote,    // a quoted field whose closing quote never comes
    TooLarge,     // the 35 fields do not end within the first kReadLimit bytes
    Undecodable,  // the values are not UTF-8, and the system has no Big5 converter
};

// What readFile() did: accepted, or which rule rejected the file.
struct ReadResult
{
    Problem problem = Problem::None;
    int fields = 0; // the fields read completely (35 when accepted)
    int error = 0;  // Missing, Unreadable: the errno of the call that failed

    bool ok() const { return problem == Problem::None; }
    explicit operator bool() const { return ok(); }
};

// Reads the parameter file named by the bytes `nativePath` (fsutil::nativePath) into `out`, as
// readFields(). Never blocks and never throws. When the path names no regular file (missing, a
// folder, a FIFO, a device, a socket, a wildcard pattern that names no file, a path holding a NUL
// character) or the file cannot be opened or read, `out` is unchanged; when the file ends, or the
// first kReadLimit bytes end, before the 35th field, the fields read are stored. Symbolic links
// are followed. The file is read in growing pieces until its 35 fields are complete.
[[nodiscard]] ReadResult readFile(const QByteArray& nativePath, ParaData& out,
                                  QByteArray* folderField = nullptr);

// Which rule rejected a file, in words for a log ("the file ends after 34 of its 35 fields").
QString describe(const ReadResult& result);

// A folder that the recording-folder field may name, as a path keeping its bytes
// (fsutil::pathFromNative).
struct FolderCandidate
{
    QString path;
    // Named by the field's own bytes rather than by the text read: entry 21 holds this path once
    // the folder opens.
    bool fromBytes = false;
};

// The folders that entry 21 (`entry`, the text read in the file's encoding) and the field's own
// bytes (`fieldBytes`, from readFields() or readFile()) may name, in the order to try them; the
// first that opens is the recording folder.
//
// The file's encoding is decided for the whole file, but the folder field may name its folder by
// other bytes: a UTF-8 name in a file that another field makes Big5, a name that is valid in
// neither. The text read comes first when it reads as the field's bytes do, or when reading it as
// Big5 lost nothing: a byte that Big5 cannot read shows as U+FFFD, which no Big5 character gives,
// and such a text could name another folder, so it is never tried. The folder named by the bytes
// follows when they name another path. An empty field gives none, and so does a path holding a
// NUL: the system would read it only up to the NUL, and cleaning the path would take a ".."
// after the NUL as a step up ("/x\0/../y" would open /y).
std::vector<FolderCandidate> folderCandidates(const QVariant& entry, const QByteArray& fieldBytes);

// An entry as text: a number printed the shortest way that reads back as the same number, without
// an exponent from 1e-6 up to 1e21 (12 -> "12", 1.5 -> "1.5", -0.25 -> "-0.25", -0 -> "0"); text
// as it is; an empty entry as "".
QString fieldText(const QVariant& value);

} // namespace parafile
