// The command server (the link) and the services on it over real loopback
// sockets: the accept rules, every command as it goes on the wire, every
// reply form, reassembly, and the simulated TV carrying out commands and
// answering.
#include "core/link/commandcipher.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/packet.h"
#include "core/link/packetreassembler.h"
#include "core/link/pushservice.h"
#include "core/onekey/onekeyservice.h"
#include "core/remote/remoteservice.h"
#include "core/tvapps/tvappsservice.h"
#include "core/tvfiles/tvfilebrowser.h"
#include "core/tvfiles/tvfilemodel.h"
#include "core/tvfiles/tvfilesservice.h"
#include "logcapture.h"
#include "tvsimprocess.h"

#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <optional>

using Records = RecordList;
// What one list signal carried; nothing for a folder the TV could not list.
using Received = std::optional<Records>;

// True once the command server on serverPort has read everything sent to it:
// its end of the connection has nothing queued and the peer's end nothing
// unacknowledged (the kernel's view of loopback TCP in /proc/net/tcp).
static bool serverReadAll(quint16 serverPort)
{
    // Reads the kernel's IPv4 TCP table. Field 1 is the local "address:port" and field 2 the
    // remote one, both in hex; field 3 is the state and field 4 "tx_queue:rx_queue" in hex. A port
    // written 4658 reads as 18008.
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return false;
    struct End
    {
        quint16 local, remote;
        QByteArray state;
        quint32 tx, rx;
    };
    QList<End> ends;
    // The first line holds the column headings.
    table.readLine();
    for (QByteArray line = table.readLine(); !line.isEmpty(); line = table.readLine()) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Short or blank lines are skipped rather than read as zeros.
        if (f.size() < 5)
            continue;
        const QList<QByteArray> queues = f[4].split(':');
        ends.append({quint16(f[1].split(':').value(1).toUInt(nullptr, 16)),
                     quint16(f[2].split(':').value(1).toUInt(nullptr, 16)), f[3],
                     queues.value(0).toUInt(nullptr, 16), queues.value(1).toUInt(nullptr, 16)});
    }
    bool found = false;
    for (const End &server : ends) {
        // State 01 is an established connection; the listening socket and closing ends are passed
        // over.
        if (server.local != serverPort || server.state != "01")
            continue;
        found = true;
        // Bytes still queued for the server to read mean it has not read everything.
        if (server.rx != 0)
            return false;
        for (const End &peer : ends) {
            // The client end is found by its port pair mirroring the server's, and anything it has
            // not had acknowledged counts as unread.
            if (peer.local == server.remote && peer.remote == serverPort && peer.tx != 0)
                return false;
        }
    }
    // False when no established server end exists, so a caller polling this also waits for the
    // connection to appear.
    return found;
}

class TstCommandChannel : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void acceptRefuseBusy();
    void nothingSentWithoutTv();
    void everyCommandOnTheWire();
    void newerTvGetsCipherText_data();
    void newerTvGetsCipherText();
    void replies();
    void largeRepliesInOrder();
    void reassemblyOverSocket();
    void oversizeLengthAndUnendedMessage();
    void tvsimCarriesOutCommands_data();
    void tvsimCarriesOutCommands();
    void tvsimReplyFaults_data();
    void tvsimReplyFaults();
    void tvsimDropsAfterCommands();

private:
    QTcpSocket *connectClient(const QString &from);
    QList<QJsonObject> readCommands(QTcpSocket *client, int n, bool enciphered = false);
    void send(QTcpSocket *client, const QByteArray &body);

    // The server holds a pointer to this entry, so a test changes which host is accepted by
    // setting ip, without restarting the server.
    TvEntry m_tv; // the bound TV as the server sees it
    // The folder last reported by filePushed; it stays empty while nothing was pushed.
    QString m_pushedFolder;
    JsonCommandServer *m_server = nullptr;
    // The services, each on the server, as the session makes them.
    RemoteService *m_remote = nullptr;
    TvFilesService *m_files = nullptr;
    TvAppsService *m_apps = nullptr;
    PushService *m_push = nullptr;
    OneKeyService *m_oneKey = nullptr;
    // Commands from the server come framed little-endian, while send() frames the TV's replies
    // big-endian. Partial bytes stay in the reassembler between readCommands() calls, so it is
    // cleared whenever a new connection starts.
    PacketReassembler m_reader{Packet::LittleEndian};
};

void TstCommandChannel::init()
{
    m_tv.clear();
    m_pushedFolder.clear();
    m_reader.clear();
    // 18008 is the HTTP port written into pushed URLs (see the base in everyCommandOnTheWire)
    // until setHttpPort() changes it.
    m_server = new JsonCommandServer(&m_tv, nullptr, 18008);
    // Each service is parented to the server, so deleting the server in cleanup() deletes them
    // too.
    m_remote = new RemoteService(m_server, m_server);
    m_files = new TvFilesService(m_server, m_server);
    m_apps = new TvAppsService(m_server, m_server);
    m_push = new PushService(m_server, m_server);
    m_oneKey = new OneKeyService(m_server, m_server);
    connect(m_push, &PushService::filePushed, this,
            [this](const QString &folder) { m_pushedFolder = folder; });
    // Port 0 lets the system pick a free port, which tests read back through serverPort().
    QVERIFY(m_server->listen(QHostAddress::LocalHost, 0));
}

void TstCommandChannel::cleanup()
{
    delete m_server;
    m_server = nullptr;
    m_tv.clear();
}

