// UDF reader against a UDF 2.01 image made by mkudffs and udfclient and the
// Blu-ray-like UDF 2.50 images of the fixture builder.
#include "core/disc/memoryblockinput.h"
#include "core/disc/udfdiscreader.h"
#include "core/disc/udfparser.h"
#include "tests/core/disc/disctestutil.h"
#include "tests/fixtures/udfimagebuilder.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace DiscTestUtil;

namespace {

// Collects only the names, in listing order, so a whole listing can be checked against a
// QStringList in one QCOMPARE. The rows below show that listings begin with the ".." parent entry.
QStringList names(const QList<UdfEntry> &entries)
{
    QStringList list;
    for (const UdfEntry &e : entries)
        list << e.name;
    return list;
}

// Default Options give the standard Blu-ray-like image, the same bytes initTestCase keeps in
// mBluRay and writes to bd250.iso.
QByteArray buildImage(const UdfImageBuilder::Options &options = UdfImageBuilder::Options())
{
    return UdfImageBuilder(options).build().toByteArray();
}

} // namespace

class TestUdfParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void recognition_data();
    void recognition();
    void refusedVolumes_data();
    void refusedVolumes();
    void listsTheBluRayTree_data();
    void listsTheBluRayTree();
    void lookupIgnoresCase_data();
    void lookupIgnoresCase();
    void readsEveryFileWhole_data();
    void readsEveryFileWhole();
    void rangesAcrossExtents_data();
    void rangesAcrossExtents();
    void readsInBlocksLikeATransfer();
    void readsToolMadeImage();
    void plainFileEntries();
    void singlePartitionShortDescriptors();
    void identifiersWithImplementationUse();
    void continuationLoopEnds();
    void folderHoldingItselfIsBounded();
    void lengthTrustedAsFarAsExtentsCover_data();
    void lengthTrustedAsFarAsExtentsCover();
    void onlyFilesHaveContents();
    void brokenImagesGiveEmptyAnswers();
    void deviceOfTheFileServer();
    void logsAsDescribed();

private:
    // Paths of images inside the temporary directory. A name that was never written there, such as
    // "nothing.iso", gives the path of a missing file.
    QString img(const QString &name) const { return mDir.filePath(name); }

    QTemporaryDir mDir;
    // Default fixture image kept in memory. Tests wrap it in a fresh MemoryBlockInput, and tests
    // that corrupt bytes work on a copy, so every test starts from the same image.
    QByteArray mBluRay;
};

void TestUdfParser::initTestCase()
{
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false");
    QVERIFY(mDir.isValid());
    mBluRay = buildImage();
    QFile bd(img("bd250.iso"));
    QVERIFY(bd.open(QIODevice::WriteOnly));
    bd.write(mBluRay);
    bd.close();

    const QString src = mDir.filePath("src");
    // The tool-made source tree. Sizes and seeds here must match the table in readsToolMadeImage,
    // which expects these patterns back. CERTIFICATE is created with mkpath only, so it stays an
    // empty folder.
    QVERIFY(writePatternFile(src + "/BDMV/STREAM/00000.m2ts", 3 * 1024 * 1024 + 123, 21));
    QVERIFY(writePatternFile(src + "/BDMV/STREAM/00001.m2ts", 70000, 22));
    QVERIFY(writePatternFile(src + "/BDMV/index.bdmv", 50, 23));
    QVERIFY(writePatternFile(src + "/BDMV/PLAYLIST/00000.mpls", 400, 24));
    QVERIFY(QDir().mkpath(src + "/CERTIFICATE"));
    QVERIFY(makeUdf(src, img("udf201.iso"), 40));

    QVERIFY(writePatternFile(mDir.filePath("iso-src/VIDEO_TS/VTS_01_1.VOB"), 1000, 1));
    QVERIFY(makeIso(mDir.filePath("iso-src"), img("plain.iso"), {"-J"}));
    // genisoimage's UDF bridge: ISO 9660 at sector 16, UDF 1.02 after it.
    QVERIFY(
        run("genisoimage", {"-quiet", "-udf", "-o", img("bridge.iso"), mDir.filePath("iso-src")}));
}

