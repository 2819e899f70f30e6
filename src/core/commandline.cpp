// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/commandline.h"

#include "core/export/verify.h"
#include "core/files/fsutil.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cstdio>

namespace commandline {

namespace {

// Our own texts carry both languages; Qt's framing ("Usage:", "Options:") follows Qt's
// translation.
const QCommandLineOption& helpOption()
{
    // Each option is built once and returned by reference, so describe() and parse() work with the
    // same option objects and the same names.
    static const QCommandLineOption option({QStringLiteral("h"), QStringLiteral("help")},
                                           QStringLiteral("顯示這份說明。\nShow this help."));
    return option;
}

const QCommandLineOption& versionOption()
{
    static const QCommandLineOption option({QStringLiteral("v"), QStringLiteral("version")},
                                           QStringLiteral("顯示版本資訊。\nShow the version."));
    return option;
}

const QCommandLineOption& verifyOption()
{
    // The third argument makes --verify take a value, shown in the help as "folder". The value is
    // read back with parser.value() in parse().
    static const QCommandLineOption option(
        QStringList{QStringLiteral("verify")},
        QStringLiteral("重新讀取匯出資料夾中 SHA256SUMS 列出的每個檔案並逐一核對，"
                       "全部相符時結束代碼為 0。\n"
                       "Check every file listed in an export folder's SHA256SUMS; exit status 0 "
                       "only when all match."),
        QStringLiteral("folder"));
    return option;
}

void describe(QCommandLineParser& parser)
{
    parser.setApplicationDescription(
        QStringLiteral("事件錄影查詢：門禁保全錄影機的事件錄影檢視程式。\n"
                       "Viewer for the event recordings of a door-security recorder."));
    parser.addOption(helpOption());
    parser.addOption(versionOption());
    parser.addOption(verifyOption());
    // An ASCII name: Qt lines the descriptions up by counting characters, not columns.
    parser.addPositionalArgument(
        QStringLiteral("file.vxp"),
        QStringLiteral("要載入的伺服器參數檔，代替啟動時的選擇視窗。\n"
                       "Server parameter file to load instead of choosing one at start-up."),
        QStringLiteral("[file.vxp]"));
}

// Options that QApplication takes as its own (with one or two dashes, a value after a blank or
// "="), as Qt documents them for all platforms, X11 and widgets.
bool isQtOption(const QString& argument)
{
    // The names are held without dashes; the lines below strip one or two leading dashes and
    // anything from "=" on before looking a name up.
    static const QStringList names = {
        QStringLiteral("platform"),      QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"), QStringLiteral("plugin"),
        QStringLiteral("qmljsdebugger"), QStringLiteral("qwindowgeometry"),
        QStringLiteral("qwindowicon"),   QStringLiteral("qwindowtitle"),
        QStringLiteral("reverse"),       QStringLiteral("session"),
        QStringLiteral("display"),       QStringLiteral("geometry"),
        QStringLiteral("name"),          QStringLiteral("sync"),
        QStringLiteral("nograb"),        QStringLiteral("dograb"),
        QStringLiteral("style"),         QStringLiteral("stylesheet"),
        QStringLiteral("widgetcount"),
    };
    if (!argument.startsWith(u'-'))
        return false;
    // Example: "--style=fusion" loses two dashes to become "style=fusion", then is cut at "=" to
    // "style", which is listed. "-platformx" stays "platformx" and is not listed. A bare "--"
    // becomes "" and is not listed either.
    QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
    name.truncate(name.indexOf(u'=') < 0 ? name.size() : name.indexOf(u'='));
    return names.contains(name);
}

} // namespace

bool answeredWithoutDisplay(const QStringList& arguments)
{
    // Only the action is looked at here, so no current folder is needed to build paths.
    switch (parse(arguments, QString()).action) {
    case Action::ShowHelp:
    case Action::ShowVersion:
    case Action::Verify:
        return true;
    case Action::UsageError:
        // The range runs from after the program's name up to the first "--" (std::min keeps an
        // empty list from starting past its end). A usage error is answered here only when no Qt
        // option sits in that range. For ["replay", "-style", "x"] the parser rejects "-style",
        // but QApplication must take it first, so this returns false.
        return std::none_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()),
                            arguments.begin() + qtArgumentCount(arguments), isQtOption);
    case Action::Run:
        break;
    }
    return false;
}

qsizetype qtArgumentCount(const QStringList& arguments)
{
    // The search starts at index 1, so a program name spelled "--" is never taken as the end
    // marker. For ["replay", "-reverse", "--", "-reverse"] the result is 2.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"), 1);
    return end < 0 ? arguments.size() : end;
}

