// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

class TempFolder;

// The chooser's rule tables, shared by the test of the rules (tests/core/test_chooser.cpp), which
// runs every case against the plain functions, and the test of the dialog
// (tests/file_select/test_file_select.cpp), which runs a few of them through the real window.
namespace choosercases {

// The texts as the user reads them (kept here, not taken from the program, so a changed text
// shows up).
inline const QString kNoName = QStringLiteral("尚未選擇或輸入參數檔案名稱");
inline const QString kMissing = QStringLiteral("選擇或輸入參數檔案名稱不存在");
inline const QString kExists = QStringLiteral("選擇或輸入參數檔案名稱已存在，是否繼續進行?");
inline const QString kCreateFailed = QStringLiteral("資料夾已存在或命名不符規則");
inline const QString kRemoveFailed = QStringLiteral("該資料夾非空資料夾，無法進行刪除");
inline const QString kTitle = QStringLiteral("伺服器參數檔載入");
// What sel_info holds from an earlier use, so that entries left alone can be told apart.
inline const QString kEarlierFile = QStringLiteral("/earlier/use/left.vxp");
inline const QString kEarlierFolder = QStringLiteral("/earlier/use");

// The main buttons, by their index.
enum Button
{
    New = 0,
    Select = 1,
    Cancel = 2,
};

// The answer to the question of "新增".
enum Answer
{
    No,
    Yes,
};

// Each function adds its table's columns and its rows to the test function being run: every row,
// or only those whose tags are listed in `only` (a tag that names no row fails the test).

// Main buttons. Columns: mode (sel_info entry 1 on opening), name (typed into the name field),
// button, answer (to the question, when it comes), entry1 to entry3 (sel_info afterwards, "%D"
// standing for the folder shown), messages (every message box and question, in order), closes.
// The folder shown holds what fillMainButtonFolder() puts there.
void addMainButtonRows(const QStringList& only = {});
void fillMainButtonFolder(TempFolder& folder);

// "新增" in an empty folder. Columns: name (typed), target (the file name that entry 2 ends in).
void addExtensionRows(const QStringList& only = {});

// "新增資料夾" in the folder that fillCreateFolderFolder() fills. Columns: answer (the name typed
// into the input box), existing, created (the folders made), refused, unprivileged (in a folder
// without write permission, with an ordinary user's rights).
void addCreateFolderRows(const QStringList& only = {});
// Puts cfg.vxp and the folders `existing` into `folder`, and takes away its write permission for
// the unprivileged rows.
void fillCreateFolderFolder(TempFolder& folder, const QStringList& existing, bool unprivileged);

// "新增資料夾" with a name holding separators, which names the one folder where the joined path
// leads, as on the design's platform: inside an existing subfolder, through a link, or above the
// folder shown; never a missing folder on the way. Columns: answer, existing and created
// (folders relative to the test folder).
void addCreateFolderThroughAPathRows(const QStringList& only = {});
// Makes the folder shown, "here", with the link "here/link" to "target", and the folders
// `existing`; returns the path of "here".
QString fillThroughAPathFolder(TempFolder& folder, const QStringList& existing);

} // namespace choosercases