QTcpSocket *TstCommandChannel::connectClient(const QString &from)
{
    auto *s = new QTcpSocket(this);
    s->bind(QHostAddress(from), 0);
    s->connectToHost(QHostAddress::LocalHost, m_server->serverPort());
    // A failed connect only warns; the callers' state checks decide what that means.
    if (!s->waitForConnected(20000))
        qWarning("client did not connect");
    return s;
}

// Reads n command packets from the PC side, as the TV does.
QList<QJsonObject> TstCommandChannel::readCommands(QTcpSocket *client, int n, bool enciphered)
{
    QList<QJsonObject> out;
    QDeadlineTimer deadline(20000);
    // Reads until n bodies are collected or 20 seconds pass, so a short list means commands were
    // missing.
    while (out.size() < n && !deadline.hasExpired()) {
        if (!client->bytesAvailable())
            client->waitForReadyRead(100);
        // feed() hands back only completed bodies, so packets split across reads are joined before
        // use.
        for (const QByteArray &body : m_reader.feed(client->readAll())) {
            QByteArray text = body;
            // A body without the /end marker is skipped with a warning and not counted.
            if (!text.endsWith("/end")) {
                qWarning("body without /end: %s", body.constData());
                continue;
            }
            text.chop(4);
            if (enciphered) {
                bool ok = false;
                text = CommandCipher::decipherText(text, &ok);
                if (!ok)
                    qWarning("body is not cipher text: %s", body.constData());
            }
            QJsonObject o = QJsonDocument::fromJson(text).object();
            // The exact text is kept under "raw" so tests can check key order and quoting, which
            // QJsonObject does not keep.
            o.insert("raw", QString::fromUtf8(text));
            out.append(o);
        }
    }
    return out;
}

void TstCommandChannel::send(QTcpSocket *client, const QByteArray &body)
{
    // Framed big-endian like the TV's replies, and flushed so the bytes leave before the test
    // starts waiting.
    client->write(Packet::frame(body, Packet::BigEndian));
    client->flush();
}

