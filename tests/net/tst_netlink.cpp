// Discovery and the whole link with real broadcasts, inside private network
// namespaces made by netns-run: this binary runs in "pc", simulated TVs in
// the "tv" namespaces.
#include "core/base/config.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/pushservice.h"
#include "core/link/udpconnection.h"
#include "core/remote/remoteservice.h"
#include "core/session/tvsession.h"
#include "core/tv/tvfinder.h"
#include "core/tvfiles/tvfilesservice.h"
#include "logcapture.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QCryptographicHash>
#include <QHostInfo>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <QtTest>

using Records = RecordList;

class TstNetLink : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void twoTvsListedOnceEach();
    void secondSourcePortListedTwiceAndDownRemoves();
    void ownScanAndBeaconIgnored();
    void autoLinkBindsLastMacInBootWindow();
    void autoLinkAfterFirstScanOnlyLists();
    void autoLinkOffOnlyLists();
    void threeFieldEntryBindsWithEmptyLastMac();
    void floodKeepsTheMostRecentlySeen();
    void askedByAddress();
    void endToEnd();

private:
    static QString ns(int tv)
    {
        return qEnvironmentVariable(qPrintable(QString("LUMAVANE_NETNS_TV%1").arg(tv)));
    }
    static QString ip(int tv)
    {
        return qEnvironmentVariable(qPrintable(QString("LUMAVANE_TV%1_IP").arg(tv)));
    }

    QTemporaryDir *m_data = nullptr;
    Config *m_config = nullptr;
};

void TstNetLink::init()
{
    m_data = new QTemporaryDir;
    m_config = new Config(m_data->path() + "/lumavane.cfg");
}

void TstNetLink::cleanup()
{
    delete m_config;
    m_config = nullptr;
    delete m_data;
    m_data = nullptr;
}

void TstNetLink::twoTvsListedOnceEach()
{
    TvSimProcess tv1, tv2;
    QVERIFY(tv1.start({"--name", "Living room", "--mac", "A1A1A1A1A1A1", "--capability", "10010",
                       "--http-port", "0"},
                      ns(1)));
    QVERIFY(tv2.start({"--name", "Kitchen", "--mac", "B2B2B2B2B2B2", "--http-port", "0"}, ns(2)));
    UdpConnection udp;
    QVERIFY(udp.bind());
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 2, 20000);
    const QStringList expected{ip(1) + ":11006:A1A1A1A1A1A1:Living room:10010",
                               ip(2) + ":11006:B2B2B2B2B2B2:Kitchen"};
    QStringList listed = udp.tvList();
    listed.sort();
    QCOMPARE(listed, expected);
    // The answer can overtake the TV's own report of the scan.
    QVERIFY(tv1.waitFor("scan"));
    QCOMPARE(tv1.events("scan").at(0)["from"].toString(), qEnvironmentVariable("LUMAVANE_PC_IP"));

    // The same TVs answering again within the period stay listed once; the
    // list is still announced on every answer.
    const int before = lists.count();
    udp.writeToUdp("lumavane:scan:again", QHostAddress::Broadcast);
    QVERIFY(tv1.waitFor("answer", {}, 2));
    QVERIFY(tv2.waitFor("answer", {}, 2));
    QTRY_COMPARE_WITH_TIMEOUT(lists.count(), before + 2, 20000);
    QCOMPARE(udp.tvCount(), 2);

    // A new scan starts a new list.
    tv2.stop();
    udp.scanTv();
    QCOMPARE(udp.tvCount(), 0);
    QVERIFY(tv1.waitFor("answer", {}, 3));
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    QCOMPARE(udp.tvList().at(0), expected.at(0));
}

