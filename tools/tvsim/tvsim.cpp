/*
 * Plays the TV side of the link. It answers UDP scans, opens a TCP connection to the PC when told
 * to or at start, decodes framed command messages (plain or enciphered JSON) and acts on them
 * against a local root directory, and can serve files through TvHttpServer. Incoming bytes go from
 * readTcp through m_packets and m_message to handleMessage and runCommand; replies go through
 * sendReply, which frames them, optionally in a faulty shape, and queues them for pump. With hold
 * on, delayed chunks wait for lines on stdin, each line releasing one chunk. Every step is logged
 * through EventLog.
 */
#include "tvsim.h"

#include "core/link/commandcipher.h"
#include "core/link/commandcode.h"
#include "core/link/commandmessage.h"
#include "eventlog.h"
#include "listenaddress.h"
#include "screenshotmaker.h"
#include "tvhttpserver.h"
#include "tvpaths.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QUrl>

#include <algorithm>
#include <unistd.h>

namespace {
// Turns an IPv4-mapped IPv6 address, as a dual-stack socket reports it, into dotted form; other
// addresses print as they are.
QString plainIpv4(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// The app list used when no apps file is given; every field is a string, and every entry says no
// update is available.
QJsonArray builtInApps()
{
    auto app = [](const char *name, const char *version, const char *size, const char *package,
                  const char *remove) {
        return QJsonObject{{"name", name},       {"version", version}, {"size", size},
                           {"package", package}, {"remove", remove},   {"update", "false"}};
    };
    return QJsonArray{app("Video Player", "2.1.0", "12.5M", "org.lumavane.tv.player", "true"),
                      app("Music", "1.0.3", "4.2M", "org.lumavane.tv.music", "true"),
                      app("Settings", "9", "1.1M", "org.lumavane.tv.settings", "false")};
}
} // namespace

TvSim::TvSim(const TvSimOptions &options, QObject *parent) : QObject(parent), m_options(options)
{
    m_net = new QNetworkAccessManager(this);
    // Fetches go straight to the PC, never through a proxy from the environment.
    m_net->setProxy(QNetworkProxy::NoProxy);
    m_autoShot = new QTimer(this);
    // A floor of 10 ms keeps a zero or tiny interval from firing the timer on every pass of the
    // event loop.
    m_autoShot->setInterval(qMax(10, options.autoInterval));
    connect(m_autoShot, &QTimer::timeout, this, &TvSim::sendShot);
    if (options.hold) {
        m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_stdin, &QSocketNotifier::activated, this, &TvSim::readStdin);
    }
    m_apps = builtInApps();
    if (!options.appsFile.isEmpty()) {
        QFile file(options.appsFile);
        // An unreadable apps file keeps the built-in list, but a file whose JSON is not an array
        // leaves an empty list.
        if (file.open(QIODevice::ReadOnly))
            m_apps = QJsonDocument::fromJson(file.readAll()).array();
    }
}

bool TvSim::start()
{
    // ShareAddress and ReuseAddressHint let other sockets bind the same UDP ports.
    const auto share = QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint;
    if (m_options.udpPort) {
        m_udp = new QUdpSocket(this);
        if (!m_udp->bind(tvListenAddress(), m_options.udpPort, share)) {
            EventLog::write("error", {{"what", "udp bind"}, {"text", m_udp->errorString()}});
            return false;
        }
        connect(m_udp, &QUdpSocket::readyRead, this, &TvSim::readUdp);
        // sourcePort gives scan answers a separate sending port; it is bound only when the UDP
        // port is set.
        if (m_options.sourcePort) {
            m_answerSocket = new QUdpSocket(this);
            if (!m_answerSocket->bind(tvListenAddress(), m_options.sourcePort, share)) {
                EventLog::write("error", {{"what", "source port bind"},
                                          {"text", m_answerSocket->errorString()}});
                return false;
            }
        }
    }
    if (m_options.httpPort) {
        m_http =
            new TvHttpServer(m_options.root, m_options.httpRedirect, m_options.httpStall, this);
        // An empty target leaves redirect-to off, since TvHttpServer checks it for emptiness.
        m_http->setRedirectTo(m_options.httpRedirectTo.toUtf8());
        if (!m_http->listen(tvListenAddress(), m_options.httpPort)) {
            EventLog::write("error", {{"what", "http listen"}, {"text", m_http->errorString()}});
            return false;
        }
    }
    EventLog::write("started", {{"name", m_options.name},
                                {"mac", m_options.mac},
                                {"capability", m_options.capability},
                                {"newer", m_options.isNewerTv()},
                                {"udpPort", m_options.udpPort},
                                {"pcPort", m_options.pcPort},
                                {"httpPort", m_http ? int(m_http->serverPort()) : 0},
                                {"root", QDir(m_options.root).absolutePath()}});
    // With connectHost set, the link starts at once without waiting for a bind datagram.
    if (!m_options.connectHost.isEmpty())
        connectToPc(QHostAddress(m_options.connectHost));
    return true;
}

