/*
 * Runs one HTTP request through a QNetworkAccessManager and watches it: a single-shot timer bounds
 * the whole exchange, onReadyRead counts body bytes as they arrive, and onFinished classifies the
 * completed reply. Every path (timeout, overflow, network end or abort()) goes through end(),
 * which acts once, keeps headers and body only for Ok, drops the reply and emits finished() from
 * the event loop before the object deletes itself. addHeader() must come before start(), which
 * reads the header list when it builds the request.
 */
#include "core/upnp/boundedfetch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

BoundedFetch::BoundedFetch(QNetworkAccessManager *nam, const QUrl &url, qint64 maxBytes,
                           int timeoutMs, QObject *parent)
    : QObject(parent), m_nam(nam), m_url(url), m_maxBytes(maxBytes), m_timeoutMs(timeoutMs),
      m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // The timer covers the whole exchange, not the idle time between chunks, so a reply that keeps
    // trickling still ends here.
    connect(m_timer, &QTimer::timeout, this, [this]() { end(TimedOut); });
}

void BoundedFetch::addHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.append({name, value});
}

void BoundedFetch::start(const QByteArray &method, const QByteArray &body)
{
    QNetworkRequest request(m_url);
    // With the manual policy a 3xx reply comes back as it is, with its status, and is not
    // followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    // Named explicitly, so Qt neither asks for nor unpacks compressed bodies:
    // the byte count is the count of what arrives.
    request.setRawHeader("Accept-Encoding", "identity");
    // A renderer's cookies are neither kept nor sent: nothing of a reply
    // outlives it.
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setRawHeader("User-Agent", "Lumavane UPnP/1.0 DLNADOC/1.50");
    for (const auto &h : qAsConst(m_headers))
        request.setRawHeader(h.first, h.second);
    m_reply = m_nam->sendCustomRequest(request, method, body);
    // The reply keeps at most this much before we read it.
    m_reply->setReadBufferSize(64 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &BoundedFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &BoundedFetch::onFinished);
    m_timer->start(m_timeoutMs);
}

QByteArray BoundedFetch::replyHeader(const QByteArray &name) const
{
    for (const auto &h : m_replyHeaders) {
        // Names compare without letter case; the first match wins and its value is cut to 1024
        // bytes.
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second.left(1024);
    }
    return QByteArray();
}

void BoundedFetch::abort()
{
    end(Failed);
}

void BoundedFetch::onReadyRead()
{
    if (m_ended)
        return;
    // A declared Content-Length above the limit ends the exchange before any body is read; a
    // missing header gives 0 and passes.
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    if (length > m_maxBytes) {
        end(TooLarge);
        return;
    }
    // Reads one byte more than the room left, so an overflow shows: with maxBytes 100 and 90 held,
    // up to 11 bytes are read, and 101 in all means TooLarge.
    const QByteArray chunk = m_reply->read(m_maxBytes - m_body.size() + 1);
    m_body += chunk;
    if (m_body.size() > m_maxBytes)
        end(TooLarge);
}

void BoundedFetch::onFinished()
{
    if (m_ended)
        return;
    // Drains what is still buffered; this may itself end the exchange with TooLarge.
    onReadyRead();
    if (m_ended)
        return;
    const QNetworkReply::NetworkError error = m_reply->error();
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // An HTTP error status still carries a reply (a SOAP fault comes with 500).
    end(status > 0 || error == QNetworkReply::NoError ? Ok : Failed);
}

void BoundedFetch::end(Outcome outcome)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer->stop();
    int status = 0;
    if (m_reply) {
        status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (outcome == Ok)
            m_replyHeaders = m_reply->rawHeaderPairs().mid(0, 64);
        // Disconnected first, so the reply's own signals, including any from abort(), no longer
        // reach this object.
        disconnect(m_reply, nullptr, this, nullptr);
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    const QByteArray body = outcome == Ok ? m_body : QByteArray();
    m_body.clear();
    // Never from inside start(): a caller connects after constructing.
    QMetaObject::invokeMethod(
        this,
        [this, outcome, status, body]() {
            Q_EMIT finished(outcome, status, body);
            deleteLater();
        },
        Qt::QueuedConnection);
}

#include "moc_boundedfetch.cpp"