void TstNetLink::secondSourcePortListedTwiceAndDownRemoves()
{
    TvSimProcess tv, sameTvOtherPort, other;
    const QStringList same{"--name", "Den", "--mac", "C3C3C3C3C3C3", "--http-port", "0"};
    QVERIFY(tv.start(same, ns(1)));
    QVERIFY(sameTvOtherPort.start(same + QStringList{"--source-port", "12000"}, ns(1)));
    QVERIFY(other.start({"--name", "Hall", "--http-port", "0"}, ns(2)));
    UdpConnection udp;
    QVERIFY(udp.bind());
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 3, 20000);
    QVERIFY(udp.tvList().contains(ip(1) + ":11006:C3C3C3C3C3C3:Den"));
    QVERIFY(udp.tvList().contains(ip(1) + ":12000:C3C3C3C3C3C3:Den"));

    // "lumavane:down" removes exactly the entry of that address and port.
    const int before = lists.count();
    sameTvOtherPort.stop();
    QVERIFY(sameTvOtherPort.count("down") == 1);
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 2, 20000);
    QVERIFY(udp.tvList().contains(ip(1) + ":11006:C3C3C3C3C3C3:Den"));
    QVERIFY(!udp.tvList().contains(ip(1) + ":12000:C3C3C3C3C3C3:Den"));
    QCOMPARE(lists.count(), before + 1);
    QCOMPARE(lists.last().at(0).toStringList(), udp.tvList());
    other.stop();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
}

void TstNetLink::ownScanAndBeaconIgnored()
{
    LogCapture log;
    TvSimProcess listener;
    QVERIFY(listener.start({"--http-port", "0", "--no-connect"}, ns(1)));
    UdpConnection udp;
    QVERIFY(udp.bind());
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    udp.sendBeacon();
    QVERIFY(listener.waitFor("beacon"));
    QCOMPARE(listener.events("beacon").at(0)["host"].toString(), QHostInfo::localHostName());
    // Our own broadcasts come back to our socket and change nothing.
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("datagram:lumavane:pc:"), 20000);
    udp.writeToUdp("lumavane:scan:" + QHostInfo::localHostName().toUtf8(), QHostAddress::Broadcast);
    QTRY_VERIFY_WITH_TIMEOUT(log.contains("datagram:lumavane:scan:"), 20000);
    QVERIFY(listener.waitFor("answer"));
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    QCOMPARE(lists.count(), 1);
}

void TstNetLink::autoLinkBindsLastMacInBootWindow()
{
    m_config->set("AUTO_LINK", "true");
    m_config->set("LAST_MAC", "A1A1A1A1A1A1");
    TvSimProcess tv1, tv2;
    QVERIFY(tv1.start({"--name", "Living room", "--mac", "A1A1A1A1A1A1", "--capability", "10010",
                       "--http-port", "0"},
                      ns(1)));
    QVERIFY(tv2.start({"--name", "Kitchen", "--mac", "B2B2B2B2B2B2", "--http-port", "0"}, ns(2)));
    TvSession session(*m_config);
    QVERIFY(session.bindDiscovery());
    QSignalSpy connected(session.commandServer(), &JsonCommandServer::signalClientConnected);
    QSignalSpy bound(&session, &TvSession::tvBindRequested);
    UdpConnection &udp = *session.discovery();

    // The start scans at once; the TV with the last MAC is bound without a choice.
    session.start();
    QVERIFY(session.finder()->isAutoLinking());
    QTRY_COMPARE_WITH_TIMEOUT(bound.count(), 1, 20000);
    QCOMPARE(session.CurrentTv().ip, ip(1));
    QCOMPARE(session.CurrentTv().mac, QString("A1A1A1A1A1A1"));
    QCOMPARE(session.CurrentTv().name, QString("Living room"));
    QCOMPARE(session.CurrentTv().capability, QString("10010"));
    QVERIFY(!session.finder()->isAutoLinking());
    QVERIFY(tv1.waitFor("bind"));
    QCOMPARE(tv2.count("bind"), 0);
    // The bound TV connects back and is accepted.
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    QCOMPARE(connected.at(0).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 2, 20000);
}

