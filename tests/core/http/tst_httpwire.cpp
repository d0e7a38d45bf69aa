// The file server's wire formats without sockets: byte ranges, request paths,
// the access check, the peer check and the listing pages.

#include "core/base/config.h"
#include "core/http/accesscheck.h"
#include "core/http/folderoffer.h"
#include "core/http/httppath.h"
#include "core/http/httprange.h"
#include "core/http/listingpage.h"
#include "core/http/peercheck.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/time.h>

namespace {
// Sets both the access and the modification time of path to the whole seconds of time, with
// microseconds zero; returns true when utimes succeeds.
bool setModified(const QString &path, const QDateTime &time)
{
    const struct timeval tv[2] = {{time_t(time.toSecsSinceEpoch()), 0},
                                  {time_t(time.toSecsSinceEpoch()), 0}};
    return ::utimes(QFile::encodeName(path).constData(), tv) == 0;
}
} // namespace

class TstHttpWire : public QObject
{
    Q_OBJECT
    Config config{QString()};
    // The offer is built over config, and the tests expect keys set in config afterwards to show
    // up in offeredFolders() and sharedFolders().
    FolderOffer offer{&config};

private slots:
    // A peer is allowed on loopback, inside the subnet of a listed interface, or when listed
    // through setAllowedAddresses. V4-mapped IPv6 forms are judged as their IPv4 address.
    void peerCheck_data()
    {
        QTest::addColumn<QString>("peer");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("loopback") << "127.0.0.1" << true;
        QTest::newRow("loopback elsewhere in 127/8") << "127.3.2.1" << true;
        QTest::newRow("loopback v6") << "::1" << true;
        QTest::newRow("loopback v4-mapped") << "::ffff:127.0.0.1" << true;
        QTest::newRow("same subnet") << "192.168.1.77" << true;
        QTest::newRow("same subnet v4-mapped") << "::ffff:192.168.1.77" << true;
        QTest::newRow("other interface's subnet") << "10.77.0.200" << true;
        QTest::newRow("routed private") << "192.168.2.77" << false;
        QTest::newRow("routed public") << "8.8.8.8" << false;
        QTest::newRow("routed v6") << "2001:db8::5" << false;
        QTest::newRow("linked TV outside the subnets") << "192.168.1.200" << true;
        QTest::newRow("linked TV v4-mapped") << "::ffff:192.168.1.200" << true;
    }

    void peerCheck()
    {
        QFETCH(QString, peer);
        QFETCH(bool, allowed);
        // A machine whose netmask (/25) leaves the TV at .200 outside it.
        int reads = 0;
        // The reader counts its calls so the loop below can bound how often the interface list is
        // read.
        PeerCheck check([&reads]() {
            ++reads;
            return LanNetworks::fromList(
                {{QHostAddress("127.0.0.1"), 8, "lo", 1, true, false},
                 {QHostAddress("192.168.1.10"), 25, "eth0", 2, false, true},
                 {QHostAddress("10.77.0.1"), 24, "eth1", 3, false, true}});
        });
        check.setAllowedAddresses({QHostAddress("192.168.1.200")});
        QCOMPARE(check.allowed(QHostAddress(peer)), allowed);
        // A flood of refused peers does not read the interfaces each time:
        // at most once a second.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 1000; ++i)
            check.allowed(QHostAddress("192.168.2.77"));
        // The bound allows two reads plus one per missRefreshMs elapsed. For example, with an
        // interval of 1000 ms, a 40 ms loop allows at most 2 reads.
        QVERIFY(reads <= 2 + clock.elapsed() / PeerCheck::missRefreshMs);
    }

    // config and offer are fields kept across tests, so each row starts by clearing every share
    // and the push folder.
    void init()
    {
        config.clear();
        offer.setLastPushDir(QString());
    }

