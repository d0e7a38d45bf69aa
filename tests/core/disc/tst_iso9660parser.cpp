// ISO 9660 reader against images made by xorriso and by the fixture builder.
#include "core/disc/iso9660parser.h"
#include "core/disc/memoryblockinput.h"
#include "tests/core/disc/disctestutil.h"
#include "tests/fixtures/isoimagebuilder.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

using namespace DiscTestUtil;

// Qt Test case for Iso9660Parser. initTestCase builds every image once in a temporary folder that
// the other slots then share, so the slots depend on it having run first.
class TestIso9660Parser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void listsFolders_data();
    void listsFolders();
    void fileInfoPointsAtTheContent_data();
    void fileInfoPointsAtTheContent();
    void sameNameUnderDifferentParents();
    void depthLimit();
    void folderSpanningSeveralSectors();
    void listingStopsAtItsCap();
    void bootableImageUsesJoliet();
    void terminatorAtSector17ReadsPrimary();
    void recordingTimeText();
    void extentBeyondFourGiB();
    void discType_data();
    void discType();
    void missingAndBrokenImages();
    void logsAsDescribed();

private:
    // Image files sit directly in the temporary folder; their source trees sit beside them under
    // an "src-" prefix, which is why src("dvd") and "src-" + "dvd/..." name the same tree.
    QString img(const QString &name) const { return mDir.filePath(name); }
    QString src(const QString &name) const { return mDir.filePath("src-" + name); }

    // QTemporaryDir removes itself, and every image in it, when the test object is destroyed.
    QTemporaryDir mDir;
};

void TestIso9660Parser::initTestCase()
{
    // Turns off debug output from the disc category so the large listings stay quiet;
    // LogCapture-based checks look only at messages the parser still emits.
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false");
    QVERIFY(mDir.isValid());

    // A DVD layout.
    QVERIFY(writePatternFile(src("dvd") + "/VIDEO_TS/VIDEO_TS.IFO", 12288, 1));
    QVERIFY(writePatternFile(src("dvd") + "/VIDEO_TS/VTS_01_1.VOB", 300000, 2));
    QVERIFY(QDir().mkpath(src("dvd") + "/AUDIO_TS"));
    // The same DVD tree is written twice, once with Joliet names and once with only 8-bit names,
    // so each test can compare both directory sets.
    QVERIFY(makeIso(src("dvd"), img("dvd-joliet.iso"), {"-J", "-joliet-long"}));
    QVERIFY(makeIso(src("dvd"), img("dvd-plain.iso"), {}));

    // Blu-ray layouts, with and without stereoscopic streams.
    QVERIFY(writePatternFile(src("bd") + "/BDMV/STREAM/00000.m2ts", 200000, 3));
    QVERIFY(makeIso(src("bd"), img("bd.iso"), {"-J", "-joliet-long"}));
    QVERIFY(writePatternFile(src("bd3d") + "/BDMV/STREAM/00000.m2ts", 1000, 3));
    QVERIFY(writePatternFile(src("bd3d") + "/BDMV/STREAM/SSIF/00000.ssif", 1000, 4));
    QVERIFY(writePatternFile(src("bd3d") + "/VIDEO_TS/VTS_01_1.VOB", 1000, 5));
    QVERIFY(makeIso(src("bd3d"), img("bd3d.iso"), {"-J", "-joliet-long"}));
    QVERIFY(writePatternFile(src("data") + "/notes.txt", 10, 6));
    QVERIFY(makeIso(src("data"), img("data.iso"), {"-J"}));

    // Same names under different parents, deep paths, a long folder.
    QVERIFY(writePatternFile(src("tree") + "/A/X/a.bin", 5000, 7));
    QVERIFY(writePatternFile(src("tree") + "/B/X/b.bin", 6000, 8));
    QVERIFY(writePatternFile(src("tree") + "/1/2/3/4/5/6/seven.bin", 100, 9));
    QVERIFY(writePatternFile(src("tree") + "/1/2/3/4/5/6/7/eight.bin", 100, 10));
    // File i is i bytes long, so the 150 files range from 0 to 149 bytes, and a folder this long
    // needs several sectors of directory records.
    for (int i = 0; i < 150; ++i)
        QVERIFY(writePatternFile(src("tree") +
                                     QString::asprintf("/MANY/file_with_a_long_name_%03d.m2ts", i),
                                 quint64(i), 11));
    QVERIFY(writePatternFile(src("tree") + "/Movie Night (2012) extra long name.mkv", 4096, 12));
    QVERIFY(makeIso(src("tree"), img("tree-joliet.iso"), {"-J", "-joliet-long"}));
    QVERIFY(makeIso(src("tree"), img("tree-plain.iso"), {}));

    // El Torito puts a boot record at sector 17, Joliet after it.
    QVERIFY(writePatternFile(src("boot") + "/boot.img", 2048, 13));
    QVERIFY(writePatternFile(src("boot") + "/Some Long Name.m2ts", 3000, 14));
    QVERIFY(makeIso(src("boot"), img("boot.iso"),
                    {"-J", "-joliet-long", "-b", "boot.img", "-no-emul-boot"}));
}

