// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPushButton>

// A command button: pressed by a click, by Space, and by Enter (the main key or the keypad's)
// while it has the focus, in a dialog and in a main window alike. Qt's own push button takes
// Enter only as a dialog's default button, where the one with the focus would also press on
// Enter from a text field; this one is never a default button, so Enter elsewhere presses nothing.
// A held Enter presses it once.
class CommandButton : public QPushButton
{
    Q_OBJECT
public:
    explicit CommandButton(const QString& caption, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};
