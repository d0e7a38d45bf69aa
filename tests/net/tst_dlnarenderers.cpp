// Two real renderers in tv namespaces, gmediarender (libupnp) and rygel's
// playbin (GUPnP): discovery (checked against an SSDP client of the test's
// own), a push of each kind with an awkward name that the renderer fetches
// from the file server and plays, seek, volume and stop.

#include "../common/skip.h"
#include "dlnapeers.h"

#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/media/mediaprobe.h"
#include "core/media/subtitlefile.h"
#include "core/upnp/dlnapush.h"
#include "core/upnp/eventlistener.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"
#include "core/upnp/rendererevents.h"

#include <QCryptographicHash>
#include <QtTest>

namespace {

// Hashes the byte range that starts at first and runs for length bytes, or to the end of the file
// when length is negative, reading 1 MiB blocks. An empty array means the file would not open or
// seek.
QByteArray sha256Of(const QString &path, qint64 first = 0, qint64 length = -1)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || !f.seek(first))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    // For example, a 5,000,000-byte file with first 1,000,000 and length -1 leaves 4,000,000 bytes
    // to hash. That is three full reads of 1,048,576 bytes and a last read of 854,272.
    qint64 left = length < 0 ? f.size() - first : length;
    while (left > 0) {
        const QByteArray block = f.read(qMin<qint64>(left, 1 << 20));
        // A file shorter than the range ends the loop here instead of spinning. The hash then
        // covers only the bytes that were read.
        if (block.isEmpty())
            break;
        h.addData(block);
        left -= block.size();
    }
    // The digest is lowercase hex, the same form as the first field that sha256sum prints, so the
    // two compare directly.
    return h.result().toHex();
}

// The tool of the test's own: sha256sum.
QByteArray sha256sum(const QString &path)
{
    // sha256sum prints "HASH  PATH", and the first space-separated field is the hash. If the tool
    // fails or prints nothing, the result is empty.
    QProcess p;
    p.start("sha256sum", {path});
    p.waitForFinished(30000);
    return p.readAllStandardOutput().split(' ').value(0);
}

// One record for each transferEnded signal: the file served, the offset its transfer began at, the
// bytes sent, and whether it ran to the end. An offset above zero marks a byte-range request.
struct Served
{
    QString source;
    qint64 first;
    qint64 sent;
    bool complete;
};

} // namespace

// Qt Test runs the slots in declaration order, so later slots depend on earlier ones. discovery
// starts finder, interfaceComesAndGoes expects both renderers in its list, and push finds them
// there by name.
class TestDlnaRenderers : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // The folder name holds a non-ASCII letter, a space and '#'. The file names add '%', so every
    // URL handed to a renderer must be percent-encoded correctly.
    QString media;
    // Both renderer processes are owned here and ended by DlnaPeers::stop in cleanupTestCase.
    QProcess *gmr = nullptr;
    QProcess *rygel = nullptr;
    // Filled by startGmediarender with the UUID it passed on the command line, so discovery and
    // addByAddress can check that exact UDN.
    QString gmrUdn;
    FolderOffer offer;
    HttpDownServer *server = nullptr;
    MediaProbe *probe = nullptr;
    RendererDiscovery *finder = nullptr;
    EventListener *listener = nullptr;
    // Cleared at the start of each push row and appended to by the transferEnded handler.
    QList<Served> served;
    QMap<QString, QString> files; // kind to path

    // Linear search of the discovered renderers by friendly name. It returns nullptr when none
    // matches, which push's QVERIFY(c) reports.
    RendererControl *controlFor(const QString &name)
    {
        for (const RendererInfo &r : finder->renderers()) {
            if (r.friendlyName == name)
                return new RendererControl(r, finder->network(), this);
        }
        return nullptr;
    }

    // Waits for an action's answer; the reply's out arguments, or the error text in *error.
    template <typename Call> QHash<QString, QString> sync(Call call, QString *error = nullptr)
    {
        // The flag and the out arguments are captured by reference. They are filled by the
        // callback while the QTRY loop below spins the event loop.
        bool done = false;
        QHash<QString, QString> out;
        call([&](const SoapMessage::Reply &reply, const QString &e) {
            done = true;
            out = reply.out;
            if (error)
                *error = e;
        });
        // QTRY_VERIFY_WITH_TIMEOUT returns void on failure, so it is wrapped in a lambda to fit a
        // function that returns a QHash. After a 15 s timeout the failure is recorded and an empty
        // hash comes back.
        [&]() { QTRY_VERIFY_WITH_TIMEOUT(done, 15000); }();
        return out;
    }

    QString stateOf(RendererControl *c)
    {
        // An empty string comes back when the reply lacks CurrentTransportState or never arrived.
        return sync([c](RendererControl::Done d) { c->transportInfo(d); })
            .value("CurrentTransportState");
    }

    QString urlFor(RendererControl *c, const QString &path)
    {
        // The local address that reaches the renderer's host goes into the URL, so a renderer in
        // either namespace fetches from an address it can route to.
        const QHostAddress local = DlnaPush::localAddressFor(QHostAddress(c->renderer().host()));
        return JsonCommandServer::fileUrl(local.toString(), server->serverPort(), path);
    }

