/*
 * Accepts TCP connections with its own non-blocking accept loop on the listening descriptor, wraps
 * each in a QHttpConnection owned by this server, and relays the connections' request and write
 * signals. A socket notifier on the listener triggers the loop; when the process runs out of
 * descriptors or memory, the notifier is disabled and a single-shot timer enables it again, so
 * queued connections wait in the kernel instead of spinning. Status reason texts live in a shared
 * static table that each server constructor fills.
 */
#include "core/http/qhttpserver.h"

#include "core/http/qhttpconnection.h"
#include "core/http/qhttprequest.h"
#include "core/http/qhttpresponse.h"

#include "core/http/httplog.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace {
QHash<int, QString> &statusTable()
{
    // One table for the whole process, so statusText works as a static function without a server
    // object.
    static QHash<int, QString> table;
    return table;
}

void fillStatusTable()
{
    QHash<int, QString> &t = statusTable();
    t[100] = QStringLiteral("Continue");
    t[101] = QStringLiteral("Switching Protocols");
    t[102] = QStringLiteral("Processing");
    t[200] = QStringLiteral("OK");
    t[201] = QStringLiteral("Created");
    t[202] = QStringLiteral("Accepted");
    t[203] = QStringLiteral("Non-Authoritative Information");
    t[204] = QStringLiteral("No Content");
    t[205] = QStringLiteral("Reset Content");
    t[206] = QStringLiteral("Partial Content");
    t[207] = QStringLiteral("Multi-Status");
    t[300] = QStringLiteral("Multiple Choices");
    t[301] = QStringLiteral("Moved Permanently");
    t[302] = QStringLiteral("Moved Temporarily");
    t[303] = QStringLiteral("See Other");
    t[304] = QStringLiteral("Not Modified");
    t[305] = QStringLiteral("Use Proxy");
    t[307] = QStringLiteral("Temporary Redirect");
    t[400] = QStringLiteral("Bad Request");
    t[401] = QStringLiteral("Unauthorized");
    t[402] = QStringLiteral("Payment Required");
    t[403] = QStringLiteral("Forbidden");
    t[404] = QStringLiteral("Not Found");
    t[405] = QStringLiteral("Method Not Allowed");
    t[406] = QStringLiteral("Not Acceptable");
    t[407] = QStringLiteral("Proxy Authentication Required");
    t[408] = QStringLiteral("Request Time-out");
    t[409] = QStringLiteral("Conflict");
    t[410] = QStringLiteral("Gone");
    t[411] = QStringLiteral("Length Required");
    t[412] = QStringLiteral("Precondition Failed");
    t[413] = QStringLiteral("Request Entity Too Large");
    t[414] = QStringLiteral("Request-URI Too Large");
    t[415] = QStringLiteral("Unsupported Media Type");
    t[416] = QStringLiteral("Requested Range Not Satisfiable");
    t[417] = QStringLiteral("Expectation Failed");
    t[418] = QStringLiteral("I\"m a teapot");
    t[422] = QStringLiteral("Unprocessable Entity");
    t[423] = QStringLiteral("Locked");
    t[424] = QStringLiteral("Failed Dependency");
    t[425] = QStringLiteral("Unordered Collection");
    t[426] = QStringLiteral("Upgrade Required");
    t[500] = QStringLiteral("Internal Server Error");
    t[501] = QStringLiteral("Not Implemented");
    t[502] = QStringLiteral("Bad Gateway");
    t[503] = QStringLiteral("Service Unavailable");
    t[504] = QStringLiteral("Gateway Time-out");
    t[505] = QStringLiteral("HTTP Version not supported");
    t[506] = QStringLiteral("Variant Also Negotiates");
    t[507] = QStringLiteral("Insufficient Storage");
    t[509] = QStringLiteral("Bandwidth Limit Exceeded");
    t[510] = QStringLiteral("Not Extended");
}
} // namespace

QHttpServer::QHttpServer(QObject *parent) : QObject(parent), m_acceptPause(new QTimer(this))
{
    // Each constructor rewrites the same entries, so building several servers leaves the table
    // unchanged.
    fillStatusTable();
    m_acceptPause->setSingleShot(true);
    // The 250 ms pause bounds how often a process short of descriptors retries accept.
    m_acceptPause->setInterval(250);
    connect(m_acceptPause, &QTimer::timeout, this, &QHttpServer::resumeAccepting);
}

