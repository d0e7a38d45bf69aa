/*
 * Drives a DLNA renderer to play the live mirroring stream and ties the renderer's life to the
 * session's. start() picks the renderer from discovery, builds a RendererControl for it and starts
 * a live session in MirrorControl. Each time that session connects, push() stops the renderer if
 * it is busy, sets the stream URL with its DIDL-Lite and asks for Play. Once Play answers, poll()
 * reads the transport state every second and onState() watches for PLAYING and for a later stop.
 * finish() is the one way out, and m_finishing keeps the runningChanged it causes from calling it
 * again.
 */
#include "core/mirror/dlnamirror.h"

#include "core/http/httpdownserver.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/mirror/mirrorlog.h"
#include "core/upnp/dlnapush.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"

#include <QSysInfo>
#include <QTimer>

DlnaMirror::DlnaMirror(MirrorControl *control, MirrorLiveStream *stream,
                       RendererDiscovery *renderers, HttpDownServer *fileServer, QObject *parent)
    : QObject(parent), m_control(control), m_stream(stream), m_renderers(renderers),
      m_fileServer(fileServer), m_poll(new QTimer(this)), m_startLimit(new QTimer(this))
{
    m_poll->setInterval(pollMs);
    connect(m_poll, &QTimer::timeout, this, &DlnaMirror::poll);
    m_startLimit->setSingleShot(true);
    m_startLimit->setInterval(startLimitMs);
    // Armed by each push(); only the first PLAYING in onState() stops it, so a renderer that has
    // not played 30 s after a push is told to stop.
    connect(m_startLimit, &QTimer::timeout, this, [this] {
        finish(
            tr("“%1” did not start playing the mirrored screen, so mirroring stopped.").arg(name()),
            true);
    });
    // Every connect of the live session is pushed anew, including a session started again after a
    // failure. A session to a TV (not live) is left alone.
    connect(m_control, &MirrorControl::sessionConnected, this, [this] {
        if (!m_renderer.udn.isEmpty() && m_control->isLive())
            push();
    });
    connect(m_control, &MirrorControl::runningChanged, this, &DlnaMirror::onRunningChanged);
    // A renderer that discovery loses ends mirroring without being sent Stop.
    connect(m_renderers, &RendererDiscovery::rendererLost, this, [this](const QString &udn) {
        if (!m_renderer.udn.isEmpty() && udn == m_renderer.udn)
            finish(tr("“%1” left the network, so mirroring stopped.").arg(name()), false);
    });
}

DlnaMirror::~DlnaMirror() = default;

QString DlnaMirror::title()
{
    return tr("Screen of %1").arg(QSysInfo::machineHostName());
}

QString DlnaMirror::name() const
{
    // A name over 64 characters is cut to 64; a blank one falls back to the host for the log and
    // status lines.
    const QString n = m_renderer.friendlyName.trimmed().left(64);
    return n.isEmpty() ? m_renderer.host() : n;
}

bool DlnaMirror::start(const QString &udn)
{
    // One renderer at a time: a previous one is told to stop and forgotten, with no status line.
    if (!m_renderer.udn.isEmpty())
        finish(QString(), true);
    // Any running session, even one to a TV, gives way to the live one.
    if (m_control->isRunning())
        m_control->stop();
    const QList<RendererInfo> known = m_renderers->renderers();
    // Should the list hold the udn twice, the last match wins.
    for (const RendererInfo &r : known) {
        if (r.udn == udn)
            m_renderer = r;
    }
    if (m_renderer.udn.isEmpty()) {
        emit statusChanged(tr("That DLNA TV is no longer on the network."),
                           MirrorStatusEffect::Black);
        return false;
    }
    qCInfo(lcMirror, "mirroring to the DLNA TV \"%s\" at %s", qPrintable(name()),
           qPrintable(m_renderer.host()));
    m_actions = new RendererControl(m_renderer, m_renderers->network(), this);
    m_pushed = m_playing = false;
    // The renderer's host is the reader, so unless the user offers the stream to players,
    // /mirror.ts is served to that address alone.
    m_control->startLive(m_renderer.host());
    if (!m_control->isRunning()) {
        // The control told why.
        delete m_actions;
        // An empty udn is what every other method reads as no renderer.
        m_renderer = RendererInfo();
        return false;
    }
    return true;
}

