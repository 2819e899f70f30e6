// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

// The words for a failed system call: the system's own message, and the one table that turns an
// errno into what the user reads. Snapshots and exports (and whatever else tells the user why a
// file could not be read or written) say the same thing for the same errno.
namespace fsutil {

// The system's message for an errno value ("Permission denied"), in the locale's language. Safe
// on any thread. The one place that asks the C library for it.
QString systemErrorText(int error);

// Why a file operation failed, for the user, in Traditional Chinese: a few words for the errno
// ("磁碟空間不足", "沒有權限", "找不到", ...; "系統錯誤" for any errno without words of its own),
// followed by the system's message in full-width brackets: "磁碟空間不足（No space left on
// device）". Empty for 0.
QString errorText(int error);

} // namespace fsutil