    // kind is Whole, Partial or Unsatisfiable. first and last matter only for Partial rows, and
    // contentRange only for rows that are not Whole.
    void range_data()
    {
        QTest::addColumn<QString>("header");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("first");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QString>("contentRange");
        const int W = HttpRange::Whole, P = HttpRange::Partial, U = HttpRange::Unsatisfiable;
        QTest::newRow("absent") << "" << 1000LL << W << 0LL << -1LL << "";
        QTest::newRow("100-199") << "bytes=100-199" << 1000LL << P << 100LL << 199LL
                                 << "bytes 100-199/1000";
        QTest::newRow("100-") << "bytes=100-" << 1000LL << P << 100LL << 999LL
                              << "bytes 100-999/1000";
        // A range from 0 with no end asks for everything, so it is treated as the whole file
        // rather than a partial answer.
        QTest::newRow("0- is plain") << "bytes=0-" << 1000LL << W << 0LL << -1LL << "";
        // A suffix range counts from the end: -500 on 1000 bytes gives 1000 - 500 = 500 up to 999.
        // Longer suffixes are clamped to byte 0.
        QTest::newRow("suffix -500")
            << "bytes=-500" << 1000LL << P << 500LL << 999LL << "bytes 500-999/1000";
        QTest::newRow("suffix longer than file")
            << "bytes=-5000" << 1000LL << P << 0LL << 999LL << "bytes 0-999/1000";
        QTest::newRow("suffix 0") << "bytes=-0" << 1000LL << U << 0LL << -1LL << "bytes */1000";
        // Several ranges are served as one span from the first start to the end of the file; when
        // that start is 0, the span is the whole file.
        QTest::newRow("multi from 0") << "bytes=0-99,200-299" << 1000LL << W << 0LL << -1LL << "";
        // Units other than bytes fall back to the whole file, while the unit name itself matches
        // case-insensitively.
        QTest::newRow("other unit") << "items=0-9" << 1000LL << W << 0LL << -1LL << "";
        QTest::newRow("unit in capitals")
            << "Bytes=100-199" << 1000LL << P << 100LL << 199LL << "bytes 100-199/1000";
        QTest::newRow("multi from 100")
            << "bytes=100-199,300-399" << 1000LL << P << 100LL << 999LL << "bytes 100-999/1000";
        // An end beyond the file is clamped to size - 1 = 999.
        QTest::newRow("end clamped")
            << "bytes=900-5000" << 1000LL << P << 900LL << 999LL << "bytes 900-999/1000";
        QTest::newRow("one byte") << "bytes=0-0" << 1000LL << P << 0LL << 0LL << "bytes 0-0/1000";
        QTest::newRow("last byte")
            << "bytes=999-999" << 1000LL << P << 999LL << 999LL << "bytes 999-999/1000";
        // A start at or beyond the size is unsatisfiable: on a 1000-byte file the last byte is
        // 999.
        QTest::newRow("start at end")
            << "bytes=1000-" << 1000LL << U << 0LL << -1LL << "bytes */1000";
        QTest::newRow("start past end")
            << "bytes=5000-6000" << 1000LL << U << 0LL << -1LL << "bytes */1000";
        // Malformed headers fall back to the whole file rather than an error: reversed bounds,
        // non-digits, a doubled minus, a start too large for 64 bits, or a missing unit.
        QTest::newRow("end before start") << "bytes=200-100" << 1000LL << W << 0LL << -1LL << "";
        QTest::newRow("garbage") << "bytes=abc" << 1000LL << W << 0LL << -1LL << "";
        QTest::newRow("negative start") << "bytes=--5" << 1000LL << W << 0LL << -1LL << "";
        QTest::newRow("overflow") << "bytes=99999999999999999999-" << 1000LL << W << 0LL << -1LL
                                  << "";
        QTest::newRow("no unit") << "=100-200" << 1000LL << W << 0LL << -1LL << "";
        // Blanks around the numbers and the dash are tolerated.
        QTest::newRow("blanks") << "bytes= 100 - 199 " << 1000LL << P << 100LL << 199LL
                                << "bytes 100-199/1000";
        QTest::newRow("empty file, 0-") << "bytes=0-" << 0LL << W << 0LL << -1LL << "";
        QTest::newRow("empty file, 0-10") << "bytes=0-10" << 0LL << U << 0LL << -1LL << "bytes */0";
        // Sizes above 4294967296 = 2^32 need 64-bit offsets; the range ends at 4294967295.
        QTest::newRow("big file") << "bytes=3000000000-" << 4294967296LL << P << 3000000000LL
                                  << 4294967295LL << "bytes 3000000000-4294967295/4294967296";
    }

