// SPDX-License-Identifier: GPL-3.0-or-later
// Every header of the core and of Qt Core builds where the core builds.
#include "common/programstate.h"
#include "common/twips.h"
#include "core/chooser.h"
#include "core/commandline.h"
#include "core/files/fsutil.h"
#include "core/names/namepattern.h"
#include "core/names/nametext.h"
#include "core/recorder/parafile.h"
#include "core/recorder/recording.h"
#include "core/resizerule.h"

#include <QString>
