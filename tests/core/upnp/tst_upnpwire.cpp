// The UPnP wire formats without sockets: device descriptions (hostile ones
// included), SOAP envelopes and replies, DIDL-Lite (read back by xmllint),
// quirks, error texts and time values.

#include "core/media/dlnafeatures.h"
#include "core/mirror/mirrorliveformat.h"
#include "core/upnp/devicedescription.h"
#include "core/upnp/didllite.h"
#include "core/upnp/eventlistener.h"
#include "core/upnp/lastchange.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererquirks.h"
#include "core/upnp/soapmessage.h"
#include "core/upnp/upnperror.h"

#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

namespace {

// Relative control URLs are resolved against this address. The hostile rows show that an absolute
// control URL is refused unless its scheme, host and port match this one.
const QUrl location("http://10.0.0.5:49152/desc.xml");

// This builds a MediaRenderer description with the AVTransport control at avControl and
// RenderingControl at /rc/control. extra goes right after the root tag, as with a URLBase or a
// nesting, and rootType replaces the device type.
QByteArray description(const QByteArray &avControl, const QByteArray &extra = QByteArray(),
                       const QByteArray &rootType = "urn:schemas-upnp-org:device:MediaRenderer:1")
{
    return "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">" + extra +
           "<device><deviceType>" + rootType +
           "</deviceType><friendlyName>Living Room TV</friendlyName>"
           "<manufacturer>ACME</manufacturer><modelName>X 55</modelName>"
           "<UDN>uuid:1234</UDN><serviceList>"
           "<service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
           "<controlURL>" +
           avControl +
           "</controlURL></service>"
           "<service><serviceType>urn:schemas-upnp-org:service:RenderingControl:1</serviceType>"
           "<controlURL>/rc/control</controlURL></service></serviceList></device></root>";
}

// xmllint (libxml2-utils) as the independent reader of what we write.
QString xpath(const QString &xml, const QString &expr)
{
    // xmllint reads the document from standard input ("-"). If it cannot start, its output is
    // empty and the comparisons fail instead of passing.
    QProcess p;
    p.start("xmllint", {"--xpath", expr, "-"});
    p.write(xml.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(10000);
    // trimmed drops the line feed that xmllint prints after its result.
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace

// TestUpnpWire checks what the UPnP code reads and writes without any device: descriptions, SOAP,
// DIDL-Lite, LastChange, NOTIFY handling, quirks, error texts and times.
class TestUpnpWire : public QObject
{
    Q_OBJECT

private slots:
    void descriptionOfRenderer()
    {
        QString why;
        const RendererInfo r = DeviceDescription::parse(description("/av/control"), location, &why);
        QVERIFY2(r.isValid(), qPrintable(why));
        QCOMPARE(r.udn, QString("uuid:1234"));
        QCOMPARE(r.friendlyName, QString("Living Room TV"));
        QCOMPARE(r.manufacturer, QString("ACME"));
        QCOMPARE(r.modelName, QString("X 55"));
        QCOMPARE(r.avTransportControl, QUrl("http://10.0.0.5:49152/av/control"));
        QCOMPARE(r.renderingControl, QUrl("http://10.0.0.5:49152/rc/control"));
        // Embedded in another root device.
        const QByteArray embedded =
            "<root><device><deviceType>urn:x:device:Box:1</deviceType><deviceList>" +
            description("/av").mid(description("/av").indexOf("<device>")).replace("</root>", "") +
            "</deviceList></device></root>";
        // The renderer is taken out of its own root (from "<device>" on, with "</root>" removed)
        // and placed inside the deviceList of a Box root. It must still be found.
        QVERIFY2(DeviceDescription::parse(embedded, location, &why).isValid(), qPrintable(why));
    }

    // Every row must be refused, with a reason, in under 200 ms.
    void hostileDescriptions_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // Entity a is "lol", and each next letter, b through j, holds ten copies of the one before
        // it, so &j; would expand to 10^9 copies of "lol".
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"lol\">";
        for (int i = 1; i < 10; ++i)
            laughs += QStringLiteral("<!ENTITY %1 \"&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;&%2;\">")
                          .arg(QChar('a' + i))
                          .arg(QChar('a' + i - 1))
                          .toUtf8();
        // The description's own XML declaration is cut off by starting at "<root", since the
        // DOCTYPE already comes before it. The friendly name becomes &j;.
        laughs += "]>" + description("/av")
                             .mid(description("/av").indexOf("<root"))
                             .replace("Living Room TV", "&j;");
        QTest::newRow("billion laughs") << laughs;
        // 100000 <x> elements are opened inside root before the device and never closed.
        QTest::newRow("deep nesting") << description("/av", QByteArray("<x>").repeated(100000));
        // Absolute control URLs that differ from location in host, port or scheme are refused.
        QTest::newRow("other host") << description("http://10.0.0.9:49152/av");
        QTest::newRow("other port") << description("http://10.0.0.5:80/av");
        QTest::newRow("other scheme") << description("https://10.0.0.5:49152/av");
        // A URLBase that points to another host is refused, even though the control URL is
        // relative.
        QTest::newRow("URLBase elsewhere")
            << description("/av", "<URLBase>http://192.0.2.1/</URLBase>");
        QTest::newRow("not a renderer")
            << description("/av", QByteArray(), "urn:schemas-upnp-org:device:MediaServer:1");
        // Only the first 200 bytes are kept, so the document is cut off.
        QTest::newRow("broken") << description("/av").left(200);
        // 30000 empty sibling elements sit before the device.
        QTest::newRow("many elements") << description("/av", QByteArray("<x/>").repeated(30000));
    }

    void hostileDescriptions()
    {
        QFETCH(QByteArray, xml);
        QString why;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!DeviceDescription::parse(xml, location, &why).isValid());
        QVERIFY(!why.isEmpty());
        // The 200 ms bound shows that each refusal comes without working through the whole
        // expansion, depth or element count.
        QVERIFY(clock.elapsed() < 200);
    }

    void soapRequest()
    {
        // The values contain "&", a space and markup. Reading them back unchanged with xmllint
        // shows they were written as escaped text.
        const QByteArray body =
            SoapMessage::request("urn:schemas-upnp-org:service:AVTransport:1", "SetAVTransportURI",
                                 {{"InstanceID", "0"},
                                  {"CurrentURI", "http://h/a b&c"},
                                  {"CurrentURIMetaData", "<DIDL/>"}});
        const QString xml = QString::fromUtf8(body);
        QCOMPARE(xpath(xml, "string(//*[local-name()='CurrentURI'])"), QString("http://h/a b&c"));
        QCOMPARE(xpath(xml, "string(//*[local-name()='CurrentURIMetaData'])"), QString("<DIDL/>"));
        // The action element must lie in the namespace of the service type.
        QCOMPARE(xpath(xml, "namespace-uri(//*[local-name()='SetAVTransportURI'])"),
                 QString("urn:schemas-upnp-org:service:AVTransport:1"));
        // The SOAPACTION value is serviceType#action inside double quotes.
        QCOMPARE(SoapMessage::soapAction("urn:x:service:AVTransport:1", "Play"),
                 QByteArray("\"urn:x:service:AVTransport:1#Play\""));
    }

    void soapReplies()
    {
        // RelTime 0:00:05 becomes 5000 ms and TrackDuration 0:00:20.000 becomes 20000 ms.
        const SoapMessage::Reply ok = SoapMessage::parseReply(
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
            "<u:GetPositionInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">"
            "<Track>1</Track><TrackDuration>0:00:20.000</TrackDuration><RelTime>0:00:05</RelTime>"
            "<TrackURI>http://a/b</TrackURI></u:GetPositionInfoResponse></s:Body></s:Envelope>",
            "GetPositionInfo");
        QVERIFY(ok.ok);
        const RendererControl::Position p = RendererControl::position(ok);
        QCOMPARE(p.relMs, 5000);
        QCOMPARE(p.durationMs, 20000);
        QCOMPARE(p.uri, QString("http://a/b"));

        // For a fault, ok is false and upnpError is taken from errorCode inside the UPnPError
        // detail.
        const SoapMessage::Reply fault = SoapMessage::parseReply(
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><s:Fault>"
            "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
            "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>714</errorCode>"
            "<errorDescription>Illegal MIME-type</errorDescription></UPnPError></detail>"
            "</s:Fault></s:Body></s:Envelope>",
            "SetAVTransportURI");
        QVERIFY(!fault.ok);
        QCOMPARE(fault.upnpError, 714);
        // The text shown for 714 must describe the error without its bare number.
        QVERIFY(!UpnpError::text(714).contains("714"));
        // A reply that declares an entity is refused, and so is one that is not well formed.
        QVERIFY(!SoapMessage::parseReply("<!DOCTYPE x [<!ENTITY a \"b\">]><x>&a;</x>", "Play").ok);
        QVERIFY(!SoapMessage::parseReply("<a><b>", "Play").ok);
    }

    // Each listed code must have a text that is not empty and does not contain the code's number.
    void errorTexts()
    {
        for (int code :
             {401, 402, 501, 701, 702, 703, 704, 705, 710, 711, 714, 715, 716, 718, 999}) {
            const QString t = UpnpError::text(code);
            QVERIFY(!t.isEmpty());
            QVERIFY2(!t.contains(QString::number(code)), qPrintable(t));
        }
    }

    // Times are H:MM:SS with an optional fraction. 1:02:03.5 is 3600000 + 120000 + 3000 + 500 =
    // 3723500 ms. Digits beyond milliseconds are cut, so .123456 gives 123. Anything else gives
    // -1.
    void times_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("plain") << "0:00:05" << qint64(5000);
        QTest::newRow("fraction") << "1:02:03.5" << qint64(3723500);
        QTest::newRow("long fraction") << "0:00:01.123456" << qint64(1123);
        QTest::newRow("not implemented") << "NOT_IMPLEMENTED" << qint64(-1);
        QTest::newRow("junk") << "5 seconds" << qint64(-1);
    }

