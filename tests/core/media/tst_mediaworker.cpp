// The media worker: its lines (a table of good and broken ones), the real
// lumavane-mediaworker probing and making a thumbnail of a file made by
// ffmpeg (checked with ffprobe), niced, ending when idle; and stand-in
// workers that hang, crash, flood or are missing, each answered without an
// answer and replaced, with MediaProbe keeping a file that crashed its worker
// from being tried again.

#include "../../common/skip.h"

#include "core/media/mediaprobe.h"
#include "core/media/mediaworker.h"
#include "core/media/mediaworkerwire.h"
#include "core/media/thumbnailcache.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

using Outcome = MediaWorker::Outcome;

// Records what a worker's answer callback delivered. The QTRY macros poll done, and outcome starts
// as Failed, so a callback that never ran cannot pass for Answered.
struct Answered
{
    Outcome outcome = Outcome::Failed;
    QByteArray line;
    bool done = false;
};

MediaWorker::Answer into(Answered *a)
{
    // The lambda holds only the raw pointer and writes through it, so the Answered must still
    // exist whenever the worker calls back.
    return [a](Outcome outcome, const QByteArray &line) {
        a->outcome = outcome;
        a->line = line;
        a->done = true;
    };
}

// Processes that are children of this test: only media workers, between the
// tools it runs.
int childProcesses()
{
    QProcess p;
    // pgrep -P lists the direct children of this process, one pid per line.
    p.start("pgrep", {"-P", QString::number(QCoreApplication::applicationPid())});
    p.waitForFinished(5000);
    // One newline per child, so this is the child count. If pgrep fails or prints nothing, the
    // count is 0.
    return p.readAllStandardOutput().count('\n');
}

// The nice value of the (one) child process, from /proc.
int childNice()
{
    QProcess p;
    p.start("pgrep", {"-P", QString::number(QCoreApplication::applicationPid())});
    p.waitForFinished(5000);
    // The trimmed pgrep output is taken as the pid. If there are two children, the embedded
    // newline makes a path that cannot be opened, and -100 is returned.
    QFile stat("/proc/" + p.readAllStandardOutput().trimmed() + "/stat");
    if (!stat.open(QIODevice::ReadOnly))
        return -100;
    // After the command name in parentheses: state is field 3, nice field 19.
    const QByteArray rest = stat.readAll().split(')').last().trimmed();
    // Index 0 of rest is field 3 (the state), so index 16 is field 3 + 16 = 19, the nice value.
    // Splitting at the last ')' keeps a command name that has spaces or parentheses from shifting
    // the fields. If there are too few fields, value() gives an empty array, which toInt makes 0.
    return rest.split(' ').value(16).toInt();
}

int countLines(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll().count('\n') : 0;
}

} // namespace

// Owns a temporary directory for the scripts, clips and thumbnails. Tests that swap
// LUMAVANE_MEDIAWORKER for a script rely on init() to put the real worker back.
class TestMediaWorker : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    // The worker path ctest put in the environment, read once before any test overwrites the
    // variable.
    QByteArray m_worker;

    // A stand-in worker: a shell script.
    QString script(const QString &name, const QByteArray &body)
    {
        const QString path = tmp.path() + "/" + name;
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        // The body follows a /bin/sh shebang, so "$0" inside it is the script's own path, and each
        // script's .starts file sits beside it.
        f.write("#!/bin/sh\n" + body + "\n");
        f.close();
        // The owner-execute bit is added because the path is started directly as a program.
        f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }

