// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/commandbutton.h"

#include <QKeyEvent>

// A push button that is never a default button and clicks itself on Return or Enter without
// modifiers, once per press, leaving every other key to QPushButton.
CommandButton::CommandButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent)
{
    setAutoDefault(false);
    setDefault(false);
}

void CommandButton::keyPressEvent(QKeyEvent* event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Dropping the keypad flag lets the keypad's Enter count as unmodified.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (enter && modifiers == Qt::NoModifier) {
        if (!event->isAutoRepeat())
            click();
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
