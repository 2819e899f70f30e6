// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/programstate.h"

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>

// The chooser's rules without its widgets: what each main button checks and leaves in sel_info,
// the extension rule of "新增", the folder operations and where the window opens.
namespace chooser {

// What sel_info entry 1 asks for when the chooser opens.
enum class Mode
{
    Open,      // selinfo::kOpenMode: pick an existing parameter file
    Folder,    // selinfo::kFolderMode: pick a folder
    NewOrOpen, // anything else, "" and left-over result codes included
};
Mode modeOf(const QString& entry1);

// Command1 indexes.
enum MainButton : int
{
    NewButton = 0,
    SelectButton = 1,
    CancelButton = 2,
};

// Fixed texts of the chooser.
inline const QString kNoNameMessage = QStringLiteral("尚未選擇或輸入參數檔案名稱");
inline const QString kMissingMessage = QStringLiteral("選擇或輸入參數檔案名稱不存在");
inline const QString kExistsQuestion =
    QStringLiteral("選擇或輸入參數檔案名稱已存在，是否繼續進行?");
inline const QString kNewFolderPrompt = QStringLiteral("請輸入新的資料夾名稱");
inline const QString kNewFolderTitle = QStringLiteral("New_Folder");
inline const QString kCreateFolderFailed = QStringLiteral("資料夾已存在或命名不符規則");
inline const QString kRemoveFolderFailed = QStringLiteral("該資料夾非空資料夾，無法進行刪除");
inline const QString kFileListPattern = QStringLiteral("*.vxp;*.VXP");

// A new parameter file's path: unchanged when its last four characters are exactly ".vxp" or
// ".VXP" (case counts: "a.Vxp" becomes "a.Vxp.vxp"), otherwise with ".vxp" appended.
QString withParameterExtension(const QString& path);

// What the dialog shows when a main button is pressed.
struct MainButtonPress
{
    int index = SelectButton;
    QString name;           // the name field's text, as typed or copied from the file list
    QString fileFolder;     // the file list's folder
    QString folderListPath; // the folder list's current folder
};

// The dialog's side of a press: its message boxes.
struct PressPrompts
{
    std::function<void(const QString& text)> showMessage;
    std::function<bool(const QString& question)> askYesNo;
};

struct PressOutcome
{
    bool close = false;     // the dialog closes (a result has been written)
    bool clearName = false; // the name field is emptied first
};

// Carries out a press of main button `press.index`: reads the mode from entry 1, runs the checks
// (the existence test is fsutil::anyOrdinaryFileMatches), shows the messages and writes the
// entries of sel_info that this press writes, and no others.
PressOutcome pressMainButton(SelInfo& selInfo, const MainButtonPress& press,
                             const PressPrompts& prompts);

// Creates exactly one folder, `parent` + "/" + `name` joined literally; never a missing folder
// above it. A name holding separators names the folder where the joined path leads ("x/y" makes
// y inside x when x exists; "../y" makes y beside `parent`). False, creating nothing, when the
// name is empty or only blanks, when it holds a control character (U+0000 to U+001F, DEL), or
// when the file system refuses (exists already, parent missing, name too long or not allowed).
bool createFolder(const QString& parent, const QString& name);

// What the name field stands for when a main button is pressed: the name last copied from the
// file list, with its exact bytes (`clickedRaw`, empty once the user has typed into the field),
// while the field still shows it; otherwise the text as typed. A name that is not valid UTF-8
// shows only its display form in the field, so the text alone could not name that file.
QString nameInField(const QString& fieldText, const QByteArray& clickedRaw);

// True when `path` names the process's current folder (the same folder, by whatever path).
bool isProcessFolder(const QString& path);

// Removes `path` when it is an empty folder; never anything inside it, and never the process's
// current folder, which is in use. False otherwise.
bool removeEmptyFolder(const QString& path);

// `path` (absolute) when it is a folder that can be opened, else the nearest folder above it that
// can (the root when none can).
QString nearestOpenableFolder(const QString& path);

// Top-left corner of a window of outer size `outer` centred over `over`, moved as little as needed
// to lie inside `screen` (when that is not empty and large enough).
QPoint centredTopLeft(QSize outer, const QRect& over, const QRect& screen);

} // namespace chooser
