// The readers against independent ones: libudfread for UDF and libiso9660
// (libcdio) for ISO 9660 must see the same entries and the same bytes.
#include "core/disc/iso9660parser.h"
#include "core/disc/udfparser.h"
#include "tests/core/disc/disctestutil.h"
#include "tests/fixtures/udfimagebuilder.h"

#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QtTest>

#include <cdio/iso9660.h>
#include <udfread/udfread.h>

using namespace DiscTestUtil;

namespace {

// One entry of a walked tree, keyed by its path such as /BDMV/STREAM. Folders keep size 0 and
// empty data, so they compare by kind only.
struct Node
{
    bool dir;
    quint64 size;
    QByteArray data; // files only
};
using Tree = QMap<QString, Node>;

// Files are read whole in a loop, because one read may return fewer bytes than asked. Subfolders
// are walked after closedir, so only one folder handle is open at a time. A failed QVERIFY or
// QCOMPARE here returns from this helper only, but the test is still marked failed.
void udfreadWalk(udfread *udf, const QString &path, Tree &tree)
{
    UDFDIR *dir = udfread_opendir(udf, path.isEmpty() ? "/" : qPrintable(path));
    QVERIFY2(dir, qPrintable(path));
    udfread_dirent entry;
    QStringList subdirs;
    while (udfread_readdir(dir, &entry)) {
        const QString name = QString::fromUtf8(entry.d_name);
        if (name == "." || name == "..")
            continue;
        const QString child = path + "/" + name;
        if (entry.d_type == UDF_DT_DIR) {
            tree[child] = {true, 0, {}};
            subdirs << child;
            continue;
        }
        UDFFILE *file = udfread_file_open(udf, qPrintable(child));
        QVERIFY2(file, qPrintable(child));
        const qint64 size = udfread_file_size(file);
        QByteArray data(int(size), '\0');
        qint64 got = 0;
        while (got < size) {
            const ssize_t n = udfread_file_read(file, data.data() + got, size_t(size - got));
            if (n <= 0)
                break;
            got += n;
        }
        udfread_file_close(file);
        QCOMPARE(got, size);
        tree[child] = {false, quint64(size), data};
    }
    udfread_closedir(dir);
    for (const QString &d : subdirs)
        udfreadWalk(udf, d, tree);
}

// Our reader lists .. as an entry, and it is dropped here just as udfreadWalk drops . and ...
// Since Tree is a QMap, the order of the walk does not matter.
void ourUdfWalk(UdfParser &parser, const QString &path, Tree &tree)
{
    for (const UdfEntry &e : parser.listDirectory(path)) {
        if (e.name == "..")
            continue;
        const QString child = path + "/" + e.name;
        if (e.isDirectory()) {
            tree[child] = {true, 0, {}};
            ourUdfWalk(parser, child, tree);
        } else {
            tree[child] = {false, e.size, parser.readFileData(child, 0, qint64(e.size))};
        }
    }
}

void cdioWalk(iso9660_t *iso, const QString &path, Tree &tree)
{
    CdioISO9660FileList_t *list =
        iso9660_ifs_readdir(iso, path.isEmpty() ? "/" : qPrintable(path + "/"));
    QVERIFY2(list, qPrintable(path));
    QStringList subdirs;
    CdioListNode_t *node;
    _CDIO_LIST_FOREACH(node, list)
    {
        auto *stat = static_cast<iso9660_stat_t *>(_cdio_list_node_data(node));
        QString name = QString::fromUtf8(stat->filename);
        if (name == "." || name == "..")
            continue;
        // libiso9660 keeps the version suffix that our reader drops by design.
        if (name.endsWith(";1"))
            name.chop(2);
        const QString child = path + "/" + name;
        if (stat->type == iso9660_stat_s::_STAT_DIR) {
            tree[child] = {true, 0, {}};
            subdirs << child;
            continue;
        }
        // Reads whole 2048-byte sectors and then trims. A 9000-byte file reads 5 sectors (10240
        // bytes) and keeps 9000 of them. An empty file skips the read.
        QByteArray data(int((stat->size + 2047) / 2048 * 2048), '\0');
        if (stat->size > 0) {
            const long got =
                iso9660_iso_seek_read(iso, data.data(), stat->lsn, long(data.size() / 2048));
            QCOMPARE(qint64(got), qint64(data.size()));
        }
        data.truncate(int(stat->size));
        tree[child] = {false, stat->size, data};
    }
    iso9660_filelist_free(list);
    for (const QString &d : subdirs)
        cdioWalk(iso, d, tree);
}

// File bytes are taken straight from the image at extent × 2048 (extent 30 is offset 61440). This
// checks the extent and size our reader reports rather than its own read path.
void ourIsoWalk(Iso9660Parser &parser, const QString &image, const QString &path, Tree &tree)
{
    for (const IsoEntry &e : parser.listDirectory(path)) {
        // Skips the parent entry, which ISO 9660 names with the single byte 1.
        if (e.name == QString(QChar(1)))
            continue;
        const QString child = path + "/" + e.name;
        if (e.isDirectory()) {
            tree[child] = {true, 0, {}};
            ourIsoWalk(parser, image, child, tree);
        } else {
            tree[child] = {false, e.size, readFileRange(image, qint64(e.extent) * 2048, e.size)};
        }
    }
}

// The key lists are compared first, so a missing or extra path fails before any content check.
// Then each entry's kind, size and bytes are compared, with the path as the message.
void compareTrees(const Tree &ours, const Tree &theirs)
{
    QCOMPARE(ours.keys(), theirs.keys());
    for (auto it = theirs.begin(); it != theirs.end(); ++it) {
        const Node &mine = ours[it.key()];
        QVERIFY2(mine.dir == it->dir, qPrintable(it.key()));
        QVERIFY2(mine.size == it->size, qPrintable(it.key()));
        QVERIFY2(mine.data == it->data, qPrintable(it.key()));
    }
}

} // namespace

