/*
 * Runs SSDP for one device. start() binds the listening socket, joins the multicast group on each
 * multicast-capable LanNetworks entry, then sends byebye and alive; timers repeat alive and poll
 * for interface changes. An incoming M-SEARCH passes parseSearch(), a LAN-origin check,
 * targetsFor() and the per-source token bucket in admit(), and is then queued with a random delay.
 * sendDue() sends due answers through per-interface sender sockets and rearms the single-shot
 * timer for the next one. Every message is built from the values setDevice() stored.
 */
#include "core/mediaserver/ssdpresponder.h"

#include "core/base/version.h"
#include "core/mediaserver/mediaserverlog.h"

#include <QDateTime>
#include <QLocale>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QTimer>
#include <QUdpSocket>
#include <algorithm>

namespace {

// The standard SSDP multicast group; NOTIFY messages go to it on port 1900.
const QHostAddress group(QStringLiteral("239.255.255.250"));

QString serverHeader()
{
    return QStringLiteral("Linux UPnP/1.0 Lumavane/") + versionNumber();
}

} // namespace

// The three timers are children of this object. Only the due timer is single-shot, and sendDue()
// rearms it whenever answers wait.
SsdpResponder::SsdpResponder(QObject *parent)
    : QObject(parent), m_dueTimer(new QTimer(this)), m_announceTimer(new QTimer(this)),
      m_interfaceTimer(new QTimer(this))
{
    m_clock.start();
    m_dueTimer->setSingleShot(true);
    connect(m_dueTimer, &QTimer::timeout, this, &SsdpResponder::sendDue);
    m_announceTimer->setInterval(announceIntervalMs);
    connect(m_announceTimer, &QTimer::timeout, this, [this]() { announce(true); });
    // Interfaces come and go (a cable, Wi-Fi): joined and announced where new.
    m_interfaceTimer->setInterval(5000);
    connect(m_interfaceTimer, &QTimer::timeout, this, &SsdpResponder::checkInterfaces);
}

SsdpResponder::~SsdpResponder()
{
    stop();
}

void SsdpResponder::setDevice(const QString &udn, const QString &deviceType,
                              const QStringList &serviceTypes, const QString &descriptionPath,
                              quint16 httpPort)
{
    m_udn = udn;
    m_deviceType = deviceType;
    m_serviceTypes = serviceTypes;
    m_descriptionPath = descriptionPath;
    m_httpPort = httpPort;
}

bool SsdpResponder::start(quint16 port)
{
    // Already running: this returns true without rebinding, and port is ignored.
    if (m_socket)
        return true;
    m_port = port;
    m_socket = new QUdpSocket(this);
    if (!m_socket->bind(QHostAddress::AnyIPv4, port,
                        QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint)) {
        qCWarning(lcMediaServer, "SSDP: cannot bind port %u: %s", port,
                  qPrintable(m_socket->errorString()));
        delete m_socket;
        m_socket = nullptr;
        return false;
    }
    m_socket->setReadBufferSize(64 * 1024);
    connect(m_socket, &QUdpSocket::readyRead, this, &SsdpResponder::readDatagrams);
    // The LAN snapshot is taken before joinGroups() and announce(), which both walk it.
    m_lan = LanNetworks::current();
    joinGroups();
    announce(false); // a stale entry from an earlier run goes first
    announce(true);
    m_announceTimer->start();
    m_interfaceTimer->start();
    return true;
}

void SsdpResponder::stop()
{
    if (!m_socket)
        return;
    // The byebye has to go first: announce() returns at once when m_socket is null, and it sends
    // through the sender sockets deleted below.
    announce(false);
    m_announceTimer->stop();
    m_interfaceTimer->stop();
    m_dueTimer->stop();
    m_pending.clear();
    m_buckets.clear();
    qDeleteAll(m_senders);
    m_senders.clear();
    delete m_socket;
    m_socket = nullptr;
}

void SsdpResponder::joinGroups()
{
    for (const LanNetworks::Net &n : m_lan.nets()) {
        if (!n.multicast)
            continue;
        const QNetworkInterface iface = QNetworkInterface::interfaceFromIndex(n.interfaceIndex);
        if (!m_socket->joinMulticastGroup(group, iface))
            qCDebug(lcMediaServer, "SSDP: cannot join the group on %s",
                    qPrintable(n.interfaceName));
    }
}

// On any LAN change the senders are dropped, since each is bound to an address that may be gone.
// The alive announce that follows recreates them on demand.
void SsdpResponder::checkInterfaces()
{
    const LanNetworks now = LanNetworks::current();
    if (now == m_lan)
        return;
    m_lan = now;
    qDeleteAll(m_senders);
    m_senders.clear();
    joinGroups();
    announce(true);
}