void TstCommandChannel::acceptRefuseBusy()
{
    LogCapture log;
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);

    // No TV selected: every connection is refused.
    QScopedPointer<QTcpSocket> early(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(early->state(), QAbstractSocket::UnconnectedState, 20000);
    // With no TV chosen, the refusal logs the same message as for a wrong host.
    QVERIFY(log.contains("not the selected one. it will be droped."));

    // A host other than the selected TV is refused as well.
    m_tv.ip = "127.0.0.2";
    QScopedPointer<QTcpSocket> stranger(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(stranger->state(), QAbstractSocket::UnconnectedState, 20000);
    // Both refusals were logged, and neither raised signalClientConnected.
    QCOMPARE(log.count("not the selected one. it will be droped."), 2);
    QCOMPARE(connected.count(), 0);

    QScopedPointer<QTcpSocket> tv(connectClient("127.0.0.2"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    // The signal's argument is true for a link that came up and false for one that ended.
    QCOMPARE(connected.at(0).at(0).toBool(), true);

    // The same TV again while the first link stands: not served, closed at once.
    QScopedPointer<QTcpSocket> second(connectClient("127.0.0.2"));
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QAbstractSocket::UnconnectedState, 20000);
    QVERIFY(log.contains("socket is busy."));
    QCOMPARE(connected.count(), 1);
    // The first link still works after the busy refusal: keycode 24 arrives as data "24".
    m_remote->sendRcKeycodeToClient(24);
    QCOMPARE(readCommands(tv.data(), 1).value(0).value("data").toString(), QString("24"));

    // After the old link drops, the next connection from the TV is served.
    tv->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty() && !connected.last().at(0).toBool(), 20000);
    QVERIFY(log.contains("connection lost"));
    // Bytes left over from the old link must not be joined to the new link's packets.
    m_reader.clear();
    QScopedPointer<QTcpSocket> again(connectClient("127.0.0.2"));
    QTRY_VERIFY_WITH_TIMEOUT(connected.last().at(0).toBool(), 20000);
    m_remote->sendRcKeycodeToClient(4);
    QCOMPARE(readCommands(again.data(), 1).value(0).value("data").toString(), QString("4"));

    // The PC's own disconnect ends the link too.
    const int before = connected.count();
    // Closes the TV's socket from the server side and reports the link down.
    m_server->unBindCurrDevice();
    QTRY_COMPARE_WITH_TIMEOUT(again->state(), QAbstractSocket::UnconnectedState, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(connected.count() > before, 20000);
    QCOMPARE(connected.last().at(0).toBool(), false);
}

void TstCommandChannel::nothingSentWithoutTv()
{
    LogCapture log;
    QTemporaryDir dir;
    m_push->pushMovieUriToClient(dir.path() + "/a.mkv");
    m_files->sendTvFileListReq("/");
    m_apps->sendTvAppListReq();
    m_remote->sendScrShotReq(true);
    // Of these four requests exactly two log the missing socket, and no push is reported without a
    // link.
    QCOMPARE(log.count("tcpRwSocket not ready"), 2);
    QVERIFY(m_pushedFolder.isEmpty());
}

void TstCommandChannel::everyCommandOnTheWire()
{
    m_tv.ip = "127.0.0.1";
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QScopedPointer<QTcpSocket> tv(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);

    QTemporaryDir dir;
    const QString movie = dir.path() + "/Videos/a b.mkv";
    QDir().mkpath(dir.path() + "/Videos");
    // Opening for writing creates the empty movie file that the push refers to.
    QFile(movie).open(QIODevice::WriteOnly);
    const QString apk = dir.path() + "/app.apk";

    m_push->pushMovieUriToClient(movie);
    m_push->pushMovieUriToClient(dir.path() + "/Videos"); // a folder: not pushed
    m_push->pushMovieUriToClient(QString());              // nothing
    // A pushed file reports its containing folder; the folder and empty pushes left it unchanged.
    QCOMPARE(m_pushedFolder, dir.path() + "/Videos");
    m_push->pushAppUriToClient(apk);
    QCOMPARE(m_pushedFolder, dir.path());
    // A URL that has a scheme, even in capitals, goes out as it is, with no HTTP base in front.
    m_push->pushAppUriToClient("HTTP://store.example/x.apk");
    m_push->pushMovieUriToClient("C:/Movies/a.mkv");
    // A Windows-style path need not exist: its folder is reported, and the URL gets a leading
    // slash, base + "/C:/Movies/a.mkv".
    QCOMPARE(m_pushedFolder, QString("C:/Movies"));
    // "#" becomes %23, "?" %3F, "%" %25, a space %20 and ü its UTF-8 bytes %C3%BC, while "&" stays
    // as it is.
    m_push->pushMovieUriToClient(dir.path() + "/a#b?c%d&e ü.mkv");
    m_remote->sendRcKeycodeToClient(24);
    m_remote->sendScrShotReq(false);
    m_remote->sendScrShotReq(true);
    AppInfo app;
    app.title = "Player";
    m_push->pushKivoAppToClient(app); // no app id: nothing
    app.appid = "4711";
    m_push->pushKivoAppToClient(app);
    m_oneKey->sendFastCmdCodeToTv("-a com.orvanta.tvmanager.BoostOnClick");
    m_files->sendTvFileListReq("/mnt/sdcard");
    QStringList none;
    // An empty delete list sends nothing; a list sends one 111 command per file, just as uninstall
    // sends one 115 per package.
    m_files->sendDelReq(none);
    QStringList files{"/mnt/a.txt", "/mnt/ü.txt"};
    m_files->sendDelReq(files);
    m_apps->sendTvAppListReq();
    QStringList packages{"org.example.one", "org.example.two"};
    m_apps->sendUninstallReq(packages);

    const QString base = "http://127.0.0.1:18008";
    const QList<QPair<int, QString>> expected{
        // Paths are percent-encoded by hand here; the temporary folder is plain.
        {102, base + dir.path() + "/Videos/a%20b.mkv"},
        {101, base + apk},
        {101, "HTTP://store.example/x.apk"},
        {102, base + "/C:/Movies/a.mkv"},
        {102, base + dir.path() + "/a%23b%3Fc%25d&e%20%C3%BC.mkv"},
        {103, "24"},
        {104, "req"},
        {104, "auto"},
        {105, "4711"},
        {107, "-a com.orvanta.tvmanager.BoostOnClick"},
        {108, "/mnt/sdcard"},
        {111, "/mnt/a.txt"},
        {111, "/mnt/ü.txt"},
        {112, "req"},
        {115, "org.example.one"},
        {115, "org.example.two"},
    };
    // Sixteen commands in call order; the folder push, the empty push, the id-less app push and
    // the empty delete list add none.
    const QList<QJsonObject> got = readCommands(tv.data(), expected.size());
    QCOMPARE(got.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        const QJsonObject &o = got.at(i);
        QCOMPARE(o.value("cmd").toString(), QString::number(expected.at(i).first));
        QCOMPARE(o.value("data").toString(), expected.at(i).second);
        // Keys in order, every value a string.
        const QString raw = o.value("raw").toString();
        QVERIFY2(raw.startsWith("{\"cmd\":\"" + QString::number(expected.at(i).first) +
                                "\",\"data\":\""),
                 qPrintable(raw));
        // Every command ends, after data, with index "1", total "1" and type "1", all as strings.
        QVERIFY2(raw.endsWith("\",\"index\":\"1\",\"total\":\"1\",\"type\":\"1\"}"),
                 qPrintable(raw));
    }
    // Nothing more was sent: the next command on the wire is the one sent next.
    m_remote->sendRcKeycodeToClient(99);
    // The next command read is exactly the one sent next, so no extra packets were queued behind
    // the sixteen.
    const QList<QJsonObject> next = readCommands(tv.data(), 1);
    QCOMPARE(next.size(), 1);
    QCOMPARE(next.at(0).value("cmd").toString(), QString("103"));
    QCOMPARE(next.at(0).value("data").toString(), QString("99"));
}

void TstCommandChannel::newerTvGetsCipherText_data()
{
    QTest::addColumn<QString>("capability");
    QTest::addColumn<bool>("enciphered");
    QTest::newRow("none") << QString() << false;
    QTest::newRow("9") << "9" << false;
    QTest::newRow("10") << "10" << true;
    // The capability is taken modulo 10000 before comparing, so 20009 counts as 9 and 10010 as 10;
    // the rows bracket the cut between 9 and 10.
    QTest::newRow("20009: modulo 10000 is 9") << "20009" << false;
    QTest::newRow("10010") << "10010" << true;
    // A value that does not parse as a number counts as an older TV.
    QTest::newRow("not a number") << "abc" << false;
}

void TstCommandChannel::newerTvGetsCipherText()
{
    QFETCH(QString, capability);
    QFETCH(bool, enciphered);
    m_tv.ip = "127.0.0.1";
    m_tv.capability = capability;
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QScopedPointer<QTcpSocket> tv(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    m_files->sendTvFileListReq("/mnt/usb/Films & Séries");
    QByteArray stream;
    QList<QByteArray> bodies;
    // Feeds whatever has arrived until the reassembler yields at least one body.
    QTRY_VERIFY_WITH_TIMEOUT(!(bodies += m_reader.feed(tv->readAll())).isEmpty(), 20000);
    const QByteArray body = bodies.first();
    QVERIFY(body.endsWith("/end"));
    // The same JSON built directly; the cipher covers it without the /end marker, which stays in
    // clear text after it.
    const QByteArray plain = CommandMessage::command(108, "/mnt/usb/Films & Séries").toJson();
    if (enciphered) {
        bool ok = false;
        QCOMPARE(CommandCipher::decipherText(body.chopped(4), &ok), plain);
        QVERIFY(ok);
    } else {
        QCOMPARE(body, plain + "/end");
    }
}

void TstCommandChannel::replies()
{
    LogCapture log;
    m_tv.ip = "127.0.0.1";
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QSignalSpy installed(m_push, &PushService::packageInstalled);
    QSignalSpy images(m_remote, &RemoteService::signalReadyImgBytes);
    QList<Received> files;
    QList<Received> apps;
    int fileSignals = 0;
    connect(m_files, &TvFilesService::signalGotFileList, this, [&](const Records &l, bool listed) {
        ++fileSignals;
        // listed false means the TV could not list the folder, and it is kept as nothing rather
        // than as an empty list.
        files.append(listed ? Received(l) : std::nullopt);
    });
    connect(m_apps, &TvAppsService::signalGotAppList, this,
            [&](const Records &l) { apps.append(l); });
    QScopedPointer<QTcpSocket> tv(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);

    send(tv.data(), R"({"type":1,"cmd":101,"data":"a.apk","result":"ok"}/end)");
    send(tv.data(), R"({"type":"1","cmd":"101","data":"b.apk","result":"OK"}/end)");
    send(tv.data(), R"({"type":1,"cmd":101,"data":"","result":"ok"}/end)");
    // The reply with empty data raised nothing, so three sends give two signals.
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 2, 20000);
    QCOMPARE(installed.at(0), (QVariantList{"a.apk", true}));
    // Only "ok" in lower case counts as success: "OK" reports false.
    QCOMPARE(installed.at(1), (QVariantList{"b.apk", false}));

    // type and cmd as strings and as numbers dispatch the same.
    send(
        tv.data(),
        R"({"type":"1","cmd":"109","data":[{"name":"a","type":"0","modifed":"m","size":9126316}]}/end)");
    send(tv.data(), R"({"type":1,"cmd":109,"data":{"name":"not a list"}}/end)");
    QTRY_COMPARE_WITH_TIMEOUT(fileSignals, 2, 20000);
    QVERIFY(files.at(0));
    // A numeric size comes out as a string of six significant digits, so 9126316 becomes
    // "9.12632e+06".
    QCOMPARE(files.at(0)->at(0).value("size"), QString("9.12632e+06"));
    QVERIFY(!files.at(1)); // data was an object: the TV could not list

    send(tv.data(), R"({"type":1,"cmd":113,"data":{"not":"a list"}}/end)");
    send(tv.data(), R"({"type":1,"cmd":113,"data":[{"name":"Music","package":"p"}]}/end)");
    // An object instead of a list raises no app signal at all, unlike the file list, which reports
    // listed false.
    QTRY_COMPARE_WITH_TIMEOUT(apps.size(), 1, 20000);
    QCOMPARE(apps.at(0)->at(0).value("package"), QString("p"));

    send(tv.data(), R"({"type":2,"cmd":202,"data":"iVBORw0KGgo="}/end)");
    QTRY_COMPARE_WITH_TIMEOUT(images.count(), 1, 20000);
    // The screenshot data is passed on as the base64 text it came in, not decoded.
    QCOMPARE(images.at(0).at(0).toByteArray(), QByteArray("iVBORw0KGgo="));

    send(tv.data(), R"({"type":2,"cmd":201}/end)");
    send(tv.data(), R"({"type":3,"cmd":301}/end)");
    send(tv.data(), R"({"type":7,"cmd":1}/end)");
    // The broken JSON is logged and dropped, and the next message still dispatches, giving the
    // third install.
    send(tv.data(), R"({"type":1,"cmd":101,"data":"broken"/end)");
    send(tv.data(), R"({"type":1,"cmd":101,"data":"after","result":"ok"}/end)");
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 3, 20000);
    QCOMPARE(installed.at(2).at(0).toString(), QString("after"));
    QVERIFY(log.contains("I cannot receive a file now."));
    // Exactly one message above is reported as not supported.
    QCOMPARE(log.count("Not supported message."), 1);
    QVERIFY(log.contains("parseCmds ERR JSON:"));
}

void TstCommandChannel::largeRepliesInOrder()
{
    // Lists and screenshots of megabytes are read away from the event loop;
    // every reply still comes in the order sent, on the server's thread.
    m_tv.ip = "127.0.0.1";
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QStringList events;
    bool onServerThread = true;
    TvFileBrowser browser;
    connect(m_files, &TvFilesService::signalGotFileList, this,
            [&](const Records &l, bool listed, int total) {
                onServerThread &= QThread::currentThread() == m_server->thread();
                browser.listed(l, listed, total);
                events << QString("files %1 of %2, %3 rows")
                              .arg(l.size())
                              .arg(total)
                              .arg(browser.model()->rowCount());
            });
    connect(m_apps, &TvAppsService::signalGotAppList, this, [&](const Records &l) {
        onServerThread &= QThread::currentThread() == m_server->thread();
        events << QString("apps %1 %2").arg(l.size()).arg(l.last().value("package"));
    });
    connect(m_remote, &RemoteService::signalReadyImgBytes, this,
            [&](const QByteArray &b) { events << QString("image %1").arg(b.size()); });
    QScopedPointer<QTcpSocket> tv(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);

    // 12000 entries per list, more than are kept: the checks below expect 10000 rows with a total
    // of 12000, and p9999 as the last app kept.
    const int sent = 12000;
    QByteArray files = R"({"type":1,"cmd":109,"data":[)";
    QByteArray apps = R"({"type":1,"cmd":113,"data":[)";
    for (int i = 0; i < sent; ++i) {
        const QByteArray n = QByteArray::number(i);
        const QByteArray comma = i ? "," : "";
        files +=
            comma + R"({"name":"file)" + n + R"(.mkv","type":"0","modifed":"m","size":)" + n + "}";
        apps += comma + R"({"name":"App )" + n + R"(","package":"org.example.p)" + n + R"("})";
    }
    files += "]}/end";
    apps += "]}/end";
    // An image of twice the threshold, so it is read aside as well.
    const QByteArray image(2 * JsonCommandServer::readAsideAbove, 'A');
    // Unless the file list passes the threshold, this test would not exercise reading aside at
    // all.
    QVERIFY(files.size() > JsonCommandServer::readAsideAbove);
    // All in one go, small and large mixed.
    send(tv.data(), R"({"type":1,"cmd":113,"data":[{"name":"One","package":"first"}]}/end)");
    send(tv.data(), files);
    send(tv.data(), R"({"type":2,"cmd":202,"data":")" + image + R"("}/end)");
    send(tv.data(), apps);
    send(tv.data(), R"({"type":1,"cmd":109,"data":[{"name":"last","type":"1"}]}/end)");
    // Sixty seconds, to allow for parsing tens of thousands of entries off the event loop.
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 5, 60000);
    // Small replies sent after large ones are not reported early: the order matches the sends
    // exactly.
    QCOMPARE(events, (QStringList{"apps 1 first", "files 10000 of 12000, 10000 rows",
                                  QString("image %1").arg(image.size()),
                                  "apps 10000 org.example.p9999", "files 1 of 1, 1 rows"}));
    QVERIFY(onServerThread);
    // No bytes remain held once all five replies are handled.
    QCOMPARE(m_server->pendingBytes(), 0);
    QCOMPARE(browser.model()->entry(0).name, QString("last"));
    // The last list replaced the browser's rows, and its entry of type "1" shows as a folder.
    QVERIFY(browser.model()->entry(0).folder);
}

