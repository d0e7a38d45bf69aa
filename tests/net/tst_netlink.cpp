// Discovery and the whole link with real broadcasts, inside private network
// namespaces made by netns-run: this binary runs in "pc", simulated TVs in
// the "tv" namespaces.
#include "core/base/config.h"
#include "core/base/datadir.h"
#include "core/link/currenttv.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/udpconnection.h"
#include "logcapture.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QHostInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using Records = QList<QMap<QString, QString>>;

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
};

void TstNetLink::init()
{
    m_data = new QTemporaryDir;
    DataDir = m_data->path();
    Config::clear();
    CurrentTv.clear();
}

void TstNetLink::cleanup()
{
    // The discovery socket goes with the event loop; free the port for the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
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
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    QSignalSpy bound(&udp, &UdpConnection::closeDeviceListDialog);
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
    QCOMPARE(bound.count(), 0);
}

void TstNetLink::autoLinkBindsLastMacInBootWindow()
{
    Config::set("AUTO_LINK", "true");
    Config::set("LAST_MAC", "A1A1A1A1A1A1");
    TvSimProcess tv1, tv2;
    QVERIFY(tv1.start({"--name", "Living room", "--mac", "A1A1A1A1A1A1", "--capability", "10010",
                       "--http-port", "0"},
                      ns(1)));
    QVERIFY(tv2.start({"--name", "Kitchen", "--mac", "B2B2B2B2B2B2", "--http-port", "0"}, ns(2)));
    JsonCommandServer server;
    QVERIFY(server.listen(QHostAddress::AnyIPv4, 11007));
    QSignalSpy connected(&server, &JsonCommandServer::signalClientConnected);

    // The constructor scans at once; the TV with the last MAC is bound without a choice.
    UdpConnection udp;
    QSignalSpy bound(&udp, &UdpConnection::closeDeviceListDialog);
    QVERIFY(udp.bootTimerActive());
    QTRY_COMPARE_WITH_TIMEOUT(bound.count(), 1, 20000);
    QCOMPARE(CurrentTv.ip, ip(1));
    QCOMPARE(CurrentTv.mac, QString("A1A1A1A1A1A1"));
    QCOMPARE(CurrentTv.name, QString("Living room"));
    QCOMPARE(CurrentTv.capability, QString("10010"));
    QVERIFY(!udp.bootTimerActive());
    QVERIFY(tv1.waitFor("bind"));
    QCOMPARE(tv2.count("bind"), 0);
    // The bound TV connects back and is accepted.
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    QCOMPARE(connected.at(0).at(0).toBool(), true);
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 2, 20000);
}

void TstNetLink::autoLinkAfterFirstScanOnlyLists()
{
    Config::set("AUTO_LINK", "true");
    Config::set("LAST_MAC", "A1A1A1A1A1A1");
    TvSimProcess tv1;
    QVERIFY(tv1.start({"--mac", "A1A1A1A1A1A1", "--http-port", "0"}, ns(1)));
    UdpConnection udp;
    QSignalSpy bound(&udp, &UdpConnection::closeDeviceListDialog);
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    // The connect page's first scan ends the boot window before any answer is read.
    udp.scanTv();
    QVERIFY(!udp.bootTimerActive());
    QVERIFY(tv1.waitFor("answer", {}, 2));
    QTRY_VERIFY_WITH_TIMEOUT(lists.count() >= 2, 20000);
    QCOMPARE(udp.tvCount(), 1);
    QCOMPARE(bound.count(), 0);
    QVERIFY(CurrentTv.ip.isEmpty());
    QCOMPARE(tv1.count("bind"), 0);
}

void TstNetLink::autoLinkOffOnlyLists()
{
    Config::set("LAST_MAC", "A1A1A1A1A1A1");
    TvSimProcess tv1;
    QVERIFY(tv1.start({"--mac", "A1A1A1A1A1A1", "--http-port", "0"}, ns(1)));
    UdpConnection udp;
    QVERIFY(!udp.bootTimerActive());
    QSignalSpy bound(&udp, &UdpConnection::closeDeviceListDialog);
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    QCOMPARE(bound.count(), 0);
    QVERIFY(CurrentTv.ip.isEmpty());
}

