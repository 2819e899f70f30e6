// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

class QWidget;

// Message boxes of the program: no icon, the application title in the title bar, modal.
namespace messages {

// A failure or notice: OK only.
void showMessage(QWidget* parent, const QString& text);
// A question: Yes and No, Yes the default. True for Yes.
bool askYesNo(QWidget* parent, const QString& text);
// An input box with its own title, a prompt, an empty field, OK and Cancel. Cancel gives "".
QString inputBox(QWidget* parent, const QString& prompt, const QString& title);

} // namespace messages
