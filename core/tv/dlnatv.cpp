/*
 * Drives one DLNA renderer through a RendererControl child. bind asks for its transport info and
 * links on the answer. While linked, the transport, volume and push calls send SOAP actions whose
 * replies become the Tv signals. Linking also subscribes to the renderer's events through a
 * RendererEvents child when an event listener was given, and unlinking deletes it. Flags stop
 * duplicate requests (binding, position and volume pending), m_volume stays -1 until a volume is
 * known, and every action method answers false and sends nothing until linked.
 */
#include "core/tv/dlnatv.h"

#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/media/mediatypes.h"
#include "core/media/subtitlefile.h"
#include "core/upnp/dlnapush.h"
#include "core/upnp/eventlistener.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"
#include "core/upnp/rendererevents.h"
#include "core/upnp/upnplog.h"

#include <QFileInfo>

DlnaTv::DlnaTv(const RendererInfo &renderer, const Services &services, QObject *parent)
    : Tv(parent), m_renderer(renderer), m_services(services),
      m_control(new RendererControl(renderer, services.discovery->network(), this))
{
    // Only the loss of this renderer while linked unlinks it; a loss during binding leaves the
    // pending transportInfo reply to decide.
    connect(services.discovery, &RendererDiscovery::rendererLost, this, [this](const QString &udn) {
        if (udn != m_renderer.udn || !m_linked)
            return;
        qCInfo(lcUpnp, "the bound renderer \"%s\" left the network",
               qPrintable(m_renderer.friendlyName.left(64)));
        setLinked(false);
    });
}

DlnaTv::~DlnaTv() = default;

Tv::Capabilities DlnaTv::capabilitiesFor(const RendererInfo &renderer)
{
    // Mirrored to over the live stream (DlnaMirror).
    Capabilities can = PushMedia | Transport | Mirroring;
    // Volume is offered only when the description names a RenderingControl service; media push,
    // transport and mirroring are given to every renderer.
    if (renderer.renderingControl.isValid())
        can |= Volume;
    return can;
}

Tv::TransportState DlnaTv::stateFrom(const QString &upnpState)
{
    if (upnpState == QLatin1String("PLAYING"))
        return TransportState::Playing;
    // Any PAUSED variant, such as PAUSED_PLAYBACK, counts as paused; an unknown or empty state
    // reads as Stopped.
    if (upnpState.startsWith(QLatin1String("PAUSED")))
        return TransportState::Paused;
    if (upnpState == QLatin1String("TRANSITIONING"))
        return TransportState::Transitioning;
    if (upnpState == QLatin1String("NO_MEDIA_PRESENT"))
        return TransportState::NoMedia;
    return TransportState::Stopped;
}

bool DlnaTv::hasEvents() const
{
    return m_events && m_events->isSubscribed();
}

QString DlnaTv::name() const
{
    return m_renderer.friendlyName.trimmed().isEmpty() ? m_renderer.host()
                                                       : m_renderer.friendlyName;
}

QString DlnaTv::whyNot(Capability capability) const
{
    if (can(capability))
        return QString();
    // A renderer always has PushMedia, Transport and Mirroring, so apart from Volume every
    // capability it can lack is one only the service offers.
    switch (capability) {
    case Volume:
        return QObject::tr("This TV does not let its volume be set over the network.");
    default:
        return withoutServiceReason(capability);
    }
}

void DlnaTv::bind()
{
    // A second bind while one is pending, or once linked, is ignored, so at most one binding
    // transportInfo is in flight.
    if (m_linked || m_binding)
        return;
    m_binding = true;
    qCInfo(lcUpnp, "binding the renderer \"%s\" at %s",
           qPrintable(m_renderer.friendlyName.left(64)), qPrintable(m_renderer.host()));
    // The QPointer tells the reply whether the TV was deleted meanwhile, and the m_binding check
    // drops a reply that arrives after unbind.
    QPointer<DlnaTv> self(this);
    m_control->transportInfo([self](const SoapMessage::Reply &reply, const QString &error) {
        if (!self || !self->m_binding)
            return;
        self->m_binding = false;
        if (!error.isEmpty()) {
            emit self->actionFailed(error);
            // The bind never linked, so linkChanged(false) is emitted directly; setLinked(false)
            // would return early because nothing changed.
            emit self->linkChanged(false);
            return;
        }
        self->setLinked(true);
        // setLinked emits linkChanged, whose receivers may delete the TV, so self is checked again
        // before the state is reported.
        if (self)
            emit self->transportStateChanged(
                stateFrom(reply.out.value(QStringLiteral("CurrentTransportState"))));
    });
}

