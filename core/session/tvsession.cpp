#include "core/session/tvsession.h"

#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/udpconnection.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/session/sendqueue.h"
#include "core/session/sessionlog.h"

TvSession::TvSession(Config &config, const NetworkPorts &ports, QObject *parent)
    : QObject(parent), m_config(config), m_ports(ports), m_folders(&config),
      m_discovery(new UdpConnection(this, ports.udp)),
      m_commandServer(new JsonCommandServer(&m_currentTv, this, ports.http)),
      m_fileServer(new HttpDownServer(&m_folders, this)),
      m_sendQueue(new SendQueue(m_commandServer, m_fileServer, &m_currentTv, this)),
      m_mirrorStream(new MirrorLiveStream(this))
{
    m_fileServer->addRoute(QStringLiteral("/mirror.ts"),
                           [this](QHttpRequest *request, QHttpResponse *response) {
                               m_mirrorStream->serve(request, response);
                               return true;
                           });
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
