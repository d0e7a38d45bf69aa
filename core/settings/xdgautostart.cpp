/*
 * Writes, removes and tests for a desktop entry file in the XDG autostart folder. enable builds
 * the entry text, whose Exec line starts the program with its arguments, and writes it through
 * QSaveFile, so a failed write leaves any earlier file as it was. disable deletes the file and
 * isEnabled only checks that it exists. The Exec value is built in three layers: each argument is
 * quoted where needed, then percent signs are doubled, then the joined line gets string-value
 * escapes.
 */
#include "core/settings/xdgautostart.h"

#include "core/settings/settingslog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Characters that oblige an Exec argument to be quoted.
bool needsQuotes(const QString &argument)
{
    // An empty argument is quoted so that it survives as "" instead of vanishing when the line is
    // split.
    if (argument.isEmpty())
        return true;
    const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    for (const QChar c : argument) {
        if (reserved.contains(c))
            return true;
    }
    return false;
}

QString quoted(const QString &argument)
{
    if (!needsQuotes(argument))
        return argument;
    // Example: a b$ contains a space, so it becomes "a b\$", with the dollar sign escaped inside
    // the quotes.
    QString out = QStringLiteral("\"");
    for (const QChar c : argument) {
        // Inside quotes these four stay literal only behind a backslash.
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out + QLatin1Char('"');
}

// The escapes of a string value, applied after the quoting.
QString escapedValue(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out;
}
} // namespace

QString XdgAutoStart::execValue(const QStringList &argv)
{
    QStringList parts;
    for (const QString &argument : argv)
        parts.append(quoted(argument).replace(QLatin1Char('%'), QStringLiteral("%%")));
    // Escaping after the join doubles the backslashes that quoting added: a\b is quoted as "a\\b"
    // and then stored as "a\\\\b".
    return escapedValue(parts.join(QLatin1Char(' ')));
}

QByteArray XdgAutoStart::entryText(const QString &program, const QStringList &arguments)
{
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Lumavane\n"
                                        "Comment=Companion for smart TVs on the LAN\n"
                                        "Exec=%1\n"
                                        "Terminal=false\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(execValue(QStringList{program} + arguments));
    return text.toUtf8();
}

QString XdgAutoStart::entryPath() const
{
    QString home = m_configHome;
    if (home.isEmpty()) {
        // With no fixed folder, the variable is read again on every call, so a change in the
        // environment is seen by the next enable or disable.
        home = qEnvironmentVariable("XDG_CONFIG_HOME");
        // Relative values are to be ignored, as if unset.
        if (!QDir::isAbsolutePath(home))
            home = QDir::homePath() + QStringLiteral("/.config");
    }
    return home + QStringLiteral("/autostart/lumavane.desktop");
}

bool XdgAutoStart::enable(const QString &program, const QStringList &arguments)
{
    const QString path = entryPath();
    // The folder is created first because autostart may not exist yet; if that fails, open fails
    // and false is returned.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(entryText(program, arguments)) < 0 ||
        !file.commit()) {
        qCWarning(lcSettings).noquote()
            << "cannot write the autostart entry" << path << ":" << file.errorString();
        return false;
    }
    qCDebug(lcSettings).noquote() << "autostart entry written:" << path;
    return true;
}

bool XdgAutoStart::disable()
{
    const QString path = entryPath();
    // A missing entry counts as success, since nothing is registered afterwards.
    if (!QFile::exists(path))
        return true;
    if (!QFile::remove(path)) {
        qCWarning(lcSettings).noquote() << "cannot remove the autostart entry" << path;
        return false;
    }
    qCDebug(lcSettings).noquote() << "autostart entry removed:" << path;
    return true;
}

bool XdgAutoStart::isEnabled() const
{
    return QFile::exists(entryPath());
}