QHttpServer::~QHttpServer()
{
    // Stopping accepts first means no new connection can be added while the existing ones are
    // deleted.
    close();
    // Connections go first, while this object is still whole: their responses
    // report done to users that may be about to disappear.
    const auto connections = findChildren<QHttpConnection *>(QString(), Qt::FindDirectChildrenOnly);
    qDeleteAll(connections);
}

bool QHttpServer::listen(const QHostAddress &address, quint16 port)
{
    // Calling listen again replaces any earlier listener instead of keeping two.
    close();
    m_tcpServer = new QTcpServer(this);
    if (!m_tcpServer->listen(address, port)) {
        // A listener that failed to bind is discarded, so isListening reports false afterwards.
        delete m_tcpServer;
        m_tcpServer = nullptr;
        return false;
    }
    // Connections are taken by this server's own accept loop, which can tell
    // a lack of descriptors from a peer that gave up, and wait out the former.
    m_tcpServer->pauseAccepting();
    m_acceptNotifier =
        new QSocketNotifier(m_tcpServer->socketDescriptor(), QSocketNotifier::Read, this);
    connect(m_acceptNotifier, &QSocketNotifier::activated, this, &QHttpServer::newConnection);
    return true;
}

void QHttpServer::close()
{
    if (!m_tcpServer)
        return;
    m_acceptPause->stop();
    // The notifier watches the listener's descriptor, so it is removed before that descriptor is
    // closed.
    delete m_acceptNotifier;
    m_acceptNotifier = nullptr;
    m_tcpServer->close();
    // deleteLater rather than delete, because close can be reached from a slot running under the
    // listener's own signals.
    m_tcpServer->deleteLater();
    m_tcpServer = nullptr;
}

quint16 QHttpServer::serverPort() const
{
    return m_tcpServer ? m_tcpServer->serverPort() : 0;
}

QString QHttpServer::statusText(int code)
{
    // Codes outside the table, 306 for example, return an empty string, which writeHead then puts
    // into the status line as is.
    return statusTable().value(code);
}

const QHash<int, QString> &QHttpServer::statusCodes()
{
    return statusTable();
}

void QHttpServer::resumeAccepting()
{
    if (m_acceptNotifier)
        m_acceptNotifier->setEnabled(true);
}

void QHttpServer::newConnection()
{
    if (!m_tcpServer || !m_acceptNotifier)
        return;
    const int listener = int(m_tcpServer->socketDescriptor());
    // A bounded number per turn of the event loop; the notifier fires again
    // while connections wait.
    for (int i = 0; i < 64; ++i) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // These errors belong to a single connection that failed while queued; the loop moves
            // on to the next one, and each still uses one of the 64 turns.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO)
                continue;
            // Any other error, EAGAIN when the queue is empty included, ends this round and leaves
            // the notifier enabled.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // The connection stays queued in the kernel; accepting again
                // at once would only fail again, at full speed.
                if (!m_outOfDescriptors)
                    qCWarning(lcHttp, "out of file descriptors: not accepting connections for "
                                      "a moment");
                // The warning is logged only at the start of a shortage; the info message below
                // marks its end once an accept succeeds.
                m_outOfDescriptors = true;
                m_acceptNotifier->setEnabled(false);
                m_acceptPause->start();
            }
            return;
        }
        if (m_outOfDescriptors) {
            qCInfo(lcHttp, "accepting connections again");
            m_outOfDescriptors = false;
        }
        auto *socket = new QTcpSocket;
        // On failure the socket does not own fd yet, so it is closed here to avoid leaking it.
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        // Timeout and keep-alive settings are copied at accept time, so changing them later
        // affects only new connections.
        auto *connection = new QHttpConnection(socket, m_headTimeout, this);
        connection->setKeepAliveAfterBodies(m_keepAliveAfterBodies);
        connect(connection, &QHttpConnection::newRequest, this, &QHttpServer::newRequest);
        connect(connection, &QHttpConnection::bytesWritten, this, &QHttpServer::bytesWritten);
        connect(connection, &QHttpConnection::allBytesWritten, this, &QHttpServer::allBytesWritten);
    }
}

#include "moc_qhttpserver.cpp"