    void range()
    {
        QFETCH(QString, header);
        QFETCH(qint64, size);
        QFETCH(int, kind);
        QFETCH(qint64, first);
        QFETCH(qint64, last);
        QFETCH(QString, contentRange);
        const HttpRange r = HttpRange::parse(header, size);
        QCOMPARE(int(r.kind()), kind);
        if (kind == HttpRange::Partial) {
            QCOMPARE(r.first(), first);
            QCOMPARE(r.last(), last);
            // length is inclusive, so 100-199 gives 199 - 100 + 1 = 100 bytes.
            QCOMPARE(r.length(), last - first + 1);
        }
        if (kind != HttpRange::Whole)
            QCOMPARE(r.contentRange(), contentRange);
    }

    // Escapes are decoded once as UTF-8. ok is false when the result holds a NUL or the bytes are
    // not valid UTF-8, as in the overlong, lone continuation and surrogate rows.
    void decode_data()
    {
        QTest::addColumn<QString>("escaped");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("decoded");
        QTest::newRow("plain") << "/a/b.mkv" << true << "/a/b.mkv";
        QTest::newRow("blank") << "/a%20b.mkv" << true << "/a b.mkv";
        QTest::newRow("utf-8") << "/%C3%A4.mkv" << true << QString::fromUtf8("/ä.mkv");
        // Decoding is a single pass: %25 becomes '%', and the "%2e" it forms stays as text.
        QTest::newRow("once only") << "/%252e%252e" << true << "/%2e%2e";
        // A '%' not followed by two hex digits is kept literally instead of failing.
        QTest::newRow("lone percent") << "/a b%.mp4" << true << "/a b%.mp4";
        QTest::newRow("percent at end") << "/a%" << true << "/a%";
        // An escaped slash decodes to a real '/', so it separates path segments like any other
        // slash.
        QTest::newRow("escaped slash") << "/a%2fb" << true << "/a/b";
        QTest::newRow("nul") << "/a%00b" << false << "";
        QTest::newRow("overlong slash") << "/a%c0%afb" << false << "";
        QTest::newRow("overlong dot") << "/%c0%ae%c0%ae/x" << false << "";
        QTest::newRow("lone continuation") << "/%80" << false << "";
        QTest::newRow("surrogate") << "/%ed%a0%80" << false << "";
    }

    void decode()
    {
        QFETCH(QString, escaped);
        QFETCH(bool, ok);
        QFETCH(QString, decoded);
        QString out;
        QCOMPARE(HttpPath::decode(escaped, &out), ok);
        if (ok)
            QCOMPARE(out, decoded);
    }

