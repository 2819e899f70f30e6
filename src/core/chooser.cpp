// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/chooser.h"

#include "core/files/errortext.h"
#include "core/files/fsutil.h"
#include "core/logging.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Line ends, tabs, any other C0 control, DEL.
bool hasControlCharacter(const QString& name)
{
    return std::any_of(name.cbegin(), name.cend(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

void warnFolderNotMade(const QString& path, const QString& why)
{
    qCWarning(logging::lcChooser).noquote()
        << QStringLiteral("cannot make the folder %1: %2").arg(fsutil::displayPath(path), why);
}

void warnFolderNotRemoved(const QString& path, const QString& why)
{
    qCWarning(logging::lcChooser).noquote()
        << QStringLiteral("cannot remove the folder %1: %2").arg(fsutil::displayPath(path), why);
}

} // namespace

namespace chooser {

using selinfo::kCode;
using selinfo::kFile;
using selinfo::kFolder;

Mode modeOf(const QString& entry1)
{
    if (entry1 == selinfo::kOpenMode)
        return Mode::Open;
    if (entry1 == selinfo::kFolderMode)
        return Mode::Folder;
    return Mode::NewOrOpen;
}

QString withParameterExtension(const QString& path)
{
    if (path.endsWith(QLatin1String(".vxp"), Qt::CaseSensitive) ||
        path.endsWith(QLatin1String(".VXP"), Qt::CaseSensitive))
        return path;
    return path + QLatin1String(".vxp");
}

PressOutcome pressMainButton(SelInfo& selInfo, const MainButtonPress& press,
                             const PressPrompts& prompts)
{
    if (modeOf(selInfo[kCode]) == Mode::Folder) {
        if (press.index == SelectButton)
            selInfo[kFolder] = press.folderListPath;
        else if (press.index == CancelButton)
            selInfo[kFolder] = QString();
        selInfo[kCode] = QString();
        return {.close = true};
    }

    switch (press.index) {
    case SelectButton:
        if (press.name.isEmpty()) {
            prompts.showMessage(kNoNameMessage);
            return {};
        }
        selInfo[kFile] = fsutil::joinPath(press.fileFolder, press.name);
        if (!fsutil::anyOrdinaryFileMatches(selInfo[kFile])) {
            prompts.showMessage(kMissingMessage);
            return {};
        }
        selInfo[kCode] = selinfo::kSelected;
        return {.close = true};
    case NewButton:
        if (press.name.isEmpty()) {
            prompts.showMessage(kNoNameMessage);
            return {};
        }
        selInfo[kFile] = withParameterExtension(fsutil::joinPath(press.fileFolder, press.name));
        if (fsutil::anyOrdinaryFileMatches(selInfo[kFile]) && !prompts.askYesNo(kExistsQuestion))
            return {};
        selInfo[kCode] = selinfo::kNew;
        return {.close = true};
    case CancelButton:
        selInfo[kFile] = QString();
        selInfo[kCode] = selinfo::kCancelled;
        return {.close = true, .clearName = true};
    default:
        return {};
    }
}

bool createFolder(const QString& parent, const QString& name)
{
    // A name of blanks only names no folder (Windows refuses it the same way); on Linux it would
    // make a folder that the list shows as an empty line. Control characters (line ends, tabs,
    // any C0 control, DEL) are refused as Windows refuses them: Linux would take them.
    const QString joined = fsutil::joinPath(parent, name);
    if (name.trimmed().isEmpty()) {
        warnFolderNotMade(joined, QStringLiteral("the name is blank"));
        return false;
    }
    if (hasControlCharacter(name)) {
        warnFolderNotMade(joined, QStringLiteral("the name holds a control character"));
        return false;
    }
    // mkdir makes this one folder only: it fails when a folder above it is missing. A name with
    // separators names a folder further down (or up) the joined path, as on the design's
    // platform.
    const QByteArray path = fsutil::nativePath(joined);
    if (!fsutil::isUsableNativePath(path)) {
        warnFolderNotMade(joined, QStringLiteral("the name holds a NUL character"));
        return false;
    }
    if (::mkdir(path.constData(), 0777) != 0) {
        warnFolderNotMade(joined, fsutil::systemErrorText(errno));
        return false;
    }
    return true;
}

QString nameInField(const QString& fieldText, const QByteArray& clickedRaw)
{
    if (!clickedRaw.isEmpty() && fieldText == fsutil::displayName(clickedRaw))
        return fsutil::pathFromNative(clickedRaw);
    return fieldText;
}

bool isProcessFolder(const QString& path)
{
    const QByteArray native = fsutil::nativePath(path);
    struct stat folder;
    struct stat current;
    return fsutil::isUsableNativePath(native) && ::stat(native.constData(), &folder) == 0 &&
           ::stat(".", &current) == 0 && fsutil::isSameFile(folder, current);
}

bool removeEmptyFolder(const QString& path)
{
    // The process's current folder is in use and never removed (whatever path names it);
    // otherwise rmdir: the file system itself refuses a folder that holds anything.
    const QByteArray native = fsutil::nativePath(path);
    if (!fsutil::isUsableNativePath(native)) {
        warnFolderNotRemoved(path, fsutil::systemErrorText(ENOENT));
        return false;
    }
    if (isProcessFolder(path)) {
        warnFolderNotRemoved(path, QStringLiteral("it is the program's current folder"));
        return false;
    }
    if (::rmdir(native.constData()) != 0) {
        warnFolderNotRemoved(path, fsutil::systemErrorText(errno));
        return false;
    }
    return true;
}

QString nearestOpenableFolder(const QString& path)
{
    QString folder = fsutil::cleanPath(path);
    while (!folder.isEmpty()) {
        if (fsutil::canOpenFolder(folder))
            return folder;
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        const QString above = slash > 0 ? folder.left(slash) : QStringLiteral("/");
        if (slash < 0 || above == folder)
            break;
        folder = above;
    }
    return QStringLiteral("/");
}

QPoint centredTopLeft(QSize outer, const QRect& over, const QRect& screen)
{
    int x = over.x() + (over.width() - outer.width()) / 2;
    int y = over.y() + (over.height() - outer.height()) / 2;
    if (!screen.isEmpty()) {
        if (outer.width() <= screen.width())
            x = std::clamp(x, screen.left(), screen.left() + screen.width() - outer.width());
        if (outer.height() <= screen.height())
            y = std::clamp(y, screen.top(), screen.top() + screen.height() - outer.height());
    }
    return {x, y};
}

} // namespace chooser
