// Real players read and seek in videos served by URL: ffprobe and ffmpeg on an
// MP4 whose index sits at the end of the file, and on an MKV. The videos are
// made at test time from ffmpeg's test sources.

#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "httptestutil.h"
#include "tests/common/skip.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QtTest>

// Shares a temporary folder through HttpDownServer and checks that ffprobe and ffmpeg get the same
// results from its URLs as from the local files. initTestCase must run first. It builds both
// clips, checks the MP4's layout, configures the share and starts the server on a free local port,
// whose number url() reads back. Each test runs a program twice, once on the local path and once
// on the URL, and compares the outputs byte for byte. frameSums turns a decode into per-frame
// checksums so that this comparison is possible.
class TstPlayers : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // Canonical path of the temporary folder. The tests use it as the local path and, unchanged,
    // as the URL path, so they expect the server to expose shared files under this full path.
    QString dir;
    Config config{QString()};
    // The offer reads config and the server reads the offer. Both are members that outlive server,
    // which cleanupTestCase deletes.
    FolderOffer offer{&config};
    HttpDownServer *server = nullptr;

    QString url(const QString &name) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2/%3").arg(server->serverPort()).arg(dir, name);
    }

    // The decoded frames' checksums, from a local file or a URL.
    QByteArray frameSums(const QStringList &before, const QString &input, const QStringList &after)
    {
        QByteArray out, err;
        // -v error limits stderr to real errors, and framemd5 writes one checksum line per decoded
        // frame to stdout.
        const int rc =
            runProgram("ffmpeg",
                       QStringList{"-nostdin", "-v", "error"} + before + QStringList{"-i", input} +
                           after + QStringList{"-f", "framemd5", "-"},
                       &out, &err);
        if (rc != 0)
            qWarning("ffmpeg failed: %s", err.constData());
        // Drop comment lines, which name the input.
        QByteArray sums;
        for (const QByteArray &line : out.split('\n'))
            if (!line.startsWith('#'))
                sums += line + '\n';
        // An empty result marks a failure. Callers check for it on the local run, and a failed
        // remote run then fails the comparison.
        return rc == 0 ? sums : QByteArray();
    }

private slots:
    void initTestCase()
    {
        // Without both programs the whole case is skipped rather than failed.
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
            QStandardPaths::findExecutable("ffprobe").isEmpty())
            LUMAVANE_SKIP("ffmpeg and ffprobe are needed");
        QVERIFY(tmp.isValid());
        dir = QFileInfo(tmp.path()).canonicalFilePath();
        // Eight seconds of a 320x240, 25 fps test pattern with a 440 Hz tone. -g 25 asks for a
        // keyframe every 25 frames, about one per second, so some seek positions fall between
        // keyframes.
        const QStringList source = {"-nostdin",
                                    "-v",
                                    "error",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "testsrc=duration=8:size=320x240:rate=25",
                                    "-f",
                                    "lavfi",
                                    "-i",
                                    "sine=frequency=440:duration=8",
                                    "-c:v",
                                    "mpeg4",
                                    "-g",
                                    "25",
                                    "-c:a",
                                    "aac",
                                    "-shortest"};
        QCOMPARE(runProgram("ffmpeg", source + QStringList{dir + "/clip.mp4"}, nullptr), 0);
        // The same arguments make both clips; ffmpeg picks the container from the file extension.
        QCOMPARE(runProgram("ffmpeg", source + QStringList{dir + "/clip.mkv"}, nullptr), 0);
        // The MP4 keeps its index (moov) behind the media data, so a player
        // must read the file's end before it can play its start.
        QFile mp4(dir + "/clip.mp4");
        QVERIFY(mp4.open(QIODevice::ReadOnly));
        const QByteArray bytes = mp4.readAll();
        // If moov came first, the MP4 cases would no longer force a read of the file's end, so the
        // case stops here instead.
        QVERIFY(bytes.indexOf("moov") > bytes.indexOf("mdat"));

        config.clear();
        config.set("SHARE_FOLDER0", "1" + dir);
        server = new HttpDownServer(&offer);
        // Port 0 lets the system pick a free port; url() reads the chosen one back.
        QVERIFY(server->listen(QHostAddress::LocalHost, 0));
    }

    void cleanupTestCase() { delete server; }

    void probe_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("mp4") << "clip.mp4";
        QTest::newRow("mkv") << "clip.mkv";
    }

    void probe()
    {
        QFETCH(QString, name);
        // Compact output of the file size, duration, codec names and frame counts. Equal output
        // means the server reported the same size and the streams read back the same.
        const QStringList args = {
            "-v",  "error",  "-show_entries", "format=duration,size:stream=codec_name,nb_frames",
            "-of", "compact"};
        QByteArray local, remote, err;
        QCOMPARE(runProgram("ffprobe", args + QStringList{dir + "/" + name}, &local), 0);
        QCOMPARE(runProgram("ffprobe", args + QStringList{url(name)}, &remote, &err), 0);
        // An empty remote output is reported with ffprobe's stderr instead of only as a mismatch.
        QVERIFY2(!remote.isEmpty(), err.constData());
        QCOMPARE(remote, local);
    }

    void decodeWhole_data() { probe_data(); }

    void decodeWhole()
    {
        QFETCH(QString, name);
        // Only the video stream is checksummed.
        const QByteArray local = frameSums({}, dir + "/" + name, {"-map", "0:v"});
        QVERIFY(!local.isEmpty());
        QCOMPARE(frameSums({}, url(name), {"-map", "0:v"}), local);
    }

    void seek_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("position");
        for (const char *name : {"clip.mp4", "clip.mkv"})
            for (const char *pos : {"2", "5.5", "7"})
                QTest::newRow(qPrintable(QString("%1 at %2").arg(name, pos))) << name << pos;
    }

    void seek()
    {
        QFETCH(QString, name);
        QFETCH(QString, position);
        // -ss before -i seeks in the input, so the reader must jump to a later position in the
        // file instead of decoding from the start.
        const QStringList before = {"-ss", position};
        // Five video frames from the seek point are enough to show whether both runs landed on the
        // same frames.
        const QStringList after = {"-map", "0:v", "-frames:v", "5"};
        const QByteArray local = frameSums(before, dir + "/" + name, after);
        QVERIFY(!local.isEmpty());
        QCOMPARE(frameSums(before, url(name), after), local);
    }
};

QTEST_GUILESS_MAIN(TstPlayers)
#include "tst_players.moc"