// Each data row names an image that initTestCase makes once in mDir.
class TestDiscCrossCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void udfAgreesWithLibudfread_data();
    void udfAgreesWithLibudfread();
    void isoAgreesWithLibiso9660_data();
    void isoAgreesWithLibiso9660();

private:
    QTemporaryDir mDir;
};

// The UDF image is made from the first 8 files in 5 folders, before the files that only the ISO
// images get are added. After that, CLIPINF holds 120 files of 1 to 833 bytes.
void TestDiscCrossCheck::initTestCase()
{
    QLoggingCategory::setFilterRules("lumavane.disc.debug=false");
    QVERIFY(mDir.isValid());
    const QString src = mDir.filePath("src");
    // 2 MiB + 5 bytes spans three writePatternFile chunks and ends inside a sector. The files of
    // 80 bytes and 1 byte cover tiny sizes.
    QVERIFY(writePatternFile(src + "/BDMV/STREAM/00000.m2ts", 2 * 1024 * 1024 + 5, 31));
    QVERIFY(writePatternFile(src + "/BDMV/STREAM/SSIF/00000.ssif", 9000, 32));
    QVERIFY(writePatternFile(src + "/BDMV/index.bdmv", 80, 33));
    QVERIFY(writePatternFile(src + "/VIDEO_TS/VTS_01_1.VOB", 100000, 34));
    QVERIFY(writePatternFile(src + "/VIDEO_TS/VIDEO_TS.IFO", 1, 35));
    for (int i = 0; i < 3; ++i)
        QVERIFY(writePatternFile(src + QString::asprintf("/BDMV/CLIPINF/%05d.clpi", i),
                                 quint64(i * 7 + 1), 36));
    QVERIFY(makeUdf(src, mDir.filePath("udf201.iso"), 40));
    // The ISO 9660 images also get an empty file and a folder of many sectors.
    QVERIFY(writePatternFile(src + "/VIDEO_TS/EMPTY.IFO", 0, 35));
    for (int i = 3; i < 120; ++i)
        QVERIFY(writePatternFile(src + QString::asprintf("/BDMV/CLIPINF/%05d.clpi", i),
                                 quint64(i * 7), 36));
    QVERIFY(makeIso(src, mDir.filePath("joliet.iso"), {"-J", "-joliet-long"}));
    // genisoimage without -R: 8-bit names only, which libiso9660 then reads too.
    QVERIFY(run("genisoimage", {"-quiet", "-o", mDir.filePath("plain.iso"), src}));

    UdfImageBuilder::Options options;
    // A large file of 5 MiB + 1 bytes, an odd size.
    options.largeFileSize = 5 * 1024 * 1024 + 1;
    // libudfread maps the metadata partition through the metadata file's
    // first extent only; our reader's own tests cover a split metadata file.
    options.splitMetadataFile = false;
    QVERIFY(UdfImageBuilder(options).build().writeTo(mDir.filePath("bd250.iso")));
    UdfImageBuilder::Options single;
    // Without the metadata partition: this is the one partition, short descriptors row.
    single.metadataPartition = false;
    QVERIFY(UdfImageBuilder(single).build().writeTo(mDir.filePath("single.iso")));
}

void TestDiscCrossCheck::udfAgreesWithLibudfread_data()
{
    QTest::addColumn<QString>("image");
    QTest::newRow("udf 2.50 builder") << "bd250.iso";
    QTest::newRow("mkudffs + udfclient") << "udf201.iso";
    QTest::newRow("one partition, short descriptors") << "single.iso";
}

// libudfread opens, walks and closes the image before our parser opens the same file.
void TestDiscCrossCheck::udfAgreesWithLibudfread()
{
    QFETCH(QString, image);
    const QString path = mDir.filePath(image);
    udfread *udf = udfread_init();
    QVERIFY(udf);
    QCOMPARE(udfread_open(udf, qPrintable(path)), 0);
    Tree theirs;
    udfreadWalk(udf, QString(), theirs);
    udfread_close(udf);

    UdfParser parser(path);
    Tree ours;
    ourUdfWalk(parser, QString(), ours);
    // Requiring more than 5 entries guards against two near-empty walks that would match
    // trivially.
    QVERIFY(theirs.size() > 5);
    compareTrees(ours, theirs);
}

void TestDiscCrossCheck::isoAgreesWithLibiso9660_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<int>("extensions");
    // The mask chooses which names libiso9660 reads: Joliet for joliet.iso, none for plain.iso.
    QTest::newRow("joliet") << "joliet.iso" << int(ISO_EXTENSION_JOLIET);
    QTest::newRow("8-bit") << "plain.iso" << int(ISO_EXTENSION_NONE);
}

void TestDiscCrossCheck::isoAgreesWithLibiso9660()
{
    QFETCH(QString, image);
    QFETCH(int, extensions);
    const QString path = mDir.filePath(image);
    iso9660_t *iso = iso9660_open_ext(qPrintable(path), iso_extension_mask_t(extensions));
    QVERIFY(iso);
    Tree theirs;
    cdioWalk(iso, QString(), theirs);
    iso9660_close(iso);

    Iso9660Parser parser(path);
    Tree ours;
    // The image path is passed too, for ourIsoWalk's direct reads from the file.
    ourIsoWalk(parser, path, QString(), ours);
    QVERIFY(theirs.size() > 5);
    compareTrees(ours, theirs);
}

QTEST_GUILESS_MAIN(TestDiscCrossCheck)
#include "tst_disccrosscheck.moc"