void TvSim::shutdown()
{
    if (m_udp) {
        // The down notice leaves from the socket that answers scans and goes to the UDP port.
        QUdpSocket *from = m_answerSocket ? m_answerSocket : m_udp;
        // Outside a test namespace nothing leaves loopback, not even this.
        const QHostAddress to = tvListenAddress() == QHostAddress(QHostAddress::LocalHost)
                                    ? tvListenAddress()
                                    : QHostAddress(QHostAddress::Broadcast);
        from->writeDatagram("lumavane:down", to, m_options.udpPort);
        EventLog::write("down");
    }
    if (m_tcp)
        m_tcp->abort();
    EventLog::write("quit");
}

void TvSim::readUdp()
{
    while (m_udp->hasPendingDatagrams()) {
        // pendingDatagramSize can be negative; clamping it to 0 and then resizing to what
        // readDatagram returned leaves the buffer exactly as long as the datagram.
        QByteArray datagram(int(qMax<qint64>(0, m_udp->pendingDatagramSize())), Qt::Uninitialized);
        QHostAddress sender;
        quint16 port = 0;
        datagram.resize(int(qMax<qint64>(
            0, m_udp->readDatagram(datagram.data(), datagram.size(), &sender, &port))));
        const QJsonObject from{{"from", plainIpv4(sender)}, {"port", port}};
        if (datagram.startsWith("lumavane:scan:")) {
            QJsonObject e = from;
            // 14 is the length of the scan prefix, so the rest is the scanning host's own text.
            e.insert("host", QString::fromUtf8(datagram.mid(14)));
            EventLog::write("scan", e);
            const QByteArray answer =
                "lumavane:tv:" + m_options.announcedFields().join(QLatin1Char(':')).toUtf8();
            QUdpSocket *out = m_answerSocket ? m_answerSocket : m_udp;
            out->writeDatagram(answer, sender, port);
            EventLog::write("answer", {{"to", plainIpv4(sender)},
                                       {"text", QString::fromUtf8(answer)},
                                       {"sourcePort", int(out->localPort())}});
        } else if (datagram.startsWith("lumavane:pc:")) {
            QJsonObject e = from;
            // 12 is the length of the PC beacon prefix; beacons are only logged.
            e.insert("host", QString::fromUtf8(datagram.mid(12)));
            EventLog::write("beacon", e);
        } else if (datagram == "lumavane:bind") {
            EventLog::write("bind", from);
            // A bind connects only when no link exists or the last one has fully closed, and never
            // with noConnect set.
            if (!m_options.noConnect &&
                (!m_tcp || m_tcp->state() == QAbstractSocket::UnconnectedState))
                connectToPc(sender);
        } else {
            QJsonObject e = from;
            e.insert("text", QString::fromUtf8(datagram));
            EventLog::write("datagram", e);
        }
    }
}