void TestIso9660Parser::listsFolders_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QStringList>("names");
    // The parser reports the parent-folder record under the one-character name QChar(1), the
    // identifier ISO 9660 gives that record; every existing folder lists it first.
    const QString up(QChar(1));
    QTest::newRow("joliet root") << "dvd-joliet.iso"
                                 << "" << QStringList{up, "AUDIO_TS", "VIDEO_TS"};
    QTest::newRow("joliet VIDEO_TS")
        << "dvd-joliet.iso"
        << "/VIDEO_TS" << QStringList{up, "VIDEO_TS.IFO", "VTS_01_1.VOB"};
    QTest::newRow("8-bit VIDEO_TS, ;1 removed")
        << "dvd-plain.iso"
        << "/VIDEO_TS" << QStringList{up, "VIDEO_TS.IFO", "VTS_01_1.VOB"};
    QTest::newRow("blu-ray STREAM") << "bd.iso"
                                    << "/BDMV/STREAM" << QStringList{up, "00000.m2ts"};
    QTest::newRow("joliet long name")
        << "tree-joliet.iso"
        << "" << QStringList{up, "1", "A", "B", "MANY", "Movie Night (2012) extra long name.mkv"};
    // An empty folder still yields its parent entry, while a missing folder, "/" and a wrong-case
    // name yield an empty list, so the root must be addressed as "".
    QTest::newRow("empty folder") << "dvd-joliet.iso"
                                  << "/AUDIO_TS" << QStringList{up};
    QTest::newRow("missing folder") << "dvd-joliet.iso"
                                    << "/BDMV" << QStringList{};
    QTest::newRow("\"/\" is not the root") << "dvd-joliet.iso"
                                           << "/" << QStringList{};
    QTest::newRow("names are case-sensitive") << "dvd-joliet.iso"
                                              << "/video_ts" << QStringList{};
}

void TestIso9660Parser::listsFolders()
{
    QFETCH(QString, image);
    QFETCH(QString, dir);
    QFETCH(QStringList, names);
    // A parser built from a file name alone has no current path; each call passes the folder
    // explicitly.
    Iso9660Parser parser(img(image));
    QStringList got;
    for (const IsoEntry &e : parser.listDirectory(dir))
        got << e.name;
    QCOMPARE(got, names);
}

void TestIso9660Parser::fileInfoPointsAtTheContent_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("source");
    QTest::newRow("joliet VOB") << "dvd-joliet.iso"
                                << "/VIDEO_TS/VTS_01_1.VOB"
                                << "dvd/VIDEO_TS/VTS_01_1.VOB";
    QTest::newRow("8-bit VOB") << "dvd-plain.iso"
                               << "/VIDEO_TS/VTS_01_1.VOB"
                               << "dvd/VIDEO_TS/VTS_01_1.VOB";
    QTest::newRow("m2ts") << "bd.iso"
                          << "/BDMV/STREAM/00000.m2ts"
                          << "bd/BDMV/STREAM/00000.m2ts";
    QTest::newRow("long name") << "tree-joliet.iso"
                               << "/Movie Night (2012) extra long name.mkv"
                               << "tree/Movie Night (2012) extra long name.mkv";
    QTest::newRow("seven parts") << "tree-joliet.iso"
                                 << "/1/2/3/4/5/6/seven.bin"
                                 << "tree/1/2/3/4/5/6/seven.bin";
}

