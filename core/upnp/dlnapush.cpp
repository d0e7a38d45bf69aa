/*
 * Carries one push through its steps: start() gets the file's media information from the probe's
 * cache, from a probe with a time limit, or not at all, and hands it to send(), which acts only on
 * its first call. send() builds the metadata and chains the renderer calls: transportInfo, a stop
 * when something plays, setUri, then play. end() is the single exit that emits finished() and
 * deletes the object; metadata() and localAddressFor() are static and usable on their own.
 */
#include "core/upnp/dlnapush.h"

#include "core/media/dlnafeatures.h"
#include "core/media/mediainfo.h"
#include "core/media/mediaprobe.h"
#include "core/media/mediatypes.h"
#include "core/upnp/didllite.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/upnplog.h"

#include <QFileInfo>
#include <QTimer>
#include <QUdpSocket>

DlnaPush::DlnaPush(RendererControl *control, MediaProbe *probe, const RendererQuirks &quirks,
                   const QString &localPath, const QString &url, const QString &subtitleUrl,
                   QObject *parent)
    : QObject(parent), m_control(control), m_probe(probe), m_quirks(quirks), m_path(localPath),
      m_url(url), m_subtitleUrl(subtitleUrl), m_probeWait(new QTimer(this))
{
    m_probeWait->setSingleShot(true);
    // A probe that takes long (a slow disk) does not hold the push up: the
    // file goes without duration and profile.
    connect(m_probeWait, &QTimer::timeout, this, [this]() {
        // Without probe results only the MIME type from the file name is known.
        MediaInfo none;
        none.mimeType = MediaTypes::mimeType(m_path);
        send(none);
    });
}

QHostAddress DlnaPush::localAddressFor(const QHostAddress &renderer)
{
    QUdpSocket probe;
    // Connecting a UDP socket only picks a route and a local address; nothing is written to port
    // 9.
    probe.connectToHost(renderer, 9);
    return probe.waitForConnected(0) || probe.state() == QAbstractSocket::ConnectedState
               ? probe.localAddress()
               : QHostAddress();
}

QString DlnaPush::metadata(const RendererInfo &renderer, const RendererQuirks &quirks,
                           const QString &localPath, const MediaInfo &info, const QString &url,
                           const QString &subtitleUrl)
{
    const int flags = quirks.flagsFor(renderer);
    // A renderer marked NoMetadata gets an empty metadata string.
    if (flags & RendererQuirks::NoMetadata)
        return QString();
    const QString mime = MediaTypes::mimeType(localPath);
    // The DLNA profile goes into protocolInfo only where the quirks allow it for this renderer and
    // MIME type.
    const QString profile = quirks.profileAllowed(renderer, mime) ? info.dlnaProfile : QString();
    DidlLite::Item item;
    const QString name = QFileInfo(localPath).completeBaseName();
    item.title = flags & RendererQuirks::AsciiTitles ? RendererQuirks::asciiTitle(name) : name;
    item.kind = MediaTypes::kind(localPath);
    item.url = url;
    item.protocolInfo = DlnaFeatures::protocolInfo(mime, profile);
    item.size = QFileInfo(localPath).size();
    item.durationMs = info.durationMs;
    item.width = info.width;
    item.height = info.height;
    if (!subtitleUrl.isEmpty()) {
        item.subtitleUrl = subtitleUrl;
        item.subtitleType = MediaTypes::suffix(QUrl(subtitleUrl).path());
    }
    return DidlLite::item(item);
}

void DlnaPush::start()
{
    MediaInfo known;
    // With no probe, or a cached result, send() runs on the next event-loop turn, so finished()
    // never comes from inside start().
    if (!m_probe || m_probe->lookup(m_path, &known)) {
        if (!m_probe)
            known.mimeType = MediaTypes::mimeType(m_path);
        QTimer::singleShot(0, this, [this, known]() { send(known); });
        return;
    }
    connect(m_probe, &MediaProbe::probed, this, [this](const QString &path, const MediaInfo &info) {
        // The probe may report other files; only this path counts.
        if (path == m_path)
            send(info);
    });
    // Connected before request(), so a result reported at once is not missed; whichever of result
    // and timeout comes first is used, the other meets m_sent.
    m_probeWait->start(probeWaitMs);
    m_probe->request(m_path);
}

void DlnaPush::send(const MediaInfo &info)
{
    if (m_sent)
        return;
    m_sent = true;
    m_probeWait->stop();
    if (!m_control) {
        // The control is gone (the QPointer is null): the push fails with an empty error text.
        end(false, QString());
        return;
    }
    const QString meta =
        metadata(m_control->renderer(), m_quirks, m_path, info, m_url, m_subtitleUrl);
    RendererControl *control = m_control;
    // The callbacks run only while the control lives; the guard covers this
    // object going first.
    QPointer<DlnaPush> self(this);
    auto play = [self, control](const SoapMessage::Reply &, const QString &error) {
        if (!self)
            return;
        if (!error.isEmpty()) {
            self->end(false, error);
            return;
        }
        control->play([self](const SoapMessage::Reply &, const QString &error) {
            if (self)
                self->end(error.isEmpty(), error);
        });
    };
    const QString url = m_url;
    // Something else playing is stopped first: some renderers refuse a new
    // URI while they play.
    control->transportInfo(
        [control, url, meta, play](const SoapMessage::Reply &reply, const QString &) {
            // An error from transportInfo leaves the state empty, so nothing is stopped and setUri
            // follows.
            const QString state = reply.out.value(QStringLiteral("CurrentTransportState"));
            if (state == QLatin1String("PLAYING") || state == QLatin1String("PAUSED_PLAYBACK") ||
                state == QLatin1String("TRANSITIONING"))
                control->stop();
            control->setUri(url, meta, play);
        });
}

void DlnaPush::end(bool ok, const QString &error)
{
    if (m_ended)
        return;
    m_ended = true;
    if (!ok)
        qCWarning(lcUpnp, "push of %s failed: %s", qPrintable(m_path), qPrintable(error));
    Q_EMIT finished(ok, error);
    deleteLater();
}

#include "moc_dlnapush.cpp"