private slots:
    void initTestCase()
    {
        // Read here, before any test function changes the variable, so init() can restore it.
        m_worker = qgetenv("LUMAVANE_MEDIAWORKER");
        QVERIFY2(!m_worker.isEmpty(), "run by ctest, which names the build's worker");
        if (QStandardPaths::findExecutable("ffmpeg").isEmpty() ||
            QStandardPaths::findExecutable("ffprobe").isEmpty())
            LUMAVANE_SKIP("needs ffmpeg and ffprobe");
    }

    void init() { qputenv("LUMAVANE_MEDIAWORKER", m_worker); }

    void requestLines_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        using R = MediaWorkerWire::Request;
        // The path holds a space, non-ASCII text, a tab, quotes, a backslash and a newline. All of
        // them must be escaped so the request stays one line, which requestLines checks.
        const QString odd = QString::fromUtf8("/a b/ü\t\"x\"\\\n.mp4");
        // chopped(1) drops the terminating byte, because parseRequest gets lines without their
        // newline, just as takeLine hands them out.
        QTest::newRow("probe") << MediaWorkerWire::probeRequest(odd).chopped(1) << int(R::Probe)
                               << odd;
        QTest::newRow("thumbnail")
            << MediaWorkerWire::thumbnailRequest(odd, "/c/t.jpg").chopped(1)
            << int(R::Thumbnail) << odd;
        // For invalid rows the path column is never compared. "/x" in later rows only documents
        // what the line held.
        QTest::newRow("not json") << QByteArray("probe /x") << int(R::Invalid) << QString();
        QTest::newRow("array") << QByteArray("[1,2]") << int(R::Invalid) << QString();
        QTest::newRow("unknown op") << QByteArray("{\"op\":\"rm\",\"path\":\"/x\"}") << int(R::Invalid)
                                    << "/x";
        QTest::newRow("no path") << QByteArray("{\"op\":\"probe\"}") << int(R::Invalid)
                                 << QString();
        QTest::newRow("thumbnail, no out")
            << QByteArray("{\"op\":\"thumbnail\",\"path\":\"/x\"}") << int(R::Invalid) << "/x";
    }

    void requestLines()
    {
        QFETCH(QByteArray, line);
        QFETCH(int, kind);
        QFETCH(QString, path);
        QVERIFY(!line.contains('\n'));
        const auto r = MediaWorkerWire::parseRequest(line);
        QCOMPARE(int(r.kind), kind);
        // An invalid request may leave path unset, so the path is checked only for valid kinds.
        if (kind != MediaWorkerWire::Request::Invalid)
            QCOMPARE(r.path, path);
    }

    void answerLines()
    {
        MediaInfo info;
        info.valid = true;
        info.width = 1920;
        info.durationMs = 61001;
        info.dlnaProfile = "AVC_MP4_HP_HD_AAC";
        qint64 size = 0;
        qint64 mtime = 0;
        MediaInfo back;
        // The size, 5000000000, and the millisecond mtime, 1700000000123, both exceed 32 bits, so
        // this round trip checks that 64-bit values survive the wire.
        QVERIFY(MediaWorkerWire::parseProbeAnswer(
            MediaWorkerWire::probeAnswer(5000000000LL, 1700000000123LL, info).chopped(1), &size,
            &mtime, &back));
        QCOMPARE(size, 5000000000LL);
        QCOMPARE(mtime, 1700000000123LL);
        QCOMPARE(back.width, 1920);
        QCOMPARE(back.durationMs, 61001LL);
        QCOMPARE(back.dlnaProfile, QString("AVC_MP4_HP_HD_AAC"));
        // Rejected because info is missing. The next line is rejected because size and mtime are
        // missing.
        QVERIFY(!MediaWorkerWire::parseProbeAnswer("{\"size\":1,\"mtime\":2}", &size, &mtime, &back));
        QVERIFY(!MediaWorkerWire::parseProbeAnswer("{\"ok\":true}", &size, &mtime, &back));
        bool ok = false;
        QVERIFY(MediaWorkerWire::parseThumbnailAnswer("{\"ok\":true}", &ok) && ok);
        // ok must be a JSON boolean. The number 1 is refused rather than taken as true.
        QVERIFY(!MediaWorkerWire::parseThumbnailAnswer("{\"ok\":1}", &ok));
        // Texts from a worker stay bounded.
        const QByteArray longName =
            "{\"size\":1,\"mtime\":2,\"info\":{\"valid\":true,\"container\":\"" + QByteArray(5000, 'm') +
            "\"}}";
        QVERIFY(MediaWorkerWire::parseProbeAnswer(longName, &size, &mtime, &back));
        // The 5000-character container name comes back cut to 64 characters, while the answer as a
        // whole still parses.
        QCOMPARE(back.container.size(), 64);
    }

    void takingLines()
    {
        QByteArray buffer("{\"a\":1}\n{\"b\"");
        QByteArray line;
        // Only the complete first line is taken. The partial {"b" stays in the buffer, and the
        // next call returns Nothing until more bytes arrive.
        QCOMPARE(MediaWorkerWire::takeLine(&buffer, &line), MediaWorkerWire::Take::Line);
        QCOMPARE(line, QByteArray("{\"a\":1}"));
        QCOMPARE(MediaWorkerWire::takeLine(&buffer, &line), MediaWorkerWire::Take::Nothing);
        buffer.append(":2}\n");
        QCOMPARE(MediaWorkerWire::takeLine(&buffer, &line), MediaWorkerWire::Take::Line);
        QCOMPARE(line, QByteArray("{\"b\":2}"));
        QVERIFY(buffer.isEmpty());
        QByteArray flood(MediaWorkerWire::maxLineBytes + 1, 'x');
        // Too long even without a newline: a worker that never ends its line is caught once the
        // buffer passes maxLineBytes.
        QCOMPARE(MediaWorkerWire::takeLine(&flood, &line), MediaWorkerWire::Take::TooLong);
        QByteArray late = QByteArray(MediaWorkerWire::maxLineBytes + 1, 'x') + '\n';
        // A newline that only comes after more than maxLineBytes bytes still counts as TooLong,
        // not as a line.
        QCOMPARE(MediaWorkerWire::takeLine(&late, &line), MediaWorkerWire::Take::TooLong);
    }

    // The real worker on a clip ffmpeg made: what ffprobe says, a thumbnail
    // ffprobe reads as a JPEG of at most 160 pixels, and no worker left once
    // it is idle.
    void realWorker()
    {
        // The space in the file name checks that the path reaches the worker as one argument.
        const QString clip = tmp.path() + "/clip one.mp4";
        // A 2-second, 25 fps, 320x240 H.264 clip made from ffmpeg's test source, so every expected
        // value is known in advance.
        QCOMPARE(QProcess::execute("ffmpeg", {"-v", "error", "-y", "-f", "lavfi", "-i",
                                              "testsrc=size=320x240:rate=25:duration=2", "-c:v",
                                              "libx264", "-preset", "ultrafast", clip}),
                 0);
        MediaWorker worker;
        Answered probe;
        Answered thumb;
        const QString jpeg = tmp.path() + "/thumb.jpg";
        // Two requests are queued on one worker before any answer arrives, each with a 15-second
        // limit.
        worker.submit(MediaWorkerWire::probeRequest(clip), 15000, into(&probe));
        worker.submit(MediaWorkerWire::thumbnailRequest(clip, jpeg), 15000, into(&thumb));
        QVERIFY(!probe.done); // never within submit()
        // Only the later-submitted thumbnail is awaited. The probe's outcome is read right after,
        // so its answer must already have arrived by then.
        QTRY_VERIFY_WITH_TIMEOUT(thumb.done, 30000);
        QCOMPARE(probe.outcome, Outcome::Answered);
        qint64 size = 0;
        qint64 mtime = 0;
        MediaInfo info;
        QVERIFY(MediaWorkerWire::parseProbeAnswer(probe.line, &size, &mtime, &info));
        QVERIFY(info.valid);
        QCOMPARE(info.width, 320);
        QCOMPARE(info.height, 240);
        // 40 ms is one frame at 25 fps.
        QVERIFY(qAbs(info.durationMs - 2000) <= 40);
        QCOMPARE(size, QFileInfo(clip).size());
        bool ok = false;
        QVERIFY(MediaWorkerWire::parseThumbnailAnswer(thumb.line, &ok) && ok);
        QProcess ffprobe;
        ffprobe.start("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams", jpeg});
        QVERIFY(ffprobe.waitForFinished(30000));
        const QJsonObject stream = QJsonDocument::fromJson(ffprobe.readAllStandardOutput())
                                       .object()
                                       .value("streams")
                                       .toArray()
                                       .at(0)
                                       .toObject();
        QCOMPARE(stream["codec_name"].toString(), QString("mjpeg"));
        // Scaled to 160 pixels wide with 4:3 kept: 240 × 160 / 320 = 120.
        QCOMPARE(stream["width"].toInt(), 160);
        QCOMPARE(stream["height"].toInt(), 120);
        // It runs niced, and idle a second later it ends.
        QCOMPARE(childProcesses(), 1);
        QCOMPARE(childNice(), 10);
        // The worker ends by itself once idle, and the second check waits until the process is
        // also gone from the child list.
        QTRY_VERIFY_WITH_TIMEOUT(!worker.isRunning(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), 0, 5000);
    }

    // Workers that misbehave: each request gets its outcome, and the next
    // request starts a new worker.
    void brokenWorkers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        // Every script first logs its start, then behaves badly. This one reads the request and
        // sleeps well past the 1-second request limit.
        QTest::newRow("hangs") << QByteArray("echo >> \"$0.starts\"; read l; exec sleep 100")
                               << int(Outcome::Failed);
        // Reads the request, then sends SIGSEGV to its own shell.
        QTest::newRow("crashes") << QByteArray("echo >> \"$0.starts\"; read l; kill -SEGV $$")
                                 << int(Outcome::Failed);
        QTest::newRow("floods")
            << QByteArray("echo >> \"$0.starts\"; read l; exec head -c 1000000 /dev/zero")
            << int(Outcome::Failed);
        // Exits before reading anything, so no answer can come.
        QTest::newRow("exits at once") << QByteArray("echo >> \"$0.starts\"; exit 0")
                                       << int(Outcome::Failed);
    }

    void brokenWorkers()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        // The data tag names the script, with spaces made underscores, for example
        // "exits_at_once".
        const QString program = script(QString(QTest::currentDataTag()).replace(' ', '_'), body);
        QVERIFY(!program.isEmpty());
        qputenv("LUMAVANE_MEDIAWORKER", program.toLocal8Bit());
        MediaWorker worker;
        Answered first;
        Answered second;
        // Both requests go in at once with a 1-second limit, so the second one is queued behind a
        // worker that is failing.
        worker.submit(MediaWorkerWire::probeRequest("/a.mp4"), 1000, into(&first));
        worker.submit(MediaWorkerWire::probeRequest("/b.mp4"), 1000, into(&second));
        QTRY_VERIFY_WITH_TIMEOUT(second.done, 10000);
        QCOMPARE(int(first.outcome), outcome);
        QCOMPARE(int(second.outcome), outcome);
        // Two starts: after each failure the next request gets a new process, never the broken
        // one.
        QCOMPARE(countLines(program + ".starts"), 2);
        // The failed workers, including the hanging and flooding ones, are all ended and reaped.
        QTRY_COMPARE_WITH_TIMEOUT(childProcesses(), 0, 5000);
    }

    void missingWorker()
    {
        // This path is never created, so the process cannot start at all.
        qputenv("LUMAVANE_MEDIAWORKER", QFile::encodeName(tmp.path() + "/no-such-worker"));
        MediaWorker worker;
        Answered first;
        Answered second;
        worker.submit(MediaWorkerWire::probeRequest("/a.mp4"), 1000, into(&first));
        worker.submit(MediaWorkerWire::thumbnailRequest("/a.mp4", "/t.jpg"), 1000, into(&second));
        QTRY_VERIFY_WITH_TIMEOUT(second.done, 10000);
        // Both queued requests get NotStarted, not Failed, which tells a missing program apart
        // from a misbehaving one.
        QCOMPARE(first.outcome, Outcome::NotStarted);
        QCOMPARE(second.outcome, Outcome::NotStarted);
    }

    // A file that crashed the worker is not probed again until it changes;
    // the probe and the thumbnails carry on with the next file.
    void crashingFile()
    {
        // This script crashes on every request, so its .starts file shows exactly how many workers
        // were launched.
        const QString program = script("crash-once", "echo >> \"$0.starts\"; read l; kill -SEGV $$");
        qputenv("LUMAVANE_MEDIAWORKER", program.toLocal8Bit());
        const QString file = tmp.path() + "/bad.mp4";
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a film");
        f.close();
        MediaProbe probe;
        QSignalSpy probed(&probe, &MediaProbe::probed);
        probe.request(file);
        QTRY_COMPARE_WITH_TIMEOUT(probed.count(), 1, 10000);
        // Argument 1 of probed is the MediaInfo. The crash yields an invalid one, not silence.
        QVERIFY(!probed.at(0).at(1).value<MediaInfo>().valid);
        MediaInfo info;
        // The crash's result is stored, so lookup finds an entry for the file.
        QVERIFY(probe.lookup(file, &info));
        probe.request(file);
        QTRY_COMPARE(probed.count(), 2);
        // The second request is answered with no new worker start; the count stays at 1.
        QCOMPARE(countLines(program + ".starts"), 1);

        // A separate cache in its own folder starts a worker of its own for the same file.
        ThumbnailCache thumbs(tmp.path() + "/thumbs");
        QSignalSpy drained(&thumbs, &ThumbnailCache::drained);
        QVERIFY(!thumbs.lookup(file));
        // The first lookup missed and queued a thumbnail; drained signals that the queue has run.
        QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 10000);
        QVERIFY(!thumbs.lookup(file)); // not asked again
        QVERIFY(thumbs.read(file).isEmpty());
        // Two starts in all: one for the probe and one for the thumbnail. The second lookup
        // started no third.
        QCOMPARE(countLines(program + ".starts"), 2);
    }
};

// A core application with no GUI gives the event loop that the QTRY macros, the signal spies and
// QProcess need.
QTEST_GUILESS_MAIN(TestMediaWorker)
#include "tst_mediaworker.moc"
