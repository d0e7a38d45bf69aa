/*
 * A DLNA media server: an HTTP server for descriptions, control, events and thumbnails, an SSDP
 * responder, an event publisher, the content tree and the directory that answers Browse and
 * Search. update() starts serving only when the server is enabled and has at least one share. Each
 * request must come from a LAN peer and pass the Host check before it is routed by path and
 * method. Control bodies are gathered in full before dispatch(). A successful BrowseDirectChildren
 * adds its folder to a bounded watch list; a change to that folder drops its listings and queues a
 * container update, which goes out as one moderated event. After large answers and drained probes,
 * a timer drops expired listings and gives freed memory back to the system.
 */
#include "core/mediaserver/mediaserver.h"

#include "core/http/hostcheck.h"
#include "core/http/httppath.h"
#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"
#include "core/http/qhttpserver.h"
#include "core/media/mediaprobe.h"
#include "core/media/thumbnailcache.h"
#include "core/mediaserver/eventpublisher.h"
#include "core/mediaserver/mediaserverlog.h"
#include "core/mediaserver/searchcriteria.h"
#include "core/mediaserver/serverdescription.h"
#include "core/mediaserver/soapenvelope.h"
#include "core/mediaserver/sortcriteria.h"
#include "core/mediaserver/ssdpresponder.h"

#include <QFileSystemWatcher>
#include <QNetworkInterface>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>
#include <QUuid>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

const char xmlType[] = "text/xml; charset=\"utf-8\"";

// Content-Length is always the full body size, even for HEAD, where no body is sent, so HEAD
// reports the length a GET would get.
void answer(QHttpResponse *rsp, int status, const QByteArray &body = QByteArray(),
            const char *type = nullptr)
{
    if (type)
        rsp->setHeader(QStringLiteral("Content-Type"), QLatin1String(type));
    rsp->setHeader(QStringLiteral("Content-Length"), QString::number(body.size()));
    rsp->writeHead(status);
    rsp->end(rsp->isHeadOnly() ? QByteArray() : body);
}

// Maps the path segment after /upnp/control/ or /upnp/event/ to its service type; an unknown
// segment gives an empty string, which routes the request to 404 or 405.
QString serviceTypeOf(const QString &service)
{
    if (service == QLatin1String("cds"))
        return QLatin1String(ServerDescription::cdsType);
    if (service == QLatin1String("cm"))
        return QLatin1String(ServerDescription::cmType);
    if (service == QLatin1String("mrr"))
        return QLatin1String(ServerDescription::mrrType);
    return QString();
}

// The protocols the file server offers, for GetProtocolInfo.
QString sourceProtocols()
{
    // Each type becomes "http-get:*:<type>:*", joined with commas, such as
    // "http-get:*:video/mp4:*,http-get:*:video/x-matroska:*".
    const char *const mimes[] = {
        "video/mp4",       "video/x-matroska", "video/mp2t", "video/vnd.dlna.mpeg-tts",
        "video/x-msvideo", "video/x-ms-wmv",   "video/mpeg", "application/vnd.rn-realmedia-vbr",
        "audio/mpeg",      "image/jpeg",       "image/png",  "image/gif",
        "image/bmp"};
    QStringList out;
    for (const char *m : mimes)
        out << QStringLiteral("http-get:*:%1:*").arg(QLatin1String(m));
    return out.join(QLatin1Char(','));
}

} // namespace

