// SPDX-License-Identifier: GPL-3.0-or-later
#include "controls/messages.h"

#include "support/modalhelper.h"

#include <QAbstractButton>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace {

// What the next message box showed, filled in by answerNext's handler before it answers; the
// defaults make most checks fail if no box ever appeared.
struct BoxSeen
{
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::Information;
    Qt::TextFormat format = Qt::AutoText;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
    bool modal = false;
};

// Records the next message box, then answers it with `key` (pressed on the box) or `button`.
void answerNext(BoxSeen* seen, QMessageBox::StandardButton button, int key = 0)
{
    // The handler copies `seen`, `button` and `key`; the object `seen` points to must stay alive
    // until the box appears, and any widget that is not a message box is ignored.
    modal::onNextModal([=](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->format = box->textFormat();
        seen->buttons = box->standardButtons();
        // standardButton turns the default button widget into its enum value.
        seen->defaultButton = box->standardButton(box->defaultButton());
        seen->modal = box->isModal();
        // A nonzero key is pressed on the box itself, so Enter and Escape go through the box's own
        // handling; otherwise the given button is clicked.
        if (key != 0)
            QTest::keyClick(box, static_cast<Qt::Key>(key));
        else
            box->button(button)->click();
    });
}

} // namespace

class TestMessages : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showMessage();
    void askYesNo_data();
    void askYesNo();
    void inputBox_data();
    void inputBox();
};

void TestMessages::showMessage()
{
    BoxSeen seen;
    answerNext(&seen, QMessageBox::Ok);
    const QString text = QStringLiteral("/data/<b>old</b>");
    // Text with tags checks that the box shows markup literally.
    messages::showMessage(nullptr, text);
    QCOMPARE(seen.title, QStringLiteral("Replay"));
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.format, Qt::PlainText); // a path is never taken for markup
    QCOMPARE(seen.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    QVERIFY(seen.modal);
}

void TestMessages::askYesNo_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("expected");
    QTest::newRow("yes") << int(QMessageBox::Yes) << 0 << true;
    QTest::newRow("no") << int(QMessageBox::No) << 0 << false;
    // Return picks the default button, Yes.
    QTest::newRow("enter takes the default") << 0 << int(Qt::Key_Return) << true;
    // Escape counts as No.
    QTest::newRow("escape is no") << 0 << int(Qt::Key_Escape) << false;
}

void TestMessages::askYesNo()
{
    QFETCH(int, button);
    QFETCH(int, key);
    QFETCH(bool, expected);
    BoxSeen seen;
    answerNext(&seen, static_cast<QMessageBox::StandardButton>(button), key);
    // askYesNo returns only after the handler answered, so `seen` is filled by the time the checks
    // run.
    QCOMPARE(messages::askYesNo(nullptr, QStringLiteral("delete?")), expected);
    QCOMPARE(seen.title, QStringLiteral("Replay"));
    QCOMPARE(seen.text, QStringLiteral("delete?"));
    QCOMPARE(seen.icon, QMessageBox::NoIcon);
    QCOMPARE(seen.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(seen.defaultButton, QMessageBox::Yes);
}

void TestMessages::inputBox_data()
{
    QTest::addColumn<QString>("answer"); // null: Cancel
    QTest::addColumn<QString>("expected");
    QTest::newRow("ok with text") << "old"
                                  << "old";
    QTest::newRow("ok with spaces kept") << " a b "
                                         << " a b ";
    QTest::newRow("ok with empty field") << ""
                                         << "";
    // Cancel gives an empty string.
    QTest::newRow("cancel") << QString() << "";
}

void TestMessages::inputBox()
{
    QFETCH(QString, answer);
    QFETCH(QString, expected);
    // Starts as "not seen" so the check for an empty field fails if no dialog ever appears.
    QString initial = QStringLiteral("not seen");
    QString title;
    QString prompt;
    bool modal = false;
    modal::onNextModal([&](QWidget* widget) {
        auto* dialog = qobject_cast<QInputDialog*>(widget);
        if (!dialog)
            return;
        initial = dialog->textValue();
        title = dialog->windowTitle();
        prompt = dialog->labelText();
        modal = dialog->isModal();
        // A null answer stands for Cancel and rejects; any other, even an empty one, is typed in
        // and accepted.
        if (answer.isNull()) {
            dialog->reject();
        } else {
            dialog->setTextValue(answer);
            dialog->accept();
        }
    });
    const QString result =
        messages::inputBox(nullptr, QStringLiteral("Name?"), QStringLiteral("New_Folder"));
    QCOMPARE(result, expected);
    QCOMPARE(initial, QString());
    // The third argument becomes the title and the second the prompt.
    QCOMPARE(title, QStringLiteral("New_Folder"));
    QCOMPARE(prompt, QStringLiteral("Name?"));
    QVERIFY(modal);
}

QTEST_MAIN(TestMessages)
#include "test_messages.moc"
