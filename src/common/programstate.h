#pragma once

#include <QString>
#include <QVariant>

#include <array>

// The state that outlives every window: what the chooser and its caller exchange, and what the
// last parameter file held. One instance is made by main() and handed by reference to the windows
// that use it, so nothing reads a global and every test gets a fresh one.

// sel_info: the chooser's title (0), mode in / result code out (1), chosen file path (2) and
// chosen folder path (3). All empty at start and never cleared afterwards.
using SelInfo = std::array<QString, 4>;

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
