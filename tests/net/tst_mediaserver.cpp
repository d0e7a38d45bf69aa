// The DLNA media server against clients no one here wrote, across private
// namespaces: gssdp's browser finds it; curl fetches the description and
// SCPDs and browses as a SOAP client root -> share -> folder -> item and
// root -> share -> image -> Titles -> item, every DIDL-Lite checked by
// xmllint against gupnp-av's schema and every resource fetched and compared
// by SHA-256 with the source (a DVD title over three VOBs, and a range across
// two of them); the npm package upnp-device-client browses into an image;
// GENA events reach a subscriber; gmediarender plays a stream from inside a
// Blu-ray image that our control point sends it; and a hostile peer (huge,
// entity-laden and deep SOAP, IDs that point elsewhere, a burst of 100,000
// Browse requests, an M-SEARCH flood) moves memory by at most 16 MiB, stalls
// the event loop by at most 200 ms and gets no byte from outside the shares.

#include "../common/skip.h"
#include "../core/mediaserver/didlcheck.h"
#include "../core/mediaserver/mediafixture.h"
#include "dlnapeers.h"

#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/http/httppath.h"
#include "core/http/peercheck.h"
#include "core/media/mediaprobe.h"
#include "core/media/thumbnailcache.h"
#include "core/mediaserver/mediaserver.h"
#include "core/mediaserver/ssdpresponder.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The ContentDirectory service type, used both as the Browse element's namespace in the SOAP body
// and in the SOAPACTION header.
const char cds[] = "urn:schemas-upnp-org:service:ContentDirectory:1";

// Undoes the five predefined XML entities. "&amp;" is replaced last, so an escaped entity such as
// "&amp;lt;" becomes the text "&lt;" and not "<".
QString xmlUnescape(QString s)
{
    return s.replace("&lt;", "<")
        .replace("&gt;", ">")
        .replace("&quot;", "\"")
        .replace("&apos;", "'")
        .replace("&amp;", "&");
}

// Returns the text between the first "<name>" and the next "</name>" after it, or an empty string
// if either tag is missing. The open tag must carry no attributes. For name "Result" the text
// starts at a + 8, just past "<Result>", and runs up to b.
QString element(const QString &xml, const QString &name)
{
    const int a = xml.indexOf("<" + name + ">");
    const int b = xml.indexOf("</" + name + ">", a);
    return a < 0 || b < 0 ? QString() : xml.mid(a + name.size() + 2, b - a - name.size() - 2);
}

struct Child
{
    QString id;
    QString title;
    QString res;
    QString art;
};

// Reads each item or container of a Browse listing: its id attribute, its unescaped dc:title, its
// first res URL and its album art URL. A field whose element is absent stays empty. The non-greedy
// body stops at the first closing item or container tag. That suits a listing of direct children,
// where objects do not nest.
QList<Child> childrenOf(const QString &didl)
{
    QList<Child> out;
    // Static, so the pattern is compiled once and reused across every call.
    static const QRegularExpression re(
        "<(?:item|container) id=\"([^\"]*)\"[^>]*>(.*?)</(?:item|container)>",
        QRegularExpression::DotMatchesEverythingOption);
    auto it = re.globalMatch(didl);
    while (it.hasNext()) {
        const auto m = it.next();
        Child c;
        c.id = m.captured(1);
        c.title = xmlUnescape(element(m.captured(2), "dc:title"));
        static const QRegularExpression res("<res [^>]*>([^<]*)</res>");
        c.res = xmlUnescape(res.match(m.captured(2)).captured(1));
        static const QRegularExpression art("<upnp:albumArtURI[^>]*>([^<]*)</upnp:albumArtURI>");
        c.art = xmlUnescape(art.match(m.captured(2)).captured(1));
        out.append(c);
    }
    return out;
}