// isUdfIso is expected to reject the bridge image although it holds a UDF volume after its ISO
// 9660 part. A missing file also gives false rather than an error.
void TestUdfParser::recognition_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<bool>("udf");
    QTest::newRow("udf 2.50 builder") << "bd250.iso" << true;
    QTest::newRow("mkudffs udf 2.01") << "udf201.iso" << true;
    QTest::newRow("iso 9660") << "plain.iso" << false;
    QTest::newRow("iso 9660 with udf bridge") << "bridge.iso" << false;
    QTest::newRow("missing") << "nothing.iso" << false;
}

void TestUdfParser::recognition()
{
    QFETCH(QString, image);
    QFETCH(bool, udf);
    QCOMPARE(isUdfIso(img(image)), udf);
}

// Each row changes one identifier of the fixture. nsr goes to the recognition sequence and
// contents to the partition contents. message is the log line that must name the refusal.
void TestUdfParser::refusedVolumes_data()
{
    QTest::addColumn<QByteArray>("nsr");
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("message");
    QTest::newRow("NSR02 recognition")
        << QByteArray("NSR02") << QByteArray("+NSR03") << "ERROR: NSR not found.";
    QTest::newRow("+NSR02 partition")
        << QByteArray("NSR03") << QByteArray("+NSR02") << "ERROR: Not NSR03 volume!";
}

void TestUdfParser::refusedVolumes()
{
    QFETCH(QByteArray, nsr);
    QFETCH(QByteArray, contents);
    QFETCH(QString, message);
    UdfImageBuilder::Options options;
    options.nsrIdentifier = nsr;
    options.partitionContents = contents;
    MemoryBlockInput input(buildImage(options));
    UdfParser parser(&input);
    // The capture starts after the parser is built, so the expected message has to come from the
    // queries below.
    LogCapture log;
    // A refused volume answers every kind of query with an empty result, not with partial data.
    QVERIFY(parser.fileInfo("/BDMV").isEmpty());
    QVERIFY(parser.listDirectory("").isEmpty());
    QVERIFY(parser.readFileData("/BDMV/STREAM/00000.m2ts", 0, 100).isEmpty());
    QVERIFY(log.contains(message));
}

void TestUdfParser::listsTheBluRayTree_data()
{
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QStringList>("expected");
    // "" and "/" name the same root. Every listing starts with "..", followed by the stored
    // entries in their stored order.
    QTest::newRow("root") << "" << QStringList{"..", "BDMV", "CERTIFICATE"};
    QTest::newRow("root as /") << "/" << QStringList{"..", "BDMV", "CERTIFICATE"};
    QTest::newRow("BDMV") << "/BDMV" << QStringList{"..", "STREAM", "CLIPINF", "index.bdmv"};
    QTest::newRow("trailing /") << "/BDMV/" << QStringList{"..", "STREAM", "CLIPINF", "index.bdmv"};
    QTest::newRow("STREAM") << "/BDMV/STREAM"
                            << QStringList{"..", "SSIF", "00000.m2ts", "00001.m2ts"};
    QTest::newRow("embedded SSIF") << "/BDMV/STREAM/SSIF" << QStringList{"..", "00000.ssif"};
    QTest::newRow("empty folder") << "/CERTIFICATE" << QStringList{".."};
    // Listing a file gives the same empty answer as listing a path that does not exist.
    QTest::newRow("a file") << "/BDMV/index.bdmv" << QStringList{};
    QTest::newRow("missing") << "/BDMV/JAR" << QStringList{};
}

