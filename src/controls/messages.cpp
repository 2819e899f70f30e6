// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/messages.h"

#include "common/programstate.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>

namespace messages {

namespace {

// Texts are shown as they are: a path holding "<" must not turn into markup.
void prepare(QMessageBox& box, const QString& text)
{
    box.setIcon(QMessageBox::NoIcon);
    box.setWindowTitle(QString::fromUtf8(kApplicationTitle));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    // ApplicationModal blocks input to every window of the program, not only the parent, while
    // exec() runs.
    box.setWindowModality(Qt::ApplicationModal);
}

} // namespace

void showMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    prepare(box, text);
    box.setStandardButtons(QMessageBox::Ok);
    box.setDefaultButton(QMessageBox::Ok);
    // Enter, Escape and closing the box all end it with OK.
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
}

bool askYesNo(QWidget* parent, const QString& text)
{
    QMessageBox box(parent);
    prepare(box, text);
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box.setDefaultButton(QMessageBox::Yes);
    // Enter answers Yes, while Escape or closing the window counts as No.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

QString inputBox(QWidget* parent, const QString& prompt, const QString& title)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextEchoMode(QLineEdit::Normal);
    dialog.setTextValue(QString());
    dialog.setWindowModality(Qt::ApplicationModal);
    // Cancel, Escape or closing the dialog returns an empty string, the same as accepting an empty
    // field.
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.textValue();
}

} // namespace messages
