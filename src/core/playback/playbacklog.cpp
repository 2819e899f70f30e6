/*
 * Defines the declared category, with QtWarningMsg as its default threshold.
 */
#include "core/playback/playbacklog.h"

Q_LOGGING_CATEGORY(lcMpv, "replay.mpv", QtWarningMsg)