void TvSim::connectToPc(const QHostAddress &pc)
{
    // The old socket is deleted later, and all framing state and queued output are reset, so bytes
    // from an earlier link never mix with the new one.
    if (m_tcp)
        m_tcp->deleteLater();
    QTcpSocket *socket = new QTcpSocket(this);
    m_tcp = socket;
    m_packets.clear();
    m_message.clear();
    m_out.clear();
    m_commands = 0;
    connect(socket, &QTcpSocket::connected, this, [socket] {
        EventLog::write("connected", {{"pc", plainIpv4(socket->peerAddress())},
                                      {"port", socket->peerPort()},
                                      {"local", plainIpv4(socket->localAddress())}});
    });
    connect(socket, &QTcpSocket::readyRead, this, &TvSim::readTcp);
    // On disconnect the automatic screenshots stop, since sendReply drops everything while no link
    // is connected.
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        EventLog::write("disconnected");
        m_autoShot->stop();
        socket->deleteLater();
    });
    connect(socket, &QAbstractSocket::errorOccurred, this, [socket](QAbstractSocket::SocketError) {
        EventLog::write("tcpError", {{"text", socket->errorString()}});
    });
    EventLog::write("connecting", {{"pc", plainIpv4(pc)}, {"port", m_options.pcPort}});
    socket->connectToHost(pc, m_options.pcPort);
}

void TvSim::readTcp()
{
    if (!m_tcp)
        return;
    // Each read can yield any number of packet bodies; handleMessage runs only for those after
    // which m_message.feed reports a whole message.
    const QList<QByteArray> bodies = m_packets.feed(m_tcp->readAll());
    for (const QByteArray &body : bodies) {
        QByteArray text;
        if (m_message.feed(body, &text))
            handleMessage(text);
    }
}

void TvSim::handleMessage(const QByteArray &text)
{
    QByteArray json = text;
    bool enciphered = false;
    // Text that does not start with "{" is taken as enciphered and must decipher before it is
    // parsed.
    if (!text.startsWith('{')) {
        bool ok = false;
        json = CommandCipher::decipherText(text, &ok);
        if (!ok) {
            EventLog::write("error", {{"what", "decipher"}, {"text", QString::fromLatin1(text)}});
            return;
        }
        enciphered = true;
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        EventLog::write("error", {{"what", "json"}, {"text", QString::fromUtf8(json)}});
        return;
    }
    const QJsonObject o = doc.object();
    const CommandMessage m = CommandMessage::fromJson(o);
    EventLog::write("command", {{"type", m.type},
                                {"cmd", m.cmd},
                                {"data", m.data},
                                {"index", m.index},
                                {"total", m.total},
                                {"keys", QJsonArray::fromStringList(o.keys())},
                                {"json", QString::fromUtf8(json)},
                                {"enciphered", enciphered}});
    // The command runs before the count rises, so with dropAfter 3 the third command is carried
    // out and only then is the link dropped.
    runCommand(m.cmd, m.data);
    ++m_commands;
    if (m_options.dropAfter > 0 && m_commands >= m_options.dropAfter && m_tcp) {
        EventLog::write("drop", {{"after", m_commands}});
        m_tcp->disconnectFromHost();
    }
}

void TvSim::runCommand(int cmd, const QString &data)
{
    switch (cmd) {
    case CommandCode::InstallApp:
        // InstallApp and PlayMedia both download the URL in data; only InstallApp sends an install
        // result afterwards.
        fetch(CommandCode::InstallApp, data, QByteArray(), true);
        break;
    case CommandCode::PlayMedia:
        fetch(CommandCode::PlayMedia, data, QByteArray(), false);
        break;
    case CommandCode::RemoteKey:
        EventLog::write("key", {{"code", data.toInt()}});
        break;
    case CommandCode::Screenshot:
        // "auto" starts the repeating timer and any other data stops it; a shot goes out at once
        // either way.
        if (data == QLatin1String("auto")) {
            m_autoShot->start();
        } else {
            m_autoShot->stop();
        }
        sendShot();
        break;
    case CommandCode::InstallStoreApp:
        // A store install downloads nothing; the reply carries the configured result.
        EventLog::write("install", {{"appid", data}, {"result", m_options.installResult}});
        sendReply({{"type", CommandCode::TypeCommand},
                   {"cmd", CommandCode::InstallResult},
                   {"data", data},
                   {"result", m_options.installResult}});
        break;
    case CommandCode::Maintenance:
        EventLog::write("maintenance", {{"text", data}});
        break;
    case CommandCode::ListFiles:
        listDirectory(data);
        break;
    case CommandCode::DeleteFile:
        deleteFile(data);
        break;
    case CommandCode::ListApps:
        sendAppList();
        break;
    case CommandCode::Uninstall:
        uninstall(data);
        break;
    default:
        EventLog::write("unknown", {{"cmd", cmd}, {"data", data}});
        break;
    }
}

