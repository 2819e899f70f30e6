// SPDX-License-Identifier: GPL-3.0-or-later
#include "modalhelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QInputDialog>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace modal {

namespace {

// Checks for a new visible modal window, runs `action` on it once and stops. Otherwise it retries
// every 5 ms until `clock` passes `timeoutMs`, and then gives up without calling `action`.
void poll(QPointer<QWidget> before, std::function<void(QWidget*)> action,
          std::shared_ptr<QElapsedTimer> clock, int timeoutMs)
{
    QWidget* current = QApplication::activeModalWidget();
    if (current && current != before && current->isVisible()) {
        action(current);
        return;
    }
    if (clock->elapsed() > timeoutMs)
        return;
    // Each retry is a fresh single shot on qApp, so it fires inside whichever event loop is
    // spinning, including the modal call's own. The shared clock keeps one start time across all
    // retries.
    QTimer::singleShot(5, qApp, [=] { poll(before, action, clock, timeoutMs); });
}

} // namespace

void onNextModal(std::function<void(QWidget*)> action, int timeoutMs)
{
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    // The modal window already open is remembered so it is not taken as the next one; QPointer
    // turns null if it is destroyed.
    QPointer<QWidget> before = QApplication::activeModalWidget();
    // Delay 0 means the first check runs only once control reaches an event loop, normally the one
    // the modal call enters.
    QTimer::singleShot(0, qApp, [=] { poll(before, action, clock, timeoutMs); });
}

void answerNextMessageBox(QMessageBox::StandardButton button, QStringList* seen)
{
    onNextModal([=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A modal window of another type is left open, and this call's action is spent on it.
        if (!box)
            return;
        if (seen)
            seen->append(box->text());
        if (QAbstractButton* b = box->button(button))
            b->click();
        else
            box->reject();
    });
}

void answerNextInputBox(const QString& text, QString* promptSeen, QString* titleSeen)
{
    onNextModal([=](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog)
            return;
        if (promptSeen)
            *promptSeen = dialog->labelText();
        if (titleSeen)
            *titleSeen = dialog->windowTitle();
        // Only a null string means Cancel; an empty but non-null string is typed in and accepted.
        if (text.isNull()) {
            dialog->reject();
        } else {
            dialog->setTextValue(text);
            dialog->accept();
        }
    });
}

MessageBoxCollector::MessageBoxCollector(QMessageBox::StandardButton button)
    : m_button(button), m_timer(new QTimer)
{
    m_timer->setInterval(5);
    QObject::connect(m_timer, &QTimer::timeout, [this] { tick(); });
    m_timer->start();
}

MessageBoxCollector::~MessageBoxCollector()
{
    // The timer has no parent, so it is deleted here, which also stops further ticks.
    delete m_timer;
}

void MessageBoxCollector::tick()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible() || box->property("replayCollected").toBool())
        return;
    // The property marks a box as already recorded, so a box still open on later ticks is counted
    // once.
    box->setProperty("replayCollected", true);
    m_texts.append(box->text());
    QAbstractButton* b = box->button(m_button);
    QPointer<QMessageBox> guard = box;
    // The press is queued with the box as context, so it is dropped if the box is destroyed first;
    // `guard` checks this again.
    QTimer::singleShot(0, box, [guard, b] {
        if (!guard)
            return;
        if (b)
            b->click();
        else
            guard->reject();
    });
}

} // namespace modal
