/*
 * Discovers TVs over UDP on one port. scanTv and ask send scan datagrams, and slotReadUdp reads
 * the answers in batches into m_tvList, which is bounded by evicting the entry whose m_lastSeen
 * stamp is oldest. slotConnectReq sends the bind datagram and remembers the address for
 * reConnectReq. m_lastSeen maps each listed entry's text to a value of the m_answers counter, so a
 * larger number means a more recent answer; the list and the map are changed together on every
 * insert and removal. Each change to the list goes out through listChanged as both updateTvList
 * and listingsChanged.
 */
#include "core/link/udpconnection.h"

#include "core/base/peertext.h"
#include "core/link/linklog.h"

#include <QHostInfo>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {
// toIPv4Address succeeds for a plain IPv4 address and for an IPv4-mapped IPv6 one, so both print
// as dotted a.b.c.d and the entry text built from the sender stays the same; any other address
// prints as QHostAddress gives it.
QString plainIpv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}
} // namespace

UdpConnection::UdpConnection(QObject *parent, quint16 port) : TvSource(parent), m_port(port)
{
    // A child: the port is free again as soon as discovery is gone.
    lanScanSocket = new QUdpSocket(this);
    connect(lanScanSocket, &QUdpSocket::readyRead, this, &UdpConnection::slotReadUdp);
}

bool UdpConnection::bind()
{
    return lanScanSocket->bind(QHostAddress::AnyIPv4, m_port);
}

QString UdpConnection::errorString() const
{
    return lanScanSocket->errorString();
}

QStringList UdpConnection::tvList() const
{
    QStringList texts;
    for (const TvEntry &entry : m_tvList)
        texts.append(entry.text);
    return texts;
}

TvListings UdpConnection::listings() const
{
    TvListings all;
    for (const TvEntry &entry : m_tvList)
        all.append(TvListing::fromServiceEntry(entry));
    return all;
}

UdpConnection::~UdpConnection() = default;

void UdpConnection::writeToUdp(const QByteArray &data, const QHostAddress &to)
{
    if (!lanScanSocket->isValid()) {
        qCWarning(lcLink, "Error:lanScanSocket is not valid!");
        return;
    }
    qCDebug(lcLink, "writeToUdp");
    // Datagrams always go to m_port, the port this socket is bound to, whatever port the peer
    // answered from.
    if (lanScanSocket->writeDatagram(data, to, m_port) != data.size())
        qCWarning(lcLink, "Warnning: something wrong may happened while writeToUdp!");
}

void UdpConnection::scanTv()
{
    // Clearing m_lastSeen with the list keeps the rule that only listed entries have a stamp; no
    // signal is emitted, so views keep the old list until the first answer arrives.
    m_tvList.clear();
    m_lastSeen.clear();
    const QByteArray scan = "lumavane:scan:" + QHostInfo::localHostName().toUtf8();
    writeToUdp(scan, QHostAddress::Broadcast);
    for (const QHostAddress &address : qAsConst(m_asked))
        writeToUdp(scan, address);
}

void UdpConnection::ask(const QHostAddress &address)
{
    m_asked.removeAll(address);
    m_asked.append(address);
    // Re-asking an address moves it to the end, so with maxAsked 16 a 17th distinct address drops
    // the one asked longest ago.
    while (m_asked.size() > maxAsked)
        m_asked.removeFirst();
    writeToUdp("lumavane:scan:" + QHostInfo::localHostName().toUtf8(), address);
}

void UdpConnection::sendBeacon()
{
    writeToUdp("lumavane:pc:" + QHostInfo::localHostName().toUtf8(), QHostAddress::Broadcast);
}

void UdpConnection::reConnectReq()
{
    qCDebug(lcLink, "reConnectReq");
    // Does nothing until slotConnectReq has chosen a TV.
    if (!m_boundAddress.isEmpty())
        writeToUdp("lumavane:bind", QHostAddress(m_boundAddress));
}

void UdpConnection::noteSeen(const QString &entryText)
{
    // Pre-increment gives every answer a distinct, growing stamp, so the min_element search in
    // slotReadUdp finds a single least recently seen entry.
    m_lastSeen.insert(entryText, ++m_answers);
}

void UdpConnection::slotReadUdp()
{
    // Cleared first, so that a call made by the timer can schedule the following batch.
    m_readScheduled = false;
    for (int read = 0; lanScanSocket->hasPendingDatagrams(); ++read) {
        // With readBatch 64, a burst of 200 datagrams is read as 64, 64, 64 and 8 over four turns
        // of the event loop, each later batch started by a zero-delay timer.
        if (read == readBatch) {
            // The rest waits for the next turn of the event loop.
            if (!m_readScheduled) {
                m_readScheduled = true;
                QTimer::singleShot(0, this, &UdpConnection::slotReadUdp);
            }
            return;
        }
        const qint64 size = lanScanSocket->pendingDatagramSize();
        // The size can be negative when the socket reports none pending; clamping keeps the buffer
        // size at 0 or more.
        QByteArray datagram(int(qMax<qint64>(size, 0)), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 got =
            lanScanSocket->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        // A failed read (-1) leaves an empty datagram, which matches neither prefix below and is
        // ignored.
        datagram.resize(int(qMax<qint64>(got, 0)));
        qCDebug(lcLink).noquote().nospace() << "datagram:" << PeerText::forLog(datagram);

        const QString from = plainIpv4(sender) + QLatin1Char(':') + QString::number(senderPort);
        if (datagram.startsWith("lumavane:tv:")) {
            const TvEntry entry = TvEntry::parse(from + QString::fromUtf8(datagram.mid(11)));
            // Known means the whole text matches: a TV answering again with identical fields only
            // refreshes its stamp, while one whose fields changed is added as a further entry.
            const bool known = m_lastSeen.contains(entry.text);
            if (!known) {
                // At maxTvs the entry with the smallest stamp is dropped before the new one is
                // appended, so the list never grows past maxTvs.
                if (m_tvList.size() >= maxTvs) {
                    // The TV that has been silent longest makes room.
                    auto oldest = std::min_element(
                        m_tvList.begin(), m_tvList.end(), [&](const TvEntry &a, const TvEntry &b) {
                            return m_lastSeen.value(a.text) < m_lastSeen.value(b.text);
                        });
                    m_lastSeen.remove(oldest->text);
                    m_tvList.erase(oldest);
                }
                m_tvList.append(entry);
            }
            noteSeen(entry.text);
            // Emitted for every tv answer, repeats of a known entry included.
            listChanged();
        } else if (datagram.startsWith("lumavane:down")) {
            for (int i = 0; i < m_tvList.size(); ++i) {
                // Only entries with more than one field are compared, and at most one entry is
                // removed per down datagram.
                if (m_tvList.at(i).fieldCount > 1 && m_tvList.at(i).source() == from) {
                    m_lastSeen.remove(m_tvList.at(i).text);
                    m_tvList.removeAt(i);
                    listChanged();
                    break;
                }
            }
        }
    }
}

void UdpConnection::listChanged()
{
    emit updateTvList(tvList());
    emit listingsChanged();
}

void UdpConnection::slotConnectReq(QString address)
{
    const TvEntry entry = TvEntry::parse(address);
    // Only the ip part is kept, so reConnectReq resends the bind to the same host; the datagram
    // goes to m_port, not to the entry's port.
    m_boundAddress = entry.ip;
    writeToUdp("lumavane:bind", QHostAddress(m_boundAddress));
    emit bindRequested(entry);
}

#include "moc_udpconnection.cpp"
