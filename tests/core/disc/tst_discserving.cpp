// Files and folders inside disc images over the file server, with real
// clients: curl for pages, ranges and parallel transfers, ffprobe and ffmpeg
// for reading and seeking in the streams of DVD and Blu-ray images. What is
// served is compared with the files that went into the images, never with
// what the image readers make of them.
#include "core/base/config.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "tests/common/skip.h"
#include "tests/core/disc/disctestutil.h"
#include "tests/core/http/httptestutil.h"
#include "tests/fixtures/udfimagebuilder.h"

#include <QDirIterator>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QtTest>

#include <algorithm>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

using namespace DiscTestUtil;

// Each test gets a new server on a free local port, over a config whose one share folder is
// mRoot/share. The images in that folder are made once in initTestCase from sources under
// mRoot/src, and the server's answers are checked against those sources.
class TestDiscServing : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void folderPages_data();
    void folderPages();
    void folderPageByHand();
    void fileAnswers_data();
    void fileAnswers();
    void udfFileInThreeBlocks();
    void parallelTransfersFromOneImage();
    void missingAndRefused_data();
    void missingAndRefused();
    void imageKindsOnTheFolderPage();
    void logsAsDescribed();
    void playersProbeAndSeek_data();
    void playersProbeAndSeek();

private:
    QString share() const { return mRoot + "/share"; }
    // Requests use the absolute file system path of the target as the URL path.
    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(mServer->serverPort()).arg(path);
    }
    QByteArray frameSums(const QStringList &before, const QString &input);
    QByteArray sourceBytes(const QString &inner) const;
    static UdfImageBuilder::Options bd250Options();

    QTemporaryDir mTmp;
    // Resolved with canonicalFilePath, so share() and every path built on it hold no symbolic link
    // or dot segment.
    QString mRoot;
    // Built with an empty path. init clears it and sets the share entry before each test.
    Config config{QString()};
    FolderOffer offer{&config};
    HttpDownServer *mServer = nullptr;
    bool mHaveFfmpeg = false;
    // Clock readings in page format, taken before and after makeUdf. The UDF image's time is
    // expected to equal one of them.
    QStringList mUdfclientTimes; // udfclient records the time of copying
};

// Decodes the first 5 video frames of input with the framemd5 muxer. before holds input options
// such as -ss 2.5, placed before -i. Header lines starting with # are dropped so that only the
// per-frame lines are compared. Any ffmpeg failure gives an empty result, which the caller checks
// for.
QByteArray TestDiscServing::frameSums(const QStringList &before, const QString &input)
{
    QByteArray out, err;
    const int rc = runProgram(
        "ffmpeg",
        QStringList{"-nostdin", "-v", "error"} + before +
            QStringList{"-i", input, "-map", "0:v", "-frames:v", "5", "-f", "framemd5", "-"},
        &out, &err);
    if (rc != 0)
        qWarning("ffmpeg failed: %s", err.constData());
    QByteArray sums;
    for (const QByteArray &line : out.split('\n')) {
        if (!line.startsWith('#'))
            sums += line + '\n';
    }
    return rc == 0 ? sums : QByteArray();
}

// Every source file and folder gets this time before the images are made, in
// UTC (TZ is UTC for the image tools), so the pages and Last-Modified show
// "2019/4/5 6:7".
static const QDateTime sourceTime(QDate(2019, 4, 5), QTime(6, 7, 8), Qt::UTC);

// Sets the access and modification times of dir itself, which the iterator does not list, and of
// everything under it. It stops at the first failure. Flags 0 means a symbolic link is followed.
static bool setSourceTimes(const QString &dir)
{
    QDirIterator it(dir, QDir::Dirs | QDir::Files | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    QStringList paths{dir};
    while (it.hasNext())
        paths << it.next();
    for (const QString &path : paths) {
        const struct timespec times[2] = {{sourceTime.toSecsSinceEpoch(), 0},
                                          {sourceTime.toSecsSinceEpoch(), 0}};
        if (::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) != 0)
            return false;
    }
    return true;
}