void TestUdfParser::listsTheBluRayTree()
{
    QFETCH(QString, dir);
    QFETCH(QStringList, expected);
    MemoryBlockInput input(mBluRay);
    UdfParser parser(&input);
    const QList<UdfEntry> entries = parser.listDirectory(dir);
    QCOMPARE(names(entries), expected);
    for (const UdfEntry &e : entries) {
        // Every entry, ".." included, carries the fixture's time. timeText prints fields without
        // zero padding, so 9:05 appears as "9:5".
        QCOMPARE(e.timeText(), QString("2012/7/3 9:5"));
        // Folders report one 2048-byte block as their size.
        if (e.isDirectory())
            QCOMPARE(e.size, quint64(2048));
    }
    if (dir == "/BDMV/STREAM") {
        // 5 * 2048 + 7000 = 17240 bytes and 7 * 2048 + 1000 = 15336 bytes. These are the same
        // totals that rangesAcrossExtents splits into extents.
        QCOMPARE(entries[2].size, quint64(5 * 2048 + 7000));
        QCOMPARE(entries[3].size, quint64(7 * 2048 + 1000));
    }

    // The folder straddling the metadata file's two extents lists whole.
    const QList<UdfEntry> clips = parser.listDirectory("/BDMV/CLIPINF");
    // 61 counts the ".." entry, so 60 clip entries follow, ending with 00059.clpi of 159 bytes.
    QCOMPARE(clips.size(), 61);
    QCOMPARE(clips.last().name, QString("00059.clpi"));
    QCOMPARE(clips.last().size, quint64(159));
}

void TestUdfParser::lookupIgnoresCase_data()
{
    // wide switches the fixture to 16-bit names, so both name encodings go through the
    // case-insensitive match.
    QTest::addColumn<bool>("wide");
    QTest::newRow("8-bit names") << false;
    QTest::newRow("16-bit names") << true;
}

void TestUdfParser::lookupIgnoresCase()
{
    QFETCH(bool, wide);
    UdfImageBuilder::Options options;
    options.wideNames = wide;
    MemoryBlockInput input(buildImage(options));
    UdfParser parser(&input);
    // The match ignores case, but the returned name is spelled as requested ("stream"), not as
    // stored.
    const UdfEntry stream = parser.fileInfo("/BDMV/stream");
    QVERIFY(stream.isDirectory());
    QCOMPARE(stream.name, QString("stream"));
    QCOMPARE(names(parser.listDirectory("/bdmv/Stream/ssif")), (QStringList{"..", "00000.ssif"}));
    // Seed 2 is the 00000.m2ts pattern, which confirms the case-insensitive path reached the right
    // file's bytes.
    QCOMPARE(parser.readFileData("/bdmv/stream/00000.M2TS", 0, 10), SparseImage::pattern(2, 0, 10));
}

void TestUdfParser::readsEveryFileWhole_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<quint64>("size");
    QTest::addColumn<quint32>("seed");
    // One row per file the default fixture declares, so a file added to the builder is tested here
    // without further edits.
    for (const UdfImageBuilder::File &f : UdfImageBuilder().files())
        QTest::newRow(qPrintable(f.path)) << f.path << f.size << f.seed;
}

void TestUdfParser::readsEveryFileWhole()
{
    QFETCH(QString, path);
    QFETCH(quint64, size);
    QFETCH(quint32, seed);
    MemoryBlockInput input(mBluRay);
    UdfParser parser(&input);
    const UdfEntry entry = parser.fileInfo(path);
    QCOMPARE(entry.size, size);
    QVERIFY(!entry.isDirectory());
    // Asks 4096 bytes past the end; the answer must be cut to exactly the recorded size.
    QCOMPARE(parser.readFileData(path, 0, qint64(size) + 4096),
             SparseImage::pattern(seed, 0, int(size)));
}