void DlnaTv::unbind()
{
    m_binding = false;
    setLinked(false);
}

void DlnaTv::setLinked(bool linked)
{
    // Only a real change acts; a repeated true would otherwise create a second RendererEvents and
    // subscribe twice.
    if (linked == m_linked)
        return;
    m_linked = linked;
    // Without an event listener nothing is subscribed, and requestPosition asks for the state on
    // each poll instead.
    if (linked && m_services.events) {
        const QHostAddress local = DlnaPush::localAddressFor(QHostAddress(m_renderer.host()));
        m_events = new RendererEvents(m_renderer, m_services.events,
                                      m_services.discovery->network(), local, this);
        connect(m_events, &RendererEvents::transportStateChanged, this, &DlnaTv::onEventState);
        connect(m_events, &RendererEvents::volumeChanged, this, [this](int volume) {
            m_volume = volume;
            emit volumeChanged(m_volume, m_muted);
        });
        connect(m_events, &RendererEvents::muteChanged, this, [this](bool muted) {
            m_muted = muted;
            // volumeChanged always carries both values, so mute alone is not reported until a
            // volume is known (m_volume is -1 before).
            if (m_volume >= 0)
                emit volumeChanged(m_volume, m_muted);
        });
        m_events->subscribe();
    } else if (!linked) {
        // Its destructor ends the subscriptions.
        delete m_events;
    }
    emit linkChanged(linked);
}

void DlnaTv::onEventState(const QString &upnpState)
{
    emit transportStateChanged(stateFrom(upnpState));
}

bool DlnaTv::pushMedia(const QString &path)
{
    const MediaTypes::Kind kind = MediaTypes::kind(path);
    // Only videos, songs and pictures are pushed; anything else, or a path that is not a regular
    // file, answers false before any state changes.
    if (!m_linked ||
        (kind != MediaTypes::Video && kind != MediaTypes::Audio && kind != MediaTypes::Picture))
        return false;
    const QFileInfo file(path);
    if (!file.isFile())
        return false;
    // The renderer fetches from the file server, which offers the folder of
    // the file pushed last (a subtitle beside a video lies in it as well).
    m_services.folders->setLastPushDir(file.absolutePath());
    const QHostAddress local = DlnaPush::localAddressFor(QHostAddress(m_renderer.host()));
    const quint16 port = m_services.fileServer->serverPort();
    // The renderer is given a URL naming this machine at the local address picked for the
    // renderer's host and the file server's port.
    const QString url = JsonCommandServer::fileUrl(local.toString(), port, path);
    // Only a video looks for a subtitle beside it; an empty result sends no subtitle URL.
    const QString subtitle = kind == MediaTypes::Video ? SubtitleFile::beside(path) : QString();
    const QString subtitleUrl = subtitle.isEmpty()
                                    ? QString()
                                    : JsonCommandServer::fileUrl(local.toString(), port, subtitle);
    qCInfo(lcUpnp, "pushing %s to \"%s\"", qPrintable(file.fileName()),
           qPrintable(m_renderer.friendlyName.left(64)));
    // The file pushed last is the one that plays: a push still waiting for its
    // probe would otherwise overtake a later one whose file was probed before.
    // One that already asked the renderer keeps its place in the action queue.
    if (m_push)
        delete m_push;
    auto *push = new DlnaPush(m_control, m_services.probe, m_quirks, path, url, subtitleUrl, this);
    m_push = push;
    // path is captured so that pushFinished names the file of this push; the state is then asked
    // again whether or not the push succeeded.
    connect(push, &DlnaPush::finished, this, [this, path](bool ok, const QString &error) {
        emit pushFinished(path, ok ? QString() : error);
        requestState();
    });
    push->start();
    return true;
}

void DlnaTv::afterAction(const QString &error)
{
    if (!error.isEmpty())
        emit actionFailed(error);
    // The state is asked even after a failure, so the reported state follows what the renderer
    // really does.
    requestState();
}

void DlnaTv::requestState()
{
    QPointer<DlnaTv> self(this);
    m_control->transportInfo([self](const SoapMessage::Reply &reply, const QString &error) {
        // A failed state request is dropped without actionFailed.
        if (self && error.isEmpty())
            emit self->transportStateChanged(
                stateFrom(reply.out.value(QStringLiteral("CurrentTransportState"))));
    });
}