// Used both to build bd250.iso and, in sourceBytes, to list its files, so the expected bytes come
// from the same description. 9 MiB + 100 is the 9437284 bytes that udfFileInThreeBlocks expects.
UdfImageBuilder::Options TestDiscServing::bd250Options()
{
    UdfImageBuilder::Options options;
    options.largeFileSize = 9 * 1024 * 1024 + 100;
    return options;
}

// The bytes that went into the image for the file at inner ("/dvd.iso/...").
QByteArray TestDiscServing::sourceBytes(const QString &inner) const
{
    // For /dvd.iso/VIDEO_TS/VTS_01_1.VOB, image is dvd.iso and path is /VIDEO_TS/VTS_01_1.VOB.
    const QString image = inner.section('/', 1, 1);
    const QString path = inner.mid(image.size() + 1);
    if (image == "dvd.iso")
        return readFileRange(mRoot + "/src/dvd" + path, 0, 1 << 30);
    // bd.iso and bd-udf.iso are both made from src/bd.
    if (image == "bd.iso" || image == "bd-udf.iso")
        return readFileRange(mRoot + "/src/bd" + path, 0, 1 << 30);
    if (image == "bd250.iso") {
        // The files of bd250.iso are not on disk, so their bytes are regenerated from the
        // builder's seed and size.
        for (const UdfImageBuilder::File &f : UdfImageBuilder(bd250Options()).files()) {
            if (f.path == path)
                return SparseImage::pattern(f.seed, 0, int(f.size));
        }
    }
    // discfixture iso-far writes 300000 bytes of pattern 8 as the VOB.
    if (inner == "/far.iso/VIDEO_TS/VTS_01_1.VOB")
        return SparseImage::pattern(8, 0, 300000);
    // An unknown image gives empty bytes, which fails the size check in fileAnswers.
    return QByteArray();
}