void TestUdfParser::rangesAcrossExtents_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("expected");
    const QString two = "/BDMV/STREAM/00000.m2ts";  // 10240 + 7000 bytes
    const QString four = "/BDMV/STREAM/00001.m2ts"; // 6144 + 4096 | 4096 + 1000 bytes
    // Bytes 10000..10499 cross the end of the first extent at 10240.
    QTest::newRow("across the boundary") << two << qint64(10000) << qint64(500) << qint64(500);
    QTest::newRow("second extent only") << two << qint64(10240) << qint64(100) << qint64(100);
    QTest::newRow("last byte of first") << two << qint64(10239) << qint64(1) << qint64(1);
    // 17000 + 1000 would reach 18000, but the file ends at 17240, so only 240 bytes come back.
    QTest::newRow("past the end is cut") << two << qint64(17000) << qint64(1000) << qint64(240);
    // A start equal to the size, or beyond it, returns nothing.
    QTest::newRow("start at the end") << two << qint64(17240) << qint64(10) << qint64(0);
    QTest::newRow("start past the end") << two << qint64(99999) << qint64(10) << qint64(0);
    // A negative start returns nothing; it is not treated as offset 0.
    QTest::newRow("negative start") << two << qint64(-5) << qint64(10) << qint64(0);
    // The extents of four end at 6144, 10240, 14336 and 15336. Bytes 10000..11999 therefore leave
    // the second extent and enter the third.
    QTest::newRow("into the continuation") << four << qint64(10000) << qint64(2000) << qint64(2000);
    // Bytes 1..15334 touch all four extents and stop one byte short of the end at 15336.
    QTest::newRow("all four extents") << four << qint64(1) << qint64(15334) << qint64(15334);
    // The embedded file returns 20 bytes from offset 100, so its data ends at byte 120.
    QTest::newRow("embedded") << "/BDMV/index.bdmv" << qint64(100) << qint64(100) << qint64(20);
}

void TestUdfParser::rangesAcrossExtents()
{
    QFETCH(QString, path);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(qint64, expected);
    quint32 seed = 0;
    // Looks up the seed of the row's file. A path the fixture does not hold leaves seed 0.
    for (const UdfImageBuilder::File &f : UdfImageBuilder().files())
        seed = f.path == path ? f.seed : seed;
    MemoryBlockInput input(mBluRay);
    UdfParser parser(&input);
    const QByteArray data = parser.readFileData(path, start, length);
    QCOMPARE(qint64(data.size()), expected);
    // Content is compared only when bytes are expected. pattern(seed, start, n) gives the n bytes
    // found at offset start of that file's pattern.
    if (expected)
        QCOMPARE(data, SparseImage::pattern(seed, quint64(start), int(expected)));
}

void TestUdfParser::readsInBlocksLikeATransfer()
{
    UdfImageBuilder::Options options;
    // 9 MiB + 77 bytes is split by the builder into two extents. Reads of 4 MiB at 0, 4 MiB and 8
    // MiB return 4 MiB, 4 MiB and then 1 MiB + 77 bytes.
    options.largeFileSize = 9 * 1024 * 1024 + 77;
    MemoryBlockInput input(buildImage(options));
    UdfParser parser(&input);
    const QString path = "/BDMV/STREAM/00002.m2ts";
    QCOMPARE(parser.fileInfo(path).extents.size(), 2);
    const qint64 block = 4 * 1024 * 1024;
    QByteArray all;
    for (qint64 at = 0; at < qint64(options.largeFileSize); at += block) {
        const QByteArray piece = parser.readFileData(path, at, block);
        QCOMPARE(qint64(piece.size()), qMin(block, qint64(options.largeFileSize) - at));
        // The input is closed again after each read, so the parser does not hold it open between
        // calls.
        QVERIFY(!input.isOpen());
        all += piece;
    }
    QCOMPARE(all, SparseImage::pattern(5, 0, int(options.largeFileSize)));
    // Another path after the cached one still reads its own file.
    QCOMPARE(parser.readFileData("/BDMV/STREAM/00000.m2ts", 0, 16), SparseImage::pattern(2, 0, 16));
}