// Hex digests compare as short byte arrays and print readably when a comparison fails.
QByteArray sha256(const QByteArray &b)
{
    return QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex();
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Resident memory of this process in KiB. It is read from a line such as "VmRSS:    12345 kB" in
// /proc/self/status: past the six-character label, trimming and splitting on spaces leaves
// "12345". Returns 0 when no such line is found.
qint64 rssKiB()
{
    QFile f("/proc/self/status");
    f.open(QIODevice::ReadOnly);
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

} // namespace

class TestMediaServer : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Builds the test tree. fx.movies is shared by the media server; fx.other is only in the file
    // server's offer; fx.outside is under no share.
    MediaFixture fx;
    QString tv1;
    QString tv2;
    QString pcIp;
    Config config{QString()};
    FolderOffer *offer = nullptr;
    HttpDownServer *files = nullptr;
    // Given to the file server; routedPeerRefused changes its allowed addresses for one request.
    PeerCheck peers;
    MediaProbe *probe = nullptr;
    ThumbnailCache *thumbs = nullptr;
    MediaServer *server = nullptr;
    // Filled from transferEnded with each transfer's source. Tests clear it just before an action,
    // so they see only the reads that action caused.
    QStringList served; // sources of file bodies

    // Runs a program in a tv namespace while the event loop goes on (the
    // server under test lives in this process).
    QByteArray inTv(const QString &ns, const QStringList &command, int *exitCode = nullptr,
                    int timeoutMs = 60000, const QStringList &env = {})
    {
        QProcess p;
        QStringList args{"netns", "exec", ns, "env"};
        args << env << command;
        // Run as "ip netns exec <ns> env [VAR=value...] command", so extra environment reaches the
        // program inside the namespace.
        p.start("ip", args);
        p.waitForStarted();
        QElapsedTimer clock;
        clock.start();
        // Events are processed in 20 ms slices so the servers in this process keep answering the
        // program. A blocking wait would stall them while the program waits on them.
        while (p.state() != QProcess::NotRunning && !clock.hasExpired(timeoutMs))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Past timeoutMs the program is killed. Its exit then is not a normal one, so exitCode
        // reports -1.
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        const QByteArray err = p.readAllStandardError();
        // Standard error is only logged, at most 2000 bytes; callers get standard output.
        if (!err.isEmpty())
            qDebug("%s: %s", qPrintable(command.value(0)), err.left(2000).constData());
        return p.readAllStandardOutput();
    }

    // The media server's own HTTP port, which serves the description, control, events and
    // thumbnails. File bodies come from the file server's port instead, as browseToItems checks.
    QString base() const { return QString("http://%1:%2").arg(pcIp).arg(server->httpPort()); }

    QByteArray curl(const QStringList &args, int *code = nullptr)
    {
        // Every curl runs in tv1, so the server sees it as a LAN peer. -g turns off curl's URL
        // globbing, so brackets and braces in URLs reach the server as they are.
        QStringList all{"curl", "-s", "-g", "--max-time", "30"};
        all << args;
        return inTv(tv1, all, code);
    }

    // A Browse through curl: the SOAP reply's out arguments.
    QHash<QString, QString> browse(const QString &id, const QString &flag = "BrowseDirectChildren")
    {
        // RequestedCount 0 asks for all children in one reply. walk relies on this when it
        // compares NumberReturned and TotalMatches with the parsed count.
        const QString body = QString("<?xml version=\"1.0\"?><s:Envelope "
                                     "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
                                     "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/"
                                     "\"><s:Body><u:Browse xmlns:u=\"%1\">"
                                     "<ObjectID>%2</ObjectID><BrowseFlag>%3</BrowseFlag><Filter>*</"
                                     "Filter><StartingIndex>0</StartingIndex>"
                                     "<RequestedCount>0</RequestedCount><SortCriteria></"
                                     "SortCriteria></u:Browse></s:Body></s:Envelope>")
                                 .arg(cds, id, flag);
        const QString reply =
            QString::fromUtf8(curl({"-H", QString("SOAPACTION: \"%1#Browse\"").arg(cds), "-H",
                                    "Content-Type: text/xml; charset=\"utf-8\"", "--data-binary",
                                    body, base() + "/upnp/control/cds"}));
        QHash<QString, QString> out;
        // The Result DIDL arrives escaped inside the SOAP reply, hence the unescaping. errorCode
        // is only present in a fault reply, so on success it is empty.
        for (const char *name :
             {"Result", "NumberReturned", "TotalMatches", "UpdateID", "errorCode"})
            out.insert(name, xmlUnescape(element(reply, name)));
        return out;
    }

    // Browses a path of titles from the root; every reply checked against the schema.
    QList<Child> walk(const QStringList &titles)
    {
        // "0" is the root container's ID.
        QString id = "0";
        QList<Child> kids;
        // Runs titles.size() + 1 browses. For example, walk({"Movies ü", "Clips"}) browses the
        // root, then the child titled "Movies ü", then its child titled "Clips", and returns
        // Clips' children.
        for (int i = 0; i <= titles.size(); ++i) {
            const QHash<QString, QString> r = browse(id);
            const QString error = DidlCheck::validate(r.value("Result"));
            if (!error.isEmpty())
                qWarning("%s", qPrintable(error + "\n" + r.value("Result").left(2000)));
            // A schema error, an empty result, a count mismatch or a missing title each give an
            // empty list. Callers then see the wanted child as absent.
            if (!error.isEmpty() || r.value("Result").isEmpty())
                return {};
            kids = childrenOf(r.value("Result"));
            if (r.value("NumberReturned").toInt() != kids.size() ||
                r.value("TotalMatches").toInt() != kids.size())
                return {};
            if (i == titles.size())
                break;
            id.clear();
            // There is no break, so if two children share a title the last one is followed.
            for (const Child &c : kids)
                if (c.title == titles.at(i))
                    id = c.id;
            if (id.isEmpty())
                return {};
        }
        return kids;
    }

    // Returns the first child with exactly that title, or an empty Child. The empty res of that
    // Child makes the caller's checks fail.
    Child find(const QList<Child> &kids, const QString &title)
    {
        for (const Child &c : kids)
            if (c.title == title)
                return c;
        return Child();
    }

private slots:
    void initTestCase()
    {
        tv1 = qEnvironmentVariable("LUMAVANE_NETNS_TV1");
        tv2 = qEnvironmentVariable("LUMAVANE_NETNS_TV2");
        pcIp = qEnvironmentVariable("LUMAVANE_PC_IP");
        if (tv1.isEmpty() || tv2.isEmpty())
            LUMAVANE_SKIP("needs two tv namespaces (tests/net/netns-run --tvs 2)");
        for (const char *tool : {"ffmpeg", "ffprobe", "xorriso", "mkudffs", "udfclient", "xmllint",
                                 "curl", "gmediarender", "node", "python3"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                LUMAVANE_SKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        // The npm client is looked for under the build's LUMAVANE_NPM_MODULES directory.
        if (!QFileInfo::exists(QString(LUMAVANE_NPM_MODULES) + "/upnp-device-client"))
            LUMAVANE_SKIP("upnp-device-client is not installed (the npm_clients target)");
        if (!RendererDiscovery::glibEventLoop())
            QFAIL("Qt's event loop is not GLib's here");
        qRegisterMetaType<RendererInfo>();
        // The fixture must exist before the shares below name its folders.
        QVERIFY(fx.make(tmp.path()));

        // Both folders go into the file server's offer, but the media server below gets only
        // fx.movies. This lets hostilePeer check that nothing from fx.other is ever served.
        config.set("SHARE_FOLDER0", "1" + fx.movies);
        config.set("SHARE_FOLDER1", "0" + fx.other);
        offer = new FolderOffer(&config);
        files = new HttpDownServer(offer);
        // Host and peer checks are on, as routedPeerRefused and hostilePeer exercise them.
        files->setHostCheck(true);
        files->setPeerCheck(&peers);
        QVERIFY(files->listen(QHostAddress::AnyIPv4, 0));
        // Every finished transfer, whole or not, adds its source to served.
        connect(files, &HttpDownServer::transferEnded, this,
                [this](const QString &source, qint64, qint64, bool) { served << source; });
        probe = new MediaProbe(tmp.filePath("probe.json"));
        thumbs = new ThumbnailCache(tmp.filePath("thumbs"));
        files->setMediaProbe(probe);
        server = new MediaServer(probe, thumbs);
        server->setFriendlyName("Lumavane on test ü");
        // The file port goes into the res URLs the media server writes, which is why browseToItems
        // expects the file server's port there.
        server->setFilePort(files->serverPort());
        // 1900 is the standard SSDP port. The media server's HTTP port is read back through
        // httpPort() in base().
        server->setPorts(0, 1900);
        server->setShares({{0, fx.movies}});
        // Enabling must bring up both HTTP and SSDP, as the next two checks require.
        server->setEnabled(true);
        QVERIFY(server->isRunning());
        QVERIFY(server->ssdp()->isRunning());
    }

    void cleanupTestCase()
    {
        // Deletes run in reverse order of creation, so each object goes before the objects it was
        // given.
        delete server;
        delete thumbs;
        delete probe;
        delete files;
        delete offer;
    }

    void discovery()
    {
        int code = 0;
        const QString found =
            QString::fromUtf8(inTv(tv1,
                                   {QString(LUMAVANE_TESTS_BUILD) + "/gssdp-browse", "eth0",
                                    "urn:schemas-upnp-org:device:MediaServer:1", "4"},
                                   &code));
        QCOMPARE(code, 0);
        // gssdp-browse prints one line per hit: the USN, "UDN::device type", then the location
        // URL.
        QVERIFY2(found.contains(server->udn() + "::urn:schemas-upnp-org:device:MediaServer:1 " +
                                base() + "/upnp/description.xml"),
                 qPrintable(found));
        // ssdp:all: the root device, the UDN, the device type and three services.
        const QStringList all =
            QString::fromUtf8(
                inTv(tv1, {QString(LUMAVANE_TESTS_NET) + "/ssdp-search", "ssdp:all", "3"}))
                .split('\n', Qt::SkipEmptyParts)
                .filter(server->udn());
        QCOMPARE(all.size(), 6);
    }

    void descriptionAndScpds()
    {
        // The ü in the friendly name checks that the description carries UTF-8 intact.
        const QByteArray description = curl({base() + "/upnp/description.xml"});
        QVERIFY(description.contains("<friendlyName>Lumavane on test ü</friendlyName>"));
        QVERIFY(description.contains("<UDN>" + server->udn().toUtf8() + "</UDN>"));
        // Each document is saved, then checked by xmllint for well-formedness. --nonet stops
        // xmllint from fetching anything. Network namespaces do not separate files, so curl and
        // xmllint in tv1 share this process's temporary path.
        for (const char *path :
             {"/upnp/description.xml", "/upnp/cds.xml", "/upnp/cm.xml", "/upnp/mrr.xml"}) {
            int code = -1;
            const QString file = tmp.filePath("doc.xml");
            curl({"-o", file, base() + path});
            inTv(tv1, {"xmllint", "--noout", "--nonet", file}, &code);
            QVERIFY2(code == 0, path);
        }
        // The ContentDirectory SCPD must declare the Browse action.
        QVERIFY(curl({base() + "/upnp/cds.xml"}).contains("<name>Browse</name>"));
    }

    void browseToItems_data()
    {
        QTest::addColumn<QStringList>("path");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("source");
        QTest::newRow("folder") << QStringList{"Movies ü", "Clips"} << "clip #1 ü.mp4"
                                << "Movies ü/Clips/clip #1 ü.mp4";
        QTest::newRow("dvd title") << QStringList{"Movies ü", "dvd.iso", "Titles"} << "Title 1"
                                   << "title1.vob";
        QTest::newRow("dvd second title")
            << QStringList{"Movies ü", "dvd.iso", "Titles"} << "Title 2"
            << "src-dvd/VIDEO_TS/VTS_02_1.VOB";
        QTest::newRow("blu-ray stream")
            << QStringList{"Movies ü", "bd.iso", "Titles"} << "00001.m2ts"
            << "src-bd/BDMV/STREAM/00001.m2ts";
        QTest::newRow("vob part") << QStringList{"Movies ü", "dvd.iso", "VIDEO_TS"}
                                  << "VTS_01_2.VOB"
                                  << "src-dvd/VIDEO_TS/VTS_01_2.VOB";
        QTest::newRow("song") << QStringList{"Movies ü"} << "song.mp3"
                              << "Movies ü/song.mp3";
    }

    void browseToItems()
    {
        QFETCH(QStringList, path);
        QFETCH(QString, item);
        QFETCH(QString, source);
        // If the walk fails, the empty res makes the next check fail, naming the item.
        const Child c = find(walk(path), item);
        QVERIFY2(!c.res.isEmpty(), qPrintable(item));
        // Resources point at the file server's port, not the media server's.
        QVERIFY(c.res.startsWith(QString("http://%1:%2/").arg(pcIp).arg(files->serverPort())));
        const QString out = tmp.filePath("fetched");
        QFile::remove(out);
        int code = -1;
        // -f makes curl exit nonzero on an HTTP error status, so code catches refusals as well as
        // network failures.
        curl({"-f", "-o", out, c.res}, &code);
        QCOMPARE(code, 0);
        // The whole fetched body must match the source, byte for byte, by digest.
        QCOMPARE(sha256(fileBytes(out)), sha256(fileBytes(fx.root + "/" + source)));
    }

    void rangeAcrossVobParts()
    {
        const Child title = find(walk({"Movies ü", "dvd.iso", "Titles"}), "Title 1");
        // The range runs from 4096 bytes before the offset vts1Parts[0] to 8191 bytes after it.
        // Inclusive, that is last - first + 1 = 4096 + 8191 + 1 = 12288 bytes, crossing that
        // offset.
        const qint64 first = MediaFixture::vts1Parts[0] - 4096;
        const qint64 last = MediaFixture::vts1Parts[0] + 8191;
        // -D - writes the response headers to standard output, and the body goes to /dev/null.
        const QByteArray head = curl(
            {"-D", "-", "-o", "/dev/null", "-r", QString("%1-%2").arg(first).arg(last), title.res});
        QVERIFY2(head.startsWith("HTTP/1.1 206"), head.constData());
        // The total after the slash must be the whole title's size, not the size of one part.
        QVERIFY(head.contains(QString("Content-Range: bytes %1-%2/%3")
                                  .arg(first)
                                  .arg(last)
                                  .arg(QFileInfo(fx.title1Source()).size())
                                  .toUtf8()));
        const QString out = tmp.filePath("range");
        curl({"-o", out, "-r", QString("%1-%2").arg(first).arg(last), title.res});
        QCOMPARE(fileBytes(out), fileBytes(fx.title1Source()).mid(first, last - first + 1));
    }

    void thumbnail()
    {
        // Thumbnails are made as folders are browsed; a later browse names them.
        Child clip;
        // Each retry walks again, until a later browse names the thumbnail.
        QTRY_VERIFY_WITH_TIMEOUT(
            !(clip = find(walk({"Movies ü", "Clips"}), "clip #1 ü.mp4")).art.isEmpty(), 20000);
        QVERIFY(clip.art.startsWith(base() + "/upnp/thumb/"));
        const QString out = tmp.filePath("thumb.jpg");
        int code = -1;
        curl({"-f", "-o", out, clip.art}, &code);
        QCOMPARE(code, 0);
        QProcess probeJpeg;
        probeJpeg.start("ffprobe", {"-v", "error", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "csv=p=0", out});
        QVERIFY(probeJpeg.waitForFinished(10000));
        // csv=p=0 prints codec, width and height without a section name, so a 160×120 JPEG reads
        // "mjpeg,160,120".
        QCOMPARE(QString(probeJpeg.readAll()).trimmed(), QString("mjpeg,160,120"));
        // The metadata of the probe came along as well.
        const QString didl = browse(clip.id, "BrowseMetadata").value("Result");
        QVERIFY2(didl.contains("duration=\"0:00:04") && didl.contains("resolution=\"320x240\""),
                 qPrintable(didl));
    }

    void upnpDeviceClient()
    {
        int code = -1;
        // The module path reaches node through the env prefix that inTv puts before the command.
        const QList<QByteArray> lines =
            inTv(tv1,
                 {"node", QString(LUMAVANE_TESTS_NET) + "/upnp-browse.js",
                  base() + "/upnp/description.xml", "Movies ü", "dvd.iso", "Titles"},
                 &code, 60000, {"LUMAVANE_NPM_MODULES=" + QString(LUMAVANE_NPM_MODULES)})
                .split('\n');
        QCOMPARE(code, 0);
        QStringList seen;
        for (const QByteArray &line : lines)
            if (!line.isEmpty())
                seen << QJsonDocument::fromJson(line)
                            .object()
                            .value("titles")
                            .toVariant()
                            .toStringList()
                            .join('|');
        // One JSON line per browsed level: the root, "Movies ü", "dvd.iso", then "Titles".
        QCOMPARE(seen, (QStringList{"Movies ü", "bd.iso|Clips|dvd.iso|Sub|photo.jpg|song.mp3",
                                    "Titles|AUDIO_TS|VIDEO_TS", "Title 1|Title 2"}));
    }

    void events()
    {
        QProcess listener;
        // The listener binds port 47000 in tv1; the CALLBACK header below must name that same
        // port.
        listener.start("ip", {"netns", "exec", tv1, QString(LUMAVANE_TESTS_NET) + "/gena-listen",
                              "0.0.0.0", "47000"});
        QVERIFY(listener.waitForStarted());
        // The guard kills the listener on every exit, including a failed check.
        auto cleanup = qScopeGuard([&]() {
            listener.kill();
            listener.waitForFinished();
        });
        // The initial event goes out right after the SUBSCRIBE is answered: the
        // listener must be there to take it.
        QTRY_VERIFY_WITH_TIMEOUT(listener.canReadLine(), 10000);
        QCOMPARE(listener.readLine().trimmed(), QByteArray("ready"));
        const QString tv1Ip = qEnvironmentVariable("LUMAVANE_TV1_IP");
        QByteArray head;
        // SUBSCRIBE is retried until it gets a 200 answer, with headers kept for the SID check.
        QTRY_VERIFY_WITH_TIMEOUT(
            (head =
                 curl({"-D", "-", "-o", "/dev/null", "-X", "SUBSCRIBE", "-H",
                       QString("CALLBACK: <http://%1:47000/ev>").arg(tv1Ip), "-H", "NT: upnp:event",
                       "-H", "TIMEOUT: Second-300", base() + "/upnp/event/cds"}))
                .startsWith("HTTP/1.1 200"),
            10000);
        QVERIFY(head.contains("SID: uuid:"));
        QByteArray events;
        // Output arrives in pieces, so it is accumulated until the initial event shows up.
        QTRY_VERIFY_WITH_TIMEOUT(
            (events += listener.readAllStandardOutput()).contains("SystemUpdateID"), 10000);
        // A file that appears in a browsed folder changes its ContainerUpdateIDs.
        const QString clipsId = find(walk({"Movies ü"}), "Clips").id;
        // Clips is browsed before the copy, so the new file appears in a folder that has been
        // browsed.
        walk({"Movies ü", "Clips"});
        QVERIFY(QFile::copy(fx.movies + "/song.mp3", fx.movies + "/Clips/new song.mp3"));
        // ContainerUpdateIDs lists "id,updateID" pairs. The Clips ID followed by a comma therefore
        // marks Clips' own entry.
        QTRY_VERIFY2_WITH_TIMEOUT((events += listener.readAllStandardOutput())
                                      .contains("<ContainerUpdateIDs>" + clipsId.toUtf8() + ","),
                                  events.constData(), 15000);
        QVERIFY(find(walk({"Movies ü", "Clips"}), "new song.mp3").id.size() > 0);
        // Removed again, so later tests see Clips as it was.
        QFile::remove(fx.movies + "/Clips/new song.mp3");
        // A callback outside the LAN is refused: we never send to elsewhere.
        head = curl({"-D", "-", "-o", "/dev/null", "-X", "SUBSCRIBE", "-H",
                     "CALLBACK: <http://192.0.2.1:80/>", "-H", "NT: upnp:event",
                     base() + "/upnp/event/cds"});
        QVERIFY2(head.startsWith("HTTP/1.1 412"), head.constData());
    }

    void gmediarenderPlaysFromImage()
    {
        QString gmrUdn;
        // The renderer runs in tv2, a namespace apart from curl's tv1.
        QProcess *gmr = DlnaPeers::startGmediarender(tv2, "Media server test gmrender", &gmrUdn,
                                                     tmp.filePath("gmr.log"));
        auto stop = qScopeGuard([&]() { DlnaPeers::stop(gmr); });
        RendererDiscovery finder;
        QVERIFY(finder.start());
        QTRY_VERIFY_WITH_TIMEOUT(!finder.renderer(gmrUdn).udn.isEmpty(), 20000);
        const RendererInfo r = finder.renderer(gmrUdn);
        RendererControl control(r, finder.network());
        const Child stream = find(walk({"Movies ü", "bd.iso", "Titles"}), "00001.m2ts");
        QString url;
        QString didl;
        // The URL made for the renderer's host must equal the res that a browse from tv1 returned.
        QVERIFY(server->itemFor(stream.id, QHostAddress(r.host()), &url, &didl));
        QCOMPARE(url, stream.res);
        // Cleared so the check below sees only what the renderer fetched.
        served.clear();
        // The callback sets error to an empty string on success. Only a change away from "pending"
        // shows that an answer came.
        QString error = "pending";
        control.setUri(url, didl, [&](const SoapMessage::Reply &, const QString &e) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(error != "pending", 15000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        error = "pending";
        control.play([&](const SoapMessage::Reply &, const QString &e) { error = e; });
        QTRY_VERIFY_WITH_TIMEOUT(error != "pending", 15000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QString state;
        // Each retry sends a new GetTransportInfo but tests the state from an earlier answer. So
        // PLAYING is seen one poll after the renderer first reports it.
        QTRY_VERIFY_WITH_TIMEOUT(([&]() {
                                     control.transportInfo(
                                         [&](const SoapMessage::Reply &rep, const QString &) {
                                             state = rep.out.value("CurrentTransportState");
                                         });
                                     return state == "PLAYING";
                                 }()),
                                 20000);
        // The renderer read the stream from inside the image.
        QTRY_VERIFY_WITH_TIMEOUT(served.contains("/BDMV/STREAM/00001.m2ts"), 20000);
        control.stop();
    }

    void routedPeerRefused()
    {
        // tv1 also takes an address outside the pc's subnets: what it sends
        // from there reaches the pc as from a peer behind a router. Neither
        // server answers it; the same requests from tv1's LAN address and
        // from the pc itself over loopback are answered.
        const QString routed = "10.88.0.5";
        int code = -1;
        // The extra address is added to tv1's eth0 for this test, and removed at the end.
        inTv(tv1, {"ip", "addr", "add", routed + "/32", "dev", "eth0"}, &code);
        QCOMPARE(code, 0);
        const QString path = HttpPath::encode(fx.movies + "/song.mp3");
        const QStringList urls{
            QString("http://%1:%2%3").arg(pcIp).arg(files->serverPort()).arg(path),
            base() + "/upnp/description.xml"};
        // -w %{http_code} prints only the status. curl prints 000 when no HTTP answer arrived at
        // all, which the routed requests expect.
        const auto status = [this](const QString &ns, const QStringList &args) {
            QStringList all{"curl", "-s",        "-g", "--max-time",  "30",
                            "-o",   "/dev/null", "-w", "%{http_code}"};
            all << args;
            return QString::fromUtf8(inTv(ns, all));
        };
        for (const QString &url : urls) {
            QCOMPARE(status(tv1, {url}), QString("200"));
            // --interface makes the request leave from the routed address.
            QCOMPARE(status(tv1, {"--interface", routed, url}), QString("000"));
            QString local = url;
            // The same URL, reached over loopback from the pc's own namespace.
            local.replace(pcIp, "127.0.0.1");
            QCOMPARE(status(qEnvironmentVariable("LUMAVANE_NETNS_PC"), {local}), QString("200"));
        }
        // The linked TV is answered wherever it is.
        peers.setAllowedAddresses({QHostAddress(routed)});
        QCOMPARE(status(tv1, {"--interface", routed, urls.first()}), QString("200"));
        peers.setAllowedAddresses({});
        inTv(tv1, {"ip", "addr", "del", routed + "/32", "dev", "eth0"});
    }

    void hostilePeer()
    {
        // The IDs a peer might try: none may list or serve anything.
        auto b64 = [](const QString &p) {
            return QString::fromLatin1(p.toUtf8().toBase64(QByteArray::Base64UrlEncoding |
                                                           QByteArray::OmitTrailingEquals));
        };
        // Eleven IDs: paths that leave the share, another share's, a link, raw paths, and two with
        // an embedded NUL.
        const QStringList ids{"p0_" + b64("../outside/secret.mp3"),
                              "p0_" + b64("/"),
                              "p0_" + b64(fx.outside + "/secret.mp3"),
                              "p0_" + b64(QString("song.mp3") + QChar(0)),
                              "p1_" + b64("other.mp3"),
                              "p1",
                              "p0_" + b64("link-out.mp3"),
                              "../outside",
                              "/etc/passwd",
                              fx.outside + "/secret.mp3",
                              QString("p0") + QChar(0)};
        QFile idFile(tmp.filePath("ids.json"));
        QVERIFY(idFile.open(QIODevice::WriteOnly));
        for (const QString &id : ids)
            idFile.write(
                QJsonDocument(QJsonArray{id}).toJson(QJsonDocument::Compact).mid(1).chopped(1) +
                "\n");
        idFile.close();

        // The event loop's longest pause, measured by a timer that should tick every 10 ms.
        QElapsedTimer since;
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(10);
        QStringList pauses;
        connect(&tick, &QTimer::timeout, this, [&]() {
            // restart() returns the time since the last tick, so a long gap means the event loop
            // was busy elsewhere.
            const qint64 gap = since.restart();
            longest = qMax(longest, gap);
            // Gaps over 100 ms are also listed with their time, for the log line below.
            if (gap > 100)
                pauses << QString("%1 ms at %2")
                              .arg(gap)
                              .arg(QDateTime::currentMSecsSinceEpoch() / 1000.0, 0, 'f', 3);
        });
        walk({"Movies ü", "Clips"}); // caches warm, as after normal use
        // Measured after warming the caches, so that growth counts only what the hostile run adds.
        const qint64 before = rssKiB();
        since.start();
        tick.start();
        served.clear();
        // Ten minutes are allowed for the hostile tool; 100000 sets the size of its Browse burst.
        const QList<QByteArray> lines =
            inTv(tv1,
                 {QString(LUMAVANE_TESTS_NET) + "/dlna-hostile", pcIp,
                  QString::number(server->httpPort()), idFile.fileName(), "100000"},
                 nullptr, 600000)
                .split('\n');
        tick.stop();
        // Growth can be negative; qInfo prints it with its sign.
        const qint64 growthKiB = rssKiB() - before;
        QHash<QString, QJsonObject> results;
        int idReplies = 0;
        for (const QByteArray &line : lines) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty())
                continue;
            // "object id" replies are checked one by one. Every other attack is kept under its
            // name, and a later reply of the same name replaces an earlier one.
            if (o.value("attack").toString() == "object id") {
                ++idReplies;
                // XML cannot carry a NUL at all: such a request is no valid action.
                const QString want = o.value("id").toString().contains(QChar(0)) ? "401" : "701";
                QVERIFY2(o.value("status").toInt() == 500 && o.value("error").toString() == want,
                         qPrintable(line));
                QVERIFY(!o.value("didl").toBool());
                QVERIFY(!o.value("reply").toString().contains("secret"));
            } else {
                results.insert(o.value("attack").toString(), o);
            }
        }
        // The tool reports two replies per ID, so eleven IDs give 22.
        QCOMPARE(idReplies, ids.size() * 2);
        qInfo("hostile peer: memory %+lld KiB, longest event-loop pause %lld ms (%s)", growthKiB,
              longest, qPrintable(pauses.join(", ")));
        for (auto it = results.cbegin(); it != results.cend(); ++it)
            qInfo("%s", QJsonDocument(it.value()).toJson(QJsonDocument::Compact).constData());
        // Refused on its Content-Length, before a byte of the body was sent.
        QCOMPARE(results.value("10 MB body").value("status").toInt(), 413);
        QCOMPARE(results.value("10 MB body").value("sent").toInt(), 0);
        // Without one, cut off as it passes the cap (the sender sees the connection go).
        QVERIFY(results.value("10 MB chunked body").value("sent").toInt() < 10000000);
        QCOMPARE(results.value("billion laughs").value("status").toInt(), 500);
        QVERIFY(results.value("billion laughs").value("bytes").toInt() < 4096);
        QCOMPARE(results.value("10000 deep").value("status").toInt(), 500);
        // Even the largest int as RequestedCount gets an ordinary answer.
        QCOMPARE(results.value("RequestedCount 2147483647").value("status").toInt(), 200);
        // Every one of the 100000 burst Browses must be answered successfully.
        QCOMPARE(results.value("browse burst").value("ok").toInt(), 100000);
        // One source gets at most its burst of answers plus the refill while it floods.
        const int answers = results.value("m-search flood").value("answers").toInt();
        QVERIFY2(answers > 0 && answers <= (SsdpResponder::burstPerSource + 60) * 6,
                 qPrintable(QString::number(answers)));
        // 16 × 1024 KiB is the 16 MiB bound on memory growth.
        QVERIFY2(growthKiB <= 16 * 1024, qPrintable(QString::number(growthKiB)));
        QVERIFY2(longest <= 200, qPrintable(QString::number(longest)));
        // served holds only the sources read since it was cleared before the hostile run.
        for (const QString &s : qAsConst(served))
            QVERIFY2(!s.startsWith(fx.outside) && !s.startsWith(fx.other), qPrintable(s));
        // Still answering.
        QCOMPARE(walk({"Movies ü"}).size(), 6);
    }
};

QTEST_MAIN(TestMediaServer)
#include "tst_mediaserver.moc"
