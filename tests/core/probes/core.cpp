// Every header of the core and of Qt Core builds where the core builds.
#include "common/programstate.h"
#include "common/twips.h"
#include "core/chooser.h"
#include "core/commandline.h"
#include "core/fsutil.h"
#include "core/namepattern.h"
#include "core/nametext.h"
#include "core/parafile.h"
#include "core/recording.h"
#include "core/resizerule.h"

#include <QString>