void TestUdfParser::readsToolMadeImage()
{
    UdfParser parser(img("udf201.iso"));
    // mid(1) drops the leading ".." entry before comparing the root folders.
    QCOMPARE(names(parser.listDirectory("")).mid(1), (QStringList{"BDMV", "CERTIFICATE"}));
    QStringList stream = names(parser.listDirectory("/BDMV/STREAM"));
    // The listing is sorted first, so the test does not depend on the order in which the tool-made
    // folder stores its entries.
    stream.sort();
    QCOMPARE(stream, (QStringList{"..", "00000.m2ts", "00001.m2ts"}));
    const struct
    {
        const char *path;
        qint64 size;
        quint32 seed;
    } files[] = {{"/BDMV/STREAM/00000.m2ts", 3 * 1024 * 1024 + 123, 21},
                 {"/BDMV/STREAM/00001.m2ts", 70000, 22},
                 {"/BDMV/index.bdmv", 50, 23},
                 {"/BDMV/PLAYLIST/00000.mpls", 400, 24}};
    for (const auto &f : files) {
        QCOMPARE(qint64(parser.fileInfo(f.path).size), f.size);
        QCOMPARE(parser.readFileData(f.path, 0, f.size),
                 SparseImage::pattern(f.seed, 0, int(f.size)));
        // Reads 1000 bytes from a third of the way in, cut at the end. For the 50-byte index.bdmv,
        // the start is 50 / 3 = 16 and min(1000, 34) gives 34 bytes.
        QCOMPARE(parser.readFileData(f.path, f.size / 3, 1000),
                 SparseImage::pattern(f.seed, quint64(f.size / 3),
                                      int(qMin<qint64>(1000, f.size - f.size / 3))));
    }
}

void TestUdfParser::plainFileEntries()
{
    UdfImageBuilder::Options options;
    options.plainFileEntries = true;
    MemoryBlockInput input(buildImage(options));
    UdfParser parser(&input);
    QCOMPARE(names(parser.listDirectory("/BDMV/STREAM")),
             (QStringList{"..", "SSIF", "00000.m2ts", "00001.m2ts"}));
    // Asks for 1 MiB; only the file's 7 * 2048 + 1000 = 15336 bytes (seed 3) come back.
    QCOMPARE(parser.readFileData("/BDMV/STREAM/00001.m2ts", 0, 1 << 20),
             SparseImage::pattern(3, 0, 7 * 2048 + 1000));
    QCOMPARE(parser.fileInfo("/BDMV/index.bdmv").timeText(), QString("2012/7/3 9:5"));
}

void TestUdfParser::singlePartitionShortDescriptors()
{
    UdfImageBuilder::Options options;
    options.metadataPartition = false;
    MemoryBlockInput input(buildImage(options));
    UdfParser parser(&input);
    // Without the metadata partition the folder must still list its 61 entries, ".." included.
    QCOMPARE(names(parser.listDirectory("/BDMV/CLIPINF")).size(), 61);
    const UdfEntry two = parser.fileInfo("/BDMV/STREAM/00000.m2ts");
    QCOMPARE(two.extents.size(), 2);
    // Extents now address partition 0 directly.
    QCOMPARE(two.extents[0].partition, quint16(0));
    for (const UdfImageBuilder::File &f : UdfImageBuilder(options).files())
        QCOMPARE(parser.readFileData(f.path, 0, qint64(f.size)),
                 SparseImage::pattern(f.seed, 0, int(f.size)));
}

void TestUdfParser::identifiersWithImplementationUse()
{
    // Identifiers padded to block ends through their implementation-use field.
    UdfImageBuilder::Options options;
    options.fidsCrossBlocks = false;
    MemoryBlockInput input(buildImage(options));
    UdfParser parser(&input);
    const QList<UdfEntry> clips = parser.listDirectory("/BDMV/CLIPINF");
    QCOMPARE(clips.size(), 61);
    QCOMPARE(clips.last().name, QString("00059.clpi"));
    // The lower- and upper-case request still finds 00059.clpi, and reading 1000 bytes returns
    // only its 159 bytes of seed 69.
    QCOMPARE(parser.readFileData("/BDMV/clipinf/00059.CLPI", 0, 1000),
             SparseImage::pattern(69, 0, 159));
}