private slots:
    void initTestCase()
    {
        const QString tv1 = qEnvironmentVariable("LUMAVANE_NETNS_TV1");
        const QString tv2 = qEnvironmentVariable("LUMAVANE_NETNS_TV2");
        if (tv1.isEmpty() || tv2.isEmpty())
            LUMAVANE_SKIP("needs two tv namespaces (tests/net/netns-run --tvs 2)");
        // Each tool is looked up on PATH, and a missing one skips the whole test case.
        for (const char *tool : {"gmediarender", "rygel", "ffmpeg", "python3"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                LUMAVANE_SKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        }
        qRegisterMetaType<RendererInfo>();
        // A different event loop is a failure, not a skip, because the message treats it as a
        // broken setup.
        if (!RendererDiscovery::glibEventLoop())
            QFAIL("Qt's event loop is not GLib's here");
        // In a URL, '#' would start a fragment and '%' an escape unless encoded. These names catch
        // any path that reaches a renderer unescaped.
        media = tmp.path() + "/ä folder #2";
        QVERIFY(QDir().mkpath(media));
        files["video"] = media + "/clip #1 100% ü.mp4";
        files["music"] = media + "/song #2 50% é.mp3";
        files["picture"] = media + "/photo #3 ü.jpg";
        for (auto it = files.cbegin(); it != files.cend(); ++it)
            QVERIFY2(DlnaPeers::makeMedia(it.key(), it.value()), qPrintable(it.value()));
        // The subtitle shares the video's base name and sits beside it. In push, an empty
        // SubtitleFile::beside result means no subtitle URL is passed.
        QFile srt(media + "/clip #1 100% ü.srt");
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:01,000 --> 00:00:04,000\nHello\n");
        srt.close();

        // Each renderer runs in its own tv namespace, so each has its own host address.
        gmr = DlnaPeers::startGmediarender(tv1, "Living Room gmrender", &gmrUdn,
                                           tmp.path() + "/gmediarender.log");
        QDir().mkpath(tmp.path() + "/rygel");
        rygel = DlnaPeers::startRygel(tv2, "Bedroom Rygel ü", tmp.path() + "/rygel",
                                      tmp.path() + "/rygel.log");

        offer.setLastPushDir(media);
        server = new HttpDownServer(&offer);
        server->setHostCheck(true);
        probe = new MediaProbe(tmp.path() + "/probe.json");
        server->setMediaProbe(probe);
        QVERIFY(server->listen(QHostAddress::AnyIPv4, 0));
        // Every finished or cut transfer is recorded, with its offsets, for the byte checks in
        // push.
        connect(server, &HttpDownServer::transferEnded, this,
                [this](const QString &s, qint64 first, qint64 sent, bool complete) {
                    served.append({s, first, sent, complete});
                });
        // The finder is created here but not started; the discovery slot starts it.
        finder = new RendererDiscovery(this);
        listener = new EventListener(this);
        QVERIFY(listener->listen());
    }

    void cleanupTestCase()
    {
        delete finder;
        DlnaPeers::stop(gmr);
        DlnaPeers::stop(rygel);
        delete server;
        delete probe;
    }

    void discovery_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("gmediarender") << "Living Room gmrender";
        QTest::newRow("rygel") << "Bedroom Rygel ü";
    }

    void discovery()
    {
        QFETCH(QString, name);
        QVERIFY(finder->start());
        // Polled by the QTRY macro until the renderer named by this row appears, for up to 20 s.
        auto has = [&]() {
            for (const RendererInfo &r : finder->renderers())
                if (r.friendlyName == name)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(has(), 20000);
        RendererInfo found;
        for (const RendererInfo &r : finder->renderers())
            if (r.friendlyName == name)
                found = r;
        QVERIFY(!found.manufacturer.isEmpty());
        QVERIFY(!found.modelName.isEmpty());
        // Only gmediarender's UDN is known in advance, because the test chose it. Rygel picks its
        // own.
        if (name.contains("gmrender"))
            QCOMPARE(found.udn, gmrUdn);

        // The SSDP client of the test's own finds the same description.
        QProcess ssdp;
        ssdp.start(QString(LUMAVANE_TESTS_NET) + "/ssdp-search",
                   {"urn:schemas-upnp-org:device:MediaRenderer:1", "3"});
        QVERIFY(ssdp.waitForFinished(10000));
        const QString out = QString::fromUtf8(ssdp.readAllStandardOutput());
        // ssdp-search prints the location, then the USN, which begins with the UDN followed by
        // "::".
        QVERIFY2(out.contains(found.location.toString() + " " + found.udn + "::"), qPrintable(out));
    }

    void interfaceComesAndGoes()
    {
        // The pc namespace's LAN address goes away: its renderers go with it;
        // it comes back (as after a new DHCP lease): they are found again.
        QSignalSpy lost(finder, &RendererDiscovery::rendererLost);
        QSignalSpy found(finder, &RendererDiscovery::rendererFound);
        const QString address = qEnvironmentVariable("LUMAVANE_PC_IP") + "/24";
        // Deleting the /24 address takes the pc namespace off the LAN. The list must then empty
        // and rendererLost fire for both renderers.
        QCOMPARE(QProcess::execute("ip", {"addr", "del", address, "dev", "eth0"}), 0);
        QTRY_COMPARE_WITH_TIMEOUT(finder->renderers().size(), 0, 15000);
        QVERIFY(lost.count() >= 2);
        QCOMPARE(QProcess::execute(
                     "ip", {"addr", "add", address, "broadcast", "10.77.0.255", "dev", "eth0"}),
                 0);
        // The default route is put back as well, since it may have gone with the address. Its exit
        // code is not checked.
        QProcess::execute("ip", {"route", "replace", "default", "dev", "eth0"});
        QTRY_VERIFY_WITH_TIMEOUT(finder->renderers().size() == 2, 30000);
        QVERIFY(found.count() >= 2);
    }

    void addByAddress()
    {
        // By address, without the SSDP search running: rygel answers the
        // M-SEARCH sent to its own address, gmediarender only the group's.
        RendererDiscovery manual;
        QSignalSpy found(&manual, &RendererDiscovery::rendererFound);
        manual.addByAddress(qEnvironmentVariable("LUMAVANE_TV1_IP"));
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 10000);
        // The first renderer found must be gmediarender, by the UDN the test gave it.
        QCOMPARE(found.at(0).at(0).value<RendererInfo>().udn, gmrUdn);
        manual.addByAddress(qEnvironmentVariable("LUMAVANE_TV2_IP"));
        QTRY_COMPARE_WITH_TIMEOUT(found.count(), 2, 10000);
        QCOMPARE(found.at(1).at(0).value<RendererInfo>().friendlyName, QString("Bedroom Rygel ü"));
        // A description URL as typed.
        const QUrl location = found.at(1).at(0).value<RendererInfo>().location;
        RendererDiscovery byUrl;
        QSignalSpy urlFound(&byUrl, &RendererDiscovery::rendererFound);
        byUrl.addByAddress(location.toString());
        QTRY_COMPARE_WITH_TIMEOUT(urlFound.count(), 1, 10000);
        QSignalSpy failed(&manual, &RendererDiscovery::addFailed);
        // An address that yields no renderer must end in addFailed within 10 s.
        manual.addByAddress("10.77.0.250");
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 10000);
        // Addresses of many hosts are refused, never searched.
        for (const char *many : {"255.255.255.255", "239.255.255.250", "0.0.0.0"}) {
            const int before = failed.count();
            manual.addByAddress(many);
            QTRY_COMPARE(failed.count(), before + 1);
            QCOMPARE(failed.last().at(0).toString(), QString(many));
            QVERIFY(failed.last().at(1).toString().startsWith("Enter an IP address"));
        }
        // The refused and failed addresses added nothing, so only the two earlier renderers were
        // found.
        QCOMPARE(found.count(), 2);
    }

    void push_data()
    {
        QTest::addColumn<QString>("renderer");
        QTest::addColumn<QString>("kind");
        // Two renderers times three kinds gives six rows, named like "Bedroom Rygel ü music".
        for (const char *r : {"Living Room gmrender", "Bedroom Rygel ü"})
            for (const char *k : {"video", "music", "picture"})
                QTest::newRow(qPrintable(QString("%1 %2").arg(r, k))) << r << k;
    }

    void push()
    {
        QFETCH(QString, renderer);
        QFETCH(QString, kind);
        // The unique_ptr deletes the control at the end of the row, before its parent would.
        std::unique_ptr<RendererControl> c(controlFor(renderer));
        QVERIFY(c);
        const QString path = files[kind];
        // Only transfers made during this row are checked below.
        served.clear();
        // LastChange events, beside the polling of GetTransportInfo.
        RendererEvents events(c->renderer(), listener, finder->network(),
                              DlnaPush::localAddressFor(QHostAddress(c->renderer().host())));
        QStringList states;
        QList<int> volumes;
        connect(&events, &RendererEvents::transportStateChanged,
                [&](const QString &state) { states << "event:" + state; });
        connect(&events, &RendererEvents::volumeChanged, [&](int v) { volumes << v; });
        events.subscribe();
        QTRY_VERIFY_WITH_TIMEOUT(events.isSubscribed(), 10000);

        const QString subtitle = SubtitleFile::beside(path);
        auto *push = new DlnaPush(c.get(), probe, RendererQuirks(), path, urlFor(c.get(), path),
                                  subtitle.isEmpty() ? QString() : urlFor(c.get(), subtitle));
        QSignalSpy finished(push, &DlnaPush::finished);
        push->start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
        // The first argument of finished is success; the second is the error text shown on
        // failure.
        QVERIFY2(finished.at(0).at(0).toBool(), qPrintable(finished.at(0).at(1).toString()));
        // gmediarender shows a picture as a clip of one frame: PLAYING lasts
        // only as long as the decoder takes, so the event may be all there is of it.
        auto playing = [&]() {
            // Each poll appends its state, so states gathers both polled states and
            // "event:"-prefixed events. PLAYING from either source counts.
            states << stateOf(c.get());
            return states.contains("PLAYING") || states.contains("event:PLAYING");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(playing(), qPrintable(states.join(' ')), 20000);
        QTRY_VERIFY2_WITH_TIMEOUT(states.contains("event:PLAYING"), qPrintable(states.join(' ')),
                                  10000);

        // What the renderer fetched is the file, byte for byte.
        auto fetched = [&]() {
            // A transfer from offset 0 that sent bytes shows the renderer fetched the file itself.
            for (const Served &s : served)
                if (s.source == path && s.first == 0 && s.sent > 0)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(fetched(), 10000);
        const QByteArray expected = sha256sum(path);
        // Only whole transfers, from offset 0 with sent equal to the file size, are hashed. Cut or
        // ranged transfers are skipped.
        for (const Served &s : qAsConst(served)) {
            if (s.source == path && s.complete && s.first == 0 && s.sent == QFileInfo(path).size())
                QCOMPARE(sha256Of(path, s.first, s.sent), expected);
        }
        if (kind == "video") {
            QString error;
            // Seeks to 5000 ms; position reports below that retry for up to 15 s.
            sync([&](RendererControl::Done d) { c->seek(5000, d); }, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            auto rel = [&]() {
                // Wraps the out arguments of GetPositionInfo in a Reply so
                // RendererControl::position can parse relMs.
                return RendererControl::position([&]() {
                           SoapMessage::Reply r;
                           r.out = sync([&](RendererControl::Done d) { c->positionInfo(d); });
                           return r;
                       }())
                    .relMs;
            };
            QTRY_VERIFY_WITH_TIMEOUT(rel() >= 5000, 15000);
            // Volume 37 must come back from GetVolume and also arrive as a volumeChanged event.
            sync([&](RendererControl::Done d) { c->setVolume(37, d); }, &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(sync([&](RendererControl::Done d) { c->getVolume(d); })
                         .value("CurrentVolume")
                         .toInt(),
                     37);
            QTRY_VERIFY_WITH_TIMEOUT(volumes.contains(37), 10000);
        }
        QString error;
        sync([&](RendererControl::Done d) { c->stop(d); }, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Polls GetTransportInfo until it reports STOPPED, for up to 10 s.
        QTRY_COMPARE_WITH_TIMEOUT(stateOf(c.get()), QString("STOPPED"), 10000);
        if (kind == "video") {
            // Playing and seeking in the MP4 (its index at the end) made the
            // renderer ask for byte ranges; the transfers end with the stop.
            auto ranged = [&]() {
                // A transfer starting past offset 0 is a byte-range request.
                for (const Served &s : served)
                    if (s.source == path && s.first > 0 && s.sent > 0)
                        return true;
                return false;
            };
            auto servedText = [&]() {
                QStringList t;
                for (const Served &s : served)
                    t << QString("%1+%2%3").arg(s.first).arg(s.sent).arg(s.complete ? "" : "(cut)");
                return t.join(' ');
            };
            QTRY_VERIFY2_WITH_TIMEOUT(ranged(), qPrintable(servedText()), 15000);
        }
    }
};

QTEST_GUILESS_MAIN(TestDlnaRenderers)
#include "tst_dlnarenderers.moc"