    void times()
    {
        QFETCH(QString, text);
        QFETCH(qint64, ms);
        QCOMPARE(RendererControl::parseTime(text), ms);
        // timeText writes no fraction, so 3723000 ms becomes "1:02:03".
        QCOMPARE(RendererControl::timeText(3723000), QString("1:02:03"));
    }

    // A title with "#", "&", markup and non-ASCII letters must read back unchanged through
    // xmllint.
    void didl()
    {
        DidlLite::Item item;
        item.title = "Film #1 & <ü>";
        item.kind = MediaTypes::Video;
        item.url = "http://10.0.0.2:11008/v/Film%20%231.mp4";
        item.protocolInfo = DlnaFeatures::protocolInfo("video/mp4", "AVC_MP4_HP_HD_AAC");
        item.size = 123456789;
        item.durationMs = 3723000;
        item.subtitleUrl = "http://10.0.0.2:11008/v/Film%20%231.srt";
        item.subtitleType = "srt";
        const QString xml = DidlLite::item(item);
        QCOMPARE(xpath(xml, "string(//*[local-name()='title'])"), item.title);
        QCOMPARE(xpath(xml, "string(//*[local-name()='class'])"), QString("object.item.videoItem"));
        // The first res is the media URL, with size, duration and protocolInfo. The duration here
        // carries milliseconds (1:02:03.000), unlike timeText.
        QCOMPARE(xpath(xml, "string(//*[local-name()='res'][1])"), item.url);
        QCOMPARE(xpath(xml, "string(//*[local-name()='res'][1]/@size)"), QString("123456789"));
        QCOMPARE(xpath(xml, "string(//*[local-name()='res'][1]/@duration)"),
                 QString("1:02:03.000"));
        QCOMPARE(xpath(xml, "string(//*[local-name()='res'][1]/@protocolInfo)"),
                 QString("http-get:*:video/mp4:DLNA.ORG_PN=AVC_MP4_HP_HD_AAC;DLNA.ORG_OP=01;"
                         "DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000"));
        // The second res is the subtitle, with a text/ mime type formed from subtitleType "srt".
        QCOMPARE(xpath(xml, "string(//*[local-name()='res'][2]/@protocolInfo)"),
                 QString("http-get:*:text/srt:*"));
        // CaptionInfoEx in this namespace also carries the subtitle URL.
        QCOMPARE(xpath(xml, "string(//*[local-name()='CaptionInfoEx' and "
                            "namespace-uri()='http://www.sec.co.kr/'])"),
                 item.subtitleUrl);
        // The class follows kind: audio gives musicTrack and a picture gives photo.
        item.kind = MediaTypes::Audio;
        QVERIFY(DidlLite::item(item).contains("object.item.audioItem.musicTrack"));
        item.kind = MediaTypes::Picture;
        QVERIFY(DidlLite::item(item).contains("object.item.imageItem.photo"));
    }

