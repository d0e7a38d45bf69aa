/*
 * Represents the TV running the Lumavane service, reading its id, name and address from the
 * session's current record each time they are asked. Binding sends a connect request through UDP
 * discovery and starts a timer that repeats it. The command server's connection signal stops the
 * timer and sets the linked state. Pushes are handed to the push service without checking the link
 * here.
 */
#include "core/tv/servicetv.h"

#include "core/base/peertext.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/linklog.h"
#include "core/link/pushservice.h"
#include "core/link/tventry.h"
#include "core/link/udpconnection.h"

#include <QTimer>

ServiceTv::ServiceTv(const TvListing &listing, const TvEntry *record, UdpConnection *discovery,
                     JsonCommandServer *link, PushService *push, QObject *parent)
    : Tv(parent), m_listing(listing), m_record(record), m_discovery(discovery), m_link(link),
      m_push(push), m_repeat(new QTimer(this))
{
    // The timer repeats reConnectReq every repeatBindMs (2 s) until the command connection comes;
    // without discovery it only ticks until then.
    m_repeat->setInterval(repeatBindMs);
    if (m_discovery)
        connect(m_repeat, &QTimer::timeout, m_discovery, &UdpConnection::reConnectReq);
    connect(m_link, &JsonCommandServer::signalClientConnected, this, [this](bool connected) {
        // A connection that goes without having been this TV's is the TV bound before.
        if (connected == m_linked)
            return;
        // The TV answered the bind, or its connection went: no more repeats either way.
        qCDebug(lcLink, "stopConnTimer ");
        m_repeat->stop();
        m_linked = connected;
        emit linkChanged(connected);
    });
}

Tv::Capabilities ServiceTv::capabilitiesFor(const QString &capability)
{
    Capabilities can =
        PushMedia | PushApp | RemoteKeys | Screenshots | TvFiles | TvApps | OneKey | Mirroring;
    // StoreInstall is added only when TvEntry judges the announced capability newer; the rest
    // holds for every service TV.
    if (TvEntry::isNewerCapability(capability))
        can |= StoreInstall;
    return can;
}

QString ServiceTv::id() const
{
    return m_record->mac;
}

QString ServiceTv::name() const
{
    return m_record->name;
}

QString ServiceTv::address() const
{
    return m_record->ip;
}

Tv::Capabilities ServiceTv::capabilities() const
{
    return capabilitiesFor(m_record->capability);
}

QString ServiceTv::whyNot(Capability capability) const
{
    if (can(capability))
        return QString();
    // StoreInstall, Transport and Volume are the only capabilities a service TV can lack; any
    // other answers empty.
    switch (capability) {
    case StoreInstall:
        return QObject::tr("This TV's Lumavane service is too old for the online store; "
                           "install app packages from the PC instead.");
    case Transport:
        return QObject::tr("The Lumavane TV service does not report playback, so it cannot be "
                           "paused, stopped or sought from here.");
    case Volume:
        return QObject::tr("The Lumavane TV service does not report its volume; use the "
                           "remote control's volume keys.");
    default:
        return QString();
    }
}

bool ServiceTv::isLinked() const
{
    return m_linked;
}

void ServiceTv::bind()
{
    qCDebug(lcLink).noquote() << "startConnTimer " + PeerText::forLog(m_listing.locator);
    // The first request goes out at once; the timer repeats it every 2 s.
    if (m_discovery)
        m_discovery->slotConnectReq(m_listing.locator);
    m_repeat->start();
}

void ServiceTv::unbind()
{
    // The repeats stop first; m_linked changes only when the command server reports the connection
    // gone.
    m_repeat->stop();
    m_link->unBindCurrDevice();
}

bool ServiceTv::pushMedia(const QString &path)
{
    return m_push->pushMovieUriToClient(path);
}

bool ServiceTv::pushApp(const QString &path)
{
    return m_push->pushAppUriToClient(path);
}

#include "moc_servicetv.cpp"