void TstCommandChannel::reassemblyOverSocket()
{
    m_tv.ip = "127.0.0.1";
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QSignalSpy installed(m_push, &PushService::packageInstalled);
    QScopedPointer<QTcpSocket> tv(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    auto write = [&](const QByteArray &bytes) {
        tv->write(bytes);
        tv->flush();
        // The server reads it on its own before the next piece is written.
        QTRY_COMPARE_WITH_TIMEOUT(tv->bytesToWrite(), qint64(0), 20000);
        // bytesToWrite reaching zero only means the bytes left this socket; serverReadAll()
        // confirms through the kernel's queues that the server has taken them.
        QTRY_VERIFY_WITH_TIMEOUT(serverReadAll(m_server->serverPort()), 20000);
    };
    auto reply = [](const char *item) {
        return "{\"type\":1,\"cmd\":101,\"data\":\"" + QByteArray(item) + "\",\"result\":\"ok\"}";
    };

    // A packet split across reads, with junk in front.
    const QByteArray one = Packet::frame(reply("split") + "/end", Packet::BigEndian);
    // The first read holds junk plus 5 bytes of the packet and the second the next 9, so neither
    // read completes it.
    write("junk junk" + one.left(5));
    write(one.mid(5, 9));
    QCOMPARE(installed.count(), 0);
    write(one.mid(14));
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 1, 20000);

    // One message over three packets: nothing until the one holding "/end".
    const QByteArray msg = reply("three") + "/end";
    // Three packets of 10 bytes, 10 bytes and the rest, where only the last holds "/end".
    write(Packet::frame(msg.left(10), Packet::BigEndian));
    write(Packet::frame(msg.mid(10, 10), Packet::BigEndian));
    QCOMPARE(installed.count(), 1);
    write(Packet::frame(msg.mid(20), Packet::BigEndian));
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 2, 20000);
    QCOMPARE(installed.last().at(0).toString(), QString("three"));

    // Two messages in one packet: the second is lost.
    write(Packet::frame(reply("first") + "/end" + reply("lost") + "/end", Packet::BigEndian));
    write(Packet::frame(reply("next") + "/end", Packet::BigEndian));
    // Four installs in all: the "lost" reply raised none.
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 4, 20000);
    QCOMPARE(installed.at(2).at(0).toString(), QString("first"));
    QCOMPARE(installed.at(3).at(0).toString(), QString("next"));

    // The magic itself split across two reads.
    const QByteArray two = Packet::frame(reply("magic") + "/end", Packet::BigEndian);
    write(two.left(2));
    write(two.mid(2));
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 5, 20000);
    QCOMPARE(m_server->pendingBytes(), 0);
}

