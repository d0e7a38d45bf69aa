#pragma once

#include "core/settings/autostart.h"

// Start at log-on on free desktops: an XDG autostart entry
// "$XDG_CONFIG_HOME/autostart/lumavane.desktop" (~/.config when the variable
// is unset, empty or not absolute), whose Exec line starts the program.
class XdgAutoStart : public AutoStart
{
public:
    // configHome empty: taken from the environment at every call.
    explicit XdgAutoStart(const QString &configHome = QString()) : m_configHome(configHome) {}

    bool enable(const QString &program, const QStringList &arguments) override;
    bool disable() override;
    bool isEnabled() const override;

    QString entryPath() const;

    // The whole desktop entry that starts program with arguments.
    static QByteArray entryText(const QString &program, const QStringList &arguments);
    // The value of its Exec key: each argument quoted where the desktop-entry
    // rules require it, "%" doubled, then escaped as a string value.
    static QString execValue(const QStringList &argv);

private:
    QString m_configHome;
};