    // The live stream's push: protocolInfo by what the stream is (the HD profile only for main
    // profile with AAC up to 1920x1080), the live flags (S0 and SN increasing, streaming,
    // DLNA 1.5), no seeking; a video item without size or duration.
    void liveStreamMetadata_data()
    {
        // 1366x768 fits within 1920x1080. 2560x1440 does not, portrait 1080x1920 fails on its
        // height of 1920, and 0x0 counts as not within the limit.
        QTest::addColumn<bool>("main");
        QTest::addColumn<bool>("audio");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<QString>("protocolInfo");
        const QString flags = ";DLNA.ORG_OP=00;DLNA.ORG_CI=0;"
                              "DLNA.ORG_FLAGS=0D100000000000000000000000000000";
        const QString hd = "http-get:*:video/mpeg:DLNA.ORG_PN=AVC_TS_MP_HD_AAC_MULT5_ISO" + flags;
        // Without a profile there is no DLNA.ORG_PN, so the leading ";" of flags is dropped and
        // the fourth field begins with DLNA.ORG_OP.
        const QString none = "http-get:*:video/mpeg:" + flags.mid(1);
        QTest::newRow("1080p main aac") << true << true << 1920 << 1080 << hd;
        QTest::newRow("1366x768 main aac") << true << true << 1366 << 768 << hd;
        QTest::newRow("baseline") << false << true << 1920 << 1080 << none;
        QTest::newRow("no sound") << true << false << 1920 << 1080 << none;
        QTest::newRow("1440p") << true << true << 2560 << 1440 << none;
        QTest::newRow("portrait 1080x1920") << true << true << 1080 << 1920 << none;
        QTest::newRow("size not known") << true << true << 0 << 0 << none;
    }

