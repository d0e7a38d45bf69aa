#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>
#include <functional>

// Runs tools/storesim for a test (on loopback, or inside a network namespace)
// and collects the JSON lines it prints.
class StoreSimProcess : public QObject
{
    Q_OBJECT

public:
    using Match = std::function<bool(const QJsonObject &)>;

    explicit StoreSimProcess(QObject *parent = nullptr);
    ~StoreSimProcess() override;

    // The storesim executable: $LUMAVANE_STORESIM, else the one this build made.
    static QString program();

    // Starts storesim with args and waits for its "started" line.
    bool start(const QStringList &args, const QString &netns = QString(), int timeoutMs = 30000);
    void stop();
    // The port it listens on, and its base URL on loopback.
    quint16 port() const { return m_port; }
    QString url(const QString &host = QStringLiteral("127.0.0.1")) const;

    QList<QJsonObject> events(const QString &name, const Match &match = Match()) const;
    int count(const QString &name, const Match &match = Match()) const;
    bool waitFor(const QString &name, const Match &match = Match(), int n = 1,
                 int timeoutMs = 30000);
    void clearEvents() { m_events.clear(); }

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_partial;
    QList<QJsonObject> m_events;
    quint16 m_port = 0;
};