MediaServer::MediaServer(MediaProbe *probe, ThumbnailCache *thumbnails, QObject *parent)
    : QObject(parent), m_probe(probe), m_thumbs(thumbnails), m_friendlyName(defaultFriendlyName()),
      m_udn(newUdn()), m_ssdp(new SsdpResponder(this)), m_events(new EventPublisher(this)),
      m_watcher(new QFileSystemWatcher(this)), m_moderation(new QTimer(this)),
      m_lanTimer(new QTimer(this)), m_trimTimer(new QTimer(this))
{
    // Nothing of a browse is kept once its listings expire. Large answers (a
    // DIDL-Lite of thousands of items, in three copies on its way out) and
    // the many small results of probes leave freed memory that glibc keeps
    // for the process; a moment after them it goes back to the system.
    m_trimTimer->setSingleShot(true);
    connect(m_trimTimer, &QTimer::timeout, this, &MediaServer::releaseMemory);
    if (m_probe)
        connect(m_probe, &MediaProbe::drained, this, [this]() { scheduleRelease(1000); });
    if (m_thumbs)
        connect(m_thumbs, &ThumbnailCache::drained, this, [this]() { scheduleRelease(1000); });
    if (m_probe) {
        // A file the probe does not know is queued only while the queue is below its cap, so
        // browsing a large folder cannot queue every file; returning false lists the item without
        // media information.
        m_tree.setInfoLookup([this](const QString &path, qint64 size, qint64 mtime,
                                    MediaInfo *info) {
            if (m_probe->lookup(path, size, mtime, info))
                return true;
            // Probed lazily, as folders are browsed: the answer goes with
            // what is known, the next browse finds the rest.
            if (m_probe->pending() < MediaProbe::maxPending)
                m_probe->request(path);
            return false;
        });
    }
    if (m_thumbs)
        m_tree.setThumbnailLookup([this](const QString &path, qint64 size, qint64 mtime) {
            return m_thumbs->lookup(path, size, mtime);
        });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, &MediaServer::folderChanged);
    // The first change starts the single-shot timer, and changes that arrive before it fires go
    // out in the same event.
    m_moderation->setSingleShot(true);
    m_moderation->setInterval(eventModerationMs);
    connect(m_moderation, &QTimer::timeout, this, &MediaServer::sendModeratedEvents);
    // While serving, the subnets are read again every five seconds, so that request checks and
    // callback checks follow interface changes.
    m_lanTimer->setInterval(5000);
    connect(m_lanTimer, &QTimer::timeout, this, [this]() {
        m_lan = LanNetworks::current();
        m_events->setLan(m_lan);
    });
}

MediaServer::~MediaServer()
{
    stopServing();
}

QString MediaServer::defaultFriendlyName()
{
    return QStringLiteral("Lumavane on ") + QSysInfo::machineHostName();
}