void TestDiscServing::initTestCase()
{
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false\nlumavane.http.debug=false");
    // TZ is set and applied with tzset before any tool runs, so the image tools and the page times
    // agree on UTC.
    qputenv("TZ", "UTC");
    tzset();
    QVERIFY(mTmp.isValid());
    mRoot = QFileInfo(mTmp.path()).canonicalFilePath();
    const QString src = mRoot + "/src";
    QVERIFY(QDir().mkpath(share()));
    QVERIFY(QDir().mkpath(mRoot + "/outside"));

    // Streams: real MPEG program and transport streams when ffmpeg is there.
    mHaveFfmpeg = !QStandardPaths::findExecutable("ffmpeg").isEmpty() &&
                  !QStandardPaths::findExecutable("ffprobe").isEmpty();
    // Six seconds of a 320x240 test picture at 25 frames per second, encoded as MPEG-2 with groups
    // of 12 frames (0.48 s).
    const QStringList source = {"-nostdin",
                                "-v",
                                "error",
                                "-f",
                                "lavfi",
                                "-i",
                                "testsrc=duration=6:size=320x240:rate=25",
                                "-c:v",
                                "mpeg2video",
                                "-g",
                                "12",
                                "-b:v",
                                "600k"};
    const QString vob = src + "/dvd/VIDEO_TS/VTS_01_1.VOB";
    const QString m2ts = src + "/bd/BDMV/STREAM/00000.m2ts";
    QVERIFY(QDir().mkpath(src + "/dvd/VIDEO_TS"));
    QVERIFY(QDir().mkpath(src + "/dvd/AUDIO_TS"));
    QVERIFY(QDir().mkpath(src + "/bd/BDMV/STREAM"));
    // Both ffmpeg and ffprobe must be found. Without them the streams are pattern bytes and
    // playersProbeAndSeek skips.
    if (mHaveFfmpeg) {
        QVERIFY(run("ffmpeg", source + QStringList{"-f", "vob", vob}));
        QVERIFY(
            run("ffmpeg", source + QStringList{"-f", "mpegts", "-mpegts_m2ts_mode", "1", m2ts}));
    } else {
        QVERIFY(writePatternFile(vob, 400000, 1));
        QVERIFY(writePatternFile(m2ts, 400000, 2));
    }
    QVERIFY(writePatternFile(src + "/dvd/VIDEO_TS/VIDEO_TS.IFO", 12288, 3));
    QVERIFY(writePatternFile(src + "/bd/BDMV/index.bdmv", 100, 4));
    // The times are set after all dvd and bd sources exist and before their images are made. The
    // bd3d and data sources are written later and keep the current time, and only their names are
    // checked.
    QVERIFY(setSourceTimes(src));
    QVERIFY(makeIso(src + "/dvd", share() + "/dvd.iso", {"-J", "-joliet-long"}));
    QVERIFY(makeIso(src + "/bd", share() + "/bd.iso", {"-J", "-joliet-long"}));
    // Uses the same format as the page dates, such as 2019/4/5 6:7, with no leading zeros.
    const auto now = [] { return QDateTime::currentDateTimeUtc().toString("yyyy/M/d H:m"); };
    mUdfclientTimes << now();
    QVERIFY(makeUdf(src + "/bd", share() + "/bd-udf.iso", 40));
    mUdfclientTimes << now();
    QVERIFY(writePatternFile(src + "/bd3d/BDMV/STREAM/SSIF/00001.ssif", 5000, 5));
    QVERIFY(writePatternFile(src + "/bd3d/BDMV/STREAM/00001.m2ts", 5000, 6));
    QVERIFY(makeIso(src + "/bd3d", share() + "/bd3d.iso", {"-J"}));
    QVERIFY(writePatternFile(src + "/data/notes.txt", 10, 7));
    QVERIFY(makeIso(src + "/data", share() + "/data.iso", {"-J"}));
    // upper.ISO tests an upper-case extension. secret.iso lies outside the share, and link.iso
    // inside the share points to it; both serve the refusal rows.
    QVERIFY(QFile::copy(share() + "/dvd.iso", share() + "/upper.ISO"));
    QVERIFY(QFile::copy(share() + "/dvd.iso", mRoot + "/outside/secret.iso"));
    QVERIFY(QFile::link(mRoot + "/outside/secret.iso", share() + "/link.iso"));
    QVERIFY(UdfImageBuilder(bd250Options()).build().writeTo(share() + "/bd250.iso"));
    // far.iso is written by the discfixture program, whose path is built in as DISCFIXTURE.
    QVERIFY(run(QStringLiteral(DISCFIXTURE), {"iso-far", share() + "/far.iso"}));
}

// The share entry is the share path with a 1 before it. Port 0 lets the system choose a port,
// which url() reads back.
void TestDiscServing::init()
{
    config.clear();
    config.set("SHARE_FOLDER0", "1" + share());
    offer.setLastPushDir(QString());
    mServer = new HttpDownServer(&offer);
    QVERIFY(mServer->listen(QHostAddress::LocalHost, 0));
}

void TestDiscServing::cleanup()
{
    delete mServer;
    mServer = nullptr;
}

// Each row gives the folder or image asked for, the folder whose files the page must link to, and
// the names in page order. The ISO rows start with the one-character name QChar(1) and the UDF
// rows with ... bd3d.iso answers with its SSIF folder rather than STREAM, and data.iso answers
// with its root.
void TestDiscServing::folderPages_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("linkBase");
    QTest::addColumn<QStringList>("names");
    const QString up(QChar(1));
    const QString s = share();
    QTest::newRow("dvd image") << s + "/dvd.iso" << s + "/dvd.iso/VIDEO_TS"
                               << QStringList{up, "VIDEO_TS.IFO", "VTS_01_1.VOB"};
    QTest::newRow("any folder shows VIDEO_TS") << s + "/dvd.iso/AUDIO_TS" << s + "/dvd.iso/VIDEO_TS"
                                               << QStringList{up, "VIDEO_TS.IFO", "VTS_01_1.VOB"};
    QTest::newRow("blu-ray STREAM")
        << s + "/bd.iso/BDMV" << s + "/bd.iso/BDMV/STREAM" << QStringList{up, "00000.m2ts"};
    QTest::newRow("SSIF first") << s + "/bd3d.iso" << s + "/bd3d.iso/BDMV/STREAM/SSIF"
                                << QStringList{up, "00001.ssif"};
    QTest::newRow("no layout: root")
        << s + "/data.iso" << s + "/data.iso" << QStringList{up, "notes.txt"};
    QTest::newRow("udf STREAM") << s + "/bd-udf.iso" << s + "/bd-udf.iso/BDMV/STREAM"
                                << QStringList{"..", "00000.m2ts"};
    QTest::newRow("udf 2.50 SSIF")
        << s + "/bd250.iso/BDMV/STREAM" << s + "/bd250.iso/BDMV/STREAM/SSIF"
        << QStringList{"..", "00000.ssif"};
}

