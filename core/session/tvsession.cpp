#include "core/session/tvsession.h"

#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/pushservice.h"
#include "core/link/udpconnection.h"
#include "core/media/mediaprobe.h"
#include "core/media/thumbnailcache.h"
#include "core/mediaserver/mediaserver.h"
#include "core/mirror/dlnamirror.h"
#include "core/mirror/libmirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/onekey/onekeyservice.h"
#include "core/remote/remoteservice.h"
#include "core/session/sendqueue.h"
#include "core/session/sessionlog.h"
#include "core/store/storebrowser.h"
#include "core/tv/dlnasource.h"
#include "core/tv/dlnatvfactory.h"
#include "core/tv/servicetvfactory.h"
#include "core/tv/tvfactory.h"
#include "core/tv/tvfinder.h"
#include "core/tvapps/tvappsservice.h"
#include "core/tvfiles/tvfilesservice.h"
#include "core/upnp/rendererdiscovery.h"

#include <QStandardPaths>
#include <QTimer>

namespace {

QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

} // namespace

TvSession::TvSession(Config &config, const NetworkPorts &ports, QObject *parent)
    : QObject(parent), m_config(config), m_settings(config), m_ports(ports), m_folders(&config),
      m_finder(new TvFinder(this)), m_discovery(new UdpConnection(this, ports.udp)),
      m_commandServer(new JsonCommandServer(&m_currentTv, this, ports.http)),
      m_fileServer(new HttpDownServer(&m_folders, this)),
      m_probe(new MediaProbe(cacheDir() + QStringLiteral("/mediaprobe.json"), this)),
      m_renderers(new RendererDiscovery(this)), m_dlnaSource(new DlnaSource(m_renderers, this)),
      m_remote(new RemoteService(m_commandServer, this)),
      m_tvFiles(new TvFilesService(m_commandServer, this)),
      m_tvApps(new TvAppsService(m_commandServer, this)),
      m_push(new PushService(m_commandServer, this)),
      m_oneKey(new OneKeyService(m_commandServer, this)), m_store(new StoreBrowser(config, this)),
      m_mirrorStream(new MirrorLiveStream(this)),
      m_mirrorLibrary(new LibMirror(m_mirrorStream, this)),
      m_mirror(new MirrorControl(m_mirrorLibrary, m_settings, this)),
      m_dlnaMirror(new DlnaMirror(m_mirror, m_mirrorStream, m_renderers, m_fileServer, this)),
      m_sendQueue(new SendQueue(m_fileServer, this)),
      m_thumbs(new ThumbnailCache(cacheDir() + QStringLiteral("/thumbnails"), this)),
      m_mediaServer(new MediaServer(m_probe, m_thumbs, this))
{
    m_fileServer->setHostCheck(true);
    // Peers behind a router are not answered, as the media server answers
    // none of them either; the linked TV always is.
    m_fileServer->setPeerCheck(&m_peers);
    m_fileServer->setMediaProbe(m_probe);
    m_fileServer->addRoute(QStringLiteral("/mirror.ts"),
                           [this](QHttpRequest *request, QHttpResponse *response) {
                               m_mirrorStream->serve(request, response);
                               return true;
                           });
    m_mediaServer->setFilePort(ports.http);
    m_mediaServer->setPorts(ports.dlna, ports.ssdp);
    qRegisterMetaType<Tv *>();
    m_finder->addSource(m_discovery);
    m_finder->addSource(m_dlnaSource);
    registerKind(
        std::make_unique<ServiceTvFactory>(&m_currentTv, m_discovery, m_commandServer, m_push));
    DlnaTv::Services dlna;
    dlna.discovery = m_renderers;
    dlna.probe = m_probe;
    dlna.fileServer = m_fileServer;
    dlna.folders = &m_folders;
    registerKind(std::make_unique<DlnaTvFactory>(dlna));

    connect(m_finder, &TvFinder::autoLinkFound, this, &TvSession::bindTo);
    connect(m_discovery, &UdpConnection::bindRequested, this, &TvSession::onBindRequested);
    connect(m_push, &PushService::filePushed, this,
            [this](const QString &folder) { m_folders.setLastPushDir(folder); });
    connect(this, &TvSession::tvChanged, m_sendQueue, &SendQueue::setTv);
    connect(this, &TvSession::linkChanged, m_sendQueue, &SendQueue::onLinkChanged);
    // The store is offered while a TV that installs from it is linked (the
    // apps page asks it once it is in view); the user's disconnect takes it
    // away (a link that drops by itself leaves it).
    connect(this, &TvSession::linkChanged, this, [this](bool linked) {
        if (linked && m_tv && m_tv->can(Tv::StoreInstall))
            m_store->offer();
    });
}

TvSession::~TvSession()
{
    // The TV goes first: it holds on to the command server and discovery.
    delete m_tv;
    // Then mirroring, whose session writes into the live stream until it has stopped.
    delete m_dlnaMirror;
    delete m_mirror;
    delete m_mirrorLibrary;
}

bool TvSession::bindDiscovery()
{
    return m_discovery->bind();
}

QString TvSession::discoveryError() const
{
    return m_discovery->errorString();
}

