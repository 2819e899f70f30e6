// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// What the player reports about a file it was handed, in terms that the rest of the program can
// read without knowing the player.

// How a file the player had begun came to an end.
enum class EndReason
{
    Eof,   // played to its end
    Stop,  // stopped or replaced
    Error, // could not be opened or played
    Other,
};

// Why the player gave up on a file.
enum class PlayerError
{
    None,
    UnknownFormat, // not a format it reads
    NothingToPlay, // read, but holds nothing it can show
    LoadingFailed, // could not be opened
    Other,
};

struct FileEnd
{
    EndReason reason = EndReason::Other;
    PlayerError error = PlayerError::None;
    QString detail; // the player's own words for the error, for the log
};
