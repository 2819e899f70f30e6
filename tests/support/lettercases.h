// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// Names on disk in another letter case: the table of the file that a typed name stands for. Names
// compare without regard to case, as on the design's platform; the existence test takes a name
// that some ordinary file matches, and the file opened or deleted is the one it matched: the
// exact name first, otherwise the first match in listing order. "*" and "?" are wildcards for the
// existence test only.
//
// Kept once here and run in full against the core (fsutil::anyOrdinaryFileMatches and
// fsutil::matchingFile, tests/core/test_fsutil.cpp), through start-up, where the chooser takes the
// typed name and the window loads the file it stands for (tests/replay/test_startup.cpp), and
// through "刪除本檔" with the path field edited to the typed name
// (tests/replay/test_replaywindow.cpp).
namespace lettercases {

// Adds the columns and every row to the test function being run. Columns: files (QStringList,
// made in an empty folder, "a/b" making the folder "a" with the file "b" in it), typed (QString,
// the name as the user types it into that folder), accepted (bool, what the existence test
// says), matched (QString, the file that the name stands for, "" for none).
void addRows();

} // namespace lettercases
