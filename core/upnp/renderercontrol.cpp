/*
 * Sends one renderer's AVTransport and RenderingControl SOAP actions strictly one after another.
 * Each public action builds its argument list, with InstanceID 0 put first by instance(), and
 * hands it to enqueue. enqueue refuses a call whose control URL is invalid or off the renderer's
 * origin, or when the queue is full; otherwise it queues the call and starts next() if nothing is
 * in flight. next() posts one call through a BoundedFetch held in m_current. That fetch's finished
 * handler turns the outcome into a reply and a user text, runs the callback, then starts the next
 * call. timeText, parseTime and position convert the time strings used in seek targets and
 * replies.
 */
#include "core/upnp/renderercontrol.h"

#include "core/upnp/boundedfetch.h"
#include "core/upnp/devicedescription.h"
#include "core/upnp/upnperror.h"
#include "core/upnp/upnplog.h"

#include <QRegularExpression>

namespace {

// Used only when the renderer's description declared no service type of its own (see next()).
const char avTransportType[] = "urn:schemas-upnp-org:service:AVTransport:1";
const char renderingControlType[] = "urn:schemas-upnp-org:service:RenderingControl:1";

// prepend keeps InstanceID ahead of the action's own arguments, so Seek sends InstanceID, Unit,
// Target in that order and Pause sends InstanceID=0 alone.
SoapMessage::Arguments instance(SoapMessage::Arguments more = {})
{
    more.prepend({QStringLiteral("InstanceID"), QStringLiteral("0")});
    return more;
}

} // namespace

RendererControl::RendererControl(const RendererInfo &renderer, QNetworkAccessManager *nam,
                                 QObject *parent)
    : QObject(parent), m_renderer(renderer), m_nam(nam)
{
}

// Disconnecting the in-flight fetch keeps its finished handler from running during destruction,
// where it would touch m_queue and call done and next() on a dying object.
RendererControl::~RendererControl()
{
    // Pending fetches are children and go with us, their callbacks unsent.
    if (m_current)
        disconnect(m_current, nullptr, this, nullptr);
}

void RendererControl::setUri(const QString &url, const QString &metadata, Done done)
{
    enqueue(true, QStringLiteral("SetAVTransportURI"),
            instance({{QStringLiteral("CurrentURI"), url},
                      {QStringLiteral("CurrentURIMetaData"), metadata}}),
            std::move(done));
}

void RendererControl::play(Done done)
{
    enqueue(true, QStringLiteral("Play"),
            instance({{QStringLiteral("Speed"), QStringLiteral("1")}}), std::move(done));
}

void RendererControl::pause(Done done)
{
    enqueue(true, QStringLiteral("Pause"), instance(), std::move(done));
}

void RendererControl::stop(Done done)
{
    enqueue(true, QStringLiteral("Stop"), instance(), std::move(done));
}

void RendererControl::seek(qint64 ms, Done done)
{
    // Target comes from timeText: 83000 ms gives "0:01:23".
    enqueue(true, QStringLiteral("Seek"),
            instance({{QStringLiteral("Unit"), QStringLiteral("REL_TIME")},
                      {QStringLiteral("Target"), timeText(ms)}}),
            std::move(done));
}

void RendererControl::transportInfo(Done done)
{
    enqueue(true, QStringLiteral("GetTransportInfo"), instance(), std::move(done));
}

void RendererControl::positionInfo(Done done)
{
    enqueue(true, QStringLiteral("GetPositionInfo"), instance(), std::move(done));
}

void RendererControl::getVolume(Done done)
{
    // Volume and mute go to RenderingControl; a renderer without that control URL gets the 401
    // text at once (hasVolume() is false then).
    enqueue(false, QStringLiteral("GetVolume"),
            instance({{QStringLiteral("Channel"), QStringLiteral("Master")}}), std::move(done));
}

void RendererControl::setVolume(int volume, Done done)
{
    // Clamped before sending: 150 becomes "100", -5 becomes "0".
    enqueue(false, QStringLiteral("SetVolume"),
            instance({{QStringLiteral("Channel"), QStringLiteral("Master")},
                      {QStringLiteral("DesiredVolume"), QString::number(qBound(0, volume, 100))}}),
            std::move(done));
}

void RendererControl::getMute(Done done)
{
    enqueue(false, QStringLiteral("GetMute"),
            instance({{QStringLiteral("Channel"), QStringLiteral("Master")}}), std::move(done));
}

void RendererControl::setMute(bool mute, Done done)
{
    enqueue(false, QStringLiteral("SetMute"),
            instance({{QStringLiteral("Channel"), QStringLiteral("Master")},
                      {QStringLiteral("DesiredMute"),
                       mute ? QStringLiteral("1") : QStringLiteral("0")}}),
            std::move(done));
}

