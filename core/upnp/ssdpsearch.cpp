/*
 * Runs one SSDP search for a media renderer at a single address. start sends a unicast and a
 * multicast M-SEARCH from an IPv4 socket on a system-chosen port, read parses the datagrams that
 * come back, and end reports the outcome and schedules deletion. The timeout, a bind or send
 * failure, the datagram cap and a matching answer all go through end. Its m_ended flag turns every
 * later call into a no-op.
 */
#include "core/upnp/ssdpsearch.h"

#include <QTimer>
#include <QUdpSocket>

SsdpSearch::SsdpSearch(const QHostAddress &address, QObject *parent)
    : QObject(parent), m_address(address), m_socket(new QUdpSocket(this)), m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    // On timeout an empty URL reaches end, which emits failed().
    connect(m_timer, &QTimer::timeout, this, [this]() { end(QUrl(), QString()); });
    connect(m_socket, &QUdpSocket::readyRead, this, &SsdpSearch::read);
}

QByteArray SsdpSearch::request(const QHostAddress &address, quint16 port)
{
    return "M-SEARCH * HTTP/1.1\r\nHOST: " + address.toString().toLatin1() + ':' +
           QByteArray::number(port) +
           "\r\nMAN: \"ssdp:discover\"\r\nMX: 1\r\n"
           "ST: urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
           "USER-AGENT: Linux UPnP/1.0 Lumavane/1.4\r\n\r\n";
}

void SsdpSearch::start(quint16 port)
{
    // The timer starts before the bind, so every path ends within timeoutMs. The failure paths use
    // a zero-delay timer, so failed() is emitted from the event loop after start has returned, not
    // inside it.
    m_timer->start(timeoutMs);
    // Unicast for networks that block multicast (UDA 1.1 devices answer it),
    // and the multicast group for devices that answer only there (libupnp);
    // only answers from the address asked count.
    const QHostAddress group(QStringLiteral("239.255.255.250"));
    if (!m_socket->bind(QHostAddress(QHostAddress::AnyIPv4), 0)) {
        QTimer::singleShot(0, this, [this]() { end(QUrl(), QString()); });
        return;
    }
    // A TTL of 2 lets the multicast request cross at most one router.
    m_socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 2);
    const bool unicast = m_socket->writeDatagram(request(m_address, port), m_address, port) >= 0;
    const bool multicast = m_socket->writeDatagram(request(group, 1900), group, 1900) >= 0;
    // The search fails at once only when both sends fail; if either went out, the timer or an
    // answer decides.
    if (!unicast && !multicast)
        QTimer::singleShot(0, this, [this]() { end(QUrl(), QString()); });
}

QUrl SsdpSearch::location(const QByteArray &datagram, QString *server)
{
    // Only a search answer or a NOTIFY announcement is read; anything else gives an empty URL.
    if (!datagram.startsWith("HTTP/1.1 200") && !datagram.startsWith("NOTIFY * HTTP/1.1"))
        return QUrl();
    QUrl found;
    const QList<QByteArray> lines = datagram.split('\n');
    for (const QByteArray &raw : lines) {
        const QByteArray line = raw.trimmed();
        const int colon = line.indexOf(':');
        // Lines without a colon, or starting with one, are skipped. Header names compare without
        // case, and a later LOCATION replaces an earlier one.
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "location")
            found = QUrl(QString::fromLatin1(value.left(1024)), QUrl::StrictMode);
        else if (name == "server" && server)
            *server = QString::fromLatin1(value.left(256));
    }
    // Only an absolute http URL with a non-empty host is returned.
    if (!found.isValid() || found.scheme() != QLatin1String("http") || found.host().isEmpty())
        return QUrl();
    return found;
}

void SsdpSearch::read()
{
    while (m_socket->hasPendingDatagrams() && !m_ended) {
        QHostAddress from;
        // The buffer holds at most 4096 bytes; the rest of a longer datagram is lost on read.
        QByteArray datagram(int(qMin<qint64>(m_socket->pendingDatagramSize(), 4096)), 0);
        m_socket->readDatagram(datagram.data(), datagram.size(), &from);
        // The 65th datagram ends the search as failed, even if it would have matched.
        if (++m_datagrams > 64) {
            end(QUrl(), QString());
            return;
        }
        QString server;
        // QHostAddress of a host name is null, so a LOCATION that names its host by name never
        // matches the address asked.
        const QUrl url = location(datagram, &server);
        // Only the address asked, and a description on that same address.
        if (url.isValid() && from.isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4) &&
            QHostAddress(url.host()).isEqual(m_address, QHostAddress::ConvertV4MappedToIPv4))
            end(url, server);
    }
}

void SsdpSearch::end(const QUrl &location, const QString &server)
{
    if (m_ended)
        return;
    m_ended = true;
    m_timer->stop();
    if (location.isValid())
        Q_EMIT found(location, server);
    else
        Q_EMIT failed();
    // The object deletes itself from the event loop after the single signal, so it must not be
    // used once found or failed has arrived.
    deleteLater();
}

#include "moc_ssdpsearch.cpp"