// Reads each table row as kind, link, name, date and size. For a file, the percent-decoded link
// must be linkBase without its leading slash plus the name, and a HEAD of that link must give the
// listed size as Content-Length. Folder rows are only checked by name.
void TestDiscServing::folderPages()
{
    QFETCH(QString, request);
    QFETCH(QString, linkBase);
    QFETCH(QStringList, names);
    const CurlResult r = runCurl({url(request)});
    QCOMPARE(r.exitCode, 0);
    QVERIFY(r.head.startsWith("HTTP/1.1 200 OK\r\n"));
    QVERIFY(r.head.contains("Content-Type: text/html\r\n"));
    const QString page = QString::fromUtf8(r.body);
    QVERIFY(page.startsWith("<html><body><table>\n           <tr><th>&nbsp</th><th>Name</th>"
                            "<th>Last modified</th><th>Size</th></tr>\n"));
    QVERIFY(page.endsWith("</table></body></html>"));
    const QRegularExpression row("<tr><td>(DIR|FILE)</td><td><a href=\"/([^\"]*)\">([^<]*)</a>"
                                 "</td><td>(\\d+/\\d+/\\d+ \\d+:\\d+)</td><td>(\\d+)</td></tr>\n");
    QStringList got;
    auto it = row.globalMatch(page);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        got << m.captured(3);
        if (m.captured(1) == "FILE") {
            QCOMPARE(QUrl::fromPercentEncoding(m.captured(2).toUtf8()),
                     linkBase.mid(1) + "/" + m.captured(3));
            // Following the link gets the file with the size the page shows.
            const CurlResult f = runCurl({"-I", url("/" + m.captured(2))});
            QVERIFY2(f.head.contains("Content-Length: " + m.captured(5).toUtf8() + "\r\n"),
                     f.head.constData());
        }
    }
    QCOMPARE(got, names);
}

void TestDiscServing::folderPageByHand()
{
    // The UDF 2.50 image answers with its SSIF folder: the parent (a folder,
    // shown as one 2048-byte sector) and the 3000-byte 00000.ssif, both
    // recorded at 2012-07-03 09:05.
    const CurlResult r = runCurl({url(share() + "/bd250.iso")});
    QCOMPARE(r.exitCode, 0);
    QByteArray page = "<html><body><table>\n"
                      "           <tr><th>&nbsp</th><th>Name</th><th>Last modified</th>"
                      "<th>Size</th></tr>\n"
                      "<tr><td>DIR</td><td><a href=\"/@/..\">..</a></td>"
                      "<td>2012/7/3 9:5</td><td>2048</td></tr>\n"
                      "<tr><td>FILE</td><td><a href=\"/@/00000.ssif\">00000.ssif</a></td>"
                      "<td>2012/7/3 9:5</td><td>3000</td></tr>\n"
                      "</table></body></html>";
    // @ stands for the folder path in both links, without the leading slash that the href adds.
    QCOMPARE(r.body, page.replace("@", share().mid(1).toUtf8() + "/bd250.iso/BDMV/STREAM/SSIF"));
}