    void liveStreamMetadata()
    {
        QFETCH(bool, main);
        QFETCH(bool, audio);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(QString, protocolInfo);
        MirrorLiveFormat f;
        f.mainProfile = main;
        f.audio = audio;
        f.width = width;
        f.height = height;
        QCOMPARE(f.protocolInfo(), protocolInfo);
        // contentFeatures is the fourth colon-separated field of protocolInfo and everything after
        // it.
        QCOMPARE(f.contentFeatures(), protocolInfo.section(':', 3));
        const QString url = "http://10.77.0.1:11008/mirror.ts";
        // The title's "&" and "<" must survive into the metadata and read back intact.
        const QString xml = f.metadata("Screen of pc & <co>", url);
        QCOMPARE(xpath(xml, "string(//*[local-name()='title'])"), QString("Screen of pc & <co>"));
        QCOMPARE(xpath(xml, "string(//*[local-name()='class'])"), QString("object.item.videoItem"));
        QCOMPARE(xpath(xml, "count(//*[local-name()='res'])"), QString("1"));
        QCOMPARE(xpath(xml, "string(//*[local-name()='res'])"), url);
        QCOMPARE(xpath(xml, "string(//*[local-name()='res']/@protocolInfo)"), protocolInfo);
        // res has exactly one attribute, protocolInfo, so neither size nor duration is given.
        QCOMPARE(xpath(xml, "count(//*[local-name()='res']/@*)"), QString("1"));
    }

