/*
 * Listens on the mirror port and turns each accepted TCP connection into a MirrorConnection that
 * reads and decodes on its own thread. start sets up a non-blocking listening socket, and a
 * QSocketNotifier on the Qt event loop calls accept whenever a sender is waiting. accept tells the
 * current connection it has been preempted before the new one becomes current. Each connection's
 * finished signal leads to forget, which deletes it, and stop deletes every connection still held.
 */
#include "mirrorsink.h"

#include "eventlog.h"

#include <QSocketNotifier>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// A stalled sink lets its sender see the backlog soon, as a TV with little memory would.
constexpr int StallReceiveBuffer = 64 * 1024;
} // namespace

MirrorSink::MirrorSink(quint16 port, const MirrorBehaviour &behaviour, QObject *parent)
    : QObject(parent), m_port(port), m_behaviour(behaviour)
{
}

MirrorSink::~MirrorSink()
{
    stop();
}

bool MirrorSink::start()
{
    // With "refuse" no socket is opened at all, yet start reports success so the caller carries on
    // as with a working sink.
    if (m_behaviour.fault == QLatin1String("refuse")) {
        EventLog::write(QStringLiteral("mirror-refusing"), {{"port", int(m_port)}});
        return true;
    }
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set on the listening socket before listen, so the sockets it accepts take over the small
    // receive buffer.
    if (m_behaviour.fault == QLatin1String("stall")) {
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &StallReceiveBuffer,
                     sizeof StallReceiveBuffer);
    }
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(m_port);
    sa.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(m_listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        ::listen(m_listener, 4) != 0) {
        EventLog::write(QStringLiteral("error"),
                        {{"what", QStringLiteral("mirror port %1: %2")
                                      .arg(m_port)
                                      .arg(QString::fromLocal8Bit(strerror(errno)))}});
        ::close(m_listener);
        m_listener = -1;
        return false;
    }
    m_notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &MirrorSink::accept);
    EventLog::write(QStringLiteral("mirror-listening"), {{"port", int(m_port)}});
    return true;
}

void MirrorSink::stop()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_listener >= 0) {
        ::close(m_listener);
        m_listener = -1;
    }
    qDeleteAll(m_connections); // each closes its socket and joins its thread
    m_connections.clear();
}

void MirrorSink::accept()
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    const int fd =
        ::accept4(m_listener, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    char address[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &peer.sin_addr, address, sizeof address);
    // The old sender is told to go before the new connection exists; m_current is a QPointer, so a
    // connection already deleted through forget reads as null here.
    if (m_current)
        m_current->preempt();
    // Ids start at 1 and rise with every accepted connection, so no two connections of this sink
    // share one.
    auto *connection = new MirrorConnection(
        fd, m_nextId++, QStringLiteral("%1:%2").arg(address).arg(ntohs(peer.sin_port)), m_behaviour,
        this);
    connect(connection, &MirrorConnection::finished, this, &MirrorSink::forget);
    connect(connection, &MirrorConnection::image, this, &MirrorSink::image);
    m_connections.append(connection);
    m_current = connection;
    connection->start();
}

// Reached through each connection's finished signal; removing it from the list first keeps stop
// from deleting it a second time.
void MirrorSink::forget(MirrorConnection *connection)
{
    m_connections.removeOne(connection);
    delete connection;
}