void TstNetLink::autoLinkAfterFirstScanOnlyLists()
{
    m_config->set("AUTO_LINK", "true");
    m_config->set("LAST_MAC", "A1A1A1A1A1A1");
    TvSimProcess tv1;
    QVERIFY(tv1.start({"--mac", "A1A1A1A1A1A1", "--http-port", "0"}, ns(1)));
    TvSession session(*m_config);
    QVERIFY(session.bindDiscovery());
    UdpConnection &udp = *session.discovery();
    QSignalSpy bound(&session, &TvSession::tvBindRequested);
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    session.start();
    // The finder's next scan ends the boot window before any answer is read.
    session.finder()->scanNow();
    QVERIFY(!session.finder()->isAutoLinking());
    QVERIFY(tv1.waitFor("answer", {}, 2));
    QTRY_VERIFY_WITH_TIMEOUT(lists.count() >= 2, 20000);
    QCOMPARE(udp.tvCount(), 1);
    QCOMPARE(bound.count(), 0);
    QVERIFY(!session.CurrentTv().isSelected());
    QCOMPARE(tv1.count("bind"), 0);
}

void TstNetLink::autoLinkOffOnlyLists()
{
    m_config->set("LAST_MAC", "A1A1A1A1A1A1");
    TvSimProcess tv1;
    QVERIFY(tv1.start({"--mac", "A1A1A1A1A1A1", "--http-port", "0"}, ns(1)));
    TvSession session(*m_config);
    QVERIFY(session.bindDiscovery());
    session.start();
    UdpConnection &udp = *session.discovery();
    QVERIFY(!session.finder()->isAutoLinking());
    QSignalSpy bound(&session, &TvSession::tvBindRequested);
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    QCOMPARE(bound.count(), 0);
    QVERIFY(!session.CurrentTv().isSelected());
}

void TstNetLink::threeFieldEntryBindsWithEmptyLastMac()
{
    m_config->set("LAST_MAC", "OLDMAC");
    TvSimProcess tv;
    QVERIFY(tv.start({"--fields", "0", "--http-port", "0", "--no-connect"}, ns(1)));
    TvSession session(*m_config);
    QVERIFY(session.bindDiscovery());
    UdpConnection &udp = *session.discovery();
    // A newer TV was bound before.
    udp.slotConnectReq("10.77.0.99:11006:OLDMAC:Old:10010");
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    const QString entry = udp.tvList().at(0);
    QCOMPARE(entry, ip(1) + ":11006:");
    QSignalSpy bound(&session, &TvSession::tvBindRequested);
    udp.slotConnectReq(entry);
    QCOMPARE(bound.count(), 1);
    QCOMPARE(session.CurrentTv().ip, ip(1));
    QCOMPARE(session.CurrentTv().mac, QString());
    QCOMPARE(session.CurrentTv().name, QString("11006"));
    QCOMPARE(session.CurrentTv().capability, QString("10010")); // kept
    // The empty MAC is stored and saved.
    m_config->clear();
    QVERIFY(m_config->loadConfig());
    QVERIFY(m_config->contains("LAST_MAC"));
    QCOMPARE(m_config->value("LAST_MAC", "absent"), QString());
    QVERIFY(tv.waitFor("bind"));
    // The bind repeats to the same TV until it connects.
    udp.reConnectReq();
    udp.reConnectReq();
    QVERIFY(tv.waitFor("bind", {}, 3));
    QCOMPARE(tv.events("bind").at(2)["from"].toString(), qEnvironmentVariable("LUMAVANE_PC_IP"));
}

namespace {
// SHA-256 of length bytes of the file at path from offset, read straight from the file.
QString sha256Of(const QString &path, qint64 offset, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return QString();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (length > 0) {
        const QByteArray chunk = file.read(qMin<qint64>(length, 1 << 20));
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
        length -= chunk.size();
    }
    return QString::fromLatin1(hash.result().toHex());
}

QByteArray randomBytes(int n)
{
    QByteArray bytes((n + 3) & ~3, Qt::Uninitialized);
    QRandomGenerator::global()->fillRange(reinterpret_cast<quint32 *>(bytes.data()),
                                          bytes.size() / 4);
    bytes.truncate(n);
    return bytes;
}
} // namespace