    void lastChange()
    {
        // As gmediarender sends it: the event document escaped inside the propertyset.
        const QByteArray av =
            "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>"
            "&lt;Event xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/AVT/&quot;&gt;"
            "&lt;InstanceID val=&quot;0&quot;&gt;&lt;TransportState val=&quot;PLAYING&quot;/&gt;"
            "&lt;CurrentTrackDuration val=&quot;0:00:20.000&quot;/&gt;&lt;/InstanceID&gt;"
            "&lt;/Event&gt;</LastChange></e:property></e:propertyset>";
        // The escaped Event inside LastChange is read as its own document.
        const LastChange a = LastChange::parse(av);
        QCOMPARE(a.transportState, QString("PLAYING"));
        QCOMPARE(a.durationMs, 20000);
        // Values the event does not carry stay at -1, and the transport state stays empty.
        QCOMPARE(a.volume, -1);
        const QByteArray rc =
            "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><LastChange>"
            "&lt;Event xmlns=&quot;urn:schemas-upnp-org:metadata-1-0/RCS/&quot;&gt;"
            "&lt;InstanceID val=&quot;0&quot;&gt;&lt;Volume channel=&quot;Master&quot; "
            "val=&quot;37&quot;/&gt;&lt;Mute channel=&quot;Master&quot; val=&quot;1&quot;/&gt;"
            "&lt;/InstanceID&gt;&lt;/Event&gt;</LastChange></e:property></e:propertyset>";
        const LastChange r = LastChange::parse(rc);
        QCOMPARE(r.volume, 37);
        QCOMPARE(r.mute, 1);
        QVERIFY(r.transportState.isEmpty());
        // Entities inside the event document are refused.
        QByteArray laughs = av;
        // Putting a DOCTYPE with an entity into the inner document makes parse yield no state at
        // all.
        laughs.replace("&lt;Event",
                       "&lt;!DOCTYPE x [&lt;!ENTITY a &quot;b&quot;&gt;]&gt;&lt;Event");
        QVERIFY(LastChange::parse(laughs).transportState.isEmpty());
        // An outer DOCTYPE, even one without entities, also yields nothing.
        QVERIFY(LastChange::parse("<!DOCTYPE x><x/>").transportState.isEmpty());
    }