void TstCommandChannel::oversizeLengthAndUnendedMessage()
{
    m_tv.ip = "127.0.0.1";
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QSignalSpy installed(m_push, &PushService::packageInstalled);
    QScopedPointer<QTcpSocket> tv(connectClient("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);

    // A length that would overflow is not waited for.
    LogCapture log;
    // With the 12-byte header, the packet would total 2147483648, one past the largest int, so it
    // is refused from the header and the 3 body bytes are not kept.
    tv->write(Packet::header(2147483636u, Packet::BigEndian) + "abc");
    tv->flush();
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("too large, buffer dropped"), 20000);
    QCOMPARE(m_server->pendingBytes(), 0);

    // A peer that never ends its message: the buffer is dropped once it
    // passes 64 MiB (with the 65th MiB here), and the next message reads normally.
    const QByteArray chunk(1024 * 1024, 'x');
    for (int i = 0; i < 65; ++i) {
        tv->write(Packet::frame(chunk, Packet::BigEndian));
        // Every eighth chunk the test waits until less than 4 MiB is left to write, so the
        // client's buffer never holds the full 65 MiB.
        if (i % 8 == 0)
            QTRY_VERIFY_WITH_TIMEOUT(tv->bytesToWrite() < 4 * 1024 * 1024, 60000);
    }
    tv->write(Packet::frame("{\"type\":1,\"cmd\":101,\"data\":\"fine\",\"result\":\"ok\"}/end",
                            Packet::BigEndian));
    // The message after the dropped buffer is read normally; two minutes cover moving 65 MiB.
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 1, 120000);
    QCOMPARE(installed.at(0).at(0).toString(), QString("fine"));
    QVERIFY(log.contains("without /end, dropped"));
    QCOMPARE(m_server->pendingBytes(), 0);

    // A length past the 64 MiB message cap is refused before its body is kept.
    log.clear();
    // 64 MiB + 1 = 67108865, the length the log names.
    tv->write(Packet::header(64 * 1024 * 1024 + 1, Packet::BigEndian) + QByteArray(4096, 'j'));
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("packet length 67108865 too large, buffer dropped"),
                             20000);
    QCOMPARE(m_server->pendingBytes(), 0);

    // What a TV leaves half sent is let go when it goes.
    tv->write(Packet::header(100000, Packet::BigEndian) + QByteArray(5000, 'p'));
    // The 12-byte header is held with the 5000 body bytes while the rest of the 100000 is awaited.
    QTRY_COMPARE_WITH_TIMEOUT(m_server->pendingBytes(), 12 + 5000, 20000);
    tv->disconnectFromHost();
    QTRY_VERIFY_WITH_TIMEOUT(connected.count() >= 2, 20000);
    QCOMPARE(connected.last().at(0).toBool(), false);
    // Disconnecting frees the half-received packet.
    QCOMPARE(m_server->pendingBytes(), 0);
}