void TstNetLink::askedByAddress()
{
    // A TV named by its address is asked alone (no broadcast), and again
    // with every scan after.
    TvSimProcess tv1, tv2;
    QVERIFY(tv1.start({"--name", "Den", "--mac", "C3C3C3C3C3C3", "--http-port", "0"}, ns(1)));
    QVERIFY(tv2.start({"--name", "Hall", "--mac", "D4D4D4D4D4D4", "--http-port", "0"}, ns(2)));
    UdpConnection udp;
    QVERIFY(udp.bind());
    udp.ask(QHostAddress(ip(2)));
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    QCOMPARE(udp.tvList(), QStringList{ip(2) + ":11006:D4D4D4D4D4D4:Hall"});
    QVERIFY(tv2.waitFor("scan"));
    QVERIFY(tv1.events("scan").isEmpty());

    // A scan broadcasts and asks the address too: the TV there hears both.
    udp.scanTv();
    QVERIFY(tv1.waitFor("scan"));
    QVERIFY(tv2.waitFor("scan", {}, 3));
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 2, 20000);
}

void TstNetLink::floodKeepsTheMostRecentlySeen()
{
    // Anyone may answer a scan: 100 answers from one host, each from its own
    // name, leave the 64 most recently seen in the list.
    UdpConnection udp;
    QVERIFY(udp.bind());
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    const QString from = "127.0.0.1:" + QString::number(peer.localPort());
    auto answer = [&](int i) {
        const QByteArray datagram =
            "lumavane:tv:" + QByteArray::number(i) + ":Flood " + QByteArray::number(i) + ":10";
        QCOMPARE(peer.writeDatagram(datagram, QHostAddress::LocalHost, 11006),
                 qint64(datagram.size()));
    };
    auto entry = [&](int i) { return QString("%1:%2:Flood %2:10").arg(from).arg(i); };
    for (int i = 0; i < 100; ++i) {
        answer(i);
        // Read as they come: the kernel may drop a burst the socket cannot hold.
        if (i % 16 == 15)
            QTRY_VERIFY_WITH_TIMEOUT(udp.tvList().contains(entry(i)), 20000);
    }
    QTRY_VERIFY_WITH_TIMEOUT(udp.tvList().contains(entry(99)), 20000);
    QCOMPARE(udp.tvCount(), UdpConnection::maxTvs);
    QStringList expected;
    for (int i = 36; i < 100; ++i)
        expected << entry(i);
    QCOMPARE(udp.tvList(), expected);
    QCOMPARE(lists.last().at(0).toStringList(), expected);

    // A TV that answers again is seen recently: the next newcomer pushes out
    // the one silent longest instead.
    answer(36);
    answer(100);
    QTRY_VERIFY_WITH_TIMEOUT(udp.tvList().contains(entry(100)), 20000);
    QVERIFY(udp.tvList().contains(entry(36)));
    QVERIFY(!udp.tvList().contains(entry(37)));
    QCOMPARE(udp.tvCount(), UdpConnection::maxTvs);
}