void TvSession::start()
{
    if (m_commandServer->listen(QHostAddress::AnyIPv4, m_ports.command))
        qCDebug(lcSession, "command server started.");
    if (m_fileServer->listen(QHostAddress::AnyIPv4, m_ports.http))
        qCDebug(lcSession, "http server started.");
    m_renderers->start();
    if (m_settings.flag(Settings::Flag::AutoLink)) {
        const Settings::LastTv last = m_settings.lastTv();
        Tv::Kind kind = Tv::Kind::ServiceTv;
        if (last.kind.isEmpty() || TvListing::kindFromName(last.kind, &kind))
            m_finder->startAutoLink(kind, last.id);
    }
    m_finder->start();
    m_started = true;
    // The same device to TVs across starts: its UDN is kept.
    QString udn = m_settings.dlnaServerUdn();
    if (!udn.startsWith(QLatin1String("uuid:"))) {
        udn = MediaServer::newUdn();
        m_settings.setDlnaServerUdn(udn);
    }
    m_mediaServer->setUdn(udn);
    updateMediaServer();
}

void TvSession::registerKind(std::unique_ptr<TvFactory> factory)
{
    m_factories.push_back(std::move(factory));
}

void TvSession::bindTo(const TvListing &listing)
{
    for (const std::unique_ptr<TvFactory> &factory : m_factories) {
        if (factory->kind() != listing.kind)
            continue;
        std::unique_ptr<Tv> tv = factory->create(listing);
        if (!tv)
            return;
        const QPointer<Tv> before = m_tv;
        setTv(tv.release());
        if (before)
            before->unbind();
        m_tv->bind();
        if (listing.kind != Tv::Kind::ServiceTv)
            m_settings.setLastTv(TvListing::kindName(listing.kind), m_tv->id());
        return;
    }
    qCWarning(lcSession).noquote()
        << "no way to bind a TV of kind" << TvListing::kindName(listing.kind);
}

void TvSession::setTv(Tv *tv)
{
    const bool wasLinked = isLinked();
    if (m_tv) {
        // Let go of, it is mirrored to no more.
        if (m_tv->kind() == Tv::Kind::DlnaRenderer)
            m_dlnaMirror->tvReleased(m_tv->id());
        m_tv->disconnect(this);
        // It may be the sender of the signal that has us here.
        m_tv->deleteLater();
    }
    m_tv = tv;
    m_peers.setAllowedAddresses(tv && !QHostAddress(tv->address()).isNull()
                                    ? QList<QHostAddress>{QHostAddress(tv->address())}
                                    : QList<QHostAddress>());
    if (tv) {
        tv->setParent(this);
        connect(tv, &Tv::linkChanged, this, &TvSession::onTvLinkChanged);
    }
    emit tvChanged(tv);
    if (wasLinked)
        emit linkChanged(false);
}

void TvSession::unbindTv()
{
    // Let go of first, so that its link going is not taken for a drop.
    const QPointer<Tv> tv = m_tv;
    clearCurrentTv();
    m_store->close();
    setTv(nullptr);
    if (tv)
        tv->unbind();
}

void TvSession::closeLink()
{
    if (!isLinked()) {
        QMetaObject::invokeMethod(this, &TvSession::linkClosed, Qt::QueuedConnection);
        return;
    }
    if (m_closing)
        return;
    m_closing = true;
    // Closing waits for the TV to let go (onTvLinkChanged), but no longer than
    // a TV that never does may hold the program.
    QTimer::singleShot(closeWaitMs, this, [this] {
        if (!m_closing)
            return;
        m_closing = false;
        qCDebug(lcSession, "the TV did not let go in time; closing anyway.");
        emit linkClosed();
    });
    m_tv->unbind();
}

void TvSession::pushMedia(const QString &path)
{
    m_mirror->whenSettled([this, path] {
        if (m_tv)
            m_tv->pushMedia(path);
    });
}

void TvSession::pushApp(const QString &path)
{
    if (m_tv)
        m_tv->pushApp(path);
}

bool TvSession::dlnaSharing() const
{
    return !m_settings.flag(Settings::Flag::DlnaShareOff);
}

void TvSession::setDlnaSharing(bool on)
{
    if (m_settings.setFlag(Settings::Flag::DlnaShareOff, !on))
        updateMediaServer();
}

void TvSession::sharesChanged()
{
    updateMediaServer();
}

void TvSession::updateMediaServer()
{
    QList<ContentTree::Share> shares;
    for (int i = 0; i < Settings::ShareSlots; ++i) {
        const std::optional<Settings::Share> share = m_settings.share(i);
        if (share && share->enabled && !share->path.isEmpty())
            shares.append({i, share->path});
    }
    // Nothing is announced before the program has started its servers.
    m_mediaServer->setEnabled(m_started && dlnaSharing());
    m_mediaServer->setShares(shares);
}

void TvSession::clearCurrentTv()
{
    m_currentTv.clear();
}

void TvSession::onTvLinkChanged(bool linked)
{
    emit linkChanged(linked);
    if (linked)
        return;
    // The TV went: it is chosen again, not taken back when it returns.
    clearCurrentTv();
    setTv(nullptr);
    if (m_closing) {
        m_closing = false;
        emit linkClosed();
    }
}

void TvSession::onBindRequested(const TvEntry &entry)
{
    // A TV that sent fewer than four fields is named by its port and has no
    // MAC; a capability it does not send leaves the known one as it is.
    m_currentTv.ip = entry.ip;
    if (entry.fieldCount > 3) {
        m_currentTv.mac = entry.mac;
        m_currentTv.name = entry.name;
        if (entry.fieldCount > 4)
            m_currentTv.capability = entry.capability;
    } else {
        m_currentTv.mac.clear();
        m_currentTv.name = entry.port;
    }
    m_currentTv.port = entry.port;
    m_currentTv.fieldCount = entry.fieldCount;
    m_currentTv.text = entry.text;
    m_settings.setLastTv(QString(), m_currentTv.mac);
    emit tvBindRequested(m_currentTv);
}

#include "moc_tvsession.cpp"