Request parse(const QStringList& arguments, const QString& currentFolder)
{
    QCommandLineParser parser;
    describe(parser);
    Request request;
    // An option the parser does not know, or a missing option value, ends here with Qt's own error
    // text.
    if (!parser.parse(arguments)) {
        request.action = Action::UsageError;
        request.error = parser.errorText();
        return request;
    }
    // Checking help, then version, then --verify makes help win over everything else, and the
    // version over a verification or a file.
    if (parser.isSet(helpOption())) {
        request.action = Action::ShowHelp;
        return request;
    }
    if (parser.isSet(versionOption())) {
        request.action = Action::ShowVersion;
        return request;
    }
    const QStringList files = parser.positionalArguments();
    if (parser.isSet(verifyOption())) {
        const QString folder = parser.value(verifyOption());
        // The empty-folder message is chosen first, so "--verify ''" given together with a file
        // reports the empty name.
        if (!files.isEmpty() || folder.isEmpty()) {
            request.action = Action::UsageError;
            request.error = folder.isEmpty()
                                ? QStringLiteral("資料夾名稱是空的。 The folder name is empty.")
                                : QStringLiteral("--verify 不能與參數檔同時指定。 "
                                                 "--verify cannot be given with a parameter file.");
            return request;
        }
        request.action = Action::Verify;
        request.verifyFolder = absolutePath(folder, currentFolder);
        return request;
    }
    if (files.size() > 1) {
        request.action = Action::UsageError;
        request.error =
            QStringLiteral("只能指定一個參數檔。 Only one parameter file can be given.");
        return request;
    }
    if (files.size() == 1) {
        // An argument given as "" would otherwise be joined into the current folder itself.
        if (files.first().isEmpty()) {
            request.action = Action::UsageError;
            request.error = QStringLiteral("參數檔名稱是空的。 The parameter file name is empty.");
            return request;
        }
        request.parameterFile = absolutePath(files.first(), currentFolder);
    }
    return request;
}

QString absolutePath(const QString& name, const QString& folder)
{
    const QChar slash(u'/');
    // Splitting with SkipEmptyParts drops repeated separators. Example: "a//./b/" with folder
    // "/home/u" gives the parts home, u, a, b, so the path is "/home/u/a/b", and the trailing "/"
    // then adds "/" to make "/home/u/a/b/".
    const QString joined = name.startsWith(slash) ? name : folder + slash + name;
    QStringList kept;
    for (const QString& part : joined.split(slash, Qt::SkipEmptyParts)) {
        if (part != QLatin1String("."))
            kept.append(part);
    }
    // When every part is dropped (name "/" or "."), kept is empty and the path is "/". Its size of
    // 1 keeps a second slash from being added to it.
    QString path = slash + kept.join(slash);
    // A trailing separator or "." says the name is a folder; keep saying so.
    if (path.size() > 1 && (joined.endsWith(slash) || joined.endsWith(QLatin1String("/."))))
        path += slash;
    return path;
}

QString helpText()
{
    // A fresh parser, described as parse() describes it, so the help lists exactly the options
    // that parse() accepts.
    QCommandLineParser parser;
    describe(parser);
    return parser.helpText();
}

QString versionText()
{
    return QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion() +
           u'\n';
}

QString usageErrorText(const QString& error)
{
    return usageErrorText(error, helpText());
}

QString usageErrorText(const QString& error, const QString& help)
{
    // The form is "name: error", an empty line, and then the full help.
    return QCoreApplication::applicationName() + QStringLiteral(": ") + error + u'\n' + u'\n' +
           help;
}

int answer(const Request& request)
{
    // The text is converted to the local 8-bit encoding for the terminal. Each print is flushed at
    // once, so it is out before the exit status is returned.
    const auto print = [](std::FILE* stream, const QString& text) {
        std::fputs(text.toLocal8Bit().constData(), stream);
        std::fflush(stream);
    };
    switch (request.action) {
    case Action::ShowHelp:
        print(stdout, helpText());
        return 0;
    case Action::ShowVersion:
        print(stdout, versionText());
        return 0;
    case Action::Verify: {
        const verify::Result result = verify::run(fsutil::nativePath(request.verifyFolder));
        const QByteArray text = verify::report(result);
        // The report is already bytes and is written out whole, text.size() bytes, without any
        // conversion.
        std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stdout);
        std::fflush(stdout);
        return verify::exitCode(result);
    }
    case Action::UsageError:
        print(stderr, usageErrorText(request.error));
        return kUsageExitCode;
    // Run prints nothing and gives 0; the caller starts the window instead.
    case Action::Run:
        break;
    }
    return 0;
}

} // namespace commandline
