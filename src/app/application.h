// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

class QCoreApplication;
class QIcon;

// The program's identity as the desktop sees it.
namespace application {

// Names the program ("Replay", its version, its desktop entry) and loads Qt's Traditional
// Chinese translations, so that standard buttons read 確定 / 取消 / 是 / 否 and Qt's command-line
// texts are Chinese whatever the system's language. A graphical application also gets the
// program's icon for every window.
void setUp(QCoreApplication& app);

// The program's icon, from the program's own resources (16 to 256 px): it never depends on an
// installed icon theme.
QIcon icon();

} // namespace application