// Each MediaServer object gets a fresh random UDN.
QString MediaServer::newUdn()
{
    return QStringLiteral("uuid:") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// The ports take effect the next time serving starts; a running server keeps the ports it has.
void MediaServer::setPorts(quint16 httpPort, quint16 ssdpPort)
{
    m_httpPort = httpPort;
    m_ssdpPort = ssdpPort;
}

// This is the port actually bound, which differs from the one asked for when startServing fell
// back to any free port.
quint16 MediaServer::httpPort() const
{
    return m_http ? m_http->serverPort() : 0;
}

void MediaServer::setEnabled(bool enabled)
{
    m_enabled = enabled;
    update();
}

void MediaServer::setShares(const QList<ContentTree::Share> &shares)
{
    // The same list means the same index and path at each position. It only calls update(); any
    // other list resets the tree, bumps the system update ID and queues the root "0" as changed.
    bool same = shares.size() == m_shares.size();
    for (int i = 0; same && i < shares.size(); ++i)
        same =
            shares.at(i).index == m_shares.at(i).index && shares.at(i).path == m_shares.at(i).path;
    if (same) {
        update();
        return;
    }
    m_shares = shares;
    m_tree.setShares(shares);
    m_directory.bumpSystemUpdateId();
    m_changedIds.append(m_directory.containerChanged(QStringLiteral("0")));
    if (!m_moderation->isActive())
        m_moderation->start();
    update();
}

void MediaServer::update()
{
    // runningChanged is emitted only on a real transition, and not when starting fails.
    const bool want = m_enabled && !m_shares.isEmpty();
    if (want && !m_http) {
        if (startServing())
            emit runningChanged(true);
    } else if (!want && m_http) {
        stopServing();
        emit runningChanged(false);
    }
}

bool MediaServer::startServing()
{
    m_lan = LanNetworks::current();
    m_events->setLan(m_lan);
    m_http = new QHttpServer(this);
    // SOAP bodies are read to their end (or refused, closing) before the answer.
    m_http->setKeepAliveAfterBodies(true);
    connect(m_http, &QHttpServer::newRequest, this, &MediaServer::onRequest);
    // If the asked port is taken, any free port is tried; if 0 was asked and fails, there is no
    // second try. For example, an asked 49152 in use leaves the server on a port the system picks.
    if (!m_http->listen(QHostAddress::AnyIPv4, m_httpPort) &&
        (m_httpPort == 0 || !m_http->listen(QHostAddress::AnyIPv4, 0))) {
        qCWarning(lcMediaServer, "DLNA media server: cannot listen");
        delete m_http;
        m_http = nullptr;
        return false;
    }
    // SSDP advertises the port actually bound.
    m_ssdp->setDevice(m_udn, QLatin1String(ServerDescription::deviceType),
                      {QLatin1String(ServerDescription::cdsType),
                       QLatin1String(ServerDescription::cmType),
                       QLatin1String(ServerDescription::mrrType)},
                      QLatin1String(ServerDescription::descriptionPath), m_http->serverPort());
    // Without SSDP (the port taken) the server is still reachable by its address.
    m_ssdp->start(m_ssdpPort);
    m_lanTimer->start();
    qCInfo(lcMediaServer, "DLNA media server \"%s\" on port %u", qPrintable(m_friendlyName),
           m_http->serverPort());
    return true;
}

void MediaServer::stopServing()
{
    if (!m_http)
        return;
    m_ssdp->stop();
    m_lanTimer->stop();
    m_http->close();
    m_http->deleteLater();
    m_http = nullptr;
    // Watches end along with serving, so folders are watched again only as they are browsed after
    // the next start.
    const QStringList watched = m_watcher->directories();
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    m_watchOrder.clear();
    m_watchIds.clear();
    qCInfo(lcMediaServer, "DLNA media server stopped");
}

DidlWriter::Bases MediaServer::basesFor(const QString &local) const
{
    QHostAddress address(local);
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    const QString host = ok ? QHostAddress(v4).toString() : local;
    DidlWriter::Bases b;
    b.files = QStringLiteral("http://%1:%2").arg(host).arg(m_filePort);
    b.server = QStringLiteral("http://%1:%2").arg(host).arg(httpPort());
    return b;
}

void MediaServer::onRequest(QHttpRequest *req, QHttpResponse *rsp)
{
    // The request lives until its answer is done (a POST body arrives after this call).
    connect(rsp, &QHttpResponse::done, req, &QObject::deleteLater);
    // The request is also freed when the response is destroyed without reaching done.
    connect(rsp, &QObject::destroyed, req, &QObject::deleteLater);

    const QHostAddress peer(req->remoteAddress());
    // A peer outside the LAN subnets gets no answer at all: its connection is dropped.
    if (!m_lan.contains(peer)) {
        qCDebug(lcMediaServer, "refused a request from %s: not on our LAN",
                qPrintable(req->remoteAddress()));
        rsp->abortConnection();
        return;
    }
    // The address the request came in on answers most requests without
    // listing the machine's addresses.
    const QString host = req->header(QStringLiteral("Host"));
    const QHostAddress local(req->localAddress());
    // The check without the machine's addresses runs first, and the address list is only fetched
    // when that check fails.
    if (!HostCheck::allowed(host, local, {}) &&
        !HostCheck::allowed(host, local, QNetworkInterface::allAddresses())) {
        answer(rsp, 403);
        return;
    }
    const QString path = req->path();
    const auto method = req->method();
    const bool get = method == QHttpRequest::HTTP_GET || method == QHttpRequest::HTTP_HEAD;
    if (get && path == QLatin1String(ServerDescription::descriptionPath)) {
        answer(rsp, 200, ServerDescription::device(m_friendlyName, m_udn), xmlType);
    } else if (get && path == QLatin1String("/upnp/cds.xml")) {
        answer(rsp, 200, ServerDescription::cdsScpd(), xmlType);
    } else if (get && path == QLatin1String("/upnp/cm.xml")) {
        answer(rsp, 200, ServerDescription::cmScpd(), xmlType);
    } else if (get && path == QLatin1String("/upnp/mrr.xml")) {
        answer(rsp, 200, ServerDescription::mrrScpd(), xmlType);
    } else if (get && path.startsWith(QLatin1String("/upnp/thumb/")) &&
               path.endsWith(QLatin1String(".jpg"))) {
        // Cutting the 12-character "/upnp/thumb/" and the 4-character ".jpg" leaves the object ID,
        // so "/upnp/thumb/abc.jpg" gives "abc".
        serveThumbnail(path.mid(12, path.size() - 16), rsp);
    } else if (method == QHttpRequest::HTTP_POST &&
               path.startsWith(QLatin1String("/upnp/control/")) &&
               !serviceTypeOf(path.mid(14)).isEmpty()) {
        // 14 is the length of "/upnp/control/", leaving the service name such as "cds".
        handleControl(path.mid(14), req, rsp);
    } else if ((method == QHttpRequest::HTTP_SUBSCRIBE ||
                method == QHttpRequest::HTTP_UNSUBSCRIBE) &&
               path.startsWith(QLatin1String("/upnp/event/")) &&
               !serviceTypeOf(path.mid(12)).isEmpty()) {
        // 12 is the length of "/upnp/event/".
        handleEvent(path.mid(12), req, rsp);
    } else {
        // Unknown paths get 404 for GET, HEAD and POST; any other method gets 405.
        answer(rsp, get || method == QHttpRequest::HTTP_POST ? 404 : 405);
    }
}

void MediaServer::handleControl(const QString &service, QHttpRequest *req, QHttpResponse *rsp)
{
    const QString length = req->header(QStringLiteral("Content-Length"));
    // A declared length of more than nine digits, or one over the cap, is refused before any of
    // the body is read.
    if (!length.isEmpty() &&
        (length.size() > 9 || length.toLongLong() > SoapEnvelope::maxBodyBytes)) {
        // The last answer of this connection: it closes once the 413 is out,
        // and nothing of the body is read.
        rsp->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
        answer(rsp, 413);
        return;
    }
    // The body buffer is shared by both handlers. The QPointer turns calls that arrive after the
    // response is gone into no-ops.
    auto body = std::make_shared<QByteArray>();
    QPointer<QHttpResponse> response(rsp);
    connect(req, &QHttpRequest::data, this, [this, body, response](const QByteArray &piece) {
        // Once an answer such as a 413 has been written, later pieces are ignored.
        if (!response || response->headerWritten())
            return;
        if (body->size() + piece.size() > SoapEnvelope::maxBodyBytes) {
            // A chunked body that keeps coming: refused as it passes the cap.
            body->clear();
            response->setHeader(QStringLiteral("Connection"), QStringLiteral("close"));
            answer(response, 413);
            return;
        }
        body->append(piece);
    });
    // The call is dispatched only if the body was not refused on the way in.
    connect(req, &QHttpRequest::end, this, [this, service, body, req, response]() {
        if (response && !response->headerWritten())
            dispatch(service, *body, req, response);
    });
}

void MediaServer::dispatch(const QString &service, const QByteArray &body, QHttpRequest *req,
                           QHttpResponse *rsp)
{
    SoapEnvelope::Request call;
    QString why;
    // A body that does not parse, or that names an action of another service type, gets a SOAP
    // fault 401 inside an HTTP 500.
    if (!SoapEnvelope::parse(body, &call, &why)) {
        qCDebug(lcMediaServer, "bad SOAP request from %s: %s", qPrintable(req->remoteAddress()),
                qPrintable(why));
        answer(rsp, 500, SoapEnvelope::fault(401), xmlType);
        return;
    }
    const QString type = serviceTypeOf(service);
    if (call.serviceType != type) {
        answer(rsp, 500, SoapEnvelope::fault(401), xmlType);
        return;
    }
    ContentDirectory::Reply reply;
    const QString &a = call.action;
    if (service == QLatin1String("cds")) {
        if (a == QLatin1String("Browse")) {
            // The URLs in the result use the address the client reached us on.
            reply = m_directory.browse(call.args, basesFor(req->localAddress()));
            // Only a successful BrowseDirectChildren is watched; metadata browses and failures are
            // not.
            if (reply.error == 0 && call.args.value(QStringLiteral("BrowseFlag")) ==
                                        QLatin1String("BrowseDirectChildren"))
                watch(call.args.value(QStringLiteral("ObjectID")));
        } else if (a == QLatin1String("Search")) {
            reply = m_directory.search(call.args, basesFor(req->localAddress()));
        } else if (a == QLatin1String("GetSearchCapabilities")) {
            reply.out = {{QStringLiteral("SearchCaps"), SearchCriteria::capabilities()}};
        } else if (a == QLatin1String("GetSortCapabilities")) {
            reply.out = {{QStringLiteral("SortCaps"), SortCriteria::capabilities()}};
        } else if (a == QLatin1String("GetSystemUpdateID")) {
            reply.out = {{QStringLiteral("Id"), QString::number(m_directory.systemUpdateId())}};
        } else {
            reply.error = 401;
        }
    } else if (service == QLatin1String("cm")) {
        if (a == QLatin1String("GetProtocolInfo")) {
            reply.out = {{QStringLiteral("Source"), sourceProtocols()},
                         {QStringLiteral("Sink"), QString()}};
        } else if (a == QLatin1String("GetCurrentConnectionIDs")) {
            reply.out = {{QStringLiteral("ConnectionIDs"), QStringLiteral("0")}};
        } else if (a == QLatin1String("GetCurrentConnectionInfo")) {
            // Only connection ID "0" exists; any other value gets 706.
            if (call.args.value(QStringLiteral("ConnectionID")).trimmed() != QLatin1String("0"))
                reply.error = 706; // invalid connection reference
            else
                reply.out = {{QStringLiteral("RcsID"), QStringLiteral("-1")},
                             {QStringLiteral("AVTransportID"), QStringLiteral("-1")},
                             {QStringLiteral("ProtocolInfo"), QString()},
                             {QStringLiteral("PeerConnectionManager"), QString()},
                             {QStringLiteral("PeerConnectionID"), QStringLiteral("-1")},
                             {QStringLiteral("Direction"), QStringLiteral("Output")},
                             {QStringLiteral("Status"), QStringLiteral("OK")}};
        } else {
            reply.error = 401;
        }
    } else {
        // Windows Media's registrar: every device counts as authorized.
        if (a == QLatin1String("IsAuthorized") || a == QLatin1String("IsValidated"))
            reply.out = {{QStringLiteral("Result"), QStringLiteral("1")}};
        else if (a == QLatin1String("RegisterDevice"))
            reply.out = {{QStringLiteral("RegistrationRespMsg"), QString()}};
        else
            reply.error = 401;
    }
    if (reply.error) {
        answer(rsp, 500, SoapEnvelope::fault(reply.error), xmlType);
        return;
    }
    rsp->setHeader(QStringLiteral("EXT"), QString());
    const QByteArray out = SoapEnvelope::response(type, a, reply.out);
    answer(rsp, 200, out, xmlType);
    // Answers over 256 KiB are trimmed after one second, and others just after their listings have
    // expired.
    scheduleRelease(out.size() > 256 * 1024 ? 1000 : ContentTree::listingTtlMs + 100);
}

// The timer is only ever moved earlier: with 3000 ms left, a request for 1000 restarts it at 1000,
// while a request for 5100 leaves it as it is.
void MediaServer::scheduleRelease(int ms)
{
    if (!m_trimTimer->isActive() || m_trimTimer->remainingTime() > ms)
        m_trimTimer->start(ms);
}

void MediaServer::releaseMemory()
{
    // After dropping listings and trimming, a further run is set for 100 ms after the next kept
    // listing expires, until none is kept.
    const int next = m_tree.dropExpired();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
    if (next >= 0)
        scheduleRelease(next + 100);
}

void MediaServer::handleEvent(const QString &service, QHttpRequest *req, QHttpResponse *rsp)
{
    const QString sid = req->header(QStringLiteral("SID")).trimmed();
    if (req->method() == QHttpRequest::HTTP_UNSUBSCRIBE) {
        // An UNSUBSCRIBE without a SID gets 412.
        answer(rsp, sid.isEmpty() ? 412 : m_events->unsubscribe(sid));
        return;
    }
    // cds and cm send their evented variables as the first event; mrr subscribers get an empty
    // property set.
    EventPublisher::Variables initial;
    if (service == QLatin1String("cds")) {
        initial = {
            {QStringLiteral("SystemUpdateID"), QString::number(m_directory.systemUpdateId())},
            {QStringLiteral("ContainerUpdateIDs"), QString()}};
    } else if (service == QLatin1String("cm")) {
        initial = {{QStringLiteral("SourceProtocolInfo"), sourceProtocols()},
                   {QStringLiteral("SinkProtocolInfo"), QString()},
                   {QStringLiteral("CurrentConnectionIDs"), QStringLiteral("0")}};
    }
    QString newSid;
    int timeout = 0;
    const int status =
        m_events->subscribe(service, req->header(QStringLiteral("Callback")),
                            req->header(QStringLiteral("NT")).trimmed(), sid,
                            req->header(QStringLiteral("Timeout")), initial, &newSid, &timeout);
    // SID, TIMEOUT and SERVER are sent only with a 200.
    if (status == 200) {
        rsp->setHeader(QStringLiteral("SID"), newSid);
        rsp->setHeader(QStringLiteral("TIMEOUT"), QStringLiteral("Second-%1").arg(timeout));
        rsp->setHeader(QStringLiteral("SERVER"), QStringLiteral("Linux UPnP/1.0 Lumavane"));
    }
    answer(rsp, status);
}

void MediaServer::serveThumbnail(const QString &id, QHttpResponse *rsp)
{
    CdsObject o;
    // The ID is checked like any other: only thumbnails of items in ticked shares.
    const QByteArray jpeg = m_thumbs && m_tree.resolveItem(id, &o) && !o.localFile.isEmpty()
                                ? m_thumbs->read(o.localFile)
                                : QByteArray();
    // 404 covers a missing cache, an ID that does not resolve, an item with no local file, and a
    // thumbnail that is not ready.
    if (jpeg.isEmpty()) {
        answer(rsp, 404);
        return;
    }
    rsp->setHeader(QStringLiteral("contentFeatures.dlna.org"),
                   QStringLiteral("DLNA.ORG_PN=JPEG_TN;DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
                                  "DLNA.ORG_FLAGS=00900000000000000000000000000000"));
    rsp->setHeader(QStringLiteral("transferMode.dlna.org"), QStringLiteral("Interactive"));
    answer(rsp, 200, jpeg, "image/jpeg");
}

void MediaServer::watch(const QString &id)
{
    const QString folder = m_tree.localFolder(id);
    if (folder.isEmpty())
        return;
    // Moving the folder to the end keeps m_watchOrder least recently browsed first. The ID kept
    // for a folder is the first one it was browsed under.
    m_watchOrder.removeAll(folder);
    m_watchOrder.append(folder);
    if (!m_watchIds.contains(folder)) {
        m_watchIds.insert(folder, id);
        m_watcher->addPath(folder);
    }
    // Beyond maxWatched, the least recently browsed folders stop being watched.
    while (m_watchOrder.size() > maxWatched) {
        const QString oldest = m_watchOrder.takeFirst();
        m_watchIds.remove(oldest);
        m_watcher->removePath(oldest);
    }
}

void MediaServer::folderChanged(const QString &folder)
{
    // The folder's listings are dropped even when no ID is kept for it, so the next browse reads
    // it again.
    m_tree.invalidate(folder);
    const QString id = m_watchIds.value(folder);
    if (id.isEmpty())
        return;
    m_changedIds.append(m_directory.containerChanged(id));
    if (!m_moderation->isActive())
        m_moderation->start();
}

void MediaServer::sendModeratedEvents()
{
    if (m_changedIds.isEmpty())
        return;
    // Only the last pair of each container is kept, in the order of first appearance: "5,3",
    // "7,1", "5,4" go out as "5,4,7,1".
    m_changedIds.removeDuplicates();
    // Only the newest pair of each container counts.
    QHash<QString, QString> newest;
    QStringList order;
    for (const QString &pair : qAsConst(m_changedIds)) {
        // The container ID is the part of the pair before its first comma.
        const QString id = pair.section(QLatin1Char(','), 0, 0);
        if (!newest.contains(id))
            order.append(id);
        newest.insert(id, pair);
    }
    QStringList pairs;
    for (const QString &id : qAsConst(order))
        pairs.append(newest.value(id));
    m_changedIds.clear();
    m_events->notify(
        QStringLiteral("cds"),
        {{QStringLiteral("SystemUpdateID"), QString::number(m_directory.systemUpdateId())},
         {QStringLiteral("ContainerUpdateIDs"), pairs.join(QLatin1Char(','))}});
}

bool MediaServer::itemFor(const QString &objectId, const QHostAddress &renderer, QString *url,
                          QString *didl)
{
    CdsObject o;
    if (!m_tree.resolveItem(objectId, &o) || o.resPath.isEmpty())
        return false;
    // For a renderer outside every subnet, the URLs use 127.0.0.1. The DIDL-Lite uses the default
    // "*" filter, so every known property is written.
    const QHostAddress local = m_lan.localFor(renderer);
    const DidlWriter::Bases bases =
        basesFor(local.isNull() ? QStringLiteral("127.0.0.1") : local.toString());
    if (didl)
        *didl = DidlWriter::write({o}, DidlWriter::Filter(), bases);
    if (url)
        *url = bases.files + HttpPath::encode(o.resPath);
    return true;
}

#include "moc_mediaserver.cpp"