// A length of -1 means to the end of the file, and @size stands for the file size; fileAnswers
// resolves both once the source bytes are known. The date udfclient selects the clock readings in
// mUdfclientTimes.
void TestDiscServing::fileAnswers_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("range");
    QTest::addColumn<int>("status");
    QTest::addColumn<qint64>("first");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("date");
    // Each image kind: ISO 9660, UDF 2.01 (tool), UDF 2.50 (two extents),
    // ISO 9660 with the file beyond 4 GiB; with the time each image records.
    const struct
    {
        QString file;
        QString date;
    } files[] = {{"/dvd.iso/VIDEO_TS/VTS_01_1.VOB", "2019/4/5 6:7"},
                 {"/bd-udf.iso/BDMV/STREAM/00000.m2ts", "udfclient"},
                 {"/bd250.iso/BDMV/STREAM/00000.m2ts", "2012/7/3 9:5"},
                 {"/far.iso/VIDEO_TS/VTS_01_1.VOB", "2012/7/3 9:5"}};
    for (const auto &f : files) {
        const QString tag = f.file.section('/', 1, 1);
        QTest::newRow(qPrintable(tag + " whole"))
            << f.file << "" << 200 << qint64(0) << qint64(-1) << f.date;
        QTest::newRow(qPrintable(tag + " 1000-"))
            << f.file << "bytes=1000-" << 206 << qint64(1000) << qint64(-1) << f.date;
        QTest::newRow(qPrintable(tag + " 100-199"))
            << f.file << "bytes=100-199" << 206 << qint64(100) << qint64(100) << f.date;
        // bytes=0- asks for everything, and the answer is a plain 200.
        QTest::newRow(qPrintable(tag + " 0- is whole"))
            << f.file << "bytes=0-" << 200 << qint64(0) << qint64(-1) << f.date;
        // The end is clamped to the file, so the length becomes size - 10000.
        QTest::newRow(qPrintable(tag + " end clamped"))
            << f.file << "bytes=10000-99999999" << 206 << qint64(10000) << qint64(-1) << f.date;
        // A start equal to the size lies past the last byte, so the answer is 416.
        QTest::newRow(qPrintable(tag + " start at end"))
            << f.file << "bytes=@size-" << 416 << qint64(0) << qint64(0) << f.date;
    }
    QTest::newRow("udf 2.50 across extents") << files[2].file << "bytes=10000-10499" << 206
                                             << qint64(10000) << qint64(500) << files[2].date;
}

