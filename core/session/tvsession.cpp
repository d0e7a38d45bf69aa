#include "core/session/tvsession.h"

#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/udpconnection.h"
#include "core/media/mediaprobe.h"
#include "core/media/thumbnailcache.h"
#include "core/mediaserver/mediaserver.h"
#include "core/session/sendqueue.h"
#include "core/session/sessionlog.h"
#include "core/settings/sharelist.h"

#include <QStandardPaths>

namespace {

const char dlnaOffKey[] = "DLNA_SHARE_OFF";
const char dlnaUdnKey[] = "DLNA_SERVER_UDN";

QString cacheDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
}

} // namespace

TvSession::TvSession(Config &config, const NetworkPorts &ports, QObject *parent)
    : QObject(parent), m_config(config), m_ports(ports), m_folders(&config),
      m_discovery(new UdpConnection(this, ports.udp)),
      m_commandServer(new JsonCommandServer(&m_currentTv, this, ports.http)),
      m_fileServer(new HttpDownServer(&m_folders, this)),
      m_sendQueue(new SendQueue(m_commandServer, m_fileServer, &m_currentTv, this)),
      m_probe(new MediaProbe(cacheDir() + QStringLiteral("/mediaprobe.json"), this)),
      m_thumbs(new ThumbnailCache(cacheDir() + QStringLiteral("/thumbnails"), this)),
      m_mediaServer(new MediaServer(m_probe, m_thumbs, this))
{
    m_fileServer->setHostCheck(true);
    m_fileServer->setMediaProbe(m_probe);
    m_mediaServer->setFilePort(ports.http);
    m_mediaServer->setPorts(ports.dlna, ports.ssdp);
    connect(m_discovery, &UdpConnection::bindRequested, this, &TvSession::onBindRequested);
    connect(m_commandServer, &JsonCommandServer::filePushed, this,
            [this](const QString &folder) { m_folders.setLastPushDir(folder); });
}

TvSession::~TvSession() = default;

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
    if (!m_config.value(QStringLiteral("AUTO_LINK")).isEmpty())
        m_discovery->startAutoLink(m_config.value(QStringLiteral("LAST_MAC")));
    m_started = true;
    // The same device to TVs across starts: its UDN is kept.
    QString udn = m_config.value(QLatin1String(dlnaUdnKey));
    if (!udn.startsWith(QLatin1String("uuid:"))) {
        udn = MediaServer::newUdn();
        m_config.set(QLatin1String(dlnaUdnKey), udn);
        m_config.saveConfig();
    }
    m_mediaServer->setUdn(udn);
    updateMediaServer();
}

bool TvSession::dlnaSharing() const
{
    return m_config.value(QLatin1String(dlnaOffKey)).isEmpty();
}

void TvSession::setDlnaSharing(bool on)
{
    if (on == dlnaSharing())
        return;
    if (on)
        m_config.remove(QLatin1String(dlnaOffKey));
    else
        m_config.set(QLatin1String(dlnaOffKey), QStringLiteral("true"));
    m_config.saveConfig();
    updateMediaServer();
}

void TvSession::sharesChanged()
{
    updateMediaServer();
}

void TvSession::updateMediaServer()
{
    QList<ContentTree::Share> shares;
    for (int i = 0; i < ShareList::Limit; ++i) {
        const QString value = m_config.value(ShareList::key(i));
        if (value.size() > 1 && value.startsWith(QLatin1Char('1')))
            shares.append({i, value.mid(1)});
    }
    // Nothing is announced before the program has started its servers.
    m_mediaServer->setEnabled(m_started && dlnaSharing());
    m_mediaServer->setShares(shares);
}

void TvSession::clearCurrentTv()
{
    m_currentTv.clear();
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
    m_config.set(QStringLiteral("LAST_MAC"), m_currentTv.mac);
    m_config.saveConfig();
    emit tvBindRequested(m_currentTv);
}
