#pragma once

#include <QLoggingCategory>

// "replay.mpv": the player's own warnings and errors, and why a file would not play. Warnings and
// above are shown by default, on standard error; QT_LOGGING_RULES="replay.mpv.info=true" adds
// why each recording refused before it reached the player was refused.
Q_DECLARE_LOGGING_CATEGORY(lcMpv)
