#pragma once

#include <QObject>
#include <QStringList>

class QProcess;

// Whether a firewall on this computer may keep TVs out, as far as the tools
// can tell without administrator rights: the nftables rule set (readable by
// root only on most systems), ufw's own status (root only) or its
// configuration file (readable by all), and firewalld's state. Each tool
// gets a few seconds and a bounded amount of output; a tool that is missing,
// refuses or says nothing clear leaves the answer open.
class FirewallProbe : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Unknown,   // nothing could tell
        NoneFound, // the rule set was read and nothing in it filters incoming traffic
        Active,    // a firewall filters incoming traffic (see active())
    };
    Q_ENUM(State)

    struct Finding
    {
        State state = State::Unknown;
        QStringList active; // the firewalls found active: "nftables", "ufw", "firewalld"
    };

    static constexpr int ToolTimeoutMs = 3000;
    static constexpr qint64 MaxOutputBytes = 4 * 1024 * 1024;

    // What `nft list ruleset` printed: Active when a chain on the input hook
    // drops by policy or has rules that drop or reject, NoneFound when no such
    // chain is there.
    static State fromNftRuleset(const QByteArray &ruleset);
    // What `ufw status` printed ("Status: active" / "Status: inactive").
    static State fromUfwStatus(const QByteArray &status);
    // /etc/ufw/ufw.conf: ENABLED=yes means ufw loads its rules at start.
    static bool ufwEnabledIn(const QByteArray &conf);

    explicit FirewallProbe(QObject *parent = nullptr);
    ~FirewallProbe() override;

    // Where ufw's configuration is read (tests use a file of their own).
    void setUfwConf(const QString &path) { m_ufwConf = path; }
    // Asks the tools, all at once; finished() follows, also when none exists.
    void start();
    bool isRunning() const { return m_running > 0; }

signals:
    void finished(const FirewallProbe::Finding &finding);

private:
    void run(const QString &tool, const QStringList &arguments);
    void done(const QString &tool, QProcess *process);
    void conclude();

    QString m_ufwConf = QStringLiteral("/etc/ufw/ufw.conf");
    int m_running = 0;
    bool m_nftRead = false;
    bool m_nftActive = false;
    bool m_ufwDecided = false;
    QStringList m_active;
};

Q_DECLARE_METATYPE(FirewallProbe::Finding)