// Downloads url, with a Range header when one is given, hashing and counting the body as it
// arrives rather than keeping it, and logs one fetch event at the end. The counters live in shared
// pointers because both lambdas outlive this call and must see the same values.
void TvSim::fetch(int cmd, const QString &url, const QByteArray &range, bool replyInstall)
{
    QNetworkRequest request{QUrl(url)};
    if (!range.isEmpty())
        request.setRawHeader("Range", range);
    QNetworkReply *reply = m_net->get(request);
    auto hash = std::make_shared<QCryptographicHash>(QCryptographicHash::Sha256);
    auto size = std::make_shared<qint64>(0);
    auto truncated = std::make_shared<bool>(false);
    // A folder page is read as the TV's browser reads it, for its links.
    auto page = std::make_shared<QByteArray>();
    const auto keepPage = [reply, page](const QByteArray &chunk) {
        // Only HTML bodies are kept, and only while the page is under 1 MiB, so links can be read
        // from folder pages without holding large files.
        if (reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/html") &&
            page->size() < (1 << 20))
            page->append(chunk);
    };
    const qint64 limit = m_options.readLimit;
    connect(reply, &QNetworkReply::readyRead, this, [=] {
        if (*truncated)
            return;
        QByteArray chunk = reply->readAll();
        keepPage(chunk);
        // A player reads the head of a big file and moves on.
        if (limit > 0 && *size + chunk.size() >= limit) {
            // For example, with readLimit 1000, 600 bytes kept and an 800-byte chunk arriving, the
            // chunk is cut to 400, the size reaches 1000 and the reply is aborted.
            chunk.truncate(int(limit - *size));
            *truncated = true;
        }
        *size += chunk.size();
        hash->addData(chunk);
        if (*truncated)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [=] {
        // After truncation the rest is not read, so the hash covers exactly the first readLimit
        // bytes.
        if (!*truncated) {
            const QByteArray rest = reply->readAll();
            *size += rest.size();
            hash->addData(rest);
            keepPage(rest);
        }
        QJsonArray links;
        QRegularExpressionMatchIterator it = QRegularExpression(QStringLiteral("href=\"([^\"]*)\""))
                                                 .globalMatch(QString::fromUtf8(*page));
        while (it.hasNext())
            links.append(it.next().captured(1));
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
        // An abort caused by truncation is logged with no error text.
        EventLog::write("fetch",
                        {{"cmd", cmd},
                         {"url", url},
                         {"range", QString::fromLatin1(range)},
                         {"status", status},
                         {"size", double(*size)},
                         {"length", double(length)},
                         {"truncated", *truncated},
                         {"sha256", QString::fromLatin1(hash->result().toHex())},
                         {"contentRange", QString::fromLatin1(reply->rawHeader("Content-Range"))},
                         {"links", links},
                         {"error", reply->error() == QNetworkReply::NoError || *truncated
                                       ? QString()
                                       : reply->errorString()}});
        reply->deleteLater();
        // A player seeks: after the head of the file, ask for its second half.
        const qint64 whole = *truncated ? length : *size;
        // whole is the announced length when truncated, else the bytes received; a fully read
        // 10000-byte file is asked for again with "bytes=5000-". Only an unranged PlayMedia fetch
        // with status 200 does this, so the ranged one does not chain again.
        if (cmd == CommandCode::PlayMedia && range.isEmpty() && status == 200 && whole > 1)
            fetch(CommandCode::PlayMedia, url, "bytes=" + QByteArray::number(whole / 2) + '-',
                  false);
        if (replyInstall) {
            // The item is the URL's file name, or the whole URL when the URL ends in a slash or
            // has no path.
            QString item = QUrl(url).fileName();
            if (item.isEmpty())
                item = url;
            // Any status other than 200, including 0 when no HTTP answer came, reports "failed".
            const QString result =
                status == 200 ? m_options.installResult : QStringLiteral("failed");
            sendReply({{"type", CommandCode::TypeCommand},
                       {"cmd", CommandCode::InstallResult},
                       {"data", item},
                       {"result", result}});
        }
    });
}

void TvSim::sendShot()
{
    QByteArray image;
    if (m_options.shotFile.isEmpty()) {
        image = ScreenshotMaker::make(m_frame, m_options.shotFormat);
    } else {
        // A shot file that cannot be opened sends an empty image.
        QFile file(m_options.shotFile);
        if (file.open(QIODevice::ReadOnly))
            image = file.readAll();
    }
    EventLog::write("shot", {{"frame", m_frame},
                             {"format", m_options.shotFormat},
                             {"bytes", image.size()},
                             {"auto", m_autoShot->isActive()}});
    // The frame number also rises for shots read from a file, so a drawn shot's number counts
    // every shot sent before it.
    ++m_frame;
    sendReply({{"type", CommandCode::TypeData},
               {"cmd", CommandCode::ScreenshotImage},
               {"data", QString::fromLatin1(image.toBase64())}});
}

void TvSim::listDirectory(const QString &tvPath)
{
    // An empty local path means tvPath left the root; it and anything that is not a folder get a
    // text reply in place of an array.
    const QString local = TvPaths::localPath(m_options.root, tvPath);
    // A folder it cannot list gets no array: the PC's "null list".
    if (local.isEmpty() || !QFileInfo(local).isDir()) {
        EventLog::write("list", {{"path", tvPath}, {"count", 0}, {"listed", false}});
        sendReply({{"type", CommandCode::TypeCommand},
                   {"cmd", CommandCode::FileList},
                   {"data", "cannot list " + tvPath}});
        return;
    }
    QJsonArray entries;
    // Folders come first, then entries by name, hidden ones included and "." and ".." left out.
    const QFileInfoList infos = QDir(local).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name | QDir::DirsFirst);
    for (const QFileInfo &info : infos) {
        entries.append(QJsonObject{
            {"name", info.fileName()},
            {"type", info.isDir() ? "1" : "0"},
            {"modifed", info.lastModified().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))},
            {"size", info.isDir() ? 0.0 : double(info.size())}});
    }
    // Extra names and listCount made-up names follow the real entries; listCount 2 adds
    // "file0000000.mkv" with size 0 and "file0000001.mkv" with size 1000.
    for (const QString &name : m_options.listExtra)
        entries.append(QJsonObject{
            {"name", name}, {"type", "0"}, {"modifed", "2020-01-01 00:00:00"}, {"size", 1.0}});
    for (int i = 0; i < m_options.listCount; ++i)
        entries.append(QJsonObject{{"name", QStringLiteral("file%1.mkv").arg(i, 7, 10, QChar('0'))},
                                   {"type", "0"},
                                   {"modifed", "2020-01-01 00:00:00"},
                                   {"size", double(i) * 1000}});
    EventLog::write("list", {{"path", tvPath}, {"count", entries.size()}, {"listed", true}});
    sendReply(
        {{"type", CommandCode::TypeCommand}, {"cmd", CommandCode::FileList}, {"data", entries}});
}

