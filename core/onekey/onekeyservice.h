#pragma once

#include <QByteArray>
#include <QObject>

class JsonCommandServer;

// The one-key maintenance of a service TV: each action starts one function
// of the TV's maintenance service by sending its command text (107), a fixed
// argument list for an Android activity.
class OneKeyService : public QObject
{
    Q_OBJECT

public:
    enum class Action
    {
        Health,    // diagnosis
        Speed,     // speed-up
        Reset,     // factory reset: erases the TV
        AssistOn,  // remote assistance on
        AssistOff, // remote assistance off
    };
    Q_ENUM(Action)

    // link stays the caller's and must outlive the service.
    explicit OneKeyService(JsonCommandServer *link, QObject *parent = nullptr);

    // The command text, as the TV's maintenance service reads it.
    static QByteArray commandText(Action action);

public slots:
    void sendFastCmdCodeToTv(QByteArray cmd);

private:
    JsonCommandServer *m_link;
};