// tvsim on loopback, told to connect at once, serving a temporary directory.
struct LoopbackTv
{
    // tvRoot is the TV's storage; pcFiles holds the files the PC pushes.
    QTemporaryDir tvRoot;
    QTemporaryDir pcFiles;
    TvSimProcess tv;
    // Started only in tvsimCarriesOutCommands, serving HTTP from "/" so pushed file URLs resolve.
    TvSimProcess web; // a stand-in for the PC's file server

    bool start(quint16 pcPort, const QStringList &extra)
    {
        // Movies/clip.mp4 of 1500 bytes and notes.txt of 5 bytes are what the file-list checks
        // expect.
        QDir(tvRoot.path()).mkpath("Movies");
        QFile f(tvRoot.path() + "/Movies/clip.mp4");
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1500, 'c'));
        f.close();
        QFile g(tvRoot.path() + "/notes.txt");
        g.open(QIODevice::WriteOnly);
        g.write("hello");
        // --connect makes tvsim dial the server at pcPort; port 0 for UDP and HTTP lets the system
        // choose; --auto-interval 100 paces repeated screenshots.
        return tv.start(QStringList{"--connect", "127.0.0.1", "--pc-port", QString::number(pcPort),
                                    "--udp-port", "0", "--http-port", "0", "--root", tvRoot.path(),
                                    "--auto-interval", "100"} +
                        extra);
    }
};

