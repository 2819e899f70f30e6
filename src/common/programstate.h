// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLatin1StringView>
#include <QString>
#include <QVariant>

#include <array>
#include <cstddef>

// The state that outlives every window: what the chooser and its caller exchange, and what the
// last parameter file held. One instance is made by main() and handed by reference to the windows
// that use it, so nothing reads a global and every test gets a fresh one.

// sel_info: what the chooser and its caller exchange. All empty at start and never cleared
// afterwards.
using SelInfo = std::array<QString, 4>;

// The entries of sel_info and the codes of its entry 1.
namespace selinfo {

inline constexpr std::size_t kTitle = 0;  // the chooser's title
inline constexpr std::size_t kCode = 1;   // the mode when it opens, the result code when it closes
inline constexpr std::size_t kFile = 2;   // the chosen file's path
inline constexpr std::size_t kFolder = 3; // the chosen folder's path

// Modes: what the chooser is opened for. Any other text (none, or a result code left from an
// earlier use) opens it for a new or an existing parameter file.
inline constexpr QLatin1StringView kOpenMode{"5"};   // an existing parameter file
inline constexpr QLatin1StringView kFolderMode{"4"}; // a folder

// Result codes: which main button closed it, with entry 2 naming the file.
inline constexpr QLatin1StringView kSelected{"1"};  // "選擇": an existing file
inline constexpr QLatin1StringView kNew{"0"};       // "新增": a file to be made
inline constexpr QLatin1StringView kCancelled{"3"}; // "取消": none (entry 2 emptied)

} // namespace selinfo

// para_data: the first 35 fields of the last parameter file read. An entry is a QString (text),
// a double (number) or an invalid QVariant (empty). Only entry 21, the recording folder, is used.
using ParaData = std::array<QVariant, 35>;

struct ProgramState
{
    SelInfo sel_info;
    ParaData para_data;
};

// Title of every message box without a title of its own.
inline constexpr auto kApplicationTitle = "Replay";
