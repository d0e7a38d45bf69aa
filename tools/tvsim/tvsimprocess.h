#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <functional>

// Runs tools/tvsim for a test, optionally inside a network namespace, and
// collects the JSON events it prints.
class TvSimProcess : public QObject
{
    Q_OBJECT

public:
    using Match = std::function<bool(const QJsonObject &)>;

    explicit TvSimProcess(QObject *parent = nullptr);
    ~TvSimProcess() override;

    // The tvsim executable: $LUMAVANE_TVSIM, else the one this build made.
    static QString program();

    // Starts tvsim with args (inside netns when given) and waits for its
    // "started" event. Returns false when it did not start.
    bool start(const QStringList &args, const QString &netns = QString(), int timeoutMs = 30000);
    // Ends it with SIGTERM (it sends "lumavane:down") and waits.
    void stop(int timeoutMs = 30000);
    bool isRunning() const;

    QList<QJsonObject> events() const { return m_events; }
    QList<QJsonObject> events(const QString &name, const Match &match = Match()) const;
    int count(const QString &name, const Match &match = Match()) const;
    // Waits until at least n events of that name (and matching) were seen.
    bool waitFor(const QString &name, const Match &match = Match(), int n = 1,
                 int timeoutMs = 30000);
    QByteArray errorOutput() const { return m_stderr; }
    // With --hold: lets the next held piece of a faulty reply go.
    void release();

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_partial;
    QByteArray m_stderr;
    QList<QJsonObject> m_events;
};