    // Each row gives the raw request, the status code the answer must begin with, and whether
    // notified must be emitted.
    void eventListener_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("status");
        QTest::addColumn<bool>("notified");
        const QByteArray body = "<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\"/>";
        // Content-Length matches the body exactly, so the whole request is present.
        QTest::newRow("notify") << "NOTIFY /ev HTTP/1.1\r\nSID: uuid:s1\r\nNT: upnp:event\r\n"
                                   "Content-Length: " +
                                       QByteArray::number(body.size()) + "\r\n\r\n" + body
                                << QByteArray("200") << true;
        // The declared length of 99999999 is refused with 413 without any body being sent.
        QTest::newRow("too long") << QByteArray("NOTIFY /ev HTTP/1.1\r\nSID: uuid:s1\r\n"
                                                "Content-Length: 99999999\r\n\r\n")
                                  << QByteArray("413") << false;
        // A chunked body is refused with 400.
        QTest::newRow("chunked") << QByteArray("NOTIFY /ev HTTP/1.1\r\nSID: uuid:s1\r\n"
                                               "Transfer-Encoding: chunked\r\n\r\n")
                                 << QByteArray("400") << false;
        // The head is over 20000 bytes and never ends with a blank line, so the answer must come
        // without waiting for that end.
        QTest::newRow("huge head")
            << "NOTIFY /ev HTTP/1.1\r\nX: " + QByteArray(20000, 'a') << QByteArray("400") << false;
        QTest::newRow("not notify")
            << QByteArray("GET / HTTP/1.1\r\n\r\n") << QByteArray("400") << false;
    }

    // The listener takes any free port on localhost. The request is written, the answer's head is
    // collected, its status is checked, and then the listener must close the connection.
    void eventListener()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, status);
        QFETCH(bool, notified);
        EventListener listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        QSignalSpy spy(&listener, &EventListener::notified);
        QTcpSocket s;
        s.connectToHost(QHostAddress::LocalHost, listener.port());
        QVERIFY(s.waitForConnected(5000));
        s.write(request);
        QByteArray answer;
        // Answers may arrive in pieces, so they are added up until the blank line that ends the
        // head appears.
        auto answered = [&]() {
            answer += s.readAll();
            return answer.contains("\r\n\r\n");
        };
        // QTRY_VERIFY keeps running the event loop, which lets the listener in this same thread
        // read and answer.
        QTRY_VERIFY(answered());
        QVERIFY2(answer.startsWith("HTTP/1.1 " + status), answer.constData());
        QCOMPARE(spy.count(), notified ? 1 : 0);
        if (notified)
            QCOMPARE(spy.at(0).at(0).toByteArray(), QByteArray("uuid:s1"));
        // The listener closes the connection after each answer, including successful ones.
        QTRY_COMPARE(s.state(), QAbstractSocket::UnconnectedState);
    }

    void quirks()
    {
        RendererInfo r;
        r.friendlyName = "Kitchen";
        r.manufacturer = "ACME Corp";
        r.modelName = "Screen 9";
        // Each row matches one field of the renderer. "acme" matches "ACME Corp" and "Screen"
        // matches "Screen 9", so a match ignores case and may cover only part of the name. The
        // flags of all matching rows are combined.
        const RendererQuirks table(
            {{RendererQuirks::Manufacturer, "acme", RendererQuirks::NoMetadata, QString(),
              "refuses metadata"},
             {RendererQuirks::ModelName, "Screen", RendererQuirks::AsciiTitles, QString(), "boxes"},
             {RendererQuirks::FriendlyName, "Kitchen", RendererQuirks::NoProfileForContainer,
              "video/x-matroska", "pn"}});
        QCOMPARE(table.flagsFor(r), RendererQuirks::NoMetadata | RendererQuirks::AsciiTitles |
                                        RendererQuirks::NoProfileForContainer);
        // NoProfileForContainer applies only to the container given in its row.
        QVERIFY(!table.profileAllowed(r, "video/x-matroska"));
        QVERIFY(table.profileAllowed(r, "video/mp4"));
        r.manufacturer = "Other";
        r.modelName = "Other";
        r.friendlyName = "Other";
        // When no row matches, the flags are 0.
        QCOMPARE(table.flagsFor(r), 0);
        // Accents are removed from letters, and characters with no ASCII form become "_", so "日本"
        // gives "__".
        QCOMPARE(RendererQuirks::asciiTitle("Café Ünïcode 日本"), QString("Cafe Unicode __"));
        // The built-in rows.
        r.modelName = "Xbox 360";
        // A table built with no arguments holds the built-in rows, and model "Xbox 360" gets
        // AsciiTitles.
        QCOMPARE(RendererQuirks().flagsFor(r), int(RendererQuirks::AsciiTitles));
    }
};

// The tests run under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestUpnpWire)
#include "tst_upnpwire.moc"
