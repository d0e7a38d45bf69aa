/*
 * Runs up to three firewall tools at once as child processes and merges their answers into one
 * Finding. start() resets the shared flags and launches each tool it finds. Each launched tool
 * ends in done(), which parses its output with the static readers and records the result. When the
 * running count reaches zero, conclude() consults ufw's configuration if ufw's status decided
 * nothing, then emits finished().
 */
#include "core/link/firewallprobe.h"

#include "core/link/linklog.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Administration tools live in sbin, which a user's PATH often leaves out.
QString findTool(const QString &name)
{
    // PATH is tried first, then the two sbin directories; the result is empty when neither has the
    // tool.
    const QString inPath = QStandardPaths::findExecutable(name);
    if (!inPath.isEmpty())
        return inPath;
    return QStandardPaths::findExecutable(name,
                                          {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
}
} // namespace

FirewallProbe::State FirewallProbe::fromNftRuleset(const QByteArray &ruleset)
{
    // Each "chain NAME {" runs to its own closing brace (rules hold sets in
    // braces too); a chain on the input hook filters incoming traffic when
    // its policy drops or a rule of it drops or rejects.
    const QString text = QString::fromUtf8(ruleset);
    static const QRegularExpression chainStart(QStringLiteral("\\bchain\\s+\\S+\\s*\\{"));
    static const QRegularExpression inputHook(QStringLiteral("\\bhook\\s+input\\b"));
    static const QRegularExpression dropPolicy(QStringLiteral("\\bpolicy\\s+drop\\b"));
    // Matches drop or reject as a whole word: after a line start or whitespace, and before
    // whitespace, a semicolon or the line end.
    static const QRegularExpression verdict(QStringLiteral("(^|\\s)(drop|reject)(\\s|$|;)"));
    auto it = chainStart.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        int depth = 1;
        int end = m.capturedEnd();
        // Counting nested braces finds the chain's own closing brace. An unbalanced chain runs to
        // the end of the text.
        while (end < text.size() && depth > 0) {
            const QChar c = text.at(end++);
            if (c == QLatin1Char('{'))
                ++depth;
            else if (c == QLatin1Char('}'))
                --depth;
        }
        const QString body = text.mid(m.capturedEnd(), end - m.capturedEnd());
        if (!body.contains(inputHook))
            continue;
        if (body.contains(dropPolicy))
            return State::Active;
        for (const QString &line : body.split(QLatin1Char('\n'))) {
            // The hook line carries the chain's policy, which was judged just above, so only the
            // other lines count as rules.
            if (!line.contains(inputHook) && line.contains(verdict))
                return State::Active;
        }
    }
    return State::NoneFound;
}

