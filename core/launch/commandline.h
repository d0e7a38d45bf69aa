#pragma once

#include <QString>
#include <QStringList>

// The program's command line, read before anything else starts, so that
// --help and --version answer, and a mistake is refused, without a window, a
// display or any port:
//
//   lumavane [/min] [--send] [FILE...]
//
// "/min" (exactly, and only first) starts hidden in the notification area;
// FILE... are sent to the TV, "--send" only says so; "--" ends the options.
// Qt's own options (-style, -platform, -session ...) are left to Qt.
class CommandLine
{
public:
    enum class Action
    {
        Run,
        Help,
        Version,
        Error
    };

    // arguments without the program's name, as the file system spells them.
    static CommandLine parse(const QStringList &arguments);
    // The text --help prints; program is the name the user typed.
    static QString helpText(const QString &program);

    Action action() const { return m_action; }
    bool minimized() const { return m_minimized; }
    // The files named, in order, as given (relative ones too).
    QStringList files() const { return m_files; }
    // Why the line was refused (Action::Error), one sentence.
    QString error() const { return m_error; }

private:
    Action m_action = Action::Run;
    bool m_minimized = false;
    QStringList m_files;
    QString m_error;
};