void TestUdfParser::continuationLoopEnds()
{
    UdfImageBuilder::Options options;
    options.loopingContinuation = true;
    MemoryBlockInput input(buildImage(options));
    UdfParser parser(&input);
    // The file whose continuation chain loops gives an empty entry and empty data; both calls must
    // return rather than loop.
    QVERIFY(parser.fileInfo("/BDMV/STREAM/00001.m2ts").isEmpty());
    QVERIFY(parser.readFileData("/BDMV/STREAM/00001.m2ts", 0, 100).isEmpty());
    // The rest of the volume is unaffected.
    QCOMPARE(parser.readFileData("/BDMV/STREAM/00000.m2ts", 0, 8), SparseImage::pattern(2, 0, 8));
}

// A hostile image (written byte by byte by the hostile-peer benchmark's own
// writer): a root folder of 100,000 entries that all name the root itself.
void TestUdfParser::folderHoldingItselfIsBounded()
{
    const QString image = img("loop.iso");
    // Needs LUMAVANE_SOURCE_DIR set to the source tree, because the image writer is imported from
    // its bench/hostile directory.
    QVERIFY(
        run("python3", {"-c",
                        "import sys; sys.path.insert(0, sys.argv[1]); import images; "
                        "images.loop_udf(sys.argv[2], 100000)",
                        qEnvironmentVariable("LUMAVANE_SOURCE_DIR") + "/bench/hostile", image}));
    UdfParser parser(image);
    qint64 total = 0;
    // total receives how many entries the folder was found to hold, even though fewer are
    // returned.
    const QList<UdfEntry> entries = parser.listDirectory("/", &total);
    // The first 10,000 entries, the parent's first; all of them the root.
    QCOMPARE(entries.size(), UdfParser::MaxListedEntries);
    // One ".." entry plus d000000..d009998 gives 10,000 entries.
    QCOMPARE(entries[1].name, QString("d000000"));
    QCOMPARE(entries.last().name, QString("d009998"));
    for (const UdfEntry &e : entries)
        QVERIFY(e.isDirectory());
    // A folder is read up to 4 MiB: the parent's descriptor of 40 bytes and
    // as many of the others (48 bytes each) as fit after it.
    QCOMPARE(total, 1 + (4 * 1024 * 1024 - 40) / 48);
    // One operation reads 8 MiB of folders: two levels of this one.
    QVERIFY(parser.fileInfo("/d000001/d000002").isDirectory());
    QVERIFY(parser.fileInfo("/d000001/d000002/d000003").isEmpty());
    // Paths have at most 32 parts.
    QVERIFY(parser.fileInfo(QString("/d000001").repeated(40)).isEmpty());
}

void TestUdfParser::brokenImagesGiveEmptyAnswers()
{
    // Every single byte of the descriptors and entries flipped in turn would
    // take too long; flip a spread of interesting ones and ask everything.
    const QList<int> offsets{256 * 2048 + 16,  256 * 2048 + 20,  35 * 2048 + 212,
                             35 * 2048 + 268,  35 * 2048 + 440,  35 * 2048 + 480,
                             288 * 2048 + 212, 288 * 2048 + 216, 288 * 2048 + 56};
    for (int at : offsets) {
        // Each value is written at at, at + 1 and at + 3. Results are not checked; the calls only
        // have to return.
        for (char value : {char(0xff), char(0x00), char(0x7f)}) {
            QByteArray bad = mBluRay;
            bad[at] = value;
            bad[at + 1] = value;
            bad[at + 3] = value;
            MemoryBlockInput input(bad);
            UdfParser parser(&input);
            parser.listDirectory("/BDMV/STREAM");
            parser.readFileData("/BDMV/STREAM/00001.m2ts", 0, 1 << 20);
        }
    }
    // Truncated anywhere.
    for (int size : {0, 17 * 2048, 257 * 2048, 300 * 2048, mBluRay.size() / 2}) {
        MemoryBlockInput input(mBluRay.left(size));
        UdfParser parser(&input);
        QVERIFY(parser.listDirectory("/BDMV/CLIPINF").size() < 61);
    }
    // A parser built on a missing path answers with empty results.
    UdfParser missing(img("nothing.iso"));
    QVERIFY(missing.fileInfo("/BDMV").isEmpty());
    QVERIFY(missing.readFileData("/BDMV/index.bdmv", 0, 10).isEmpty());
}

