// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/files/errortext.h"

#include <cerrno>
#include <cstring>

namespace fsutil {

QString systemErrorText(int error)
{
    char buffer[256];
    // The GNU strerror_r: the message, in `buffer` or in static memory, never shared with
    // another thread's call.
    return QString::fromLocal8Bit(::strerror_r(error, buffer, sizeof buffer));
}

// Combines the table's words with systemErrorText's message. For example, ENOSPC gives "磁碟空間不足（"
// followed by the system's message and "）".
QString errorText(int error)
{
    QString words;
    switch (error) {
    // 0 means no failure, so the result is empty rather than "系統錯誤" followed by the message for
    // errno 0.
    case 0:
        return {};
    case ENOSPC:
        words = QStringLiteral("磁碟空間不足");
        break;
    case EDQUOT:
        words = QStringLiteral("超過磁碟配額");
        break;
    // EACCES and EPERM get the same words; the bracketed system message still tells them apart.
    case EACCES:
    case EPERM:
        words = QStringLiteral("沒有權限");
        break;
    case EROFS:
        words = QStringLiteral("唯讀的磁碟");
        break;
    case ENOENT:
        words = QStringLiteral("找不到");
        break;
    case ENOTDIR:
        words = QStringLiteral("不是資料夾");
        break;
    case EIO:
        words = QStringLiteral("讀寫錯誤");
        break;
    case EEXIST:
        words = QStringLiteral("名稱已存在");
        break;
    case EFBIG:
        words = QStringLiteral("檔案太大");
        break;
    case ENAMETOOLONG:
        words = QStringLiteral("名稱太長");
        break;
    // Any errno not listed above, for instance ELOOP, gets "系統錯誤"; only the bracketed system
    // message says which error it was.
    default:
        words = QStringLiteral("系統錯誤");
        break;
    }
    return words + QStringLiteral("（") + systemErrorText(error) + QStringLiteral("）");
}

} // namespace fsutil