void TvSim::deleteFile(const QString &tvPath)
{
    const QString local = TvPaths::localPath(m_options.root, tvPath);
    const QString root = TvPaths::localPath(m_options.root, QStringLiteral("/"));
    bool ok = false;
    // The root itself is never deleted; the root is mapped through localPath as well, so both
    // strings have the same form.
    if (!local.isEmpty() && local != root) {
        const QFileInfo info(local);
        // A symbolic link to a folder goes through QFile::remove, which removes the link and
        // leaves its target.
        ok = info.isDir() && !info.isSymLink() ? QDir(local).removeRecursively()
                                               : QFile::remove(local);
    }
    EventLog::write("delete", {{"path", tvPath}, {"ok", ok}});
}

void TvSim::sendAppList()
{
    EventLog::write("applist", {{"count", m_apps.size()}});
    sendReply(
        {{"type", CommandCode::TypeCommand}, {"cmd", CommandCode::AppList}, {"data", m_apps}});
}

void TvSim::uninstall(const QString &package)
{
    // Only the first app with that package is removed; a package not in the list logs ok false,
    // and no reply is sent either way.
    bool ok = false;
    for (int i = 0; i < m_apps.size(); ++i) {
        if (m_apps.at(i).toObject().value("package").toString() == package) {
            m_apps.removeAt(i);
            ok = true;
            break;
        }
    }
    EventLog::write("uninstall", {{"package", package}, {"ok", ok}});
}