    // normalize resolves ".", ".." and doubled slashes on absolute paths, and ".." never climbs
    // above the root.
    void normalize_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("plain") << "/home/u/a.mkv"
                               << "/home/u/a.mkv";
        QTest::newRow("dots") << "/srv/share/../../etc/passwd"
                              << "/etc/passwd";
        QTest::newRow("above root") << "/../../../etc"
                                    << "/etc";
        QTest::newRow("dot") << "/srv/./share/."
                             << "/srv/share";
        QTest::newRow("doubled slashes") << "//srv///share//"
                                         << "/srv/share";
        QTest::newRow("root") << "/"
                              << "/";
        // A leading slash before a drive letter is dropped and the drive acts as the root, so
        // /C:/Movies/../../x stops at C:/ and gives C:/x.
        QTest::newRow("drive") << "/C:/Movies/a.mkv"
                               << "C:/Movies/a.mkv";
        QTest::newRow("drive dots") << "/C:/Movies/../../x"
                                    << "C:/x";
        // Only segments that are exactly "." or ".." are resolved; "..b" and "c.." stay as they
        // are.
        QTest::newRow("dots not a segment") << "/a/..b/c.."
                                            << "/a/..b/c..";
        // A path that does not start with '/' is rejected with an empty result.
        QTest::newRow("relative") << "a/b"
                                  << "";
        QTest::newRow("empty") << ""
                               << "";
    }

    void normalize()
    {
        QFETCH(QString, path);
        QFETCH(QString, normalized);
        QCOMPARE(HttpPath::normalize(path), normalized);
    }

    // admitted tells whether the path, taken relative to a temporary root, lies inside an enabled
    // share or inside the last push folder.
    void accessCheck_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("share itself") << "share" << true;
        QTest::newRow("file in share") << "share/a.bin" << true;
        QTest::newRow("missing file in share") << "share/nothing.bin" << true;
        // share2 begins with the characters of share but is a different folder, so matching goes
        // by path segment, not by string prefix.
        QTest::newRow("sibling prefix") << "share2/x.bin" << false;
        QTest::newRow("sibling prefix folder") << "share2" << false;
        // Share differs from share only in case and is refused, so these paths compare
        // case-sensitively.
        QTest::newRow("other case") << "Share/a.bin" << false;
        QTest::newRow("parent") << "" << false;
        QTest::newRow("outside") << "outside/secret.txt" << false;
        // Links inside the share that lead outside it are refused, so the check resolves links
        // before comparing.
        QTest::newRow("link to folder outside") << "share/outlink/secret.txt" << false;
        QTest::newRow("link to file outside") << "share/secretlink" << false;
        QTest::newRow("link inside") << "share/inlink/b.bin" << true;
        QTest::newRow("pushed folder") << "push/p.bin" << true;
        QTest::newRow("pushed folder sibling") << "push2/p.bin" << false;
        QTest::newRow("disabled share") << "off/o.bin" << false;
        QTest::newRow("linked share") << "sharelink/a.bin" << true;
    }

    void accessCheck()
    {
        QFETCH(QString, relative);
        QFETCH(bool, admitted);
        QTemporaryDir tmp;
        QVERIFY(tmp.isValid());
        // The canonical root keeps the built paths comparable with link-resolved ones when the
        // temporary directory itself sits behind a link.
        const QString root = QFileInfo(tmp.path()).canonicalFilePath();
        for (const char *dir : {"share/sub", "share2", "Share", "outside", "push", "push2", "off"})
            QVERIFY(QDir().mkpath(root + "/" + dir));
        for (const char *file : {"share/a.bin", "share/sub/b.bin", "share2/x.bin", "Share/a.bin",
                                 "outside/secret.txt", "push/p.bin", "push2/p.bin", "off/o.bin"}) {
            QFile f(root + "/" + file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        QVERIFY(QFile::link(root + "/outside", root + "/share/outlink"));
        QVERIFY(QFile::link(root + "/outside/secret.txt", root + "/share/secretlink"));
        QVERIFY(QFile::link(root + "/share/sub", root + "/share/inlink"));
        QVERIFY(QFile::link(root + "/share", root + "/sharelink"));
        // Each value is a flag character followed by a folder, with "1" enabled and "0" disabled,
        // as the off row shows. The share given here with a trailing slash must still match.
        config.set("SHARE_FOLDER0", "1" + root + "/share/");
        config.set("SHARE_FOLDER3", "0" + root + "/off");
        // SHARE_FOLDER10 is enabled, yet the outside row expects refusal, so this index is not
        // among the shares read.
        config.set("SHARE_FOLDER10", "1" + root + "/outside");
        config.set("SHARE_FOLDER4", "1");
        offer.setLastPushDir(root + "/push");

        const QString path = HttpPath::normalize(root + "/" + relative);
        const QString local = AccessCheck::admit(path, offer.offeredFolders());
        // admit returns the local path when it admits the path and an empty string when it
        // refuses.
        QCOMPARE(!local.isEmpty(), admitted);
        if (relative == "sharelink/a.bin") {
            // The link named by the share itself is followed: the file is the share's.
            config.set("SHARE_FOLDER0", "1" + root + "/sharelink");
            // With the share set to the link itself, a path through the link's target is admitted
            // and returned in its resolved form.
            QCOMPARE(AccessCheck::admit(HttpPath::normalize(root + "/share/a.bin"),
                                        offer.offeredFolders()),
                     root + "/share/a.bin");
        }
    }

    // Drive-letter shares compare case-insensitively, so "c:/movies" admits "C:/Movies", while
    // Movies2 and D: are still refused.
    void driveLetterShareIgnoresCase()
    {
        config.set("SHARE_FOLDER0", "1c:/movies");
        QVERIFY(!AccessCheck::admit(HttpPath::normalize("/C:/Movies/a.mkv"), offer.offeredFolders())
                     .isEmpty());
        QVERIFY(AccessCheck::admit(HttpPath::normalize("/C:/Movies2/a.mkv"), offer.offeredFolders())
                    .isEmpty());
        QVERIFY(AccessCheck::admit(HttpPath::normalize("/D:/Movies/a.mkv"), offer.offeredFolders())
                    .isEmpty());
    }

    // The href carries the path with a leading slash and percent escapes (space as %20, '%' as
    // %25), while the link text shows the name as it is.
    void pageText()
    {
        ListingRow row;
        row.kind = "FILE";
        row.path = "C:/dir/a b%.mp4";
        row.name = "a b%.mp4";
        row.time = "1/2/24 3:04 PM";
        row.size = 1234;
        const QByteArray page = ListingPage::build(ListingPage::plainHeaderRow(), {row});
        QCOMPARE(page, QByteArray(
                           "<html><body><table>\n"
                           "           <tr><th>&nbsp</th><th>Name</th><th>Last modified</th>"
                           "<th>Size</th></tr>\n"
                           "<tr><td>FILE</td><td><a href=\"/C:/dir/a%20b%25.mp4\">a b%.mp4</a></td>"
                           "<td>1/2/24 3:04 PM</td><td>1234</td></tr>\n"
                           "</table></body></html>"));
    }

    // The page lists at most 10,000 rows. Rows beyond that and omittedByReader are summed into one
    // trailing "more entries not shown" row: 10,003 rows give 3, and 12 rows with 5 omitted give
    // 5.
    void pageShowsAtMost10000Rows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<qint64>("omittedByReader");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("lastRow");
        const QString left = "<tr><td>&nbsp</td><td>%1 more entries not shown</td><td></td>"
                             "<td></td></tr>\n";
        // With nothing left out, no trailer row is added, so the page ends right after the last
        // entry.
        QTest::newRow("10,000") << 10000 << 0LL << 10000 << QString();
        QTest::newRow("10,003") << 10003 << 0LL << 10000 << left.arg(3);
        QTest::newRow("10,000 and 340,000 the reader left")
            << 10000 << 340000LL << 10000 << left.arg(340000);
        QTest::newRow("12 and 5 the reader left") << 12 << 5LL << 12 << left.arg(5);
    }

    void pageShowsAtMost10000Rows()
    {
        QFETCH(int, rows);
        QFETCH(qint64, omittedByReader);
        QFETCH(int, shown);
        QFETCH(QString, lastRow);
        QVector<ListingRow> list(rows);
        for (int i = 0; i < rows; ++i) {
            list[i].kind = "FILE";
            list[i].name = list[i].path = QString("f%1").arg(i);
        }
        const QString page = QString::fromUtf8(
            ListingPage::build(ListingPage::plainHeaderRow(), list, omittedByReader));
        // Counting "<a href=" finds the shown entries. For the 10,003-row case, f9999 present and
        // f10000 absent mark the cut.
        QCOMPARE(page.count("<a href="), shown);
        QVERIFY(page.contains(QString("<a href=\"/f%1\">").arg(shown - 1)));
        QVERIFY(!page.contains(QString("<a href=\"/f%1\">").arg(shown)));
        // The trailer, if any, must be the last row before the closing tags.
        QVERIFY(page.endsWith("</td></tr>\n" + lastRow + "</table></body></html>"));
    }

    // Text is HTML-escaped (<, >, " and &) in both the name and the time, and the href
    // percent-escapes these characters while leaving '&' as is.
    void pageEscapesNames()
    {
        ListingRow row;
        row.kind = "FILE";
        row.path = "d/<img src=x onerror=\"alert(1)\">&.mkv";
        row.name = "<img src=x onerror=\"alert(1)\">&.mkv";
        row.time = "<b>";
        const QByteArray page = ListingPage::build(ListingPage::plainHeaderRow(), {row});
        QVERIFY(!page.contains("<img"));
        QVERIFY(!page.contains("<b>"));
        QVERIFY(page.contains("&lt;img src=x onerror=&quot;alert(1)&quot;&gt;&amp;.mkv</a>"));
        QVERIFY(page.contains("<td>&lt;b&gt;</td>"));
        QVERIFY(
            page.contains("href=\"/d/%3Cimg%20src%3Dx%20onerror%3D%22alert%281%29%22%3E&.mkv\""));
    }

    // Each column link defaults to its reversed key (NR, MR, SR), and only the link of the active
    // reversed key switches to its plain letter. Keys match case-insensitively ("mr"), and "s"
    // leaves all links at their defaults.
    void sortHeader_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("links");
        QTest::newRow("empty") << ""
                               << "NR MR SR";
        QTest::newRow("nr") << "NR"
                            << "N MR SR";
        QTest::newRow("mr") << "mr"
                            << "NR M SR";
        QTest::newRow("sr") << "sr"
                            << "NR MR S";
        QTest::newRow("s") << "s"
                           << "NR MR SR";
    }

    void sortHeader()
    {
        QFETCH(QString, key);
        QFETCH(QString, links);
        const QStringList l = links.split(' ');
        QCOMPARE(ListingPage::sortHeaderRow(key),
                 QString("           <tr><th>&nbsp</th><th><a href=\"?sort=%1\">Name</a></th>"
                         "<th><a href=\"?sort=%2\">Last modified</a></th>"
                         "<th><a href=\"?sort=%3\">Size</a></th></tr>\n")
                     .arg(l[0], l[1], l[2]));
    }

    // Only enabled entries among the indices read become rows. The path drops the folder's leading
    // slash, a drive-letter folder is lower-cased in both name and path, and folder rows show an
    // empty time and size 0.
    void sharedFolderRows()
    {
        config.set("SHARE_FOLDER0", "1/home/u/Videos");
        config.set("SHARE_FOLDER1", "0/home/u/Old");
        config.set("SHARE_FOLDER2", "1C:/Movies");
        config.set("SHARE_FOLDER10", "1/home/u/Never");
        const QVector<ListingRow> rows = ListingPage::sharedFolderRows(offer.sharedFolders());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].kind, QString("DIR"));
        QCOMPARE(rows[0].name, QString("/home/u/Videos"));
        QCOMPARE(rows[0].path, QString("home/u/Videos"));
        QCOMPARE(rows[1].name, QString("c:/movies"));
        QCOMPARE(rows[1].path, QString("c:/movies"));
        const QByteArray page = ListingPage::build(ListingPage::plainHeaderRow(), rows);
        QVERIFY(page.contains("<tr><td>DIR</td><td><a href=\"/home/u/Videos\">/home/u/Videos</a>"
                              "</td><td></td><td>0</td></tr>\n"));
        config.clear();
        QVERIFY(ListingPage::sharedFolderRows(offer.sharedFolders()).isEmpty());
    }

    // Directories always come before files. The key letter picks name (N), time (M) or size (S),
    // and a trailing R reverses both groups. Sizes a 300, b 100, c 200 give b c a, while the two
    // directories, both size 0, keep name order x y, reversed to y x.
    void localFolderRows_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("order");
        QTest::newRow("name") << ""
                              << "x y a.mkv b.mkv c.mkv";
        QTest::newRow("name reversed") << "NR"
                                       << "y x c.mkv b.mkv a.mkv";
        QTest::newRow("size") << "S"
                              << "x y b.mkv c.mkv a.mkv";
        QTest::newRow("size reversed") << "sr"
                                       << "y x a.mkv c.mkv b.mkv";
        QTest::newRow("time") << "M"
                              << "y x c.mkv a.mkv b.mkv";
        QTest::newRow("time reversed") << "MR"
                                       << "x y b.mkv a.mkv c.mkv";
    }

    void localFolderRows()
    {
        QFETCH(QString, key);
        QFETCH(QString, order);
        QTemporaryDir tmp;
        const QString dir = QFileInfo(tmp.path()).canonicalFilePath();
        // The test runs in UTC with the en_US locale.
        const QDateTime base(QDate(2024, 1, 2), QTime(15, 0), Qt::UTC);
        const QMap<QString, QString> times{{"a.mkv", "1/2/24 3:02 PM"},
                                           {"b.mkv", "1/2/24 3:03 PM"},
                                           {"c.mkv", "1/2/24 3:01 PM"},
                                           {"y", "1/2/24 3:00 PM"},
                                           {"x", "1/2/24 3:10 PM"}};
        struct F
        {
            const char *name;
            int size;
            int minutes;
        } files[] = {{"a.mkv", 300, 2}, {"b.mkv", 100, 3}, {"c.mkv", 200, 1}};
        for (const F &f : files) {
            QFile file(dir + "/" + f.name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(f.size, 'x'));
            file.close();
            QVERIFY(setModified(dir + "/" + f.name, base.addSecs(60 * f.minutes)));
        }
        QVERIFY(QDir(dir).mkdir("y"));
        QVERIFY(QDir(dir).mkdir("x"));
        QVERIFY(setModified(dir + "/y", base));
        QVERIFY(setModified(dir + "/x", base.addSecs(600)));
        {
            // A name starting with '.' must not appear in any order.
            QFile hidden(dir + "/.hidden");
            QVERIFY(hidden.open(QIODevice::WriteOnly));
        }
        // A link leading out of the offered folders is not listed.
        QVERIFY(QFile::link("/etc/passwd", dir + "/passwd"));
        config.set("SHARE_FOLDER0", "1" + dir);

        const QVector<ListingRow> rows =
            ListingPage::localFolderRows(dir, key, offer.offeredFolders());
        QStringList names;
        for (const ListingRow &r : rows)
            names << r.name;
        QCOMPARE(names.join(' '), order);
        for (const ListingRow &r : rows) {
            // path is the directory without its leading slash, followed by "/" and the name.
            QCOMPARE(r.path, dir.mid(1) + "/" + r.name);
            QCOMPARE(r.kind, QString(r.name.endsWith(".mkv") ? "FILE" : "DIR"));
            QCOMPARE(r.time, times.value(r.name));
            if (r.name == "a.mkv")
                QCOMPARE(r.size, 300);
            // Directories report size 0, whatever the file system says.
            if (r.kind == "DIR")
                QCOMPARE(r.size, 0);
        }
    }

    // Entries from inside an image file: each href joins the given folder with the entry name, and
    // the ".." directory keeps its size 2048 rather than 0.
    void imageFolderRows()
    {
        QVector<ImageFolderEntry> entries(2);
        entries[0].name = "..";
        entries[0].isDir = true;
        entries[0].size = 2048;
        entries[1].name = "00000.m2ts";
        entries[1].time = "2024/1/2 3:4";
        entries[1].size = 4096;
        const QByteArray page =
            ListingPage::build(ListingPage::plainHeaderRow(),
                               ListingPage::imageFolderRows(entries, "/m/film.iso/BDMV/STREAM"));
        QVERIFY(page.contains("<tr><td>DIR</td><td><a href=\"/m/film.iso/BDMV/STREAM/..\">..</a>"
                              "</td><td></td><td>2048</td></tr>\n"
                              "<tr><td>FILE</td><td><a href=\"/m/film.iso/BDMV/STREAM/00000.m2ts\">"
                              "00000.m2ts</a></td><td>2024/1/2 3:4</td><td>4096</td></tr>\n"));
    }
};

QTEST_GUILESS_MAIN(TstHttpWire)
#include "tst_httpwire.moc"
