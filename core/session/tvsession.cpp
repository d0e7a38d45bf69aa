#include "core/session/tvsession.h"

#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/pushservice.h"
#include "core/link/udpconnection.h"
#include "core/mirror/libmirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/onekey/onekeyservice.h"
#include "core/remote/remoteservice.h"
#include "core/session/sendqueue.h"
#include "core/session/sessionlog.h"
#include "core/store/storebrowser.h"
#include "core/tv/servicetvfactory.h"
#include "core/tv/tvfactory.h"
#include "core/tv/tvfinder.h"
#include "core/tvapps/tvappsservice.h"
#include "core/tvfiles/tvfilesservice.h"

#include <QTimer>

TvSession::TvSession(Config &config, const NetworkPorts &ports, QObject *parent)
    : QObject(parent), m_config(config), m_settings(config), m_ports(ports), m_folders(&config),
      m_finder(new TvFinder(this)), m_discovery(new UdpConnection(this, ports.udp)),
      m_commandServer(new JsonCommandServer(&m_currentTv, this, ports.http)),
      m_fileServer(new HttpDownServer(&m_folders, this)),
      m_remote(new RemoteService(m_commandServer, this)),
      m_tvFiles(new TvFilesService(m_commandServer, this)),
      m_tvApps(new TvAppsService(m_commandServer, this)),
      m_push(new PushService(m_commandServer, this)),
      m_oneKey(new OneKeyService(m_commandServer, this)), m_store(new StoreBrowser(config, this)),
      m_mirrorLibrary(new LibMirror(this)), m_mirror(new MirrorControl(m_mirrorLibrary, this)),
      m_sendQueue(new SendQueue(m_fileServer, this))
{
    m_fileServer->setHostCheck(true);
    qRegisterMetaType<Tv *>();
    m_finder->addSource(m_discovery);
    registerKind(
        std::make_unique<ServiceTvFactory>(&m_currentTv, m_discovery, m_commandServer, m_push));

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
    if (m_settings.flag(Settings::Flag::AutoLink)) {
        const Settings::LastTv last = m_settings.lastTv();
        Tv::Kind kind = Tv::Kind::ServiceTv;
        if (last.kind.isEmpty() || TvListing::kindFromName(last.kind, &kind))
            m_finder->startAutoLink(kind, last.id);
    }
    m_finder->start();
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
        m_tv->disconnect(this);
        // It may be the sender of the signal that has us here.
        m_tv->deleteLater();
    }
    m_tv = tv;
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