FirewallProbe::State FirewallProbe::fromUfwStatus(const QByteArray &status)
{
    // MultilineOption lets ^ match at any line start. "Status: inactive" gives NoneFound, and
    // output without such a line gives Unknown.
    static const QRegularExpression line(QStringLiteral("^Status:\\s*(\\w+)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(status));
    if (!m.hasMatch())
        return State::Unknown;
    return m.captured(1) == QLatin1String("active") ? State::Active : State::NoneFound;
}

bool FirewallProbe::ufwEnabledIn(const QByteArray &conf)
{
    // Case and quotes are ignored, so ENABLED=yes and enabled = "YES" both match, while ENABLED=no
    // does not.
    static const QRegularExpression enabled(QStringLiteral("^\\s*ENABLED\\s*=\\s*\"?yes\"?\\s*$"),
                                            QRegularExpression::MultilineOption |
                                                QRegularExpression::CaseInsensitiveOption);
    return QString::fromUtf8(conf).contains(enabled);
}

FirewallProbe::FirewallProbe(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<FirewallProbe::Finding>();
}

FirewallProbe::~FirewallProbe()
{
    // Tools still running are ended with the probe (their QProcess children).
    for (QProcess *process : findChildren<QProcess *>()) {
        // Disconnecting first keeps done() from running on a probe that is being destroyed.
        process->disconnect(this);
        process->kill();
        process->waitForFinished(500);
    }
}

void FirewallProbe::start()
{
    if (isRunning())
        return;
    m_nftRead = m_nftActive = m_ufwDecided = false;
    m_active.clear();
    // Holds the count above zero so that no tool's end can call conclude() before all three tools
    // are launched.
    ++m_running; // until every tool has been started
    run(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("ruleset")});
    run(QStringLiteral("ufw"), {QStringLiteral("status")});
    run(QStringLiteral("firewall-cmd"), {QStringLiteral("--state")});
    --m_running;
    // With no tool launched the count is already zero. conclude() is queued so that finished()
    // arrives after start() returns.
    if (m_running == 0)
        QTimer::singleShot(0, this, &FirewallProbe::conclude);
}

void FirewallProbe::run(const QString &tool, const QStringList &arguments)
{
    const QString program = findTool(tool);
    // A missing tool is not counted and leaves its part of the answer open.
    if (program.isEmpty())
        return;
    auto *process = new QProcess(this);
    process->setProgram(program);
    process->setArguments(arguments);
    process->setProcessChannelMode(QProcess::SeparateChannels);
    // Plain English output, whatever the desktop's language.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process->setProcessEnvironment(env);
    ++m_running;
    // The timer belongs to the process and dies with it. A kill after ToolTimeoutMs ends the run
    // abnormally, which done() counts as no answer.
    auto *deadline = new QTimer(process);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, process, &QProcess::kill);
    // A tool that floods its output is not read further.
    connect(process, &QProcess::readyReadStandardOutput, process, [process] {
        if (process->bytesAvailable() > MaxOutputBytes)
            process->kill();
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            [this, tool, process] { done(tool, process); });
    connect(process, &QProcess::errorOccurred, this,
            [this, tool, process](QProcess::ProcessError e) {
                // A process that never started sends no finished(), so this is its only way to
                // reach done().
                if (e == QProcess::FailedToStart)
                    done(tool, process);
            });
    process->start();
    deadline->start(ToolTimeoutMs);
}

void FirewallProbe::done(const QString &tool, QProcess *process)
{
    // Disconnecting keeps finished() and errorOccurred() from both reaching done() for one
    // process. deleteLater keeps the process readable below.
    process->disconnect(this);
    process->deleteLater();
    const bool ok = process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0 &&
                    process->error() != QProcess::FailedToStart;
    const QByteArray out = process->read(MaxOutputBytes);
    qCDebug(lcLink).noquote() << "firewall probe:" << tool << (ok ? "answered" : "could not tell");
    if (tool == QLatin1String("nft") && ok) {
        m_nftRead = true;
        // Held until conclude(), where nftables is named only if no other firewall was found.
        m_nftActive = fromNftRuleset(out) == State::Active;
    } else if (tool == QLatin1String("ufw") && ok) {
        const State ufw = fromUfwStatus(out);
        m_ufwDecided = ufw != State::Unknown;
        if (ufw == State::Active)
            m_active << QStringLiteral("ufw");
    } else if (tool == QLatin1String("firewall-cmd") &&
               out.trimmed() == QByteArrayLiteral("running")) {
        m_active << QStringLiteral("firewalld");
    }
    if (--m_running == 0)
        conclude();
}

void FirewallProbe::conclude()
{
    // ufw's status needs root; its configuration file says whether it is on.
    if (!m_ufwDecided) {
        QFile conf(m_ufwConf);
        if (conf.open(QIODevice::ReadOnly) && ufwEnabledIn(conf.read(64 * 1024)))
            m_active << QStringLiteral("ufw");
    }
    Finding finding;
    if (m_nftActive && m_active.isEmpty())
        m_active << QStringLiteral("nftables");
    finding.active = m_active;
    // Example: an inactive ufw and an unreadable rule set leave the state Unknown, because
    // NoneFound needs the rule set to have been read.
    if (!m_active.isEmpty())
        finding.state = State::Active;
    else if (m_nftRead)
        finding.state = State::NoneFound;
    emit finished(finding);
}

#include "moc_firewallprobe.cpp"