void TestIso9660Parser::fileInfoPointsAtTheContent()
{
    QFETCH(QString, image);
    QFETCH(QString, path);
    QFETCH(QString, source);
    // The second constructor argument sets the path that the argument-free fileInfo() looks up.
    Iso9660Parser parser(img(image), path);
    const IsoEntry entry = parser.fileInfo();
    QCOMPARE(entry.name, path.mid(path.lastIndexOf('/') + 1));
    QVERIFY(!entry.isDirectory());
    // 1 << 30 is only an upper bound, so the whole source file is read.
    const QByteArray expected = readFileRange(mDir.filePath("src-" + source), 0, 1 << 30);
    QCOMPARE(qint64(entry.size), qint64(expected.size()));
    // extent is a sector number and sectors are 2048 bytes, so extent * 2048 is the byte offset of
    // the file's data in the image.
    QCOMPARE(readFileRange(img(image), qint64(entry.extent) * 2048, entry.size), expected);

    // Only checked when the file sits below a folder; for a file in the root the prefix is "" and
    // its fileInfo result is not asserted.
    const IsoEntry dir = parser.fileInfo(path.left(path.lastIndexOf('/')));
    if (path.count('/') > 1)
        QVERIFY(dir.isDirectory());
}

void TestIso9660Parser::sameNameUnderDifferentParents()
{
    for (const QString image : {"tree-joliet.iso", "tree-plain.iso"}) {
        Iso9660Parser parser(img(image));
        bool joliet = false;
        // findDirectorySector returns the folder's first sector and sets joliet to say which
        // directory set it was found in.
        const qint64 ax = parser.findDirectorySector("/A/X", joliet);
        QCOMPARE(joliet, image.contains("joliet"));
        const qint64 bx = parser.findDirectorySector("/B/X", joliet);
        // Two folders both named X must resolve to different sectors, so the lookup follows
        // parents and does not match a bare name.
        QVERIFY(ax > 0 && bx > 0 && ax != bx);
        // 8-bit names are upper case as the tools record them.
        const bool upper = !joliet;
        QCOMPARE(parser.fileInfo(upper ? "/A/X/A.BIN" : "/A/X/a.bin").size, 5000u);
        QCOMPARE(parser.fileInfo(upper ? "/B/X/B.BIN" : "/B/X/b.bin").size, 6000u);
        // a.bin lives only under /A/X and b.bin only under /B/X, so the cross lookup must come
        // back empty.
        QVERIFY(parser.fileInfo(upper ? "/A/X/B.BIN" : "/A/X/b.bin").isEmpty());
    }
}

void TestIso9660Parser::depthLimit()
{
    Iso9660Parser parser(img("tree-joliet.iso"));
    bool joliet = false;
    // Six levels succeed; the seven-level path below is refused with -1 and the quoted message,
    // and lookups beneath it fail too.
    QVERIFY(parser.findDirectorySector("/1/2/3/4/5/6", joliet) > 0);
    LogCapture log;
    QCOMPARE(parser.findDirectorySector("/1/2/3/4/5/6/7", joliet), qint64(-1));
    QVERIFY(log.contains(
        "Error: paths too deep to parse! iso9660 max depth is 8, the path depth is 8."));
    QVERIFY(parser.fileInfo("/1/2/3/4/5/6/7/eight.bin").isEmpty());
}

void TestIso9660Parser::folderSpanningSeveralSectors()
{
    for (const QString image : {"tree-joliet.iso", "tree-plain.iso"}) {
        Iso9660Parser parser(img(image));
        const QList<IsoEntry> entries = parser.listDirectory("/MANY");
        // 150 files plus the parent entry give 151.
        QCOMPARE(entries.size(), 151);
        // The last records lie well past the folder's first sector.
        const IsoEntry last = parser.fileInfo("/MANY/" + entries.last().name);
        QVERIFY(!last.isEmpty());
        // The last entry is file 149, which is 149 bytes long because each file's size equals its
        // index.
        QCOMPARE(last.size, 149u);
        // The full long name is checked only on the Joliet image; the 8-bit image records its own
        // form of the name.
        if (image.contains("joliet"))
            QCOMPARE(entries.last().name, QString("file_with_a_long_name_149.m2ts"));
    }
}

void TestIso9660Parser::bootableImageUsesJoliet()
{
    Iso9660Parser parser(img("boot.iso"));
    bool joliet = false;
    // The boot record sits where the Joliet descriptor could be, so this proves the parser still
    // goes on to find Joliet.
    QVERIFY(parser.findDirectorySector("", joliet) > 0);
    QVERIFY(joliet);
    const IsoEntry entry = parser.fileInfo("/Some Long Name.m2ts");
    QCOMPARE(entry.size, 3000u);
    QCOMPARE(readFileRange(img("boot.iso"), qint64(entry.extent) * 2048, 3000),
             readFileRange(src("boot") + "/Some Long Name.m2ts", 0, 3000));
}

