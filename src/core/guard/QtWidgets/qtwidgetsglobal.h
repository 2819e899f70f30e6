// SPDX-License-Identifier: GPL-3.0-or-later
// Stands before Qt's own header of this name in the include path of replay_core and its tests
// (src/core/CMakeLists.txt). Every Qt Widgets header includes it first, by whatever path the
// header itself was named, so a widget in the core stops the build here.
#error "replay_core is built without Qt Widgets (docs/ARCHITECTURE.md)"