void RendererControl::enqueue(bool avTransport, const QString &action,
                              const SoapMessage::Arguments &in, Done done)
{
    const QUrl &url = avTransport ? m_renderer.avTransportControl : m_renderer.renderingControl;
    QString refused;
    // Each check reuses the same user texts; any non-empty refused skips the queue entirely.
    if (!url.isValid())
        refused = UpnpError::text(401);
    else if (!DeviceDescription::sameOrigin(url, m_renderer.location))
        refused = UpnpError::text(401); // never sent anywhere but the renderer itself
    else if (m_queue.size() >= maxQueued)
        refused = UpnpError::text(715);
    if (!refused.isEmpty()) {
        qCWarning(lcUpnp, "%s not sent to %s", qPrintable(action),
                  qPrintable(m_renderer.friendlyName.left(64)));
        // Queued rather than called directly, so done runs from the event loop after enqueue
        // returns; with this as context the call is dropped if the object is destroyed first.
        if (done)
            QMetaObject::invokeMethod(
                this, [done, refused]() { done(SoapMessage::Reply(), refused); },
                Qt::QueuedConnection);
        return;
    }
    m_queue.enqueue({avTransport, action, in, std::move(done)});
    // When a fetch is running, its finished handler calls next() and picks this call up in order.
    if (!m_current)
        next();
}

void RendererControl::next()
{
    if (m_current || m_queue.isEmpty())
        return;
    const Call call = m_queue.dequeue();
    // The declared type feeds both the SOAPACTION header and the request body, so the two always
    // name the same service.
    const QString declared =
        call.avTransport ? m_renderer.avTransportType : m_renderer.renderingControlType;
    const QString type = declared.isEmpty() ? QLatin1String(call.avTransport ? avTransportType
                                                                             : renderingControlType)
                                            : declared;
    const QUrl url = call.avTransport ? m_renderer.avTransportControl : m_renderer.renderingControl;
    // Parented to this, so a pending fetch is destroyed with the object.
    auto *fetch = new BoundedFetch(m_nam, url, maxReplyBytes, actionTimeoutMs, this);
    fetch->addHeader("Content-Type", "text/xml; charset=\"utf-8\"");
    fetch->addHeader("SOAPACTION", SoapMessage::soapAction(type, call.action));
    m_current = fetch;
    connect(
        fetch, &BoundedFetch::finished, this,
        [this, call](BoundedFetch::Outcome outcome, int status, const QByteArray &body) {
            // Cleared before done runs: if the callback calls enqueue, that call sees the object
            // idle and starts the queue head itself, and the next() below then returns early.
            m_current = nullptr;
            SoapMessage::Reply reply;
            QString error;
            switch (outcome) {
            case BoundedFetch::Ok:
                reply = SoapMessage::parseReply(body, call.action);
                if (!reply.ok) {
                    qCWarning(lcUpnp, "%s failed on %s: HTTP %d, UPnP error %d %s",
                              qPrintable(call.action), qPrintable(m_renderer.friendlyName.left(64)),
                              status, reply.upnpError, qPrintable(reply.errorDescription.left(80)));
                    // A fault with a UPnP code gets that code's text; a reply that could not be
                    // read as the action's response, with no code, becomes BadReply.
                    error = reply.upnpError ? UpnpError::text(reply.upnpError)
                                            : UpnpError::transportText(UpnpError::BadReply);
                }
                break;
            case BoundedFetch::TooLarge:
                qCWarning(lcUpnp, "%s: the reply was too large", qPrintable(call.action));
                error = UpnpError::transportText(UpnpError::TooLarge);
                break;
            case BoundedFetch::TimedOut:
                qCWarning(lcUpnp, "%s: no reply in time", qPrintable(call.action));
                error = UpnpError::transportText(UpnpError::TimedOut);
                break;
            case BoundedFetch::Failed:
                qCWarning(lcUpnp, "%s: the renderer cannot be reached", qPrintable(call.action));
                error = UpnpError::transportText(UpnpError::Unreachable);
                break;
            }
            // Called on success too, with an empty error; on transport failures the reply stays
            // default-constructed.
            if (call.done)
                call.done(reply, error);
            next();
        });
    fetch->start("POST", SoapMessage::request(type, call.action, call.in));
}

QString RendererControl::timeText(qint64 ms)
{
    // Negative input clamps to 0 and the milliseconds are truncated: 3723999 ms gives s = 3723 and
    // "1:02:03". Hours are not padded.
    const qint64 s = qMax<qint64>(0, ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

qint64 RendererControl::parseTime(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\+?(\\d{1,5}):(\\d{1,2}):(\\d{1,2})(?:\\.(\\d{1,3})\\d*)?$"));
    // Accepts an optional leading "+" and one to five hour digits; "NOT_IMPLEMENTED" or an empty
    // string does not match and yields -1.
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch())
        return -1;
    qint64 ms = (m.captured(1).toLongLong() * 3600 + m.captured(2).toLongLong() * 60 +
                 m.captured(3).toLongLong()) *
                1000;
    if (!m.captured(4).isEmpty())
        ms += m.captured(4).leftJustified(3, QLatin1Char('0')).toLongLong();
    return ms;
}

RendererControl::Position RendererControl::position(const SoapMessage::Reply &reply)
{
    Position p;
    // Missing keys read as empty strings and so as -1.
    p.relMs = parseTime(reply.out.value(QStringLiteral("RelTime")));
    p.durationMs = parseTime(reply.out.value(QStringLiteral("TrackDuration")));
    p.uri = reply.out.value(QStringLiteral("TrackURI")).left(4096);
    return p;
}

#include "moc_renderercontrol.cpp"