void TestIso9660Parser::terminatorAtSector17ReadsPrimary()
{
    IsoImageBuilder builder;
    builder.addDir("/VIDEO_TS");
    builder.addFile("/VIDEO_TS/VTS_01_1.VOB;1", 5000, 3);
    MemoryBlockInput input(builder.build().toByteArray());
    Iso9660Parser parser(&input);
    // Starts as true so the test can see the parser clear it when only a primary descriptor is
    // present.
    bool joliet = true;
    QVERIFY(parser.findDirectorySector("/VIDEO_TS", joliet) > 0);
    QVERIFY(!joliet);
    // The builder stored the name with ";1"; the lookup omits it and the returned name has it
    // removed.
    const IsoEntry entry = parser.fileInfo("/VIDEO_TS/VTS_01_1.VOB");
    QCOMPARE(entry.name, QString("VTS_01_1.VOB"));
    QCOMPARE(entry.size, 5000u);
}

void TestIso9660Parser::recordingTimeText()
{
    IsoImageBuilder builder;
    builder.addFile("/A.VOB;1", 10, 1);
    builder.setTime("/A.VOB;1", QByteArray("\x70\x07\x03\x09\x05\x00\x00", 7));
    builder.addFile("/B.VOB;1", 10, 1);
    builder.setTime("/B.VOB;1", QByteArray("\x7c\x0c\x1f\x17\x3b\x00\x00", 7));
    MemoryBlockInput input(builder.build().toByteArray());
    Iso9660Parser parser(&input);
    // The expected text has no zero padding on month, day, hour or minute.
    QCOMPARE(parser.fileInfo("/A.VOB").date, QString("2012/7/3 9:5"));
    QCOMPARE(parser.fileInfo("/B.VOB").date, QString("2024/12/31 23:59"));
}

void TestIso9660Parser::extentBeyondFourGiB()
{
    const QString image = img("far.iso");
    // A helper program writes a sparse image whose file data lies past 4 GiB.
    QVERIFY(run(QStringLiteral(DISCFIXTURE), {"iso-far", image}));
    QVERIFY(QFileInfo(image).size() > (qint64(1) << 32));
    Iso9660Parser parser(image);
    const IsoEntry entry = parser.fileInfo("/VIDEO_TS/VTS_01_1.VOB");
    // (1 << 21) + 16 sectors times 2048 bytes is 4294967296 + 32768 bytes, so the extent must be
    // widened to 64 bits before multiplying.
    QCOMPARE(entry.extent, (1u << 21) + 16);
    const qint64 offset = qint64(entry.extent) * 2048;
    QVERIFY(offset > (qint64(1) << 32));
    QCOMPARE(readFileRange(image, offset, entry.size), SparseImage::pattern(8, 0, 300000));
    QFile::remove(image);
}

void TestIso9660Parser::discType_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("type");
    // Expected codes: 1 DVD, 2 Blu-ray, 3 Blu-ray 3D, 0 for anything else, including a missing
    // file.
    QTest::newRow("dvd") << "dvd-joliet.iso" << 1;
    QTest::newRow("dvd 8-bit") << "dvd-plain.iso" << 1;
    QTest::newRow("blu-ray") << "bd.iso" << 2;
    // This image holds SSIF streams and a VIDEO_TS folder, and the result must be 3, so the 3D
    // layout outranks the DVD one.
    QTest::newRow("blu-ray 3d beside VIDEO_TS") << "bd3d.iso" << 3;
    QTest::newRow("data") << "data.iso" << 0;
    QTest::newRow("missing") << "nothing.iso" << 0;
}

void TestIso9660Parser::discType()
{
    QFETCH(QString, image);
    QFETCH(int, type);
    QCOMPARE(Iso9660Parser(img(image)).discType(), type);
}