void TstNetLink::endToEnd()
{
    // The PC as the program sets it up: one session with discovery on 11006,
    // commands on 11007 and the file server on 11008. The TV reads at most
    // 1 MiB of each fetch, as a player reads a file's head before it seeks.
    const qint64 readLimit = 1 << 20;
    QTemporaryDir tvRoot, pcFiles;
    QDir(tvRoot.path()).mkpath("Music");
    TvSimProcess tv;
    QVERIFY(tv.start({"--name", "Bedroom", "--mac", "D4D4D4D4D4D4", "--capability", "10010",
                      "--root", tvRoot.path(), "--read-limit", QString::number(readLimit)},
                     ns(1)));
    TvSession session(*m_config);
    QVERIFY(session.bindDiscovery());
    session.start();
    JsonCommandServer &server = *session.commandServer();
    UdpConnection &udp = *session.discovery();
    QSignalSpy connected(&server, &JsonCommandServer::signalClientConnected);
    QSignalSpy installed(session.pushService(), &PushService::packageInstalled);
    QSignalSpy images(session.remote(), &RemoteService::signalReadyImgBytes);
    QList<Records> files;
    connect(session.tvFiles(), &TvFilesService::signalGotFileList, this,
            [&](const Records &l, bool) { files.append(l); });

    // Scan, list, bind: the TV connects back.
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    udp.slotConnectReq(udp.tvList().at(0));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    QVERIFY(tv.waitFor("connected"));
    QCOMPARE(tv.events("connected").at(0)["pc"].toString(), qEnvironmentVariable("LUMAVANE_PC_IP"));

    // Pushes of awkward names: the TV fetches each from the file server, then
    // seeks to its middle; what it read matches the file on the PC.
    const qint64 overFourGiB = (qint64(1) << 32) + 123457;
    const QList<QPair<QString, qint64>> pushes{
        {"plain.mkv", 20000},     {"a b.mkv", 70001},
        {"a#b.mkv", 4096},        {"what?.mp4", 3000},
        {"50% off.mp4", 12345},   {"%41 & more.avi", 999},
        {"日本語 ü.mkv", 300000}, {"big film.mkv", overFourGiB},
    };
    const QString pcIp = qEnvironmentVariable("LUMAVANE_PC_IP");
    for (const auto &push : pushes) {
        const QString path = pcFiles.path() + "/" + push.first;
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (push.second > (qint64(1) << 30)) {
            // Sparse: data at the start, at the middle and at the end only.
            QVERIFY(file.write(randomBytes(1 << 16)) == 1 << 16);
            QVERIFY(file.seek(push.second / 2 - 1000));
            QVERIFY(file.write(randomBytes(1 << 16)) == 1 << 16);
            QVERIFY(file.resize(push.second));
        } else {
            QVERIFY(file.write(randomBytes(int(push.second))) == push.second);
        }
        file.close();

        const int before = tv.count("fetch");
        session.pushService()->pushMovieUriToClient(path);
        QVERIFY2(tv.waitFor("fetch", {}, before + 2), qPrintable(push.first));
        const QList<QJsonObject> fetches = tv.events("fetch").mid(before);
        const QJsonObject head = fetches.at(0);
        const QJsonObject seek = fetches.at(1);
        // The URL names the file: decoded once, it is the local path.
        const QUrl url(head["url"].toString());
        QCOMPARE(url.host(), pcIp);
        QCOMPARE(url.port(), 11008);
        QCOMPARE(QUrl::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()), path);
        QCOMPARE(head["status"].toInt(), 200);
        QCOMPARE(qint64(head["length"].toDouble()), push.second);
        QCOMPARE(head["sha256"].toString(), sha256Of(path, 0, qMin(push.second, readLimit)));
        QCOMPARE(seek["status"].toInt(), 206);
        const qint64 middle = push.second / 2;
        QCOMPARE(seek["range"].toString(), QString("bytes=%1-").arg(middle));
        QCOMPARE(seek["contentRange"].toString(),
                 QString("bytes %1-%2/%3").arg(middle).arg(push.second - 1).arg(push.second));
        QCOMPARE(seek["sha256"].toString(),
                 sha256Of(path, middle, qMin(push.second - middle, readLimit)));
    }
    QCOMPARE(session.lastPushDir(), pcFiles.path());

    // Replies both ways.
    session.tvFiles()->sendTvFileListReq("/");
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 20000);
    QCOMPARE(files.at(0).at(0).value("name"), QString("Music"));
    session.remote()->sendScrShotReq(false);
    QTRY_COMPARE_WITH_TIMEOUT(images.count(), 1, 20000);
    AppInfo app;
    app.appid = "77";
    session.pushService()->pushKivoAppToClient(app);
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 1, 20000);
    for (const QJsonObject &c : tv.events("command"))
        QVERIFY(c["enciphered"].toBool());

    // The TV goes away: it leaves the list and the link drops.
    tv.stop();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!connected.last().at(0).toBool(), 20000);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_PC"))
        return lumavaneSkipExit("not inside netns-run");
    TstNetLink test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_netlink.moc"