static quint16 freePort()
{
    // The system picks a free port, and the probe's socket closes when it goes out of scope,
    // leaving the port for the web process.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

void TstCommandChannel::tvsimCarriesOutCommands_data()
{
    QTest::addColumn<QString>("capability");
    QTest::newRow("older TV") << QString();
    QTest::newRow("newer TV") << "10010";
}

void TstCommandChannel::tvsimCarriesOutCommands()
{
    QFETCH(QString, capability);
    m_tv.ip = "127.0.0.1";
    m_tv.capability = capability;
    // The only capability given here is 10010, which enciphers, so a non-empty one means a newer
    // TV.
    const bool newer = !capability.isEmpty();
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QSignalSpy installed(m_push, &PushService::packageInstalled);
    QSignalSpy images(m_remote, &RemoteService::signalReadyImgBytes);
    QList<Received> files, apps;
    connect(m_files, &TvFilesService::signalGotFileList, this, [&](const Records &l, bool listed) {
        files.append(listed ? Received(l) : std::nullopt);
    });
    connect(m_apps, &TvAppsService::signalGotAppList, this,
            [&](const Records &l) { apps.append(l); });

    LoopbackTv t;
    QStringList extra;
    if (newer)
        extra << "--capability" << capability << "--shot-format"
              << "jpeg";
    // On failure, the message shows tvsim's error output.
    QVERIFY2(t.start(m_server->serverPort(), extra), t.tv.errorOutput().constData());
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);

    // Push a movie and an app: the TV fetches both from the PC's HTTP server.
    const quint16 httpPort = freePort();
    QVERIFY(
        t.web.start({"--udp-port", "0", "--http-port", QString::number(httpPort), "--root", "/"}));
    // Pushed URLs now point at the web process instead of port 18008.
    m_server->setHttpPort(httpPort);
    QByteArray movieBytes;
    // Varied bytes, so a wrong range or offset would change the hash.
    for (int i = 0; i < 100000; ++i)
        movieBytes += char(i * 7);
    QFile movie(t.pcFiles.path() + "/film.mkv");
    QVERIFY(movie.open(QIODevice::WriteOnly));
    movie.write(movieBytes);
    movie.close();
    QFile apk(t.pcFiles.path() + "/tool.apk");
    QVERIFY(apk.open(QIODevice::WriteOnly));
    apk.write("PK apk");
    apk.close();
    m_push->pushMovieUriToClient(movie.fileName());
    // The TV fetches the movie twice: once whole (status 200) and once from a middle offset
    // (status 206); waiting for the 206 means both are done.
    QVERIFY(t.tv.waitFor("fetch", [](const QJsonObject &e) { return e["status"].toInt() == 206; }));
    const QJsonObject whole = t.tv.events("fetch").at(0);
    QCOMPARE(whole["status"].toInt(), 200);
    QCOMPARE(whole["size"].toDouble(), 100000.0);
    QCOMPARE(whole["sha256"].toString(),
             QString(QCryptographicHash::hash(movieBytes, QCryptographicHash::Sha256).toHex()));
    const QJsonObject seek = t.tv.events("fetch").at(1);
    // 50000 is half of the 100000 bytes, and the ranged fetch receives exactly the remaining
    // 50000.
    QCOMPARE(seek["range"].toString(), QString("bytes=50000-"));
    QCOMPARE(seek["size"].toDouble(), 50000.0);
    m_push->pushAppUriToClient(apk.fileName());
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 1, 20000);
    // The installed name is the file name, not the full path.
    QCOMPARE(installed.at(0), (QVariantList{"tool.apk", true}));

    m_remote->sendRcKeycodeToClient(24);
    QVERIFY(t.tv.waitFor("key", [](const QJsonObject &e) { return e["code"].toInt() == 24; }));
    const QByteArray fast = "-n com.orvanta.rdtventry/.RdTvEntryActivity --es func \"enable\"";
    m_oneKey->sendFastCmdCodeToTv(fast);
    QVERIFY(t.tv.waitFor("maintenance"));
    QCOMPARE(t.tv.events("maintenance").at(0)["text"].toString(), QString::fromUtf8(fast));

    // Screenshots: once for "req", repeatedly for "auto" until "req".
    m_remote->sendScrShotReq(false);
    QTRY_COMPARE_WITH_TIMEOUT(images.count(), 1, 20000);
    const QImage shot = QImage::fromData(QByteArray::fromBase64(images.at(0).at(0).toByteArray()));
    // The reply decodes from base64 to an image of 320 by 180.
    QCOMPARE(shot.size(), QSize(320, 180));
    m_remote->sendScrShotReq(true);
    // Auto shots repeat until stopped, so four or more arrive.
    QTRY_VERIFY_WITH_TIMEOUT(images.count() >= 4, 20000);
    m_remote->sendScrShotReq(false);
    // The second "req" screenshot command the TV saw; the first was the single shot above.
    QVERIFY(t.tv.waitFor(
        "command",
        [](const QJsonObject &e) {
            return e["cmd"].toInt() == 104 && e["data"].toString() == "req";
        },
        2));
    // The TV stopped repeating with that shot, and every shot reached the PC.
    QVERIFY(t.tv.waitFor(
        "shot", [](const QJsonObject &e) { return !e["auto"].toBool(); }, 2));
    QVERIFY(!t.tv.events("shot").last()["auto"].toBool());
    // Shots sent while stopping are still delivered: the PC's count matches the TV's.
    QTRY_COMPARE_WITH_TIMEOUT(images.count(), t.tv.count("shot"), 20000);

    // Files: list, delete, list again.
    m_files->sendTvFileListReq("/");
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 20000);
    QVERIFY(files.at(0));
    QCOMPARE(files.at(0)->size(), 2);
    QCOMPARE(files.at(0)->at(0).value("name"), QString("Movies"));
    // Type "1" marks a folder.
    QCOMPARE(files.at(0)->at(0).value("type"), QString("1"));
    QCOMPARE(files.at(0)->at(1).value("name"), QString("notes.txt"));
    // The five bytes of "hello" written in LoopbackTv::start().
    QCOMPARE(files.at(0)->at(1).value("size"), QString("5"));
    QVERIFY(!files.at(0)->at(1).value("modifed").isEmpty());
    QStringList del{"/notes.txt"};
    m_files->sendDelReq(del);
    QVERIFY(t.tv.waitFor("delete"));
    // The delete ran on the TV's storage.
    QVERIFY(!QFile::exists(t.tvRoot.path() + "/notes.txt"));
    m_files->sendTvFileListReq("/Movies");
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 2, 20000);
    QCOMPARE(files.at(1)->size(), 1);
    // The 1500 bytes of clip.mp4.
    QCOMPARE(files.at(1)->at(0).value("size"), QString("1500"));

    // Apps: list, uninstall, list again; install from the store.
    m_apps->sendTvAppListReq();
    QTRY_COMPARE_WITH_TIMEOUT(apps.size(), 1, 20000);
    const int appCount = apps.at(0)->size();
    QVERIFY(appCount > 0);
    QStringList uninstall{apps.at(0)->at(0).value("package")};
    m_apps->sendUninstallReq(uninstall);
    QVERIFY(t.tv.waitFor("uninstall", [](const QJsonObject &e) { return e["ok"].toBool(); }));
    m_apps->sendTvAppListReq();
    QTRY_COMPARE_WITH_TIMEOUT(apps.size(), 2, 20000);
    // The uninstalled package is gone from the next list.
    QCOMPARE(apps.at(1)->size(), appCount - 1);
    AppInfo app;
    app.appid = "store-42";
    m_push->pushKivoAppToClient(app);
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 2, 20000);
    QCOMPARE(installed.at(1), (QVariantList{"store-42", true}));

    // Every command reached the TV enciphered exactly when it is a newer TV.
    const QList<QJsonObject> commands = t.tv.events("command");
    // Fourteen commands were sent above: two pushes, a key, a fast command, three screenshot
    // requests, three file commands, three app commands and the store install.
    QVERIFY(commands.size() >= 14);
    for (const QJsonObject &c : commands)
        QCOMPARE(c["enciphered"].toBool(), newer);
    QCOMPARE(t.tv.count("error"), 0);
}

