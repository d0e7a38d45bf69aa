// The media probe on files made by ffmpeg, checked against ffprobe; its cache
// (hits, changed files, the file on disk); and the file server's DLNA side:
// MIME types, transferMode, contentFeatures, HEAD, subtitles and the Host
// check, through curl.

#include "../../common/skip.h"
#include "../http/httptestutil.h"

#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/hostcheck.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/media/mediafileprobe.h"
#include "core/media/mediaprobe.h"
#include "core/media/mediatypes.h"
#include "core/media/subtitlefile.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QtTest>

namespace {

// QProcess::execute returns the exit code, or a negative value if ffmpeg cannot start or crashes,
// so only a clean exit counts as success. "-y" overwrites earlier output.
bool ffmpeg(const QStringList &args)
{
    return QProcess::execute("ffmpeg", QStringList{"-v", "error", "-y"} + args) == 0;
}

// ffprobe's own reading of a file, the oracle for the probe.
QJsonObject ffprobe(const QString &path)
{
    QProcess p;
    p.start("ffprobe",
            {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    // On a timeout or failure the output is empty, fromJson yields a null document, and the object
    // comes back empty.
    p.waitForFinished(30000);
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

} // namespace

class TestMedia : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Maps short keys ("hd.mp4", "mp3", ...) to the absolute paths made in initTestCase; data rows
    // and the fileServer table refer to files by these keys.
    QMap<QString, QString> files;

private slots:
    void initTestCase()
    {
        // Registration lets QSignalSpy store MediaInfo arguments and lets value<MediaInfo>() read
        // them back.
        qRegisterMetaType<MediaInfo>();
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
            QStandardPaths::findExecutable("ffprobe").isEmpty() ||
            QStandardPaths::findExecutable("curl").isEmpty())
            LUMAVANE_SKIP("needs ffmpeg, ffprobe and curl");
        // The space and '#' in the folder, and the space, '%' and 'é' in file names, make paths
        // and URLs need escaping.
        const QString d = tmp.path() + "/m #1";
        QDir().mkpath(d);
        files["hd.mp4"] = d + "/clip 100%.mp4";
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=1280x720:rate=25:duration=3", "-f",
                        "lavfi", "-i", "sine=duration=3", "-c:v", "libx264", "-preset", "ultrafast",
                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", files["hd.mp4"]}));
        files["sd.ts"] = d + "/clip.ts";
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=640x480:rate=25:duration=2", "-f",
                        "lavfi", "-i", "sine=duration=2", "-c:v", "libx264", "-preset", "ultrafast",
                        "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", files["sd.ts"]}));
        files["mkv"] = d + "/clip.mkv";
        // A stream copy, so the mkv holds the same H.264 and AAC streams as hd.mp4 in a different
        // container.
        QVERIFY(ffmpeg({"-i", files["hd.mp4"], "-c", "copy", files["mkv"]}));
        files["mp3"] = d + "/song é.mp3";
        QVERIFY(
            ffmpeg({"-f", "lavfi", "-i", "sine=duration=4", "-c:a", "libmp3lame", files["mp3"]}));
        files["jpg"] = d + "/photo.jpg";
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=800x600:duration=1", "-frames:v", "1",
                        files["jpg"]}));
        files["png"] = d + "/shot.png";
        QVERIFY(ffmpeg({"-f", "lavfi", "-i", "testsrc=size=320x200:duration=1", "-frames:v", "1",
                        files["png"]}));
        // Shares the base name "clip 100%" with hd.mp4, so SubtitleFile::beside finds it for that
        // file alone; the mkv's base "clip" has no match.
        QFile srt(d + "/clip 100%.srt");
        QVERIFY(srt.open(QIODevice::WriteOnly));
        srt.write("1\n00:00:00,500 --> 00:00:02,000\nHi\n");
        srt.close();
        files["srt"] = srt.fileName();
    }

    void probe_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("profile");
        QTest::addColumn<QString>("mime");
        QTest::newRow("mp4 720p") << "hd.mp4"
                                  << "AVC_MP4_MP_HD_720p_AAC"
                                  << "video/mp4";
        QTest::newRow("ts sd") << "sd.ts"
                               << "AVC_TS_MP_SD_AAC_MULT5_ISO"
                               << "video/mp2t";
        // The mkv gets an empty DLNA profile but still has a MIME type.
        QTest::newRow("mkv") << "mkv"
                             << ""
                             << "video/x-matroska";
        QTest::newRow("mp3") << "mp3"
                             << "MP3"
                             << "audio/mpeg";
        QTest::newRow("jpeg") << "jpg"
                              << "JPEG_MED"
                              << "image/jpeg";
        QTest::newRow("png") << "png"
                             << "PNG_LRG"
                             << "image/png";
    }

    void probe()
    {
        QFETCH(QString, file);
        QFETCH(QString, profile);
        QFETCH(QString, mime);
        const QString path = files[file];
        const MediaInfo m = MediaFileProbe::probe(path);
        QVERIFY(m.valid);
        QCOMPARE(m.dlnaProfile, profile);
        QCOMPARE(m.mimeType, mime);
        const QJsonObject truth = ffprobe(path);
        const QJsonObject first = truth["streams"].toArray().first().toObject();
        // Pictures report a duration of -1.
        if (MediaTypes::kind(path) == MediaTypes::Picture) {
            QCOMPARE(m.durationMs, qint64(-1));
        } else {
            const double seconds = truth["format"].toObject()["duration"].toString().toDouble();
            QVERIFY2(qAbs(m.durationMs - qint64(seconds * 1000)) <= 1,
                     qPrintable(QString("%1 vs %2").arg(m.durationMs).arg(seconds)));
        }
        // Width and height are compared only when the first stream is video: true for the pictures
        // and videos, but not for the mp3, whose first stream is audio.
        if (first["codec_type"] == "video") {
            QCOMPARE(m.width, first["width"].toInt());
            QCOMPARE(m.height, first["height"].toInt());
        }
    }

    void notMedia()
    {
        QVERIFY(!MediaFileProbe::probe(tmp.path() + "/missing.mp4").valid);
        QFile junk(tmp.path() + "/junk.mp4");
        QVERIFY(junk.open(QIODevice::WriteOnly));
        // A .mp4 suffix on 100000 bytes of 'x' is not enough; the probe must read real media to be
        // valid.
        junk.write(QByteArray(100000, 'x'));
        junk.close();
        QVERIFY(!MediaFileProbe::probe(junk.fileName()).valid);
    }

    void cacheAndWorker()
    {
        const QString cacheFile = tmp.path() + "/probe.json";
        const QString path = files["mp3"];
        {
            MediaProbe probe(cacheFile);
            QSignalSpy probed(&probe, &MediaProbe::probed);
            MediaInfo info;
            QVERIFY(!probe.lookup(path, &info));
            QElapsedTimer clock;
            clock.start();
            probe.request(path);
            // Under 50 ms after request() shows the probing happens off this thread; the zero
            // count next shows probed is not emitted synchronously.
            QVERIFY(clock.elapsed() < 50); // the event loop never waits for the probe
            QCOMPARE(probed.count(), 0);
            // QTRY_COMPARE spins the event loop until the signal arrives or the default timeout
            // expires.
            QTRY_COMPARE(probed.count(), 1);
            // Argument 1 of probed carries the MediaInfo.
            QCOMPARE(probed.at(0).at(1).value<MediaInfo>().dlnaProfile, QString("MP3"));
            QVERIFY(probe.lookup(path, &info));
        }
        {
            // From the file on disk, without probing again.
            MediaProbe again(cacheFile);
            MediaInfo info;
            QVERIFY(again.lookup(path, &info));
            QCOMPARE(info.dlnaProfile, QString("MP3"));
            // A changed file is probed again.
            QFile f(path);
            QVERIFY(f.open(QIODevice::Append));
            // Appending one byte changes the file, and the cached entry no longer matches it.
            f.write("x");
            f.close();
            QVERIFY(!again.lookup(path, &info));
        }
        MediaProbeCache bounded;
        for (int i = 0; i < MediaProbeCache::maxEntries + 10; ++i)
            bounded.insert(QString("/f%1").arg(i), 1, 1, MediaInfo());
        // After maxEntries + 10 inserts the count stays at maxEntries: ten entries are dropped,
        // "/f0", the first inserted, among them, while the last one inserted, "/f(maxEntries+9)",
        // is kept.
        QCOMPARE(bounded.count(), MediaProbeCache::maxEntries);
        MediaInfo info;
        QVERIFY(!bounded.find("/f0", 1, 1, &info));
        QVERIFY(bounded.find(QString("/f%1").arg(MediaProbeCache::maxEntries + 9), 1, 1, &info));
    }

    void subtitles()
    {
        QCOMPARE(SubtitleFile::beside(files["hd.mp4"]), files["srt"]);
        QCOMPARE(SubtitleFile::beside(files["mkv"]), QString());
        QCOMPARE(SubtitleFile::beside(files["mp3"]), QString());
    }

    void hostCheck_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("allowed");
        // A request with no Host header at all is let through.
        QTest::newRow("none") << "" << true;
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("loopback with port") << "127.0.0.1:11008" << true;
        QTest::newRow("v6 loopback") << "[::1]:80" << true;
        QTest::newRow("a name") << "evil.example" << false;
        // Names are refused even when they usually mean loopback; only literal addresses pass.
        QTest::newRow("localhost") << "localhost:11008" << false;
        QTest::newRow("another address") << "192.0.2.7" << false;
        QTest::newRow("short form") << "127.1" << false;
        QTest::newRow("bad port") << "127.0.0.1:x" << false;
    }

    void hostCheck()
    {
        QFETCH(QString, host);
        QFETCH(bool, allowed);
        QCOMPARE(
            HostCheck::allowed(host, QHostAddress("10.9.9.9"), QNetworkInterface::allAddresses()),
            allowed);
    }

    void fileServer()
    {
        const QString folder = QFileInfo(files["hd.mp4"]).path();
        FolderOffer offer;
        // The served folder is the one holding all the generated files, so each can be fetched by
        // URL.
        offer.setLastPushDir(folder);
        MediaProbe probe;
        HttpDownServer server(&offer);
        server.setHostCheck(true);
        server.setMediaProbe(&probe);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QSignalSpy probed(&probe, &MediaProbe::probed);
        // The hd.mp4 probe is finished before any request, so the server can use its cached
        // profile in the exact contentFeatures value checked below.
        probe.request(files["hd.mp4"]);
        QTRY_COMPARE(probed.count(), 1);
        auto url = [&](const QString &path) {
            return JsonCommandServer::fileUrl("127.0.0.1", server.serverPort(), path);
        };

        struct Row
        {
            QString file;
            QByteArray mime;
            QByteArray mode;
        };
        const QList<Row> rows{
            {"hd.mp4", "video/mp4", "Streaming"},     {"sd.ts", "video/mp2t", "Streaming"},
            {"mkv", "video/x-matroska", "Streaming"}, {"mp3", "audio/mpeg", "Streaming"},
            {"jpg", "image/jpeg", "Interactive"},     {"png", "image/png", "Interactive"},
            {"srt", "text/srt", "Interactive"}};
        // Audio and video are served with transferMode Streaming, and pictures and subtitles with
        // Interactive.
        for (const Row &row : rows) {
            const CurlResult get =
                runCurl({"-H", "getcontentFeatures.dlna.org: 1", url(files[row.file])});
            QCOMPARE(get.exitCode, 0);
            QVERIFY2(get.head.contains("Content-Type: " + row.mime + "\r\n"), get.head.constData());
            QVERIFY(get.head.contains("transferMode.dlna.org: " + row.mode + "\r\n"));
            QVERIFY(get.head.contains("contentFeatures.dlna.org: "));
            // HEAD answers the same headers, without a body.
            const CurlResult head =
                runCurl({"-I", "-H", "getcontentFeatures.dlna.org: 1", url(files[row.file])});
            // Date lines are dropped because the two requests may fall in different seconds; every
            // other header line must match.
            auto headers = [](QByteArray h) {
                QList<QByteArray> lines = h.split('\n');
                lines.erase(
                    std::remove_if(lines.begin(), lines.end(),
                                   [](const QByteArray &l) { return l.startsWith("Date:"); }),
                    lines.end());
                return lines;
            };
            QCOMPARE(headers(head.head), headers(get.head));
        }
        const CurlResult video =
            runCurl({"-H", "getcontentFeatures.dlna.org: 1", url(files["hd.mp4"])});
        QVERIFY2(video.head.contains("contentFeatures.dlna.org: DLNA.ORG_PN=AVC_MP4_MP_HD_720p_AAC;"
                                     "DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
                                     "DLNA.ORG_FLAGS=01700000000000000000000000000000\r\n"),
                 video.head.constData());
        // The subtitle URL is built the same way as the file URLs, so it carries the same escaping
        // of the space and '%'.
        QVERIFY(video.head.contains("CaptionInfo.sec: " + url(files["srt"]).toUtf8() + "\r\n"));
        // Without the getcontentFeatures request header, no contentFeatures header is sent. The
        // mkv also has no subtitle beside it, so CaptionInfo.sec is absent here either way.
        const CurlResult plain = runCurl({url(files["mkv"])});
        QVERIFY(!plain.head.contains("contentFeatures.dlna.org"));
        QVERIFY(!plain.head.contains("CaptionInfo.sec"));

        // DNS rebinding: a name that resolves here is still refused.
        const CurlResult rebound = runCurl({"-H", "Host: evil.example:11008", url(files["mp3"])});
        // The refusal is a 403 status line with no body, so no file bytes leak.
        QVERIFY(rebound.head.startsWith("HTTP/1.1 403"));
        QVERIFY(rebound.body.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestMedia)
#include "tst_media.moc"