void TestUdfParser::deviceOfTheFileServer()
{
    QFile image(img("bd250.iso"));
    // The QFile is handed over unopened. The parser opens it for each read and closes it again, as
    // the isOpen checks confirm.
    UdfParser parser(&image);
    // imagePath reports the device's file as an absolute path.
    QCOMPARE(parser.imagePath(), QFileInfo(img("bd250.iso")).absoluteFilePath());
    QCOMPARE(parser.readFileData("/BDMV/STREAM/00000.m2ts", 10000, 500),
             SparseImage::pattern(2, 10000, 500));
    QVERIFY(!image.isOpen());
    QCOMPARE(parser.readFileData("/BDMV/STREAM/00000.m2ts", 10500, 500),
             SparseImage::pattern(2, 10500, 500));
    QVERIFY(!image.isOpen());
}

void TestUdfParser::logsAsDescribed()
{
    {
        LogCapture log;
        QVERIFY(!isUdfIso(img("nothing.iso")));
        QVERIFY(log.contains("isUdfIso: file open failed!"));
    }
    {
        LogCapture log;
        UdfParser parser(img("plain.iso"));
        QVERIFY(parser.fileInfo("/VIDEO_TS").isEmpty());
        QVERIFY(log.contains("ERROR: BEA not found."));
        QVERIFY(log.contains("No, it isn't a udf file."));
        QVERIFY(log.contains("changeDirInside failed!"));
    }
    {
        LogCapture log;
        MemoryBlockInput input(mBluRay);
        UdfParser parser(&input);
        QVERIFY(parser.fileInfo("/BDMV/JAR/x").isEmpty());
        QVERIFY(log.contains("read FID failed at path level"));
        QVERIFY(log.contains("get entryList failed!"));
        QVERIFY(parser.listDirectory("/BDMV/index.bdmv").isEmpty());
        QVERIFY(log.contains("It's NOT a Directory!"));
        // Empty parts after "/BDMV" are passed over; the lookup ends on BDMV itself and logs that
        // it reached the end of the path.
        QVERIFY(parser.fileInfo("/BDMV//").isDirectory());
        QVERIFY(log.contains("reached the end of path."));
    }
    {
        QByteArray bad = mBluRay;
        // The first byte of block 256 is overwritten, so the anchor's tag no longer matches.
        bad[256 * 2048] = 9; // anchor tag
        MemoryBlockInput input(bad);
        LogCapture log;
        QVERIFY(UdfParser(&input).fileInfo("").isEmpty());
        QVERIFY(log.contains("ERROR: AVDP not found."));
        QVERIFY(log.contains("AVDP failed!"));
    }
    {
        QByteArray bad = mBluRay;
        // Byte 12 is the low byte of the anchor's recorded location. Setting it to 1 turns 256
        // (0x100) into 257 (0x101), as the expected message shows.
        bad[256 * 2048 + 12] = 1; // anchor's recorded location
        MemoryBlockInput input(bad);
        LogCapture log;
        QVERIFY(UdfParser(&input).fileInfo("").isEmpty());
        QVERIFY(log.contains("ERROR: tag location dismatch: 257 but wanted 256"));
    }
}