void TestDiscServing::fileAnswers()
{
    QFETCH(QString, inner);
    QFETCH(QString, range);
    QFETCH(int, status);
    QFETCH(qint64, first);
    QFETCH(qint64, length);
    QFETCH(QString, date);

    // path is what follows .iso, which is /VIDEO_TS/VTS_01_1.VOB for the first row. Its last
    // segment is the expected download name.
    const QString path = inner.mid(inner.indexOf(".iso") + 4);
    const QByteArray whole = sourceBytes(inner);
    // The file must be over 10000 bytes so that every range row starts inside it. An empty
    // sourceBytes result also fails here.
    QVERIFY(whole.size() > 10000);
    const qint64 size = whole.size();
    range.replace("@size", QString::number(size));
    // For the 300000-byte far.iso VOB, bytes=1000- gives 299000, bytes=10000-99999999 gives 290000
    // and a whole answer gives 300000.
    if (length < 0)
        length = qMin(size, qint64(99999999) + 1) - first;

    QStringList args{url(share() + inner)};
    if (!range.isEmpty())
        args << "-H"
             << "Range: " + range;
    const CurlResult r = runCurl(args);
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(r.head.startsWith(QString("HTTP/1.1 %1 ").arg(status).toUtf8()), r.head.constData());
    if (status == 416) {
        // A 416 gives the size in Content-Range and carries no body.
        QVERIFY(r.head.contains("Content-Range: bytes */" + QByteArray::number(size) + "\r\n"));
        QVERIFY(r.body.isEmpty());
        return;
    }
    QVERIFY(r.head.contains("Content-Length: " + QByteArray::number(length) + "\r\n"));
    // The type of what the image holds: Blu-ray streams, DVD program streams.
    const QByteArray type = inner.endsWith(".m2ts") ? "video/vnd.dlna.mpeg-tts" : "video/mpeg";
    QVERIFY2(r.head.contains("Content-Type: " + type + "\r\n"), r.head.constData());
    QVERIFY(r.head.contains("transferMode.dlna.org: Streaming\r\n"));
    QVERIFY(r.head.contains("Accept-Ranges: bytes\r\n"));
    // Any of the listed times is accepted, because the udfclient time falls between the two
    // readings.
    const QStringList dates = date == "udfclient" ? mUdfclientTimes : QStringList{date};
    QVERIFY2(std::any_of(dates.begin(), dates.end(),
                         [&](const QString &d) {
                             return r.head.contains("Last-Modified: " + d.toUtf8() + "\r\n");
                         }),
             r.head.constData());
    QVERIFY(r.head.contains("Content-Disposition: attachment; filename=\"" +
                            path.mid(path.lastIndexOf('/') + 1).toUtf8() + "\";\r\n"));
    // For bytes=100-199 the expected header is Content-Range: bytes 100-199/size. A 200 must have
    // no Content-Range.
    if (status == 206)
        QVERIFY(r.head.contains(QString("Content-Range: bytes %1-%2/%3\r\n")
                                    .arg(first)
                                    .arg(first + length - 1)
                                    .arg(size)
                                    .toUtf8()));
    else
        QVERIFY(!r.head.contains("Content-Range"));
    QVERIFY(r.body == whole.mid(int(first), int(length)));

    // HEAD: the same head, no body. The next answer on the connection follows
    // the head at once, so no byte of a body came between them.
    RawClient client;
    QVERIFY(client.connectTo(mServer->serverPort()));
    RawResponse h;
    // The path is percent-encoded with / and : left as they are.
    QByteArray head = "HEAD " + QUrl::toPercentEncoding(share() + inner, "/:") + " HTTP/1.1\r\n";
    if (!range.isEmpty())
        head += "Range: " + range.toUtf8() + "\r\n";
    QVERIFY(client.request(head + "\r\n", &h, true));
    QCOMPARE(h.status, status);
    QCOMPARE(h.header("Content-Length"), QByteArray::number(length));
    RawResponse next;
    // This second request on the same connection must read a clean status line. Body bytes sent
    // after the first head would arrive ahead of it instead.
    QVERIFY(client.request("HEAD " + QUrl::toPercentEncoding(share() + inner, "/:") +
                               " HTTP/1.1\r\n\r\n",
                           &next, true));
    QCOMPARE(next.statusLine, QByteArray("HTTP/1.1 200 OK"));
}

void TestDiscServing::udfFileInThreeBlocks()
{
    const CurlResult r = runCurl({url(share() + "/bd250.iso/BDMV/STREAM/00002.m2ts")});
    QCOMPARE(r.exitCode, 0);
    // 9 MiB + 100 bytes, whose pattern runs from offset 0 with seed 5.
    QVERIFY(r.head.contains("Content-Length: 9437284\r\n"));
    QVERIFY(r.body == SparseImage::pattern(5, 0, 9 * 1024 * 1024 + 100));
    // The server's transfer count must return to 0 once the file is sent; QTRY polls until it
    // does.
    QTRY_COMPARE(mServer->activeTransfers(), 0);
}

