// A 10,000-entry file-list reply arriving in 1,448-byte TCP segments over
// loopback, parsed by the command server into the record list; and DES
// throughput of our cipher against libavutil's.
#include "core/link/descipher.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/packet.h"
#include "core/tvfiles/tvfilesservice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavutil/des.h>
#include <libavutil/mem.h>
}

namespace {

// Builds one framed reply as the TV would send it: a JSON object with cmd 109 whose data array
// holds `entries` records, each tenth one (i % 10 == 0) of type "1" and the rest "0", with a size
// that grows by 1000003 per record. The object is encoded compactly, "/end" is appended, and
// Packet::frame frames it big-endian. For 10000 entries the largest size is 9999 × 1000003, which
// a double holds exactly.
QByteArray fileListPacket(int entries)
{
    QJsonArray data;
    for (int i = 0; i < entries; ++i) {
        data.append(QJsonObject{{"name", QString("video_%1_holiday.mkv").arg(i)},
                                {"type", i % 10 ? "0" : "1"},
                                {"modifed", "2024-05-17 21:13:42"},
                                {"size", double(1000003LL * i)}});
    }
    const QJsonObject reply{{"type", 1}, {"cmd", 109}, {"data", data}};
    return Packet::frame(QJsonDocument(reply).toJson(QJsonDocument::Compact) + "/end",
                         Packet::BigEndian);
}

// The TV side: a blocking socket in its own thread that sends each segment
// with Nagle off, so the server reads the reply in 1,448-byte pieces.
int connectTv(quint16 port)
{
    // Connects to the command server on loopback from outside Qt, so the server reads from a real
    // TCP peer rather than from another Qt socket.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// Sends the packet in slices of at most 1448 bytes. A 5000-byte packet goes out as 1448, 1448,
// 1448 and 656. The loop stops at the first send that moves fewer bytes than asked, so that round
// never completes a reply and waits out its 30 s limit.
void sendSegments(int fd, const QByteArray &packet)
{
    for (int off = 0; off < packet.size(); off += 1448) {
        const int n = std::min(1448, packet.size() - off);
        if (::send(fd, packet.constData() + off, size_t(n), 0) != n)
            return;
    }
}

// Takes the samples by value, so sorting leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: for 20 rounds that is index 10.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Each round is timed from just before the TV thread starts sending until TvFilesService reports
// the full list, so the figure covers transfer, framing, JSON parsing and the signal.
void benchFileList()
{
    const QByteArray packet = fileListPacket(10000);
    TvEntry tv;
    tv.ip = QStringLiteral("127.0.0.1");
    JsonCommandServer server(&tv);
    TvFilesService files(&server);
    server.listen(QHostAddress::LocalHost, 0);
    const int fd = connectTv(server.serverPort());
    QEventLoop loop;
    // Waits at most 5 s for the server to see the connection, so accepting the client falls
    // outside every timed round.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    QObject::connect(&server, &JsonCommandServer::signalClientConnected, &loop, &QEventLoop::quit);
    loop.exec();

    QElapsedTimer clock;
    int received = 0;
    // Only a finished listing of exactly 10000 records counts. A partial or shorter list leaves
    // `received` unchanged, and that round then runs to its 30 s limit.
    QObject::connect(&files, &TvFilesService::signalGotFileList,
                     [&](const RecordList &list, bool listed) {
                         received += listed && list.size() == 10000 ? 1 : 0;
                     });
    std::vector<double> ms;
    const int rounds = 20;
    for (int r = 0; r < rounds; ++r) {
        const int before = received;
        clock.start();
        // The sender gets its own thread so that this thread stays free to run the event loop that
        // reads and parses the segments.
        std::thread tv(sendSegments, fd, packet);
        // Runs the event loop in waits of at most 10 ms until the reply counts or 30 s have
        // passed. A lost reply therefore shows up as a round of about 30 s, and the summary is
        // marked INCOMPLETE.
        while (received == before && clock.elapsed() < 30000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        ms.push_back(clock.nsecsElapsed() / 1e6);
        tv.join();
    }
    ::close(fd);
    const double min = *std::min_element(ms.begin(), ms.end());
    const double max = *std::max_element(ms.begin(), ms.end());
    const double med = median(ms);
    printf("file list: 10000 entries, %d bytes in 1448-byte segments: %.1f ms per reply "
           "(median of %d, %.1f-%.1f)%s\n",
           int(packet.size()), med, rounds, min, max, received == rounds ? "" : " INCOMPLETE");
    // The target counts as met only when the median is within 50 ms and every one of the rounds
    // got its complete reply.
    printf("target | link: 10,000-entry file list reply parsed, median | %.1f ms%s | <= 50 ms | "
           "%s\n",
           med, received == rounds ? "" : " (replies lost)",
           med <= 50 && received == rounds ? "met" : "missed");
}

// Encrypts the same 16 MiB with the same 8-byte key, one pass per cipher, then compares the two
// outputs. MISMATCH means the two ECB results differ.
void benchDes()
{
    const int size = 16 * 1024 * 1024;
    QByteArray in(size, '\0');
    for (int i = 0; i < size; ++i)
        in[i] = char(i * 31 + 7);
    QByteArray out(size, '\0');
    const unsigned char key[8] = {'v', 'e', 'x', 'a', '9', 'L', 'o', 'r'};
    auto *src = reinterpret_cast<const unsigned char *>(in.constData());
    auto *dst = reinterpret_cast<unsigned char *>(out.data());

    QElapsedTimer t;
    t.start();
    DesCipher(key).encryptBlocks(dst, src, size);
    const double ours = t.nsecsElapsed() / 1e9;
    // Keeps our output before libavutil writes its own into the same buffer.
    const QByteArray oursOut = out;

    AVDES *av = av_des_alloc();
    av_des_init(av, key, 64, 0);
    t.start();
    // With a null IV, av_des_crypt runs ECB over size / 8 eight-byte blocks; decrypt flag 0 in the
    // init above selects encryption.
    av_des_crypt(av, dst, src, size / 8, nullptr, 0);
    const double theirs = t.nsecsElapsed() / 1e9;
    av_free(av);

    const double mb = size / 1048576.0;
    // theirs / ours is the same as our throughput over theirs. For example, ours at 0.2 s and
    // libavutil at 0.4 s prints 2.00, meaning ours is twice as fast.
    printf("DES-ECB %.0f MiB: ours %.1f MiB/s, libavutil %.1f MiB/s, ratio ours/libavutil %.2f%s\n",
           mb, mb / ours, mb / theirs, theirs / ours, oursOut == out ? "" : " MISMATCH");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Switches off debug output for the lumavane categories, so that logging does not land inside
    // the timed parse.
    QLoggingCategory::setFilterRules(QStringLiteral("lumavane.*.debug=false"));
    benchFileList();
    benchDes();
    return 0;
}
