// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLoggingCategory>

// The program's logging categories. Warnings are on and go to standard error (Qt's own message
// handler), so a normal run prints nothing unless something failed: a recording that could not
// be deleted, a parameter file that was rejected, a folder that could not be made. Information
// and debug messages are off unless QT_LOGGING_RULES turns them on, for instance
//
//     QT_LOGGING_RULES="replay.*.debug=true" replay server.vxp
//
// for everything the program says, or "replay.files.debug=true" for one category.
namespace logging {

// Recordings and folders on disk: listings, deletions, the in-use check (replay.files).
Q_DECLARE_LOGGING_CATEGORY(lcFiles)
// The parameter file: which rule rejected a file, what was read (replay.para).
Q_DECLARE_LOGGING_CATEGORY(lcPara)
// The parameter-file chooser: folders it could not make or remove (replay.chooser).
Q_DECLARE_LOGGING_CATEGORY(lcChooser)
// The program as a whole: start-up steps and when the main window is shown (replay.app).
Q_DECLARE_LOGGING_CATEGORY(lcApp)
// The player: its own warnings and errors, why a file would not play, and (info) why a recording
// was refused before it reached the player (replay.mpv).
Q_DECLARE_LOGGING_CATEGORY(lcMpv)

} // namespace logging
