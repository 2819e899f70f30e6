// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/programstate.h"

#include <QByteArray>
#include <QDialog>

#include <array>

class DriveListBox;
class FileListBox;
class FolderListBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// The parameter-file chooser. Reads its title and mode from sel_info when it opens and leaves its
// result code and the chosen path there when a main button closes it. One object per opening: it
// starts at the process's current drive and folder with an empty name field.
//
// Closing by the window frame writes nothing (exec() gives Rejected). Escape does nothing: the
// dialog has no cancel button, so only "取消" or the frame close it. No button is the default:
// Enter presses only a button that has the focus.
class file_select3 : public QDialog
{
    Q_OBJECT
public:
    file_select3(SelInfo& sel_info, QWidget* owner = nullptr);

    // Opens centred over the owner, or over the screen while the owner is not shown.
    void setVisible(bool visible) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void createControls();
    void showProcessFolder();
    void Form_Load();
    void placeOverOwner();

    void Command1_Click(int index);
    void Drive1_Change();
    void Dir1_Change();
    void File1_Click();
    void Cmd_Add_Click();
    void Cmd_Del_Click();

    SelInfo& m_selInfo;

    // The controls, by their design names, with their captions.
    std::array<QLabel*, 4> Label1{}; // "選擇磁碟", "選擇路徑", "檔案清單", "檔案名稱:"
    DriveListBox* Drive1 = nullptr;         // "選擇磁碟"
    FolderListBox* Dir1 = nullptr;          // "選擇路徑"
    FileListBox* File1 = nullptr;           // "檔案清單"
    QPushButton* Cmd_Add = nullptr;         // "新增資料夾"
    QPushButton* Cmd_Del = nullptr;         // "刪除資料夾"
    QLineEdit* Text1 = nullptr;             // "檔案名稱:"
    std::array<QPushButton*, 3> Command1{}; // "新增", "選擇", "取消"

    // The bytes of the name last copied from the file list into the name field.
    QByteArray m_clickedName;
};

// Asks for a folder with the chooser in folder mode, `title` as its title, through a sel_info of
// its own (the program's stays as it was). Returns the folder open in the folder list when
// "選擇" is pressed, keeping its bytes (fsutil::pathFromNative), or "" for "取消" and the frame.
// The chooser reads directory entries only: no file of a folder it shows is opened or read,
// however many the folder holds.
QString chooseFolder(QWidget* owner, const QString& title);