// The actions below run their callbacks only while m_control (a child) lives.

bool DlnaTv::play()
{
    if (!m_linked)
        return false;
    m_control->play([this](const SoapMessage::Reply &, const QString &e) { afterAction(e); });
    return true;
}

bool DlnaTv::pause()
{
    if (!m_linked)
        return false;
    m_control->pause([this](const SoapMessage::Reply &, const QString &e) { afterAction(e); });
    return true;
}

bool DlnaTv::stop()
{
    if (!m_linked)
        return false;
    m_control->stop([this](const SoapMessage::Reply &, const QString &e) { afterAction(e); });
    return true;
}

bool DlnaTv::seek(qint64 positionMs)
{
    if (!m_linked)
        return false;
    m_control->seek(positionMs, [this](const SoapMessage::Reply &, const QString &e) {
        if (!e.isEmpty())
            emit actionFailed(e);
        // A seek is followed by a position request rather than a state request, and a failed seek
        // still asks for the position.
        requestPosition();
    });
    return true;
}

bool DlnaTv::requestPosition()
{
    if (!m_linked)
        return false;
    // A slow renderer is asked again only once it has answered.
    if (m_positionPending)
        return true;
    m_positionPending = true;
    m_control->positionInfo([this](const SoapMessage::Reply &reply, const QString &error) {
        m_positionPending = false;
        if (!error.isEmpty()) {
            // Told once, not at every poll while the renderer stays away.
            if (!m_pollFailed)
                emit actionFailed(error);
            m_pollFailed = true;
            return;
        }
        // A success rearms the failure report, so the next outage is told once again.
        m_pollFailed = false;
        const RendererControl::Position p = RendererControl::position(reply);
        emit positionChanged(p.relMs, p.durationMs);
        // Renderers that send no events tell their state only when asked.
        if (!hasEvents())
            requestState();
    });
    return true;
}

bool DlnaTv::setVolume(int volume)
{
    if (!m_linked || !can(Volume))
        return false;
    // Clamped before sending: 150 goes out as 100 and -5 as 0, and m_volume takes the clamped
    // value only once the renderer accepts it.
    volume = qBound(0, volume, 100);
    m_control->setVolume(volume, [this, volume](const SoapMessage::Reply &, const QString &e) {
        if (!e.isEmpty()) {
            emit actionFailed(e);
            return;
        }
        m_volume = volume;
        emit volumeChanged(m_volume, m_muted);
    });
    return true;
}

bool DlnaTv::setMuted(bool muted)
{
    if (!m_linked || !can(Volume))
        return false;
    m_control->setMute(muted, [this, muted](const SoapMessage::Reply &, const QString &e) {
        if (!e.isEmpty()) {
            emit actionFailed(e);
            return;
        }
        m_muted = muted;
        if (m_volume >= 0)
            emit volumeChanged(m_volume, m_muted);
    });
    return true;
}

bool DlnaTv::requestVolume()
{
    if (!m_linked || !can(Volume))
        return false;
    // Like position, a volume request waits for the previous one; m_volumePending clears only when
    // GetVolume fails or the GetVolume-then-GetMute chain ends.
    if (m_volumePending)
        return true;
    m_volumePending = true;
    m_control->getVolume([this](const SoapMessage::Reply &reply, const QString &error) {
        if (!error.isEmpty()) {
            m_volumePending = false;
            emit actionFailed(error);
            return;
        }
        bool ok = false;
        const int volume = reply.out.value(QStringLiteral("CurrentVolume")).toInt(&ok);
        // A CurrentVolume that is not a number keeps the previous m_volume; a number is clamped to
        // 0 to 100.
        if (ok)
            m_volume = qBound(0, volume, 100);
        // Renderers without a mute switch answer with an error: the volume still counts.
        m_control->getMute([this](const SoapMessage::Reply &reply, const QString &error) {
            m_volumePending = false;
            if (error.isEmpty()) {
                const QString mute = reply.out.value(QStringLiteral("CurrentMute"));
                // Mute counts as on only for "1" or "true"; any other text is off.
                m_muted = mute == QLatin1String("1") || mute == QLatin1String("true");
            }
            if (m_volume >= 0)
                emit volumeChanged(m_volume, m_muted);
        });
    });
    return true;
}

#include "moc_dlnatv.cpp"