// One sender per interface, bound to its address on an ephemeral port so that multicasts and
// answers leave from that address; TTL 2 keeps multicasts near the LAN. A failed bind is not
// cached, so the next call tries again.
QUdpSocket *SsdpResponder::senderFor(const LanNetworks::Net &net)
{
    if (QUdpSocket *s = m_senders.value(net.interfaceIndex))
        return s;
    auto *s = new QUdpSocket(this);
    if (!s->bind(net.address, 0)) {
        delete s;
        return nullptr;
    }
    s->setMulticastInterface(QNetworkInterface::interfaceFromIndex(net.interfaceIndex));
    s->setSocketOption(QAbstractSocket::MulticastTtlOption, 2);
    // Nothing is read on these sockets; answers to them are not ours to take.
    s->setReadBufferSize(1);
    m_senders.insert(net.interfaceIndex, s);
    return s;
}

QString SsdpResponder::location(const QHostAddress &local) const
{
    return QStringLiteral("http://%1:%2%3")
        .arg(local.toString())
        .arg(m_httpPort)
        .arg(m_descriptionPath);
}

// The UDN target is its own USN; any other target follows it after "::", so upnp:rootdevice with
// UDN uuid:x gives uuid:x::upnp:rootdevice.
QString SsdpResponder::usnFor(const QString &target) const
{
    return target == m_udn ? m_udn : m_udn + QStringLiteral("::") + target;
}

QByteArray SsdpResponder::notifyMessage(const QString &target, const QHostAddress &local,
                                        bool alive) const
{
    QString m = QStringLiteral("NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\n");
    // Only alive carries CACHE-CONTROL, LOCATION and SERVER; a byebye has just NT, NTS and USN.
    if (alive)
        m += QStringLiteral("CACHE-CONTROL: max-age=%1\r\nLOCATION: %2\r\nSERVER: %3\r\n")
                 .arg(maxAgeSeconds)
                 .arg(location(local), serverHeader());
    m += QStringLiteral("NT: %1\r\nNTS: %2\r\nUSN: %3\r\n\r\n")
             .arg(target, alive ? QStringLiteral("ssdp:alive") : QStringLiteral("ssdp:byebye"),
                  usnFor(target));
    return m.toUtf8();
}

QByteArray SsdpResponder::answerMessage(const QString &target, const QHostAddress &local) const
{
    // The C locale keeps day and month names in English, as HTTP dates require, whatever the
    // system locale.
    const QString date = QLocale::c().toString(QDateTime::currentDateTimeUtc(),
                                               QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) +
                         QStringLiteral(" GMT");
    return QStringLiteral("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=%1\r\nDATE: %2\r\nEXT:\r\n"
                          "LOCATION: %3\r\nSERVER: %4\r\nST: %5\r\nUSN: %6\r\n"
                          "Content-Length: 0\r\n\r\n")
        .arg(maxAgeSeconds)
        .arg(date, location(local), serverHeader(), target, usnFor(target))
        .toUtf8();
}

void SsdpResponder::announce(bool alive)
{
    if (!m_socket)
        return;
    // One datagram per target per interface: with three service types, that is 6 per interface.
    QStringList targets{QStringLiteral("upnp:rootdevice"), m_udn, m_deviceType};
    targets += m_serviceTypes;
    for (const LanNetworks::Net &n : m_lan.nets()) {
        if (!n.multicast)
            continue;
        QUdpSocket *s = senderFor(n);
        if (!s)
            continue;
        for (const QString &t : qAsConst(targets))
            s->writeDatagram(notifyMessage(t, n.address, alive), group, 1900);
    }
}

bool SsdpResponder::parseSearch(const QByteArray &datagram, QString *st, int *mx)
{
    const QList<QByteArray> lines = datagram.split('\n');
    if (lines.isEmpty() || !lines.first().trimmed().startsWith("M-SEARCH * HTTP/1.1"))
        return false;
    bool discover = false;
    *mx = 1;
    st->clear();
    // Reads at most 31 header lines and skips lines with no name before a colon. MX defaults to 1
    // and is clamped to 0..5, and ST keeps only its first 256 bytes.
    for (int i = 1; i < lines.size() && i < 32; ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toUpper();
        const QByteArray value = line.mid(colon + 1).trimmed();
        // MAN must match exactly, quotes included.
        if (name == "MAN")
            discover = value == "\"ssdp:discover\"";
        else if (name == "ST")
            *st = QString::fromUtf8(value.left(256));
        else if (name == "MX")
            *mx = qBound(0, value.toInt(), 5);
    }
    return discover && !st->isEmpty();
}

