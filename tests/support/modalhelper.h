// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTimer;
class QWidget;

// Drives modal windows the way a user does: an action queued before the modal call runs on the
// window once it is open and active, while the modal call itself waits in its own event loop.
namespace modal {

// Runs `action` on the next modal window that opens (one not already open when this is called).
// Gives up silently after `timeoutMs`.
void onNextModal(std::function<void(QWidget*)> action, int timeoutMs = 10000);

// Answers the next message box by pressing `button`; its text is appended to `seen` when given.
void answerNextMessageBox(QMessageBox::StandardButton button, QStringList* seen = nullptr);

// Answers the next input box with `text` (OK), or Cancel when `text` is null.
void answerNextInputBox(const QString& text, QString* promptSeen = nullptr,
                        QString* titleSeen = nullptr);

// Collects every message box that opens from now until the returned guard dies, pressing
// `button` on each.
class MessageBoxCollector
{
public:
    explicit MessageBoxCollector(QMessageBox::StandardButton button = QMessageBox::Ok);
    ~MessageBoxCollector();
    MessageBoxCollector(const MessageBoxCollector&) = delete;
    MessageBoxCollector& operator=(const MessageBoxCollector&) = delete;

    const QStringList& texts() const { return m_texts; }
    void setButton(QMessageBox::StandardButton button) { m_button = button; }

private:
    void tick();
    QStringList m_texts;
    QMessageBox::StandardButton m_button;
    QTimer* m_timer;
};

} // namespace modal
