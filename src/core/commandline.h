// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line:
//
//   replay [-h | --help] [-v | --version] [--verify FOLDER] [FILE.vxp]
//
// Without a file the program starts by asking for a parameter file in the chooser; with one it
// loads that file instead. What to do is decided from the arguments alone, before any window
// exists; Qt's own options (-platform, -style, ...) before "--" are taken out by QApplication
// beforehand (qtArgumentCount()).
namespace commandline {

enum class Action
{
    Run,         // start the window, with parameterFile when one was named
    ShowHelp,    // print the usage to standard output, exit 0
    ShowVersion, // print the name and version to standard output, exit 0
    Verify,      // check an export folder against its manifests, print a line per file, exit 0
                 // when every listed file is as listed, 1 otherwise
    UsageError,  // print the error and the usage to standard error, exit 2
};

struct Request
{
    Action action = Action::Run;
    // Run: the parameter file named on the command line, as an absolute path.
    std::optional<QString> parameterFile;
    // Verify: the export folder, as an absolute path.
    QString verifyFolder;
    // UsageError: what was wrong, one line.
    QString error;
};

// Exit status of a wrong command line (as most command-line programs use it).
inline constexpr int kUsageExitCode = 2;

// Decides what `arguments` ask for. `arguments` are as QCoreApplication::arguments() gives them,
// the program's name first; a relative file name is taken from `currentFolder`. Help wins over
// the version, and both over a file; anything the program does not know is a usage error.
Request parse(const QStringList& arguments, const QString& currentFolder);

// Whether what `arguments` ask for is answered before anything graphical starts, so that it
// works without a display: help, the version, and a wrong command line that holds none of Qt's
// own options before "--" (with those, only QApplication can tell what remains wrong).
bool answeredWithoutDisplay(const QStringList& arguments);

// How many of `arguments` (the program's name first) QApplication is given to take its own
// options from: those before the first "--". After it every argument names a file, also one
// named like a Qt option ("-reverse", "-platform"), which Qt would otherwise take as its own.
qsizetype qtArgumentCount(const QStringList& arguments);

// `name` as an absolute path: a relative name is joined to `folder`. "." parts and repeated
// separators are dropped, since they never change which file is meant; ".." stays as written,
// since after a symbolic link it does not simply undo the folder before it.
QString absolutePath(const QString& name, const QString& folder);

// The texts printed for a request that needs no window. They use the application's name and
// version and Qt's translations, so call them once the application object is set up.
QString helpText();
QString versionText();
QString usageErrorText(const QString& error);
// The same with a help text made earlier (helpText()): for a failure met where translations
// cannot be loaded any more, inside QApplication's constructor.
QString usageErrorText(const QString& error, const QString& help);

// Prints what `request` asks for (help, version, a verification or a usage error) to standard
// output or standard error and returns the program's exit status. Not for Action::Run.
int answer(const Request& request);

} // namespace commandline
