// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/files/result.h"

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

// Saving the picture shown in the playback area: where it goes, what it is named, what it
// records about itself, and the writing of a new file that never replaces one.
//
// A snapshot of recording 261212-093012AR.hgd at 3.52 s is 261212-093012AR_00-03.520.png; a
// second one at the same place is 261212-093012AR_00-03.520-2.png, then -3, and so on.
namespace snapshot {

// The folder snapshots go to: the user's pictures folder when it exists, else the home folder.
QString defaultFolder();

// "MM-SS.mmm" for a name ("00-03.520"); minutes go on past 59 ("75-00.000"). Negative and
// unknown times give "00-00.000".
QString positionForName(double seconds);
// "MM:SS.mmm", the same position as recorded in the picture ("00:03.520").
QString positionText(double seconds);

// The file name (bytes) for a snapshot of the recording `recordingPath` (the exact bytes of its
// path) at `seconds`: its name without the extension, "_", the position; `copy` 2 and above add
// "-copy" for a name already taken. A name longer than a folder entry may be (255 bytes) is cut
// before the "_", on a character boundary (a byte that is not valid UTF-8 counts as one), so the
// position, the copy number and ".png" stay; the picture's text keeps the whole name.
QByteArray fileName(const QByteArray& recordingPath, double seconds, int copy = 1);

// The text kept in the picture file: the source path (display form), the position and the
// recording's date and time as its name gives them ("26/12/12 09:30:12").
std::vector<std::pair<QString, QString>> textFields(const QByteArray& recordingPath,
                                                    double seconds);

// Writes `data` as a new file in `folder` named fileName(recordingPath, seconds, copy) for the
// first copy number not taken. The data is written in full to a file without a name (or, on a
// file system that cannot make one, a hidden temporary name) and given its name only when it is
// complete, by a link that fails rather than replace: no existing file is ever overwritten and
// no partial file is ever left, also when the disk fills up or the folder cannot be written.
// The path written (kept bytes, see fsutil::pathFromNative), or the errno of the call that failed.
fsutil::Result<QString> save(const QString& folder, const QByteArray& recordingPath, double seconds,
                             const QByteArray& data);

// What the user is told when a snapshot fails. No picture: "無法擷取畫面：" and `reason`.
QString notTakenText(const QString& reason);
// A snapshot refused because too many wait already to be taken and saved.
QString tooManyText();
// The reason when the picture could not be encoded as PNG.
QString notEncodedReason();
// The picture could not be saved in `folder` (kept bytes): the folder shown and why, in the words
// of fsutil::errorText(), which exports use too.
QString notSavedText(const QString& folder, int error);

} // namespace snapshot
