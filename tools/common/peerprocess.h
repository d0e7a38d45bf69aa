#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <functional>

// Runs one of the stand-in peers (tvsim, storesim, updatesim) for a test,
// optionally inside a network namespace, and collects the JSON events it
// prints on stdout, one object per line with its name under "event".
class PeerProcess : public QObject
{
    Q_OBJECT

public:
    using Match = std::function<bool(const QJsonObject &)>;

    // program: the peer's executable.
    explicit PeerProcess(const QString &program, QObject *parent = nullptr);
    ~PeerProcess() override;

    // Starts the peer with args (inside netns when given) and waits for its
    // "started" event. Returns false when it did not start.
    bool start(const QStringList &args, const QString &netns = QString(), int timeoutMs = 30000);
    // Ends it with SIGTERM and waits (tvsim sends "lumavane:down" first).
    void stop(int timeoutMs = 30000);
    bool isRunning() const;

    QList<QJsonObject> events() const { return m_events; }
    QList<QJsonObject> events(const QString &name, const Match &match = Match()) const;
    int count(const QString &name, const Match &match = Match()) const;
    // Waits until at least n events of that name (and matching) were seen.
    bool waitFor(const QString &name, const Match &match = Match(), int n = 1,
                 int timeoutMs = 30000);
    // Forgets the events seen so far; started() stays.
    void clearEvents() { m_events.clear(); }
    // The "started" event of the current run.
    QJsonObject started() const { return m_started; }
    QByteArray errorOutput() const { return m_stderr; }

protected:
    // Writes one line to the peer's stdin.
    void writeLine(const QByteArray &line);

private:
    void readOutput();

    QString m_program;
    QProcess m_process;
    QByteArray m_partial;
    QByteArray m_stderr;
    QList<QJsonObject> m_events;
    QJsonObject m_started;
};