void TestDiscServing::parallelTransfersFromOneImage()
{
    // Three reads from one image at once: two places of one file and another
    // file. The clients read slowly, so the transfers overlap; each must get
    // exactly its own bytes.
    const struct
    {
        QString path;
        QString range;
        qint64 first;
        qint64 length;
    } jobs[] = {{"/bd250.iso/BDMV/STREAM/00002.m2ts", "", 0, 9 * 1024 * 1024 + 100},
                {"/bd250.iso/BDMV/STREAM/00002.m2ts", "bytes=5000000-", 5000000,
                 9 * 1024 * 1024 + 100 - 5000000},
                {"/bd250.iso/BDMV/STREAM/00001.m2ts", "", 0, 7 * 2048 + 1000}};
    QList<QProcess *> procs;
    QTemporaryDir out;
    for (int i = 0; i < 3; ++i) {
        auto *p = new QProcess(this);
        // curl's 3M limit is 3 MiB a second, so the whole 9437284 bytes take about 3 seconds and
        // the 4437284 bytes from offset 5000000 about 1.4 seconds. The outputs go to files named
        // 0, 1 and 2.
        QStringList args{"-s",
                         "-S",
                         "--limit-rate",
                         "3M",
                         "-o",
                         out.filePath(QString::number(i)),
                         url(share() + jobs[i].path)};
        if (!jobs[i].range.isEmpty())
            args << "-H"
                 << "Range: " + jobs[i].range;
        p->start("curl", args);
        procs << p;
    }
    for (QProcess *p : procs)
        QTRY_VERIFY_WITH_TIMEOUT(p->state() == QProcess::NotRunning, 120000);
    // 00002.m2ts has seed 5 and 00001.m2ts has seed 3. Each output is compared with the pattern at
    // its own start, which is 5000000 for the second job.
    const quint32 seeds[] = {5, 5, 3};
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(procs[i]->exitCode(), 0);
        QVERIFY(readFileRange(out.filePath(QString::number(i)), 0, 1 << 30) ==
                SparseImage::pattern(seeds[i], quint64(jobs[i].first), int(jobs[i].length)));
    }
    qDeleteAll(procs);
}

// Every row expects 404, whether the file is absent or the path leads outside the share through a
// link, dot segments or a name that only begins with the share path. So a refusal looks the same
// as a missing file.
void TestDiscServing::missingAndRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    const QString s = share();
    QTest::newRow("nothing of that name in an ISO image")
        << s + "/dvd.iso/VIDEO_TS/NONE.VOB" << 404;
    QTest::newRow("nothing of that name in a UDF image") << s + "/bd250.iso/BDMV/NONE.m2ts" << 404;
    QTest::newRow("missing image") << s + "/gone.iso/VIDEO_TS/VTS_01_1.VOB" << 404;
    QTest::newRow("image outside the share")
        << mRoot + "/outside/secret.iso/VIDEO_TS/VTS_01_1.VOB" << 404;
    QTest::newRow("link to an image outside") << s + "/link.iso/VIDEO_TS/VTS_01_1.VOB" << 404;
    QTest::newRow("dot segments out of the share")
        << s + "/../outside/secret.iso/VIDEO_TS/VTS_01_1.VOB" << 404;
    QTest::newRow("share as a prefix only") << s + "2/dvd.iso" << 404;
}

// The request goes over a raw socket, so the path reaches the server as written; curl would remove
// the dot segments first. The body must not mention VIDEO_TS, so no listing or content leaks.
void TestDiscServing::missingAndRefused()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    RawClient client;
    QVERIFY(client.connectTo(mServer->serverPort()));
    RawResponse r;
    QVERIFY(client.request(
        "GET " + QUrl::toPercentEncoding(path, "/:") + " HTTP/1.1\r\nHost: x\r\n\r\n", &r));
    QCOMPARE(r.status, status);
    QVERIFY(!r.body.contains("VIDEO_TS"));
}

void TestDiscServing::imageKindsOnTheFolderPage()
{
    const CurlResult r = runCurl({url(share())});
    QCOMPARE(r.exitCode, 0);
    const QString page = QString::fromUtf8(r.body);
    // Returns the first cell of the row whose link text is name, which is the kind column of the
    // share page.
    auto kindOf = [&](const QString &name) {
        const QRegularExpression row("<tr><td>([^<]*)</td><td><a href=\"[^\"]*\">" +
                                     QRegularExpression::escape(name) + "</a>");
        return row.match(page).captured(1);
    };
    // UDF images show UDF ISO FILE, and ISO 9660 images with a disc layout show BD ISO FILE, the
    // DVD one included. data.iso has no such layout and shows a plain FILE.
    QCOMPARE(kindOf("bd-udf.iso"), QString("UDF ISO FILE"));
    QCOMPARE(kindOf("bd250.iso"), QString("UDF ISO FILE"));
    QCOMPARE(kindOf("dvd.iso"), QString("BD ISO FILE"));
    QCOMPARE(kindOf("bd.iso"), QString("BD ISO FILE"));
    QCOMPARE(kindOf("upper.ISO"), QString("BD ISO FILE"));
    QCOMPARE(kindOf("data.iso"), QString("FILE"));

    // An upper-case extension names an image in a URL too: its stream folder
    // is listed and the files inside it are served.
    const CurlResult folder = runCurl({url(share() + "/upper.ISO")});
    QVERIFY(folder.body.contains("upper.ISO/VIDEO_TS/VTS_01_1.VOB"));
    const CurlResult inside = runCurl({url(share() + "/upper.ISO/VIDEO_TS/VTS_01_1.VOB")});
    QCOMPARE(inside.exitCode, 0);
    QVERIFY(!inside.body.isEmpty());
    QVERIFY(inside.body == readFileRange(mRoot + "/src/dvd/VIDEO_TS/VTS_01_1.VOB", 0, 1 << 30));
}

