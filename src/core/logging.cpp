// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/logging.h"

namespace logging {

// Warnings and worse are on by default; QT_LOGGING_RULES turns on the rest.
Q_LOGGING_CATEGORY(lcFiles, "replay.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcPara, "replay.para", QtWarningMsg)
Q_LOGGING_CATEGORY(lcChooser, "replay.chooser", QtWarningMsg)
Q_LOGGING_CATEGORY(lcApp, "replay.app", QtWarningMsg)
Q_LOGGING_CATEGORY(lcMpv, "replay.mpv", QtWarningMsg)

} // namespace logging