void DlnaMirror::push()
{
    // Nothing to push once finish() has dropped the controls.
    if (!m_actions)
        return;
    m_pushed = m_playing = false;
    m_missed = 0;
    // The start limit counts from each push, not from start().
    m_startLimit->start();
    const QHostAddress local = DlnaPush::localAddressFor(QHostAddress(m_renderer.host()));
    const QString url = QStringLiteral("http://%1:%2/mirror.ts")
                            .arg(local.toString())
                            .arg(m_fileServer->serverPort());
    const MirrorLiveFormat format = m_stream->format();
    const QString meta = format.metadata(title(), url);
    qCInfo(lcMirror, "pushing %s to \"%s\" (%s)", qPrintable(url), qPrintable(name()),
           qPrintable(format.protocolInfo()));
    emit statusChanged(tr("Asking “%1” to play the mirrored screen…").arg(name()),
                       MirrorStatusEffect::Black);
    RendererControl *actions = m_actions;
    // The handle is taken now so that every answer can check it. Answers to a push overtaken by a
    // newer session, or by finish(), change nothing.
    const quintptr session = m_control->sessionHandle();
    // A later session (started again after a failure) has a push of its own.
    auto current = [this, session] {
        return !m_renderer.udn.isEmpty() && m_control->sessionHandle() == session;
    };
    auto failed = [this](const QString &error) {
        finish(tr("“%1” did not take the mirrored screen: %2").arg(name(), error), false);
    };
    // This first answer is not checked against current(), and its error is not looked at. An empty
    // state simply skips the stop.
    actions->transportInfo([=](const SoapMessage::Reply &reply, const QString &) {
        const QString state = reply.out.value(QStringLiteral("CurrentTransportState"));
        // Some renderers refuse a new URI while they play.
        if (state == QLatin1String("PLAYING") || state == QLatin1String("PAUSED_PLAYBACK") ||
            state == QLatin1String("TRANSITIONING"))
            actions->stop();
        // SetAVTransportURI must answer before Play is sent; an error at either step ends
        // mirroring.
        actions->setUri(url, meta, [=](const SoapMessage::Reply &, const QString &error) {
            if (!current())
                return;
            if (!error.isEmpty()) {
                failed(error);
                return;
            }
            actions->play([=](const SoapMessage::Reply &, const QString &error) {
                if (!current())
                    return;
                if (!error.isEmpty()) {
                    failed(error);
                    return;
                }
                // Polling starts only after Play has answered, and the first poll runs at once
                // rather than a second later.
                m_pushed = true;
                m_poll->start();
                poll();
            });
        });
    });
}

void DlnaMirror::poll()
{
    // At most one state request is in flight, so ticks that meet a slow renderer are skipped
    // rather than piling up.
    if (!m_actions || !m_pushed || m_polling)
        return;
    m_polling = true;
    const quintptr session = m_control->sessionHandle();
    m_actions->transportInfo(
        [this, session](const SoapMessage::Reply &reply, const QString &error) {
            m_polling = false;
            // Answers that come after finish(), after a new session, or while no session runs
            // (handle 0) are dropped.
            if (m_renderer.udn.isEmpty() || m_control->sessionHandle() != session || session == 0)
                return;
            if (!error.isEmpty()) {
                // Three failed polls in a row (about 3 s at one poll a second) end mirroring
                // without sending Stop. Any good answer resets the count.
                if (++m_missed >= missedPolls)
                    finish(tr("“%1” does not answer any more, so mirroring stopped.").arg(name()),
                           false);
                return;
            }
            m_missed = 0;
            onState(reply.out.value(QStringLiteral("CurrentTransportState")));
        });
}

void DlnaMirror::onState(const QString &state)
{
    if (state == QLatin1String("PLAYING")) {
        // Only the first PLAYING counts: it stops the start limit and shows the line once.
        if (m_playing)
            return;
        m_playing = true;
        m_startLimit->stop();
        qCInfo(lcMirror, "\"%s\" plays the mirrored screen", qPrintable(name()));
        emit statusChanged(tr("“%1” plays the mirrored screen.").arg(name()),
                           MirrorStatusEffect::Black);
        return;
    }
    // Paused on the TV's remote it is still the TV's to go on; stopped, it is over.
    if (m_playing &&
        (state == QLatin1String("STOPPED") || state == QLatin1String("NO_MEDIA_PRESENT")))
        finish(tr("“%1” stopped playing the mirrored screen, so mirroring stopped.").arg(name()),
               false);
}

void DlnaMirror::tvReleased(const QString &udn)
{
    // Only the renderer being mirrored to is affected; any other udn is ignored.
    if (!m_renderer.udn.isEmpty() && udn == m_renderer.udn)
        finish(tr("“%1” was disconnected, so mirroring to it stopped.").arg(name()), true);
}

// finish() itself stops the session and so causes runningChanged(false); m_finishing keeps that
// from re-entering it.
void DlnaMirror::onRunningChanged(bool running)
{
    // The session ended (stop, a push, failures given up): the TV stops too.
    if (!running && !m_finishing && !m_renderer.udn.isEmpty())
        finish(QString(), true);
}

void DlnaMirror::finish(const QString &text, bool stopRenderer)
{
    // Does nothing when no renderer is held, so a second call is harmless.
    if (m_renderer.udn.isEmpty())
        return;
    m_finishing = true;
    m_poll->stop();
    m_startLimit->stop();
    // m_actions is cleared before Stop is sent. When stopRenderer is set, the controls live until
    // the renderer answers and only then delete themselves, so the request is not cut off.
    if (RendererControl *actions = m_actions) {
        m_actions = nullptr;
        if (stopRenderer)
            actions->stop(
                [actions](const SoapMessage::Reply &, const QString &) { actions->deleteLater(); });
        else
            actions->deleteLater();
    }
    qCInfo(lcMirror, "mirroring to \"%s\" ends", qPrintable(name()));
    m_renderer = RendererInfo();
    m_pushed = m_playing = m_polling = false;
    // Only a live session is ended here; a session to a TV started meanwhile keeps running.
    if (m_control->isRunning() && m_control->isLive())
        m_control->stop();
    // An empty text leaves the status line as it is.
    if (!text.isEmpty())
        emit statusChanged(text, MirrorStatusEffect::Black);
    m_finishing = false;
}

#include "moc_dlnamirror.cpp"
