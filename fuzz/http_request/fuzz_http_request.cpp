// Feeds raw request bytes to the file server over one connection: whatever
// arrives, the server must answer or close without crashing, leaking or
// reading outside its shared folder, and never announce a negative length.
// The share holds a file and a UDF disc image (d.iso) whose files go out
// through the sendfile path. The connection runs over a socket pair, so no
// port is opened.
#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/http/qhttpconnection.h"
#include "tests/fixtures/udfimagebuilder.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTcpSocket>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct World
{
    int argc = 1;
    char name[8] = "fuzz";
    char *argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    // A fixed place, so that the seeds can name the shared folder.
    QString dir = QStringLiteral("/tmp/lumavane-fuzz-http");
    Config config{QString()};
    FolderOffer offer{&config};
    HttpDownServer server{&offer};

    World()
    {
        QDir(dir).removeRecursively();
        const QString share = dir + "/share";
        QDir().mkpath(share + "/sub");
        QFile small(share + "/a.bin");
        small.open(QIODevice::WriteOnly);
        small.write(QByteArray(5000, 'a'));
        small.close();
        UdfImageBuilder().build().writeTo(share + "/d.iso");
        QFile secret(dir + "/secret.txt");
        secret.open(QIODevice::WriteOnly);
        secret.write("SECRET");
        secret.close();
        config.set(QStringLiteral("SHARE_FOLDER0"), QStringLiteral("1") + share);
        offer.setLastPushDir(share + "/sub");
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static World *world = new World;

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        return 0;
    auto *socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(fds[0])) {
        delete socket;
        ::close(fds[0]);
        ::close(fds[1]);
        return 0;
    }
    QPointer<QHttpConnection> connection = new QHttpConnection(socket, 30000, &world->server);
    QObject::connect(connection.data(), &QHttpConnection::newRequest, &world->server,
                     &QHttpServer::newRequest);

    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    QByteArray answer;
    char buffer[65536];
    QDeadlineTimer deadline(2000);
    bool shut = false;
    while (connection && !deadline.hasExpired()) {
        if (written < size) {
            const ssize_t n = ::write(fds[1], data + written, size - written);
            if (n > 0)
                written += size_t(n);
        } else if (!shut) {
            ::shutdown(fds[1], SHUT_WR);
            shut = true;
        }
        ssize_t n;
        while ((n = ::read(fds[1], buffer, sizeof buffer)) > 0)
            answer.append(buffer, int(n));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    ::close(fds[1]);
    if (connection) {
        delete connection;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (answer.contains("SECRET") || answer.contains("Content-Length: -") ||
        answer.contains("Content-Range: bytes -"))
        __builtin_trap();
    return 0;
}
