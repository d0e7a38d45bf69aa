/*
 * Keeps GENA subscriptions in a hash by SID and sends NOTIFY requests to their callback URLs
 * through one network access manager. subscribe() handles both new subscriptions and renewals. A
 * new one gets a random SID, and its initial property set is queued to go out once control returns
 * to the event loop. notify() sends one body to each subscriber of a service, and each
 * subscription advances its own sequence number as its request is built. A 30-second timer, and
 * each new subscription, calls expire(), which drops subscriptions that have not been renewed
 * within their timeout plus ten seconds.
 */
#include "core/mediaserver/eventpublisher.h"

#include "core/mediaserver/mediaserverlog.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUuid>
#include <QXmlStreamWriter>

EventPublisher::EventPublisher(QObject *parent)
    : QObject(parent), m_nam(new QNetworkAccessManager(this)), m_expiry(new QTimer(this))
{
    // No proxy: the NOTIFY goes straight to the LAN callback address that was checked.
    m_nam->setProxy(QNetworkProxy::NoProxy);
    m_expiry->setInterval(30000);
    connect(m_expiry, &QTimer::timeout, this, &EventPublisher::expire);
    m_expiry->start();
}

// Each variable becomes an e:property holding an unqualified element named by its first value;
// {"SystemUpdateID", "3"} gives <e:property><SystemUpdateID>3</SystemUpdateID></e:property>.
QByteArray EventPublisher::propertySet(const Variables &variables)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.writeStartDocument();
    const QString ns = QStringLiteral("urn:schemas-upnp-org:event-1-0");
    w.writeNamespace(ns, QStringLiteral("e"));
    w.writeStartElement(ns, QStringLiteral("propertyset"));
    for (const auto &v : variables) {
        w.writeStartElement(ns, QStringLiteral("property"));
        w.writeTextElement(v.first, v.second);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

int EventPublisher::subscribe(const QString &service, const QString &callback, const QString &nt,
                              const QString &sid, const QString &timeout, const Variables &initial,
                              QString *sidOut, int *timeoutOut)
{
    // "Second-300" gives 300, and "Second-5000" is capped to 1800. A missing header,
    // "Second-infinite", zero or a negative value gets maxTimeoutSeconds.
    int seconds = maxTimeoutSeconds;
    const QString t = timeout.trimmed();
    if (t.startsWith(QLatin1String("Second-"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int asked = t.mid(7).toInt(&ok);
        if (ok && asked > 0)
            seconds = qMin(asked, maxTimeoutSeconds);
    }
    // A renewal carries a SID and must have no Callback or NT (400). An unknown SID, or one
    // belonging to another service, gets 412. Renewal keeps the callback and the sequence number
    // and restarts the clock.
    if (!sid.isEmpty()) { // renewal
        if (!callback.isEmpty() || !nt.isEmpty())
            return 400;
        auto it = m_subs.find(sid);
        if (it == m_subs.end() || it->service != service)
            return 412;
        it->renewed.restart();
        it->timeoutSeconds = seconds;
        *sidOut = sid;
        *timeoutOut = seconds;
        return 200;
    }
    // A new subscription needs NT to be exactly "upnp:event" and a Callback header.
    if (nt != QLatin1String("upnp:event") || callback.isEmpty())
        return 412;
    // "<url1><url2>...": the first usable one of the first six.
    QUrl url;
    int from = 0;
    for (int n = 0; n < 6 && url.isEmpty(); ++n) {
        const int open = callback.indexOf(QLatin1Char('<'), from);
        const int close = open < 0 ? -1 : callback.indexOf(QLatin1Char('>'), open);
        if (close < 0)
            break;
        const QString text = callback.mid(open + 1, close - open - 1);
        from = close + 1;
        const QUrl candidate(text, QUrl::StrictMode);
        if (text.size() <= 256 && candidate.isValid() &&
            candidate.scheme() == QLatin1String("http") &&
            m_lan.contains(QHostAddress(candidate.host())))
            url = candidate;
    }
    if (url.isEmpty())
        return 412;
    // Stale subscriptions are dropped first, so they do not count against the cap.
    expire();
    if (m_subs.size() >= maxSubscriptions)
        return 503;
    Subscription s;
    s.service = service;
    s.callback = url;
    s.timeoutSeconds = seconds;
    s.renewed.start();
    const QString newSid =
        QStringLiteral("uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_subs.insert(newSid, s);
    *sidOut = newSid;
    *timeoutOut = seconds;
    // The initial event follows the answer to the SUBSCRIBE.
    const QByteArray body = propertySet(initial);
    // Because of the zero-delay timer, the event goes out after the caller has written the 200
    // answer. The SID is looked up again because the subscription may have been removed or expired
    // in the meantime.
    QTimer::singleShot(0, this, [this, newSid, body]() {
        auto it = m_subs.find(newSid);
        if (it != m_subs.end())
            send(newSid, *it, body);
    });
    return 200;
}

int EventPublisher::unsubscribe(const QString &sid)
{
    // An unknown SID gets 412.
    return m_subs.remove(sid) ? 200 : 412;
}

void EventPublisher::notify(const QString &service, const Variables &variables)
{
    const QByteArray body = propertySet(variables);
    for (auto it = m_subs.begin(); it != m_subs.end(); ++it) {
        if (it->service == service)
            send(it.key(), *it, body);
    }
}

// The SEQ header carries the current number, and then the number is advanced, so a new
// subscriber's first event carries 0.
void EventPublisher::send(const QString &sid, Subscription &s, const QByteArray &body)
{
    QNetworkRequest request(s.callback);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QStringLiteral("text/xml; charset=\"utf-8\""));
    request.setRawHeader("NT", "upnp:event");
    request.setRawHeader("NTS", "upnp:propchange");
    request.setRawHeader("SID", sid.toUtf8());
    request.setRawHeader("SEQ", QByteArray::number(s.seq));
    // The sequence wraps to 1, never to 0, which only the first event carries.
    s.seq = s.seq == 0xffffffffu ? 1 : s.seq + 1;
    request.setTransferTimeout(notifyTimeoutMs);
    // Redirects are not followed, so the request reaches only the callback address that was
    // checked.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = m_nam->sendCustomRequest(request, "NOTIFY", body);
    // The reply deletes itself once finished, which includes a timeout or an error.
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    // Nothing of the answer is kept.
    reply->setReadBufferSize(1024);
    // Incoming data is read and discarded as it arrives, and with the capped buffer very little is
    // held at any time.
    connect(reply, &QNetworkReply::readyRead, reply, [reply]() { reply->readAll(); });
}

// The grace period is ten seconds: a subscription with a 300-second timeout is dropped once 310
// seconds have passed since its last renewal.
void EventPublisher::expire()
{
    for (auto it = m_subs.begin(); it != m_subs.end();) {
        if (it->renewed.hasExpired(qint64(it->timeoutSeconds) * 1000 + 10000))
            it = m_subs.erase(it);
        else
            ++it;
    }
}

#include "moc_eventpublisher.cpp"