void TstNetLink::threeFieldEntryBindsWithEmptyLastMac()
{
    Config::set("LAST_MAC", "OLDMAC");
    CurrentTv.capability = "10010";
    TvSimProcess tv;
    QVERIFY(tv.start({"--fields", "0", "--http-port", "0", "--no-connect"}, ns(1)));
    UdpConnection udp;
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    const QString entry = udp.tvList().at(0);
    QCOMPARE(entry, ip(1) + ":11006:");
    QSignalSpy bound(&udp, &UdpConnection::closeDeviceListDialog);
    udp.slotConnectReq(entry);
    QCOMPARE(bound.count(), 1);
    QCOMPARE(CurrentTv.ip, ip(1));
    QCOMPARE(CurrentTv.mac, QString());
    QCOMPARE(CurrentTv.name, QString("11006"));
    QCOMPARE(CurrentTv.capability, QString("10010")); // kept
    // The empty MAC is stored and saved.
    Config::clear();
    QVERIFY(Config::loadConfig());
    QVERIFY(Config::contains("LAST_MAC"));
    QCOMPARE(Config::value("LAST_MAC", "absent"), QString());
    QVERIFY(tv.waitFor("bind"));
    // The bind repeats to the same TV until it connects.
    udp.reConnectReq();
    udp.reConnectReq();
    QVERIFY(tv.waitFor("bind", {}, 3));
    QCOMPARE(tv.events("bind").at(2)["from"].toString(), qEnvironmentVariable("LUMAVANE_PC_IP"));
}

void TstNetLink::endToEnd()
{
    // The PC as the program sets it up: discovery on 11006, commands on
    // 11007, and a stand-in for its file server on 11008.
    QTemporaryDir tvRoot, pcFiles;
    QDir(tvRoot.path()).mkpath("Music");
    TvSimProcess tv, web;
    QVERIFY(tv.start({"--name", "Bedroom", "--mac", "D4D4D4D4D4D4", "--capability", "10010",
                      "--root", tvRoot.path()},
                     ns(1)));
    QVERIFY(web.start({"--udp-port", "0", "--http-port", "11008", "--root", "/"}));
    JsonCommandServer server;
    QVERIFY(server.listen(QHostAddress::AnyIPv4, 11007));
    QSignalSpy connected(&server, &JsonCommandServer::signalClientConnected);
    QSignalSpy installed(&server, &JsonCommandServer::packageInstalled);
    QSignalSpy images(&server, &JsonCommandServer::signalReadyImgBytes);
    QList<Records *> files;
    connect(&server, &JsonCommandServer::signalGotFileList, this,
            [&](Records *l) { files.append(l); });
    UdpConnection udp;

    // Scan, list, bind: the TV connects back.
    udp.scanTv();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 1, 20000);
    udp.slotConnectReq(udp.tvList().at(0));
    QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);
    QVERIFY(tv.waitFor("connected"));
    QCOMPARE(tv.events("connected").at(0)["pc"].toString(), qEnvironmentVariable("LUMAVANE_PC_IP"));

    // A push: the URL carries the PC's address on the TV link and the local path.
    QFile movie(pcFiles.path() + "/film.mkv");
    QVERIFY(movie.open(QIODevice::WriteOnly));
    movie.write(QByteArray(20000, 'm'));
    movie.close();
    server.pushMovieUriToClient(movie.fileName());
    QVERIFY(tv.waitFor("fetch", [](const QJsonObject &e) { return e["status"].toInt() == 206; }));
    const QJsonObject fetch = tv.events("fetch").at(0);
    QCOMPARE(fetch["url"].toString(),
             "http://" + qEnvironmentVariable("LUMAVANE_PC_IP") + ":11008" + movie.fileName());
    QCOMPARE(fetch["size"].toDouble(), 20000.0);

    // Replies both ways.
    server.sendTvFileListReq("/");
    QTRY_COMPARE_WITH_TIMEOUT(files.size(), 1, 20000);
    QCOMPARE(files.at(0)->at(0).value("name"), QString("Music"));
    server.sendScrShotReq(false);
    QTRY_COMPARE_WITH_TIMEOUT(images.count(), 1, 20000);
    AppInfo app;
    app.appid = "77";
    server.pushKivoAppToClient(app);
    QTRY_COMPARE_WITH_TIMEOUT(installed.count(), 1, 20000);
    for (const QJsonObject &c : tv.events("command"))
        QVERIFY(c["enciphered"].toBool());

    // The TV goes away: it leaves the list and the link drops.
    QSignalSpy lists(&udp, &UdpConnection::updateTvList);
    tv.stop();
    QTRY_COMPARE_WITH_TIMEOUT(udp.tvCount(), 0, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!connected.last().at(0).toBool(), 20000);
    qDeleteAll(files);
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