void TstCommandChannel::tvsimReplyFaults_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("held");         // pieces of each reply that wait (--hold)
    QTest::addColumn<bool>("partialRead"); // the server holds part of a reply meanwhile
    QTest::newRow("junk before PKG/") << "junk" << 0 << false;
    QTest::newRow("two messages in one packet") << "two-in-one" << 0 << false;
    QTest::newRow("split packet") << "split" << 1 << true;
    QTest::newRow("message over three packets") << "three-packets" << 2 << true;
    QTest::newRow("oversize length first") << "oversize" << 1 << false;
}

void TstCommandChannel::tvsimReplyFaults()
{
    QFETCH(QString, fault);
    QFETCH(int, held);
    QFETCH(bool, partialRead);
    m_tv.ip = "127.0.0.1";
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    QSignalSpy installed(m_push, &PushService::packageInstalled);
    QList<Received> apps;
    connect(m_apps, &TvAppsService::signalGotAppList, this,
            [&](const Records &l) { apps.append(l); });
    LoopbackTv t;
    // --fault picks how each reply is malformed, and --hold makes tvsim keep each piece until
    // release() is called.
    QVERIFY(t.start(m_server->serverPort(), {"--fault", fault, "--hold"}));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);

    // Each held piece goes only once the server has read all before it, so
    // every piece reaches the server in a read of its own.
    int released = 0;
    int partial = 0;
    // Each poll releases at most one held piece, and only once the server has read everything
    // before it. It also counts releases that found part of a reply already held by the server.
    auto deliver = [&](const std::function<bool()> &done) {
        return QTest::qWaitFor(
            [&] {
                if (done())
                    return true;
                if (t.tv.count("hold") > released && serverReadAll(m_server->serverPort())) {
                    // pendingBytes above zero at release means the server is holding part of the
                    // reply while it waits for the rest.
                    partial += m_server->pendingBytes() > 0;
                    t.tv.release();
                    ++released;
                }
                return false;
            },
            20000);
    };
    for (int round = 1; round <= 2; ++round) {
        m_apps->sendTvAppListReq();
        // The list count matches the round: one list after the first request, two after the
        // second.
        QVERIFY(deliver([&] { return apps.size() == round; }));
        // tvsim answers each app list with three apps.
        QCOMPARE(apps.last()->size(), 3);
    }
    AppInfo app;
    app.appid = "x1";
    m_push->pushKivoAppToClient(app);
    QVERIFY(deliver([&] { return installed.count() == 1; }));
    // With two messages in one packet the second ("second") is lost: the
    // answer to the next request comes, and nothing came before it.
    m_apps->sendTvAppListReq();
    QVERIFY(deliver([&] { return apps.size() == 3; }));
    QCOMPARE(installed.count(), 1);
    QCOMPARE(installed.at(0).at(0).toString(), QString("x1"));
    // Four replies went out (two app lists, the install and the last app list), each in "held"
    // pieces, e.g. 4 × 2 = 8 releases for three packets.
    QCOMPARE(released, 4 * held);
    // In the split and three-packet rows every release finds part of the reply held; the other
    // rows leave nothing held.
    QCOMPARE(partial, partialRead ? released : 0);
    QCOMPARE(m_server->pendingBytes(), 0);
}

void TstCommandChannel::tvsimDropsAfterCommands()
{
    m_tv.ip = "127.0.0.1";
    QSignalSpy connected(m_server, &JsonCommandServer::signalClientConnected);
    LoopbackTv t;
    // --drop-after 2 makes tvsim close the link after two commands.
    QVERIFY(t.start(m_server->serverPort(), {"--drop-after", "2"}));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    m_remote->sendRcKeycodeToClient(1);
    m_remote->sendRcKeycodeToClient(2);
    // The server notices the drop and reports the link down.
    QTRY_VERIFY_WITH_TIMEOUT(!connected.last().at(0).toBool(), 20000);
    QVERIFY(t.tv.waitFor("disconnected"));
    // Sending on the dropped link fails quietly.
    m_remote->sendRcKeycodeToClient(3);
    // Only the two keys sent before the drop arrived.
    QCOMPARE(t.tv.count("key"), 2);
}

QTEST_GUILESS_MAIN(TstCommandChannel)
#include "tst_commandchannel.moc"
