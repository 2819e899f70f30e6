// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A temporary folder that tests fill with named files, folders, links and FIFOs. Removed with
// everything in it when the object goes, also folders whose permissions a test took away.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // Absolute, clean path of the folder.
    QString path() const { return m_path; }
    // path() + "/" + relative
    QString filePath(const QString& relative) const;

    // Creates a file (and the folders above it) with `content`; returns its absolute path.
    QString createFile(const QString& relative, const QByteArray& content = {});
    // Creates several empty files.
    void createFiles(const QStringList& relatives);
    // Creates a file whose name is the raw bytes `rawName` (may be invalid UTF-8).
    QByteArray createRawFile(const QByteArray& rawName, const QByteArray& content = {});
    // Creates a folder whose name is the raw bytes `rawName` unless it exists (the folders above
    // it must exist); returns its full path as bytes.
    QByteArray createRawFolder(const QByteArray& rawName);
    // The full path of `rawName` in this folder, as bytes.
    QByteArray rawPath(const QByteArray& rawName) const;
    QString createFolder(const QString& relative);
    QString createFifo(const QString& relative);
    QString createSymlink(const QString& target, const QString& relative);
    // Lets every user reach, list and change the folder itself (mode 0777), for cases run with
    // the rights of another user (see Unprivileged).
    void openToOthers();

private:
    QTemporaryDir m_dir;
    QString m_path;
};

// Every entry below `root`, hidden ones included, as paths relative to it: what a test compares
// before and after to see that exactly the expected files and folders came or went.
QSet<QString> entriesBelow(const QString& root);
