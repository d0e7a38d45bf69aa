// The ContentDirectory without sockets: object IDs and their checks, Browse
// (metadata, children, paging, sorting, filter) over shares with folders,
// files and disc images made by real tools, the "Titles" of a DVD and a
// Blu-ray image, DIDL-Lite checked by xmllint against gupnp-av's schema,
// Search, the SOAP reader's bounds, the DVD title as one file, thumbnails.

#include "../../common/skip.h"
#include "didlcheck.h"
#include "mediafixture.h"

#include "core/disc/discreader.h"
#include "core/disc/dvdtitlereader.h"
#include "core/media/mediaprobe.h"
#include "core/media/thumbnailer.h"
#include "core/mediaserver/contentdirectory.h"
#include "core/mediaserver/contenttree.h"
#include "core/mediaserver/objectid.h"
#include "core/mediaserver/soapenvelope.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QtTest>

namespace {

using Args = QHash<QString, QString>;

QString b64(const QString &path)
{
    // Base64url of the UTF-8 path with no '=' padding, the form that object IDs carry after "p0_".
    // A padded form is refused in objectIds.
    return QString::fromLatin1(
        path.toUtf8().toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray sha256(const QByteArray &bytes)
{
    // Large buffers are compared by digest, so a mismatch prints two short hex strings.
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

bool setTime(const QString &path, int days)
{
    QFile f(path);
    // The file is opened read-write because setFileTime works on an open file. days counts from
    // now, and a negative value makes the file older.
    return f.open(QIODevice::ReadWrite) && f.setFileTime(QDateTime::currentDateTime().addDays(days),
                                                         QFileDevice::FileModificationTime);
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    // If the open fails, readAll gives an empty array, and the later size comparisons fail.
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The titles and ids of a DIDL-Lite result, in order.
QStringList titles(const QString &didl)
{
    QStringList out;
    // Titles are taken in document order. Only &amp; is unescaped, so titles holding other
    // entities would compare in their escaped form.
    static const QRegularExpression re("<dc:title>([^<]*)</dc:title>");
    auto it = re.globalMatch(didl);
    while (it.hasNext())
        out << it.next().captured(1).replace("&amp;", "&");
    return out;
}

QStringList ids(const QString &didl)
{
    QStringList out;
    // Captures the id attribute that directly follows the tag name. Results are in the same order
    // as titles(), so index i of one pairs with index i of the other.
    static const QRegularExpression re("<(?:item|container) id=\"([^\"]*)\"");
    auto it = re.globalMatch(didl);
    while (it.hasNext())
        out << it.next().captured(1);
    return out;
}

} // namespace

// Builds the fixture once in initTestCase. Tests that add files call tree.invalidate() before
// browsing, and again afterwards, so the tree rereads the disk and later tests see the original
// share.
class TestContentDirectory : public QObject
{
    Q_OBJECT

    QTemporaryDir tmp;
    MediaFixture fx;
    ContentTree tree;
    ContentDirectory cds{&tree};
    // The first base is the prefix of res URLs and the second the prefix of albumArtURI thumbnail
    // URLs, as folderToItem and thumbnailsInDidl check.
    const DidlWriter::Bases bases{"http://10.0.0.2:11008", "http://10.0.0.2:49000"};

    ContentDirectory::Reply browse(const QString &id, const QString &flag = "BrowseDirectChildren",
                                   int start = 0, int count = 0, const QString &sort = QString(),
                                   const QString &filter = "*")
    {
        // A count of 0 asks for everything from start onward: start 28 with count 0 on 30 children
        // returns 2.
        return cds.browse({{"ObjectID", id},
                           {"BrowseFlag", flag},
                           {"StartingIndex", QString::number(start)},
                           {"RequestedCount", QString::number(count)},
                           {"SortCriteria", sort},
                           {"Filter", filter}},
                          bases);
    }

    static QString out(const ContentDirectory::Reply &r, const QString &name)
    {
        // The value of the named output argument, or an empty string when the reply has none, as
        // in error replies.
        for (const auto &p : r.out)
            if (p.first == name)
                return p.second;
        return QString();
    }

    // The child of container whose title is title.
    QString childId(const QString &container, const QString &title)
    {
        const ContentDirectory::Reply r = browse(container);
        const QStringList t = titles(out(r, "Result"));
        const QStringList i = ids(out(r, "Result"));
        // If two children share a title, the first one wins. If none matches, the result is empty,
        // and browsing it later yields nothing.
        const int at = t.indexOf(title);
        return at < 0 ? QString() : i.value(at);
    }

private slots:
    void initTestCase()
    {
        // A missing tool skips the whole test case instead of failing it.
        for (const char *tool : {"ffmpeg", "xorriso", "mkudffs", "udfclient", "xmllint"})
            if (QStandardPaths::findExecutable(tool).isEmpty())
                LUMAVANE_SKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        QVERIFY(fx.make(tmp.path()));
        // Only share 0 is given to the tree, so the "Other" folder stays an unticked share 1.
        tree.setShares({{0, fx.movies}});
    }

    void objectIds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("root") << "0" << true;
        QTest::newRow("share") << "p0" << true;
        QTest::newRow("path") << "p0_" + b64("Clips/a b.mp4") << true;
        // Share 3 is not configured, yet the ID is valid: decode checks the form only, not whether
        // the object exists.
        QTest::newRow("dvd title") << "v3_" + b64("x/dvd.iso") + "_12" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("share 10") << "p10" << false;
        QTest::newRow("unknown kind") << "x0_" + b64("a") << false;
        QTest::newRow("dot dot") << "p0_" + b64("../outside/secret.mp3") << false;
        QTest::newRow("inner dot dot") << "p0_" + b64("Clips/../../x") << false;
        QTest::newRow("absolute") << "p0_" + b64("/etc/passwd") << false;
        QTest::newRow("empty segment") << "p0_" + b64("Clips//x") << false;
        // The NUL is embedded in the path itself before encoding.
        QTest::newRow("nul") << "p0_" + b64(QString("a") + QChar(0) + "b") << false;
        QTest::newRow("backslash") << "p0_" + b64("a\\b") << false;
        // The same bytes as a valid ID plus '=' padding, refused so that one path has only one
        // spelling.
        QTest::newRow("padding") << "p0_" + b64("ab") + "=" << false;
        QTest::newRow("not base64") << "p0_a/b" << false;
        QTest::newRow("plain slash") << "p0/etc" << false;
        // The bytes FF FE are not valid UTF-8, so the base64 decodes but the path does not.
        QTest::newRow("bad utf-8")
            << "p0_" + QString::fromLatin1(QByteArray("\xff\xfe")
                                               .toBase64(QByteArray::Base64UrlEncoding |
                                                         QByteArray::OmitTrailingEquals))
            << false;
        // Title numbers must fall in a range that excludes both 0 and 100, while 12 is accepted.
        QTest::newRow("title 0") << "v0_" + b64("dvd.iso") + "_0" << false;
        QTest::newRow("title 100") << "v0_" + b64("dvd.iso") + "_100" << false;
        QTest::newRow("too long") << "p0_" + QString(5000, 'A') << false;
    }

    void objectIds()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const ObjectId id = ObjectId::decode(text);
        QCOMPARE(id.isValid(), valid);
        // A valid ID must encode back to exactly the text it came from, so every object has a
        // single ID.
        if (valid)
            QCOMPARE(id.toString(), text);
    }

    void rootAndShare()
    {
        const ContentDirectory::Reply root = browse("0");
        QCOMPARE(root.error, 0);
        QCOMPARE(titles(out(root, "Result")), QStringList{"Movies ü"});
        QCOMPARE(out(root, "TotalMatches"), QString("1"));
        // Folders (and images) first, then items by name; what the push rule
        // does not take, hidden files and links out of the share never show.
        const ContentDirectory::Reply share = browse("p0");
        // Containers come first, including the images, which act as folders, then items, each
        // group by name ignoring case. notes.txt, .hidden.mp4 and link-out.mp3 are left out, and
        // deep.mkv shows only inside Sub.
        QCOMPARE(titles(out(share, "Result")),
                 (QStringList{"bd.iso", "Clips", "dvd.iso", "Sub", "photo.jpg", "song.mp3"}));
        QCOMPARE(out(share, "NumberReturned"), QString("6"));
        QCOMPARE(out(share, "TotalMatches"), QString("6"));
        // BrowseMetadata returns the share's own element, with its child count and the root as
        // parent.
        const QString meta = out(browse("p0", "BrowseMetadata"), "Result");
        QVERIFY2(meta.contains("childCount=\"6\""), qPrintable(meta));
        QVERIFY(meta.contains("parentID=\"0\""));
    }

    void folderToItem()
    {
        const QString clips = childId("p0", "Clips");
        const QString clip = childId(clips, "clip #1 ü.mp4");
        QVERIFY(!clip.isEmpty());
        const QString didl = out(browse(clip, "BrowseMetadata"), "Result");
        QVERIFY2(didl.contains("object.item.videoItem"), qPrintable(didl));
        QVERIFY(didl.contains(QString("parentID=\"%1\"").arg(clips)));
        // The res URL is the first base plus the file's absolute path, percent-encoded with / : &
        // [ ] kept. So a space becomes %20, '#' becomes %23 and ü becomes %C3%BC.
        const QString url = "http://10.0.0.2:11008" +
                            QUrl::toPercentEncoding(fx.movies + "/Clips/clip #1 ü.mp4", "/:&[]");
        QVERIFY2(didl.contains(">" + url + "</res>"), qPrintable(didl + "\n" + url));
        QVERIFY(didl.contains(
            QString("size=\"%1\"").arg(QFileInfo(fx.movies + "/Clips/clip #1 ü.mp4").size())));
        QVERIFY(didl.contains("protocolInfo=\"http-get:*:video/mp4:"));
    }

    void hostileIds_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("dot dot") << "p0_" + b64("../outside/secret.mp3");
        QTest::newRow("slash") << "p0_" + b64("/");
        // fx.outside is usable here because data functions run after initTestCase has built the
        // fixture.
        QTest::newRow("absolute") << "p0_" + b64(fx.outside + "/secret.mp3");
        QTest::newRow("nul") << "p0_" + b64(QString("song.mp3") + QChar(0));
        QTest::newRow("other share unticked") << "p1_" + b64("other.mp3");
        QTest::newRow("other share root") << "p1";
        QTest::newRow("link out of the share") << "p0_" + b64("link-out.mp3");
        QTest::newRow("file not listed") << "p0_" + b64("notes.txt");
        QTest::newRow("missing") << "p0_" + b64("nothing.mp4");
        QTest::newRow("inside image missing") << "p0_" + b64("dvd.iso/VIDEO_TS/NONE.VOB");
        // "t" names the Titles container, which only disc images have, so asking it of a folder
        // fails.
        QTest::newRow("titles of a folder") << "t0_" + b64("Clips");
        QTest::newRow("bd title outside STREAM") << "b0_" + b64("bd.iso/BDMV/index.bdmv");
        // The DVD has only two titles.
        QTest::newRow("dvd title missing") << "v0_" + b64("dvd.iso") + "_7";
        QTest::newRow("garbage") << "../../etc/passwd";
    }

    void hostileIds()
    {
        QFETCH(QString, id);
        for (const char *flag : {"BrowseMetadata", "BrowseDirectChildren"}) {
            const ContentDirectory::Reply r = browse(id, flag);
            // 701 is UPnP's "no such object". No output arguments at all means nothing about the
            // object leaks out.
            QCOMPARE(r.error, 701);
            QVERIFY(r.out.isEmpty());
        }
    }

    void paging()
    {
        const QString many = fx.movies + "/Many";
        QVERIFY(QDir().mkpath(many));
        // Thirty 10-byte files, named p00 to p29, so name order equals number order.
        for (int i = 0; i < 30; ++i)
            QVERIFY(DiscTestUtil::writePatternFile(
                many + QString("/p%1.jpg").arg(i, 2, 10, QChar('0')), 10, i));
        tree.invalidate();
        const QString id = childId("p0", "Many");
        // Start 10 with count 5 gives p10 to p14, and TotalMatches still reports all 30.
        const ContentDirectory::Reply page = browse(id, "BrowseDirectChildren", 10, 5);
        QCOMPARE(titles(out(page, "Result")),
                 (QStringList{"p10.jpg", "p11.jpg", "p12.jpg", "p13.jpg", "p14.jpg"}));
        QCOMPARE(out(page, "NumberReturned"), QString("5"));
        QCOMPARE(out(page, "TotalMatches"), QString("30"));
        QCOMPARE(out(browse(id, "BrowseDirectChildren", 28, 0), "NumberReturned"), QString("2"));
        // A start past the end returns an empty page, not an error.
        QCOMPARE(out(browse(id, "BrowseDirectChildren", 40, 5), "NumberReturned"), QString("0"));
        const ContentDirectory::Reply huge = cds.browse({{"ObjectID", id},
                                                         {"BrowseFlag", "BrowseDirectChildren"},
                                                         {"StartingIndex", "0"},
                                                         {"RequestedCount", "2147483647"},
                                                         {"Filter", "*"},
                                                         {"SortCriteria", ""}},
                                                        bases);
        // An INT_MAX count is simply capped to the 30 that exist.
        QCOMPARE(out(huge, "NumberReturned"), QString("30"));
        // Both a negative start and an unknown browse flag give 402, UPnP's invalid-args error.
        QCOMPARE(browse(id, "BrowseDirectChildren", -1, 5).error, 402);
        QCOMPARE(browse(id, "BrowseSideways").error, 402);
        QDir(many).removeRecursively();
        tree.invalidate();
    }

    void sorting()
    {
        const QString clips = childId("p0", "Clips");
        QVERIFY(QFile::copy(fx.movies + "/song.mp3", fx.movies + "/Clips/b older.mp3"));
        QVERIFY(QFile::copy(fx.movies + "/song.mp3", fx.movies + "/Clips/a newer.mp3"));
        // The guard removes the copies and rereads the tree even when a QCOMPARE returns early.
        auto cleanup = qScopeGuard([this]() {
            QFile::remove(fx.movies + "/Clips/b older.mp3");
            QFile::remove(fx.movies + "/Clips/a newer.mp3");
            tree.invalidate();
        });
        // Modification times are set to 3 days ago for b older, 1 day ahead for a newer, and 1 day
        // ago for the clip. So newest first is a newer, then the clip, then b older, which differs
        // from the name order.
        QVERIFY(setTime(fx.movies + "/Clips/b older.mp3", -3));
        QVERIFY(setTime(fx.movies + "/Clips/a newer.mp3", 1));
        QVERIFY(setTime(fx.movies + "/Clips/clip #1 ü.mp4", -1));
        tree.invalidate();
        QCOMPARE(titles(out(browse(clips, "BrowseDirectChildren", 0, 0, "+dc:title"), "Result")),
                 (QStringList{"a newer.mp3", "b older.mp3", "clip #1 ü.mp4"}));
        QCOMPARE(titles(out(browse(clips, "BrowseDirectChildren", 0, 0, "-dc:title"), "Result")),
                 (QStringList{"clip #1 ü.mp4", "b older.mp3", "a newer.mp3"}));
        QCOMPARE(titles(out(browse(clips, "BrowseDirectChildren", 0, 0, "-dc:date"), "Result")),
                 (QStringList{"a newer.mp3", "clip #1 ü.mp4", "b older.mp3"}));
        // Folders stay first whatever the order asked for.
        const QStringList byDate =
            titles(out(browse("p0", "BrowseDirectChildren", 0, 0, "-dc:date"), "Result"));
        // The last two are the share's only items. They are compared as a set because both keep
        // the fixture's near-equal times.
        QCOMPARE(byDate.mid(byDate.size() - 2).toSet(), (QSet<QString>{"photo.jpg", "song.mp3"}));
        // Sorting by a property that is not supported gives 709.
        QCOMPARE(browse(clips, "BrowseDirectChildren", 0, 0, "+upnp:artist").error, 709);
    }

    void filter()
    {
        const QString clip = childId(childId("p0", "Clips"), "clip #1 ü.mp4");
        // With the filter "dc:title", the title and the required class stay, while res and dc:date
        // are dropped.
        const QString bare = out(browse(clip, "BrowseMetadata", 0, 0, "", "dc:title"), "Result");
        QVERIFY(bare.contains("<dc:title>"));
        QVERIFY(bare.contains("<upnp:class>"));
        QVERIFY(!bare.contains("<res"));
        QVERIFY(!bare.contains("<dc:date>"));
        // "res@size" brings in the res element with its size attribute, but nothing else optional.
        const QString res = out(browse(clip, "BrowseMetadata", 0, 0, "", "res@size"), "Result");
        QVERIFY(res.contains("<res ") && res.contains("size=\""));
        QVERIFY(!res.contains("<dc:date>"));
    }

    void dvdImage()
    {
        const QString dvd = childId("p0", "dvd.iso");
        // An image lists a synthetic "Titles" container first, then its real folders.
        QCOMPARE(titles(out(browse(dvd), "Result")),
                 (QStringList{"Titles", "AUDIO_TS", "VIDEO_TS"}));
        const QString titleIds = childId(dvd, "Titles");
        const ContentDirectory::Reply t = browse(titleIds);
        // Longest first: set 1, over three parts, then set 2.
        QCOMPARE(titles(out(t, "Result")), (QStringList{"Title 1", "Title 2"}));
        const QString didl = out(t, "Result");
        const qint64 total = QFileInfo(fx.title1Source()).size();
        // Title 1's size is the whole title1.vob, the sum of its three parts.
        QVERIFY2(didl.contains(QString("size=\"%1\"").arg(total)), qPrintable(didl));
        // The res points at a VTS_01.VOB that is not on the disc, the title served as one file.
        QVERIFY(didl.contains("dvd.iso/VIDEO_TS/VTS_01.VOB</res>"));
        QVERIFY(didl.contains("protocolInfo=\"http-get:*:video/mpeg:"));
        // Browsed like a folder, the VOB parts are items of their own.
        const QString videoTs = childId(dvd, "VIDEO_TS");
        QCOMPARE(titles(out(browse(videoTs), "Result")),
                 (QStringList{"VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_01_2.VOB", "VTS_01_3.VOB",
                              "VTS_02_1.VOB"}));
        // The first id in the Titles listing is Title 1, whose parent must be the Titles
        // container.
        const QString meta = out(browse(ids(didl).first(), "BrowseMetadata"), "Result");
        QVERIFY(meta.contains(QString("parentID=\"%1\"").arg(titleIds)));
    }

    void blurayImage()
    {
        const QString bd = childId("p0", "bd.iso");
        QCOMPARE(titles(out(browse(bd), "Result")), (QStringList{"Titles", "BDMV"}));
        const QString streams = out(browse(childId(bd, "Titles")), "Result");
        QCOMPARE(titles(streams), (QStringList{"00001.m2ts", "00002.m2ts"}));
        QVERIFY(streams.contains("bd.iso/BDMV/STREAM/00001.m2ts</res>"));
        // The MIME type used for the Blu-ray streams, which ffmpeg wrote in m2ts mode.
        QVERIFY(streams.contains("video/vnd.dlna.mpeg-tts"));
    }

    void didlIsValid_data()
    {
        QTest::addColumn<QString>("path"); // titles from the root, "/" between
        QTest::newRow("root") << "";
        QTest::newRow("share") << "Movies ü";
        QTest::newRow("folder") << "Movies ü/Clips";
        QTest::newRow("dvd") << "Movies ü/dvd.iso";
        QTest::newRow("dvd titles") << "Movies ü/dvd.iso/Titles";
        QTest::newRow("bd titles") << "Movies ü/bd.iso/Titles";
        QTest::newRow("bd stream folder") << "Movies ü/bd.iso/BDMV/STREAM";
    }

    void didlIsValid()
    {
        QFETCH(QString, path);
        QString id = "0";
        // Each step looks up the next title among the children. An empty id stays empty, because
        // browsing it returns no result.
        for (const QString &part : path.split('/', Qt::SkipEmptyParts))
            id = childId(id, part);
        QVERIFY(!id.isEmpty());
        for (const char *flag : {"BrowseMetadata", "BrowseDirectChildren"}) {
            const QString didl = out(browse(id, flag), "Result");
            const QString error = DidlCheck::validate(didl);
            // Both the object itself and its children must pass the schema.
            QVERIFY2(error.isEmpty(), qPrintable(error + "\n" + didl.left(3000)));
        }
    }

    void thumbnailsInDidl()
    {
        // A tree whose thumbnails are all "ready" shows albumArtURI for
        // videos and pictures, with the DLNA profile.
        ContentTree withThumbs;
        withThumbs.setShares({{0, fx.movies}});
        // Every thumbnail reports as ready, so albumArtURI appears wherever a thumbnail is
        // offered.
        withThumbs.setThumbnailLookup([](const QString &, qint64, qint64) { return true; });
        ContentDirectory c(&withThumbs);
        const ContentDirectory::Reply r = c.browse(
            {{"ObjectID", "p0"}, {"BrowseFlag", "BrowseDirectChildren"}, {"Filter", "*"}}, bases);
        const QString didl = out(r, "Result");
        int tagged = 0;
        const QString error = DidlCheck::validate(didl, &tagged);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // Among the share's direct children only photo.jpg is a picture or video; the clip is
        // inside Clips.
        QCOMPARE(tagged, 1); // photo.jpg; the song has none
        QVERIFY(didl.contains(
            "<upnp:albumArtURI dlna:profileID=\"JPEG_TN\">http://10.0.0.2:49000/upnp/thumb/p0_"));
        // The check has teeth: without the root's xmlns:dlna, or with the
        // attribute in another namespace, the same document is refused.
        QString undeclared = didl;
        // remove() changes the copy in place, so an inequality proves the declaration was there to
        // remove.
        QVERIFY(undeclared.remove(" xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"") != didl);
        QVERIFY(!DidlCheck::validate(undeclared).isEmpty());
        QString otherNamespace = didl;
        otherNamespace.replace("xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"",
                               "xmlns:dlna=\"urn:example:other\"");
        QVERIFY(!DidlCheck::validate(otherNamespace).isEmpty());
    }

    void search_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("videos")
            << "upnp:class derivedfrom \"object.item.videoItem\" and dc:title contains \"clip\""
            << QStringList{"clip #1 ü.mp4"};
        QTest::newRow("music") << "upnp:class derivedfrom \"object.item.audioItem\""
                               << QStringList{"song.mp3"};
        QTest::newRow("title any case")
            << "dc:title contains \"DEEP\"" << QStringList{"deeper", "deep.mkv"};
        QTest::newRow("or and parentheses")
            << "(dc:title contains \"photo\" or dc:title contains \"song\") and upnp:class "
               "derivedfrom \"object.item\""
            << QStringList{"photo.jpg", "song.mp3"};
        QTest::newRow("streams in images")
            << "dc:title contains \"m2ts\""
            << QStringList{"00001.m2ts", "00002.m2ts", "00001.m2ts", "00002.m2ts"};
    }

    void search()
    {
        QFETCH(QString, criteria);
        QFETCH(QStringList, found);
        const ContentDirectory::Reply r = cds.search({{"ContainerID", "0"},
                                                      {"SearchCriteria", criteria},
                                                      {"Filter", "*"},
                                                      {"StartingIndex", "0"},
                                                      {"RequestedCount", "0"},
                                                      {"SortCriteria", "+dc:title"}},
                                                     bases);
        QCOMPARE(r.error, 0);
        QStringList got = titles(out(r, "Result"));
        QStringList want = found;
        // Both lists are sorted, so the comparison ignores order but still counts duplicates.
        got.sort();
        want.sort();
        QCOMPARE(got, want);
        QCOMPARE(out(r, "TotalMatches"), QString::number(found.size()));
        QVERIFY(DidlCheck::validate(out(r, "Result")).isEmpty());
    }

    void searchRefused_data()
    {
        QTest::addColumn<QString>("criteria");
        QTest::newRow("unsupported property") << "upnp:artist = \"x\"";
        QTest::newRow("unterminated") << "dc:title contains \"x";
        QTest::newRow("dangling and") << "dc:title contains \"x\" and";
        // Forty levels of nested parentheses.
        QTest::newRow("too deep") << QString(40, '(') + "dc:title contains \"x\"" +
                                         QString(40, ')');
        // The criteria run to over 2000 characters.
        QTest::newRow("too long") << "dc:title contains \"" + QString(2000, 'x') + "\"";
    }

    void searchRefused()
    {
        QFETCH(QString, criteria);
        const ContentDirectory::Reply r =
            cds.search({{"ContainerID", "0"}, {"SearchCriteria", criteria}}, bases);
        QCOMPARE(r.error, 708);
    }

    void soapBounds_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("accepted");
        const QByteArray head =
            "<?xml version=\"1.0\"?><s:Envelope "
            "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body><u:Browse "
            "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">";
        // head opens the Browse element, and tail closes it and the envelope.
        const QByteArray tail = "</u:Browse></s:Body></s:Envelope>";
        QTest::newRow("valid")
            << head + "<ObjectID>0</ObjectID><BrowseFlag>BrowseMetadata</BrowseFlag>" + tail
            << true;
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">";
        // Each lolN is ten references to the one before it, so lol9 expands to 10^9 copies of
        // "lol".
        for (int i = 1; i < 10; ++i)
            laughs += QString("<!ENTITY lol%1 \"%2\">")
                          .arg(i)
                          .arg(QString("&lol%1;")
                                   .arg(i - 1 ? QString::number(i - 1) : QString())
                                   .repeated(10))
                          .toUtf8();
        // mid(21) skips head's 21-character XML declaration, because laughs already begins with
        // one before its DOCTYPE.
        laughs += "]>" + head.mid(21) + "<ObjectID>&lol9;</ObjectID>" + tail;
        QTest::newRow("billion laughs") << laughs << false;
        QTest::newRow("external entity")
            << "<?xml version=\"1.0\"?><!DOCTYPE x [<!ENTITY e SYSTEM \"file:///etc/passwd\">]>" +
                   head.mid(21) + "<ObjectID>&e;</ObjectID>" + tail
            << false;
        QTest::newRow("10000 deep")
            << head + QByteArray("<a>").repeated(10000) + QByteArray("</a>").repeated(10000) + tail
            << false;
        // A 70000-byte ObjectID is more than 64 KiB (65536 bytes).
        QTest::newRow("over 64 KiB")
            << head + "<ObjectID>" + QByteArray(70000, 'x') + "</ObjectID>" + tail << false;
        // A second Browse element in the same body.
        QTest::newRow("two actions")
            << head + "</u:Browse><u:Browse xmlns:u=\"x\">" + tail << false;
        QTest::newRow("not xml") << QByteArray("GET / HTTP/1.0") << false;
    }

    void soapBounds()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, accepted);
        SoapEnvelope::Request request;
        QString why;
        QCOMPARE(SoapEnvelope::parse(body, &request, &why), accepted);
        if (accepted) {
            QCOMPARE(request.action, QString("Browse"));
            QCOMPARE(request.args.value("BrowseFlag"), QString("BrowseMetadata"));
        } else {
            // A refused body leaves no entity expansion in the arguments.
            QVERIFY(!request.args.value("ObjectID").contains("lol"));
        }
    }

    void imageItemsProbed()
    {
        // A DVD whose first title set is the larger and the shorter one (2 s
        // finely quantized against 6 s coarsely), and a clip in a folder.
        QTemporaryDir dir;
        const QString src = dir.filePath("src");
        const QString share = dir.filePath("share");
        QVERIFY(QDir().mkpath(src + "/VIDEO_TS") && QDir().mkpath(src + "/EXTRA") &&
                QDir().mkpath(share));
        // The quantizer sets the bytes per second: q 1 is fine and large, q 31 coarse and small.
        const auto vob = [](int seconds, const char *quantizer, const QString &file) {
            return MediaFixture::ffmpeg(
                {"-f", "lavfi", "-i",
                 QString("testsrc2=size=352x288:rate=25:duration=%1").arg(seconds), "-c:v",
                 "mpeg2video", "-q:v", quantizer, "-f", "vob", file});
        };
        QVERIFY(vob(2, "1", src + "/VIDEO_TS/VTS_01_1.VOB"));
        QVERIFY(vob(6, "31", src + "/VIDEO_TS/VTS_02_1.VOB"));
        // The 2-second set must be the larger file, so ordering by size and ordering by duration
        // disagree.
        QVERIFY(QFileInfo(src + "/VIDEO_TS/VTS_01_1.VOB").size() >
                QFileInfo(src + "/VIDEO_TS/VTS_02_1.VOB").size());
        QVERIFY(MediaFixture::ffmpeg({"-f", "lavfi", "-i",
                                      "testsrc=size=160x120:rate=25:duration=1", "-c:v", "libx264",
                                      "-preset", "ultrafast", src + "/EXTRA/clip.mp4"}));
        QVERIFY(DiscTestUtil::makeIso(src, share + "/dvd.iso", {}));

        // The media server's lookup: what is known, the rest asked for.
        MediaProbe probe;
        ContentTree t;
        t.setShares({{0, share}});
        // A known result is returned at once. A miss queues a probe and returns false, so listings
        // show what is known without waiting.
        t.setInfoLookup([&probe](const QString &path, qint64 size, qint64 mtime, MediaInfo *info) {
            if (probe.lookup(path, size, mtime, info))
                return true;
            probe.request(path);
            return false;
        });
        ContentDirectory c(&t);
        const auto list = [&](const QString &id) {
            return out(
                c.browse(
                    {{"ObjectID", id}, {"BrowseFlag", "BrowseDirectChildren"}, {"Filter", "*"}},
                    bases),
                "Result");
        };
        // The IDs are built directly; the listings below are what queue the probes.
        const QString titlesId = ObjectId::titles(0, "dvd.iso").toString();
        const QString extraId = ObjectId::forPath(0, "dvd.iso/EXTRA").toString();
        // Before the probe: by size, without durations.
        QSignalSpy drained(&probe, &MediaProbe::drained);
        QString before = list(titlesId);
        QCOMPARE(titles(before), (QStringList{"Title 1", "Title 2"}));
        QVERIFY(!before.contains("duration="));
        QVERIFY(!list(extraId).contains("resolution="));
        QVERIFY(drained.wait(60000));
        // drained may come before every queued file is done, so waiting goes on while anything is
        // pending.
        while (probe.pending() > 0)
            QVERIFY(drained.wait(60000));

        // After it: by duration, with what ffmpeg was told to make.
        const QString after = list(titlesId);
        // Now sorted by duration: Title 2 (6 s) comes before Title 1 (2 s), the reverse of the
        // size order.
        QCOMPARE(titles(after), (QStringList{"Title 2", "Title 1"}));
        // Requires duration and resolution on the same res and captures the seconds from
        // H:MM:SS.mmm.
        static const QRegularExpression res("duration=\"0:00:(\\d\\d\\.\\d{3})\"[^>]*"
                                            "resolution=\"352x288\"");
        QList<double> seconds;
        auto it = res.globalMatch(after);
        while (it.hasNext())
            seconds << it.next().captured(1).toDouble();
        QCOMPARE(seconds.size(), 2);
        QVERIFY2(qAbs(seconds[0] - 6) < 0.6 && qAbs(seconds[1] - 2) < 0.6, qPrintable(after));
        QVERIFY2(list(extraId).contains("resolution=\"160x120\""), qPrintable(list(extraId)));
        QVERIFY(DidlCheck::validate(after).isEmpty());
    }

    void dvdTitleAsOneFile()
    {
        std::unique_ptr<DiscReader> reader =
            DvdTitleReader::wrap(DiscReader::open(fx.movies + "/dvd.iso"));
        QVERIFY(reader);
        const QByteArray whole = fileBytes(fx.title1Source());
        const DiscEntry e = reader->entryInfo("/VIDEO_TS/VTS_01.VOB");
        QVERIFY(e.found);
        QCOMPARE(e.size, qint64(whole.size()));
        QByteArray all(whole.size(), 0);
        QCOMPARE(reader->read("/VIDEO_TS/VTS_01.VOB", 0, all.size(), all.data()),
                 qint64(all.size()));
        QCOMPARE(sha256(all), sha256(whole));
        // A range across the boundary of the first and second part.
        const qint64 at = MediaFixture::vts1Parts[0] - 1000;
        QByteArray cross(5000, 0);
        QCOMPARE(reader->read("/VIDEO_TS/VTS_01.VOB", at, cross.size(), cross.data()),
                 qint64(5000));
        QCOMPARE(cross, whole.mid(at, 5000));
        // Runs for sendfile never cross a part.
        qint64 position = 0, run = 0;
        QVERIFY(reader->locate("/VIDEO_TS/VTS_01.VOB", at, 5000, &position, &run));
        // From 499000, exactly 1000 bytes remain in the first part, so the run stops there.
        QCOMPARE(run, qint64(1000));
    }

    void thumbnails_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("video 320x240") << "Clips/clip #1 ü.mp4" << QSize(160, 120);
        // The width is fixed at 160 and the aspect kept: 360 × 160 / 640 = 90.
        QTest::newRow("picture 640x360") << "photo.jpg" << QSize(160, 90);
        QTest::newRow("song") << "song.mp3" << QSize();
        QTest::newRow("text") << "notes.txt" << QSize();
    }

    void thumbnails()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const QByteArray jpeg = Thumbnailer::make(fx.movies + "/" + file);
        // An empty result is expected exactly for the song and the text file.
        QCOMPARE(jpeg.isEmpty(), size.isEmpty());
        if (size.isEmpty())
            return;
        // ffprobe, not our code, says what the bytes are.
        const QString out = tmp.filePath("thumb.jpg");
        QFile f(out);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
        f.close();
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "stream=codec_name,width,height",
                                "-of", "csv=p=0", out});
        QVERIFY(probe.waitForFinished(10000));
        QCOMPARE(QString(probe.readAll()).trimmed(),
                 QString("mjpeg,%1,%2").arg(size.width()).arg(size.height()));
    }
};

// A core application with no GUI gives the event loop that QSignalSpy waits and the probe's
// workers need.
QTEST_GUILESS_MAIN(TestContentDirectory)
#include "tst_contentdirectory.moc"