QStringList SsdpResponder::targetsFor(const QString &st) const
{
    QStringList all{QStringLiteral("upnp:rootdevice"), m_udn, m_deviceType};
    all += m_serviceTypes;
    if (st == QLatin1String("ssdp:all"))
        return all;
    return all.contains(st) ? QStringList{st} : QStringList();
}

// Token bucket per IPv4 source, starting full at burstPerSource and refilled at refillPerSecond. A
// source that spent all 8 tokens has 1 again after 500 ms. Non-IPv4 peers are refused.
bool SsdpResponder::admit(const QHostAddress &peer)
{
    bool ok = false;
    const quint32 key = peer.toIPv4Address(&ok);
    if (!ok)
        return false;
    auto it = m_buckets.find(key);
    if (it == m_buckets.end()) {
        if (m_buckets.size() >= maxSources) {
            // Forget the sources that have refilled completely; if none has,
            // a new source waits until one does.
            for (auto b = m_buckets.begin(); b != m_buckets.end();) {
                // A bucket counts as refilled when its tokens plus the refill since its last use
                // reach the burst. For example, 3 tokens idle for 2.5 s gives 3 + 5 = 8, so it is
                // forgotten.
                if (b->since.elapsed() * refillPerSecond / 1000.0 + b->tokens >= burstPerSource)
                    b = m_buckets.erase(b);
                else
                    ++b;
            }
            if (m_buckets.size() >= maxSources)
                return false;
        }
        it = m_buckets.insert(key, Bucket());
        it->since.start();
    }
    // restart() both reads and resets the elapsed time, so each call credits only the time since
    // the previous one, capped at the burst.
    it->tokens =
        qMin<double>(burstPerSource, it->tokens + it->since.restart() * refillPerSecond / 1000.0);
    if (it->tokens < 1.0)
        return false;
    it->tokens -= 1.0;
    return true;
}

void SsdpResponder::readDatagrams()
{
    // At most 64 datagrams per call; any left over are read in a later event-loop turn through the
    // zero-delay single shot below.
    for (int n = 0; n < 64 && m_socket && m_socket->hasPendingDatagrams(); ++n) {
        const QNetworkDatagram d = m_socket->receiveDatagram(2048);
        QString st;
        int mx = 1;
        if (!parseSearch(d.data(), &st, &mx))
            continue;
        // The answer is sent from our address on the searcher's subnet; a null address means the
        // sender is on none of our nets.
        const QHostAddress local = m_lan.localFor(d.senderAddress());
        if (local.isNull())
            continue; // not from our LAN
        const QStringList targets = targetsFor(st);
        if (targets.isEmpty())
            continue;
        if (!admit(d.senderAddress()) || m_pending.size() >= maxPendingAnswers) {
            ++m_dropped;
            continue;
        }
        Pending p;
        p.peer = d.senderAddress();
        p.port = quint16(d.senderPort());
        p.local = local;
        p.targets = targets;
        // MX 0 makes the answer due at once. Otherwise the delay is uniform up to min(MX seconds,
        // maxDelayMs): MX 3 gives bounded(1001), so 0 to 1000 ms.
        const int delay =
            mx <= 0 ? 0 : QRandomGenerator::global()->bounded(qMin(mx * 1000, maxDelayMs) + 1);
        p.dueMs = m_clock.elapsed() + delay;
        m_pending.append(p);
    }
    if (m_socket && m_socket->hasPendingDatagrams())
        QTimer::singleShot(0, this, &SsdpResponder::readDatagrams);
    // Answers already due, such as MX 0 ones, go out now without waiting for the timer.
    sendDue();
}

void SsdpResponder::sendDue()
{
    const qint64 now = m_clock.elapsed();
    qint64 next = -1;
    for (int i = 0; i < m_pending.size();) {
        const Pending &p = m_pending.at(i);
        if (p.dueMs > now) {
            next = next < 0 ? p.dueMs : qMin(next, p.dueMs);
            ++i;
            continue;
        }
        // The answer leaves through the net whose address was chosen as local, and on loopback
        // through the listening socket. If no net matches any more or no sender binds, the answer
        // is removed without being counted.
        for (const LanNetworks::Net &n : m_lan.nets()) {
            if (n.address != p.local)
                continue;
            QUdpSocket *s = n.loopback ? m_socket : senderFor(n);
            if (!s)
                break;
            for (const QString &t : p.targets)
                s->writeDatagram(answerMessage(t, p.local), p.peer, p.port);
            ++m_answered;
            break;
        }
        m_pending.removeAt(i);
    }
    // The timer is rearmed for the earliest answer still waiting, and is left alone when none
    // waits.
    if (next >= 0)
        m_dueTimer->start(int(qMax<qint64>(0, next - now)));
}

#include "moc_ssdpresponder.cpp"
