// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_select/file_select3.h"

#include "common/twips.h"
#include "controls/commandbutton.h"
#include "controls/design.h"
#include "controls/drivelistbox.h"
#include "controls/filelistbox.h"
#include "controls/folderlistbox.h"
#include "controls/messages.h"
#include "core/chooser.h"
#include "core/files/fsutil.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>

#include <limits>

using design::place;

namespace {

// No default button: Enter presses only the button that has the focus.
QPushButton* makeButton(QWidget* parent, const QString& caption, const char* objectName, QRect rect)
{
    return place(new CommandButton(caption, parent), objectName, rect);
}

} // namespace

file_select3::file_select3(SelInfo& sel_info, QWidget* owner) : QDialog(owner), m_selInfo(sel_info)
{
    setWindowTitle(QStringLiteral("參數檔選擇"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(twips::toPx(4770), twips::toPx(3480));

    createControls();
    showProcessFolder();

    connect(Drive1, &DriveListBox::changed, this, &file_select3::Drive1_Change);
    connect(Dir1, &FolderListBox::changed, this, &file_select3::Dir1_Change);
    connect(File1, &FileListBox::clicked, this, &file_select3::File1_Click);
    // Typing into the name field makes it stand for the text typed, not for a clicked file.
    connect(Text1, &QLineEdit::textEdited, this, [this] { m_clickedName.clear(); });
    connect(Cmd_Add, &QPushButton::clicked, this, &file_select3::Cmd_Add_Click);
    connect(Cmd_Del, &QPushButton::clicked, this, &file_select3::Cmd_Del_Click);
    for (int index = 0; index < static_cast<int>(Command1.size()); ++index)
        connect(Command1[index], &QPushButton::clicked, this,
                [this, index] { Command1_Click(index); });

    Form_Load();
    Drive1->setFocus();
}

void file_select3::createControls()
{
    Label1[0] = place(new QLabel(QStringLiteral("選擇磁碟"), this), "Label1_0",
                      twips::rect(180, 225, 915, 240));
    Drive1 = place(new DriveListBox(this), "Drive1", twips::rect(135, 450, 1830, 300));
    Label1[1] = place(new QLabel(QStringLiteral("選擇路徑"), this), "Label1_1",
                      twips::rect(180, 855, 915, 240));
    Dir1 = place(new FolderListBox(this), "Dir1", twips::rect(120, 1110, 1845, 1350));
    Label1[2] = place(new QLabel(QStringLiteral("檔案清單"), this), "Label1_2",
                      twips::rect(2160, 225, 915, 240));
    File1 = place(new FileListBox(this), "File1", twips::rect(2160, 450, 2355, 1830));
    Cmd_Add = makeButton(this, QStringLiteral("新增資料夾"), "Cmd_Add",
                         twips::rect(2205, 495, 1050, 420));
    Cmd_Del = makeButton(this, QStringLiteral("刪除資料夾"), "Cmd_Del",
                         twips::rect(2205, 1440, 1050, 420));
    Label1[3] = place(new QLabel(QStringLiteral("檔案名稱:"), this), "Label1_3",
                      twips::rect(270, 2610, 915, 240));
    Text1 = place(new QLineEdit(this), "Text1", twips::rect(1125, 2565, 3390, 285));
    Command1[0] =
        makeButton(this, QStringLiteral("新增"), "Command1_0", twips::rect(795, 2985, 1095, 375));
    Command1[1] =
        makeButton(this, QStringLiteral("選擇"), "Command1_1", twips::rect(2115, 3000, 1095, 375));
    Command1[2] =
        makeButton(this, QStringLiteral("取消"), "Command1_2", twips::rect(3435, 3000, 1095, 375));

    // The file list lies above the two folder buttons, which it covers while it is shown.
    File1->raise();

    // The name field takes free text of any length.
    Text1->setMaxLength(std::numeric_limits<int>::max());

    // Lists and the name field are read out by the caption beside them.
    const std::array<QWidget*, 4> captioned{Drive1, Dir1, File1, Text1};
    for (size_t i = 0; i < captioned.size(); ++i) {
        Label1[i]->setBuddy(captioned[i]);
        captioned[i]->setAccessibleName(Label1[i]->text());
    }

    // Focus order; labels take no focus and hidden controls are skipped. The folder buttons stay
    // reachable by Tab while the file list covers them.
    const std::array<QWidget*, 9> order{Drive1,      Dir1,        File1,   Text1,  Command1[0],
                                        Command1[1], Command1[2], Cmd_Add, Cmd_Del};
    for (size_t i = 0; i + 1 < order.size(); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
}

// Each opening starts at the process's current drive and folder (read, never changed).
void file_select3::showProcessFolder()
{
    Drive1->setDrive(fsutil::currentFolder());
    if (!Dir1->setPath(DriveListBox::currentFolderOf(Drive1->drive())))
        Dir1->setPath(chooser::nearestOpenableFolder(Drive1->drive()));
    File1->setPattern(chooser::kFileListPattern);
    File1->setPath(Dir1->path());
}

void file_select3::Form_Load()
{
    setWindowTitle(m_selInfo[selinfo::kTitle]);
    const chooser::Mode mode = chooser::modeOf(m_selInfo[selinfo::kCode]);
    if (mode == chooser::Mode::Open)
        Command1[chooser::NewButton]->hide();
    if (mode == chooser::Mode::Folder) {
        Text1->hide();
        Label1[3]->hide();
        Command1[chooser::NewButton]->hide();
        File1->hide();
        Label1[2]->hide();
    }
}

void file_select3::setVisible(bool visible)
{
    if (visible && !isVisible())
        placeOverOwner();
    QDialog::setVisible(visible);
}

void file_select3::placeOverOwner()
{
    QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    const bool ownerShown = owner && owner->isVisible() && !owner->isMinimized();

    QScreen* screen = nullptr;
    if (ownerShown)
        screen = QGuiApplication::screenAt(owner->frameGeometry().center());
    if (!screen && owner)
        screen = owner->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect screenArea = screen ? screen->availableGeometry() : QRect();

    // The outer size counts the design frame, whatever frame the window manager draws.
    const QSize outer =
        size() + QSize(twips::toPx(twips::kFrameWidth), twips::toPx(twips::kFrameHeight));
    move(chooser::centredTopLeft(outer, ownerShown ? owner->frameGeometry() : screenArea,
                                 screenArea));
}

void file_select3::keyPressEvent(QKeyEvent* event)
{
    // No cancel button: Escape does nothing (QDialog would reject).
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// "新增" (`index` 0), "選擇" (1) or "取消" (2) pressed.
void file_select3::Command1_Click(int index)
{
    const chooser::MainButtonPress press{
        .index = index,
        .name = chooser::nameInField(Text1->text(), m_clickedName),
        .fileFolder = File1->path(),
        .folderListPath = Dir1->path(),
    };
    const chooser::PressPrompts prompts{
        .showMessage = [this](const QString& text) { messages::showMessage(this, text); },
        .askYesNo = [this](const QString& text) { return messages::askYesNo(this, text); },
    };
    const chooser::PressOutcome outcome = chooser::pressMainButton(m_selInfo, press, prompts);
    if (outcome.clearName)
        Text1->clear();
    if (outcome.close)
        accept();
}

// A drive picked in "選擇磁碟".
void file_select3::Drive1_Change()
{
    if (Dir1->setPath(DriveListBox::currentFolderOf(Drive1->drive())))
        return;
    // The drive cannot be opened (unmounted since the list was read, no access): the folder list
    // stays where it was and the drive list goes back to the drive that holds it.
    const QSignalBlocker blocker(Drive1);
    Drive1->setDrive(Dir1->path());
}

// A folder opened in "選擇路徑".
void file_select3::Dir1_Change()
{
    File1->setPath(Dir1->path());
}

// A parameter file picked in "檔案清單".
void file_select3::File1_Click()
{
    // The field shows the name; a main button uses its exact bytes while the field shows it.
    m_clickedName = File1->rawFileName();
    Text1->setText(File1->fileName());
}

// "新增資料夾" pressed.
void file_select3::Cmd_Add_Click()
{
    const QString answer =
        messages::inputBox(this, chooser::kNewFolderPrompt, chooser::kNewFolderTitle);
    if (answer.isEmpty())
        return;
    if (!chooser::createFolder(Dir1->path(), answer)) {
        messages::showMessage(this, chooser::kCreateFolderFailed);
        return;
    }
    Dir1->refresh();
}

// "刪除資料夾" pressed.
void file_select3::Cmd_Del_Click()
{
    const QString removed = Dir1->path();
    // The process's current folder is in use: its removal fails like any other.
    if (!chooser::removeEmptyFolder(removed)) {
        messages::showMessage(this, chooser::kRemoveFolderFailed);
        return;
    }
    messages::showMessage(this, fsutil::displayPath(Dir1->path()));
    // Back to the process's current folder, which was not the one removed. Only when it has
    // vanished by other means (no current folder to read) does the list go to the nearest folder
    // above the removed one. The drive list stays as it is.
    if (!Dir1->setPath(fsutil::currentFolder()))
        Dir1->setPath(chooser::nearestOpenableFolder(removed));
    Dir1->refresh();
}

QString chooseFolder(QWidget* owner, const QString& title)
{
    SelInfo selInfo{title, QString(selinfo::kFolderMode), QString(), QString()};
    file_select3 chooser(selInfo, owner);
    chooser.exec();
    return selInfo[selinfo::kFolder];
}
