// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/playback/playbacktexts.h"

#include <algorithm>
#include <cmath>

namespace playbacktexts {

QString problemText(RecordingProblem problem)
{
    switch (problem) {
    case RecordingProblem::None:
        return {};
    case RecordingProblem::Missing:
        return QStringLiteral("找不到檔案");
    case RecordingProblem::NotAFile:
        return QStringLiteral("不是錄影檔案");
    case RecordingProblem::NoPermission:
        return QStringLiteral("沒有讀取檔案的權限");
    case RecordingProblem::Unreadable:
        return QStringLiteral("無法讀取檔案");
    case RecordingProblem::Empty:
        return QStringLiteral("檔案是空的");
    }
    // Reached only for a value outside the listed enumerators; it gives the same text as
    // Unreadable.
    return QStringLiteral("無法讀取檔案");
}

QString loadFailureText(PlayerError error)
{
    switch (error) {
    case PlayerError::UnknownFormat:
        return QStringLiteral("無法辨識的檔案格式");
    case PlayerError::NothingToPlay:
        return QStringLiteral("檔案中沒有可播放的影像");
    case PlayerError::LoadingFailed:
        return QStringLiteral("無法開啟檔案");
    // None and Other share the general reason below.
    case PlayerError::None:
    case PlayerError::Other:
        break;
    }
    return QStringLiteral("無法播放這個檔案");
}

QString engineFailureText()
{
    return QStringLiteral("無法啟動播放元件");
}

QString clockText(double seconds)
{
    // Beyond this the value is not a real position; it also keeps the cast below defined.
    constexpr double kLimit = 1e9;
    // Truncation drops the fraction; non-positive, NaN and infinite times become 0.
    const qint64 whole =
        std::isfinite(seconds) && seconds > 0 ? static_cast<qint64>(std::min(seconds, kLimit)) : 0;
    const qint64 h = whole / 3600;
    // For example, 3725 s gives h = 1, m = 62 % 60 = 2 and s = 5, shown as 1:02:05.
    const qint64 m = whole / 60 % 60;
    const qint64 s = whole % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(h)
            .arg(m, 2, 10, QLatin1Char('0'))
            .arg(s, 2, 10, QLatin1Char('0'));
    // Below an hour the minutes are not padded: 65 s gives 1:05.
    return QStringLiteral("%1:%2").arg(m).arg(s, 2, 10, QLatin1Char('0'));
}

QString positionText(double elapsedSeconds, double totalSeconds)
{
    // Each side is formatted on its own, so one side may show hours while the other does not, for
    // example 59:00 / 1:02:05.
    return clockText(elapsedSeconds) + QStringLiteral(" / ") + clockText(totalSeconds);
}

QString speedText(int factor)
{
    // The factor is printed as given; its range is not checked here.
    return QStringLiteral("x%1").arg(factor);
}

} // namespace playbacktexts
