/*
 * Keeps GENA event subscriptions for one renderer's AVTransport and RenderingControl services and
 * turns their notifications into signals. Each Subscription holds its event URL, the granted SID
 * and a single-shot renewal timer. subscribe() sends a fresh SUBSCRIBE for both; a successful
 * reply stores the SID and arms the timer, whose timeout renews with that SID. The EventListener
 * delivers notifications, and onNotify keeps only those bearing one of these SIDs from the
 * renderer's host, parses LastChange and emits one signal per value present.
 */
#include "core/upnp/rendererevents.h"

#include "core/upnp/boundedfetch.h"
#include "core/upnp/devicedescription.h"
#include "core/upnp/eventlistener.h"
#include "core/upnp/lastchange.h"
#include "core/upnp/upnplog.h"

#include <QNetworkAccessManager>

RendererEvents::RendererEvents(const RendererInfo &renderer, EventListener *listener,
                               QNetworkAccessManager *nam, const QHostAddress &callbackHost,
                               QObject *parent)
    : QObject(parent), m_renderer(renderer), m_listener(listener), m_nam(nam),
      m_callbackHost(callbackHost)
{
    m_av.url = renderer.avTransportEvents;
    m_rc.url = renderer.renderingControlEvents;
    for (Subscription *s : {&m_av, &m_rc}) {
        s->renew.setSingleShot(true);
        // Capturing s is fine because both timers are members and stop with this object.
        connect(&s->renew, &QTimer::timeout, this, [this, s]() { send(*s, true); });
    }
    connect(listener, &EventListener::notified, this, &RendererEvents::onNotify);
}

RendererEvents::~RendererEvents()
{
    // Told, not waited for: the renderer drops the subscription at its timeout anyway.
    for (Subscription *s : {&m_av, &m_rc}) {
        if (s->sid.isEmpty())
            continue;
        // Parented to the network manager rather than this, so the request outlives the object;
        // its reply is not read.
        auto *fetch = new BoundedFetch(m_nam, s->url, 4096, 3000, m_nam);
        fetch->addHeader("SID", s->sid);
        fetch->start("UNSUBSCRIBE");
    }
}

bool RendererEvents::isSubscribed() const
{
    // Only the AVTransport SID counts; a renderer may have no RenderingControl events at all.
    return !m_av.sid.isEmpty();
}

void RendererEvents::subscribe()
{
    send(m_av, false);
    send(m_rc, false);
}

void RendererEvents::send(Subscription &s, bool renewal)
{
    // A service without an event URL, or one off the renderer's origin, is silently never
    // subscribed.
    if (!s.url.isValid() || !DeviceDescription::sameOrigin(s.url, m_renderer.location))
        return;
    auto *fetch = new BoundedFetch(m_nam, s.url, 4096, 5000, this);
    if (renewal) {
        fetch->addHeader("SID", s.sid);
    } else {
        const QString callback = QStringLiteral("<http://%1:%2/ev>")
                                     .arg(m_callbackHost.toString())
                                     .arg(m_listener->port());
        fetch->addHeader("CALLBACK", callback.toLatin1());
        fetch->addHeader("NT", "upnp:event");
    }
    fetch->addHeader("TIMEOUT", "Second-" + QByteArray::number(timeoutSeconds));
    Subscription *target = &s;
    connect(fetch, &BoundedFetch::finished, this,
            [this, fetch, target, renewal](BoundedFetch::Outcome outcome, int status,
                                           const QByteArray &) {
                const QByteArray sid = fetch->replyHeader("SID");
                if (outcome != BoundedFetch::Ok || status != 200 || sid.isEmpty()) {
                    qCWarning(lcUpnp, "event subscription at %s failed (HTTP %d)",
                              qPrintable(target->url.toString().left(128)), status);
                    // Cleared so notifications carrying the old SID are ignored; a failed renewal
                    // retries once as a fresh subscription, a failed fresh one is not retried.
                    target->sid.clear();
                    if (renewal)
                        send(*target, false); // the renderer forgot us: subscribe anew
                    return;
                }
                target->sid = sid;
                // Renewed at 80 % of what the renderer granted (within 30 s to an hour).
                const QByteArray granted = fetch->replyHeader("TIMEOUT");
                int seconds = timeoutSeconds;
                if (granted.startsWith("Second-"))
                    seconds = granted.mid(7).toInt();
                // "Second-1800" gives 1800 × 800 = 1440000 ms (24 min); "Second-infinite" reads as
                // 0, is raised to 30 and renews after 24 s; no header keeps timeoutSeconds.
                target->renew.start(qBound(30, seconds, 3600) * 800);
            });
    fetch->start("SUBSCRIBE");
}

void RendererEvents::onNotify(const QByteArray &sid, const QHostAddress &from,
                              const QByteArray &body)
{
    // Notifications reach a listener that may serve others, so both the SID and the sender's
    // address must match; mapped IPv4 senders compare as IPv4.
    if (sid.isEmpty() || (sid != m_av.sid && sid != m_rc.sid) ||
        !from.isEqual(QHostAddress(m_renderer.host()), QHostAddress::ConvertV4MappedToIPv4))
        return;
    const LastChange change = LastChange::parse(body);
    // Values absent from the event stay empty or -1 and emit nothing.
    if (!change.transportState.isEmpty())
        Q_EMIT transportStateChanged(change.transportState);
    if (change.durationMs >= 0)
        Q_EMIT durationChanged(change.durationMs);
    if (change.volume >= 0)
        Q_EMIT volumeChanged(change.volume);
    if (change.mute >= 0)
        Q_EMIT muteChanged(change.mute == 1);
}

#include "moc_rendererevents.cpp"
