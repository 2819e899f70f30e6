// SPDX-License-Identifier: GPL-3.0-or-later
// Stands before Qt's own header of this name in the include path of replay_core and its tests
// (src/core/CMakeLists.txt). Every Qt Gui header includes it first, by whatever path the header
// itself was named, so a Qt Gui class in the core stops the build here.
#error "replay_core is built without Qt Gui (docs/ARCHITECTURE.md)"
