#pragma once

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QProcess>

// Runs tools/updatesim for a test and collects the JSON events it prints.
class UpdateSimProcess : public QObject
{
    Q_OBJECT

public:
    explicit UpdateSimProcess(QObject *parent = nullptr);
    ~UpdateSimProcess() override;

    // The updatesim executable this build made.
    static QString program();

    // Starts updatesim with args and waits for its "started" event.
    bool start(const QStringList &args, int timeoutMs = 30000);
    void stop();

    // The requests answered so far ("path", "status", "sent", "length").
    QList<QJsonObject> requests();
    QByteArray errorOutput() const { return m_stderr; }

private:
    void readOutput();

    QProcess m_process;
    QByteArray m_partial;
    QByteArray m_stderr;
    QList<QJsonObject> m_events;
};