void TvSim::sendReply(const QJsonObject &message)
{
    // Replies are dropped while the link is not connected.
    if (!m_tcp || m_tcp->state() != QAbstractSocket::ConnectedState)
        return;
    QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    text.replace("/end", "/\\u0065nd");
    const QByteArray body = text + "/end";
    const QString &fault = m_options.fault;
    // Each fault reshapes the same body: junk bytes ahead of a good frame, a second message inside
    // the same frame, one frame split after at most 7 bytes, three frames of about a third each,
    // or a Packet::header with a fixed large length followed later by the real frame.
    if (fault == QLatin1String("junk")) {
        enqueue("junk\x01\x02 no header" + Packet::frame(body, Packet::BigEndian));
    } else if (fault == QLatin1String("two-in-one")) {
        enqueue(Packet::frame(
            body + "{\"type\":1,\"cmd\":101,\"data\":\"second\",\"result\":\"ok\"}/end",
            Packet::BigEndian));
    } else if (fault == QLatin1String("split")) {
        const QByteArray packet = Packet::frame(body, Packet::BigEndian);
        // For example, a 40-byte packet splits after 7 bytes and a 10-byte one after 5; the rest
        // follows 150 ms later.
        const int half = qMin(7, packet.size() / 2);
        enqueue(packet.left(half));
        enqueue(packet.mid(half), 150);
    } else if (fault == QLatin1String("three-packets")) {
        // For example, a 100-byte body goes out as frames of 33, 33 and 34 bytes.
        const int third = body.size() / 3;
        enqueue(Packet::frame(body.left(third), Packet::BigEndian));
        enqueue(Packet::frame(body.mid(third, third), Packet::BigEndian), 100);
        enqueue(Packet::frame(body.mid(2 * third), Packet::BigEndian), 100);
    } else if (fault == QLatin1String("oversize")) {
        enqueue(Packet::header(0xfffffff0u, Packet::BigEndian));
        enqueue(Packet::frame(body, Packet::BigEndian), 300);
    } else {
        enqueue(Packet::frame(body, Packet::BigEndian));
    }
    EventLog::write("reply", {{"type", message.value("type")},
                              {"cmd", message.value("cmd")},
                              {"bytes", body.size()},
                              {"fault", fault}});
}

// New bytes queue behind anything already waiting, so a delayed chunk holds back later ones; pump
// starts only when it is neither running nor waiting on its timer.
void TvSim::enqueue(const QByteArray &bytes, int delayMs)
{
    m_out.append({delayMs, bytes});
    if (!m_pumping)
        pump();
}

void TvSim::pump()
{
    m_pumping = true;
    while (!m_out.isEmpty()) {
        Chunk &next = m_out.first();
        // With hold on, a delay becomes a wait for one stdin line instead of a timer, and the hold
        // event is logged once per chunk however often pump reaches it.
        if (next.delayMs > 0 && m_options.hold) {
            if (m_released == 0) {
                if (!next.announced)
                    EventLog::write("hold", {{"bytes", next.bytes.size()}});
                next.announced = true;
                m_pumping = false;
                return;
            }
            --m_released;
            next.delayMs = 0;
        } else if (next.delayMs > 0) {
            const int delay = next.delayMs;
            // Cleared before the timer so the next pass sends the chunk without waiting again;
            // m_pumping stays true meanwhile, so enqueue only appends.
            next.delayMs = 0;
            QTimer::singleShot(delay, this, &TvSim::pump);
            return;
        }
        // Without a socket the chunk is dropped, so the queue keeps moving.
        if (m_tcp) {
            m_tcp->write(next.bytes);
            m_tcp->flush();
        }
        m_out.removeFirst();
    }
    m_pumping = false;
}

void TvSim::readStdin()
{
    char buf[256];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        // The test has gone: nothing will let the pieces go any more.
        m_stdin->setEnabled(false);
        return;
    }
    // Each newline releases one held chunk; two lines read at once release two.
    m_released += int(std::count(buf, buf + n, '\n'));
    if (!m_pumping)
        pump();
}
