/*
 * Splits the program's arguments into files, the /min flag and its own options, skipping Qt's
 * options along with any value they take, and produces the help text. parse walks the list once
 * and returns as soon as it meets help, version or an error, so later arguments are never
 * examined. helpText joins a fixed usage block with the file-kinds text and two paragraphs, each
 * wrapped to 79 columns.
 */
#include "core/launch/commandline.h"

#include "core/link/pushrule.h"

namespace {

// The options QGuiApplication and QApplication take from the command line
// themselves, with one or two dashes; a session manager restores the program
// with "-session ID".
const char *const qtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};
const char *const qtValueOptions[] = {
    "platform",        "platformpluginpath", "platformtheme", "plugin",
    "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
    "display",         "geometry",           "style",         "stylesheet",
};

// For an argument that is one of Qt's options: true, and *takesValue when the
// next argument is its value.
bool isQtOption(const QString &arg, bool *takesValue)
{
    // Examples: "-style=fusion" gives name "style" with an inline value and counts as a Qt option
    // without taking the next argument; a bare "-style" takes the next one; "-reverse=x" is not a
    // Qt option, since flags take no value.
    QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
    const int equals = name.indexOf(QLatin1Char('='));
    const bool inlineValue = equals >= 0;
    if (inlineValue)
        name.truncate(equals);
    *takesValue = false;
    // The debugger option is recognised only in its "=value" form.
    if (name == QLatin1String("qmljsdebugger"))
        return inlineValue;
    for (const char *flag : qtFlags) {
        if (name == QLatin1String(flag))
            return !inlineValue;
    }
    for (const char *option : qtValueOptions) {
        if (name == QLatin1String(option)) {
            *takesValue = !inlineValue;
            return true;
        }
    }
    return false;
}

// text broken into lines of at most width characters, each after indent.
QString wrapped(const QString &text, const QString &indent, int width)
{
    QString out;
    QString line;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Example with indent "  " and width 79: a 70-character line plus an 8-character word
        // gives 2+70+1+8=81, so the line is flushed first; a single word longer than the width
        // still gets a line of its own.
        if (!line.isEmpty() && indent.size() + line.size() + 1 + word.size() > width) {
            out += indent + line + QLatin1Char('\n');
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
    }
    // The last line is always emitted, so empty text gives one line holding only the indent.
    return out + indent + line + QLatin1Char('\n');
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine line;
    bool sendGiven = false;
    bool optionsEnded = false;
    // "/min" counts as the first argument after any of Qt's options, which Qt
    // takes away before the program sees its arguments.
    bool firstOwn = true;
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        // A lone "-" is a file name, and after "--" every argument is a file name, "/min"
        // included.
        if (optionsEnded || !arg.startsWith(QLatin1Char('-')) || arg == QLatin1String("-")) {
            // Example: "-style fusion /min a.mp4" sets minimized, since Qt's option and its value
            // do not clear firstOwn; "a.mp4 /min" treats /min as a file.
            if (firstOwn && !optionsEnded && arg == QLatin1String("/min"))
                line.m_minimized = true;
            else
                line.m_files << arg;
            firstOwn = false;
            continue;
        }
        bool takesValue = false;
        if (isQtOption(arg, &takesValue)) {
            if (takesValue) {
                // A value option in the last position has nothing to consume, so it is reported as
                // an error instead of reading past the list.
                if (i + 1 == arguments.size()) {
                    line.m_action = Action::Error;
                    line.m_error = QStringLiteral("option '%1' needs a value").arg(arg);
                    return line;
                }
                ++i;
            }
            continue;
        }
        // Any option of this program, "--" included, means a later "/min" is a file.
        firstOwn = false;
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            line.m_action = Action::Help;
            return line;
        } else if (arg == QLatin1String("--version")) {
            line.m_action = Action::Version;
            return line;
        } else if (arg == QLatin1String("--send")) {
            // --send only sets a flag and files are collected in any order, so "a.mp4 --send" is
            // accepted as well.
            sendGiven = true;
        } else {
            line.m_action = Action::Error;
            line.m_error = QStringLiteral("unknown option '%1'").arg(arg);
            return line;
        }
    }
    // This check runs only after the whole list has been read, because the files may come after
    // --send.
    if (sendGiven && line.m_files.isEmpty()) {
        line.m_action = Action::Error;
        line.m_error = QStringLiteral("--send needs at least one file");
    }
    return line;
}

QString CommandLine::helpText(const QString &program)
{
    const QString usage =
        QStringLiteral("Usage: %1 [/min] [--send] [FILE...]\n"
                       "Drives a smart TV on the local network: finds it, binds to it, "
                       "pushes to it.\n"
                       "\n"
                       "  FILE...         send files to the bound TV: videos, songs and "
                       "pictures are\n"
                       "                  played, Android packages are installed\n"
                       "  --send FILE...  the same, said outright\n"
                       "  /min            start hidden in the notification area\n"
                       "  -h, --help      show this help and exit\n"
                       "  --version       show the version and exit\n"
                       "  --              the arguments after it are files, even when "
                       "they begin with -\n"
                       "\n"
                       "Files the TV takes (suffixes count letter for letter):\n")
            .arg(program);
    const QString sending =
        QStringLiteral("When %1 already runs, the files are handed to it and this command ends "
                       "at once. Otherwise it starts and sends them as soon as a TV is bound "
                       "(with automatic linking on, the last TV); the window comes up when none "
                       "is. Qt's own options (-style, -platform, -session ...) are passed to Qt.")
            .arg(program);
    const QString status =
        QStringLiteral("Exit status: 0 when everything was sent or handed over, 1 when a file "
                       "could not be, 2 for a mistake on the command line.");
    const int width = 79;
    // The kinds text is indented two columns below its heading; the other paragraphs start at
    // column zero, and blank lines separate all three.
    return usage + wrapped(PushRule::kindsText(), QStringLiteral("  "), width) + QLatin1Char('\n') +
           wrapped(sending, QString(), width) + QLatin1Char('\n') +
           wrapped(status, QString(), width);
}