// LogCapture enables the debug categories, so the readers' lines can be matched whole.
void TestDiscServing::logsAsDescribed()
{
    LogCapture log;
    QCOMPARE(runCurl({url(share() + "/bd250.iso")}).exitCode, 0);
    QCOMPARE(runCurl({"-r", "1000-", url(share() + "/dvd.iso/VIDEO_TS/VTS_01_1.VOB")}).exitCode, 0);
    const QStringList lines = log.lines();
    // Asking for the image itself logs an empty iso_local_path. The range request on a file logs
    // the path inside the image.
    QVERIFY(lines.contains("<parseIsoFile>    iso_local_path="));
    QVERIFY(lines.contains("it is a UDF file."));
    QVERIFY(lines.contains("<parseIsoFile>    isDir!"));
    QVERIFY(lines.contains("<parseIsoFile>    iso_local_path=/VIDEO_TS/VTS_01_1.VOB"));
}

// Each row names the served file and the local source it was made from.
void TestDiscServing::playersProbeAndSeek_data()
{
    QTest::addColumn<QString>("inner");
    QTest::addColumn<QString>("local");
    QTest::newRow("dvd VOB in ISO 9660") << "/dvd.iso/VIDEO_TS/VTS_01_1.VOB"
                                         << "/src/dvd/VIDEO_TS/VTS_01_1.VOB";
    QTest::newRow("blu-ray m2ts in ISO 9660") << "/bd.iso/BDMV/STREAM/00000.m2ts"
                                              << "/src/bd/BDMV/STREAM/00000.m2ts";
    QTest::newRow("blu-ray m2ts in UDF") << "/bd-udf.iso/BDMV/STREAM/00000.m2ts"
                                         << "/src/bd/BDMV/STREAM/00000.m2ts";
}

// Compares what ffprobe finds in the served stream with what it finds in the local source. Then it
// compares the checksums of 5 frames decoded after seeking to 0, 2.5 and 4 seconds in each. Only
// the streams made by ffmpeg can be probed, so without ffmpeg the test is skipped.
void TestDiscServing::playersProbeAndSeek()
{
    if (!mHaveFfmpeg)
        LUMAVANE_SKIP("ffmpeg and ffprobe are needed");
    QFETCH(QString, inner);
    QFETCH(QString, local);
    const QStringList args = {
        "-v",  "error",  "-show_entries", "format=duration,size:stream=codec_name,width,height",
        "-of", "compact"};
    QByteArray mine, theirs, err;
    QCOMPARE(runProgram("ffprobe", args + QStringList{mRoot + local}, &mine), 0);
    QCOMPARE(runProgram("ffprobe", args + QStringList{url(share() + inner)}, &theirs, &err), 0);
    // Finding mpeg2video in the served probe shows that a real stream was read before the outputs
    // are compared. err explains a failure.
    QVERIFY2(theirs.contains("mpeg2video"), err.constData());
    QCOMPARE(theirs, mine);
    for (const char *position : {"0", "2.5", "4"}) {
        const QByteArray expected = frameSums({"-ss", position}, mRoot + local);
        QVERIFY(!expected.isEmpty());
        QCOMPARE(frameSums({"-ss", position}, url(share() + inner)), expected);
    }
}

QTEST_GUILESS_MAIN(TestDiscServing)
#include "tst_discserving.moc"