QTEST_GUILESS_MAIN(TestUdfParser)
void TestUdfParser::lengthTrustedAsFarAsExtentsCover_data()
{
    QTest::addColumn<quint64>("recorded");
    QTest::addColumn<bool>("clamped");
    // Recorded lengths larger than the extents cover are cut down to the file's real size. A
    // length shorter than the extents is kept as recorded.
    QTest::newRow("2^63") << (quint64(1) << 63) << true;
    QTest::newRow("2^64 - 1") << ~quint64(0) << true;
    QTest::newRow("one byte past the extents") << quint64(0) << true; // filled in below
    QTest::newRow("shorter than the extents") << quint64(100) << false;
}

void TestUdfParser::lengthTrustedAsFarAsExtentsCover()
{
    QFETCH(quint64, recorded);
    QFETCH(bool, clamped);
    // One physical partition: an entry's block lies at a known place in the image.
    UdfImageBuilder::Options options;
    options.metadataPartition = false;
    const QString path = "/BDMV/STREAM/00000.m2ts";
    quint64 size = 0;
    quint32 seed = 0;
    for (const UdfImageBuilder::File &f : UdfImageBuilder(options).files()) {
        if (f.path == path) {
            size = f.size;
            seed = f.seed;
        }
    }
    QVERIFY(size > 100);
    // The marker 0 becomes one byte past the real size, for example 17241 for a 17240-byte file.
    if (recorded == 0)
        recorded = size + 1;
    QByteArray image = buildImage(options);
    // The entry's block number inside the partition. With a single physical partition it maps
    // straight to an image offset.
    quint32 icb = 0;
    {
        MemoryBlockInput input(image);
        UdfParser parser(&input);
        icb = parser.fileInfo(path).icbBlock;
    }
    // The information length of the Extended File Entry, at byte 56.
    const qint64 at = (qint64(UdfImageBuilder::PartitionStart) + icb) * 2048 + 56;
    // All eight bytes of the length are written in little-endian order.
    qToLittleEndian(recorded, reinterpret_cast<uchar *>(image.data() + at));

    MemoryBlockInput input(image);
    UdfParser parser(&input);
    const quint64 expected = clamped ? size : recorded;
    QCOMPARE(parser.fileInfo(path).size, expected);
    // Asking for 1 GiB returns exactly the trusted length: the full file when clamped, or 100
    // bytes for the shorter row.
    QCOMPARE(parser.readFileData(path, 0, 1 << 30), SparseImage::pattern(seed, 0, int(expected)));
    QCOMPARE(parser.readFileData(path, qint64(expected), 10), QByteArray());
}

void TestUdfParser::onlyFilesHaveContents()
{
    // An entry whose file type says it is no file (8: a block device) keeps
    // its extents, but its bytes are not offered.
    UdfImageBuilder::Options options;
    options.metadataPartition = false;
    const QString path = "/BDMV/STREAM/00000.m2ts";
    QByteArray image = buildImage(options);
    quint32 icb = 0;
    {
        MemoryBlockInput input(image);
        UdfParser parser(&input);
        icb = parser.fileInfo(path).icbBlock;
        QVERIFY(!parser.readFileData(path, 0, 10).isEmpty());
    }
    // Byte 27 of the entry's block is where this test writes the file type.
    image[int((qint64(UdfImageBuilder::PartitionStart) + icb) * 2048 + 27)] = 8;
    MemoryBlockInput input(image);
    UdfParser parser(&input);
    // Once the type is changed, size reads as 0, data comes back empty, and locate refuses to map
    // the range.
    QCOMPARE(parser.fileInfo(path).size, quint64(0));
    QVERIFY(parser.readFileData(path, 0, 10).isEmpty());
    qint64 position = 0;
    qint64 run = 0;
    QVERIFY(!parser.locate(path, 0, 10, &position, &run));
}

#include "tst_udfparser.moc"
