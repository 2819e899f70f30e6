// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/playback/playerevents.h"
#include "core/playback/recordingcheck.h"

#include <QString>

// What the playback area shows: the reason a recording cannot be played, the elapsed and total
// time, the speed.
namespace playbacktexts {

// The short reason shown in the picture area; empty for RecordingProblem::None.
QString problemText(RecordingProblem problem);

// The reason shown when the player itself gave up on a file.
QString loadFailureText(PlayerError error);

// Shown when the player could not be started at all.
QString engineFailureText();

// "m:ss", or "h:mm:ss" from one hour on; negative and unknown (NaN) times show as "0:00".
// Fractions of a second are dropped, so the clock turns when a full second has passed.
QString clockText(double seconds);

// "elapsed / total", e.g. "0:03 / 0:20".
QString positionText(double elapsedSeconds, double totalSeconds);

// "x1", "x2", ... "x16".
QString speedText(int factor);

} // namespace playbacktexts
