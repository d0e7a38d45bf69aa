#pragma once

#include "core/upnp/rendererinfo.h"

#include <QHostAddress>
#include <QObject>
#include <QTimer>

class EventListener;
class QNetworkAccessManager;

// The renderer's LastChange events: a GENA subscription to its AVTransport
// and RenderingControl (SUBSCRIBE to the eventSubURL on the description's own
// host, renewed before it runs out, UNSUBSCRIBE at the end), the NOTIFY
// messages taken from the listener when they name our SID and come from the
// renderer's address, and their state variables as signals.
class RendererEvents : public QObject
{
    Q_OBJECT

public:
    static constexpr int timeoutSeconds = 300;

    // listener and nam outlive this object. callbackHost: this machine's
    // address as the renderer reaches it.
    RendererEvents(const RendererInfo &renderer, EventListener *listener,
                   QNetworkAccessManager *nam, const QHostAddress &callbackHost,
                   QObject *parent = nullptr);
    ~RendererEvents() override;

    void subscribe();
    bool isSubscribed() const;

Q_SIGNALS:
    void transportStateChanged(const QString &state);
    void durationChanged(qint64 ms);
    void volumeChanged(int volume);
    void muteChanged(bool mute);

private:
    struct Subscription
    {
        QUrl url;
        QByteArray sid;
        QTimer renew;
    };
    void send(Subscription &s, bool renewal);
    void onNotify(const QByteArray &sid, const QHostAddress &from, const QByteArray &body);

    RendererInfo m_renderer;
    EventListener *m_listener;
    QNetworkAccessManager *m_nam;
    QHostAddress m_callbackHost;
    Subscription m_av;
    Subscription m_rc;
};
