#pragma once

#include "core/mediaserver/lannetworks.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QTimer;

// GENA for the media server's services: SUBSCRIBE, renewal and UNSUBSCRIBE,
// and NOTIFY of evented variables to each subscriber (the initial state, then
// every change). Bounds: at most maxSubscriptions in all; a callback is an
// http URL of at most 256 characters whose host lies in a LAN subnet (never
// a host elsewhere: no reflection through us); at most maxTimeoutSeconds
// between renewals; a NOTIFY that gets no answer within notifyTimeoutMs is
// given up.
class EventPublisher : public QObject
{
    Q_OBJECT

public:
    static constexpr int maxSubscriptions = 32;
    static constexpr int maxTimeoutSeconds = 1800;
    static constexpr int notifyTimeoutMs = 5000;

    using Variables = QList<QPair<QString, QString>>;

    explicit EventPublisher(QObject *parent = nullptr);

    void setLan(const LanNetworks &lan) { m_lan = lan; }

    // The HTTP status of a SUBSCRIBE or UNSUBSCRIBE (200, 400, 412 or 503)
    // and, for 200, the SID and timeout to answer with. initial is the state
    // sent to a new subscriber right after the answer.
    int subscribe(const QString &service, const QString &callback, const QString &nt,
                  const QString &sid, const QString &timeout, const Variables &initial,
                  QString *sidOut, int *timeoutOut);
    int unsubscribe(const QString &sid);
    // Sends the variables to every subscriber of service.
    void notify(const QString &service, const Variables &variables);
    int count() const { return m_subs.size(); }

    static QByteArray propertySet(const Variables &variables);

private:
    struct Subscription
    {
        QString service;
        QUrl callback;
        quint32 seq = 0;
        QElapsedTimer renewed;
        int timeoutSeconds = maxTimeoutSeconds;
    };
    void send(const QString &sid, Subscription &s, const QByteArray &body);
    void expire();

    QNetworkAccessManager *m_nam;
    QTimer *m_expiry;
    LanNetworks m_lan;
    QHash<QString, Subscription> m_subs; // by SID
};