void TestIso9660Parser::missingAndBrokenImages()
{
    // A missing file gives -1, an empty fileInfo and an empty listing instead of an error.
    Iso9660Parser missing(img("nothing.iso"));
    bool joliet = false;
    QCOMPARE(missing.findDirectorySector("", joliet), qint64(-1));
    QVERIFY(missing.fileInfo("/VIDEO_TS/VTS_01_1.VOB").isEmpty());
    QVERIFY(missing.listDirectory("/VIDEO_TS").isEmpty());

    const QByteArray good = readFileRange(img("dvd-plain.iso"), 0, 1 << 30);
    // Not an ISO 9660 image at all.
    {
        // 64 sectors of one filler byte contain no valid volume descriptor.
        MemoryBlockInput input(QByteArray(64 * 2048, '\x5a'));
        QVERIFY(Iso9660Parser(&input).listDirectory("").isEmpty());
    }
    // Cut short inside the descriptors.
    {
        // The image ends 100 bytes into sector 16, inside the first volume descriptor.
        MemoryBlockInput input(good.left(16 * 2048 + 100));
        QVERIFY(Iso9660Parser(&input).listDirectory("").isEmpty());
    }
    // A path table whose size runs past the image and a directory whose
    // records claim to be longer than their sector: both end quietly.
    {
        // This block makes no assertion; it passes as long as both calls return.
        QByteArray bad = good;
        bad[16 * 2048 + 132] = char(0xff);
        bad[16 * 2048 + 133] = char(0xff);
        MemoryBlockInput input(bad);
        Iso9660Parser parser(&input);
        parser.listDirectory("/VIDEO_TS");
        parser.fileInfo("/VIDEO_TS/VTS_01_1.VOB");
    }
    {
        Iso9660Parser parser(img("dvd-plain.iso"));
        bool j = false;
        const qint64 sector = parser.findDirectorySector("/VIDEO_TS", j);
        QByteArray bad = good;
        // The first record's length byte, at the start of the sector, gives the offset of the
        // second record; adding the second record's length reaches the third.
        const int second = int(sector * 2048) + uchar(bad[int(sector * 2048)]);
        bad[second + uchar(bad[second])] = char(250); // third record runs past the sector
        // Byte 32 of a directory record is its name length; together with the length of 250 the
        // third record claims more bytes than remain in the sector.
        bad[second + uchar(bad[second]) + 32] = char(220);
        MemoryBlockInput input(bad);
        Iso9660Parser broken(&input);
        LogCapture log;
        // Reading stops at the damaged third record, so only the entry before it, the parent
        // entry, survives.
        QCOMPARE(broken.listDirectory("/VIDEO_TS").size(), 1);
        QVERIFY(log.contains("error: Path table pointer out of bound!"));
    }
}

void TestIso9660Parser::logsAsDescribed()
{
    LogCapture log;
    Iso9660Parser parser(img("dvd-joliet.iso"), "/VIDEO_TS/VTS_01_1.VOB");
    parser.fileInfo();
    parser.listDirectory("/VIDEO_TS");
    const QStringList lines = log.lines();
    // The constructor logs both the image name and the path it was given, in this exact form.
    QVERIFY(lines.contains("<Iso9660Parser>    mIsoFilename=" + img("dvd-joliet.iso") +
                           ", mIsoLocalPath/VIDEO_TS/VTS_01_1.VOB"));
    QVERIFY(lines.contains("curr_file_name:VTS_01_1.VOB, fileName:VTS_01_1.VOB"));
    QVERIFY(lines.contains("iso file open:true"));
    // The sector numbers vary by image, so only the shape of these lines is checked.
    QVERIFY(!lines.filter(QRegularExpression("^seekto path table sector: \\d+$")).isEmpty());
    QVERIFY(!lines.filter(QRegularExpression("^dirSectorNum=\\d+$")).isEmpty());
}

QTEST_GUILESS_MAIN(TestIso9660Parser)
void TestIso9660Parser::listingStopsAtItsCap()
{
    // 10,000 entries are listed (".." first), the rest only counted.
    IsoImageBuilder builder;
    builder.addDir("/BIG");
    for (int i = 0; i < 10500; ++i)
        builder.addFile(QString("/BIG/F%1.VOB;1").arg(i, 5, 10, QChar('0')), 0, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath("big.iso");
    QVERIFY(builder.build().writeTo(path));
    Iso9660Parser parser(path);
    qint64 total = 0;
    const QList<IsoEntry> entries = parser.listDirectory("/BIG", &total);
    // The listing is capped at 10000 entries; total still counts all 10500 files plus the parent
    // entry, 10501.
    QCOMPARE(entries.size(), 10000);
    QCOMPARE(total, qint64(10501));
    QCOMPARE(entries.at(1).name, QString("F00000.VOB"));
    // Entry 0 is the parent entry, so the 9999 files that fit run from F00000 to F09998.
    QCOMPARE(entries.last().name, QString("F09998.VOB"));
    // Lookups still find what lies past the cap.
    QCOMPARE(parser.fileInfo("/BIG/F10499.VOB").name, QString("F10499.VOB"));
}

#include "tst_iso9660parser.moc"
