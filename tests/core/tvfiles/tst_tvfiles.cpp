// The TV file page's logic without widgets: TV paths, the listing model, the
// folder walk with its bounds, the routing of listings, and the export
// queue's decisions that need no network.
#include "core/tvfiles/exportqueue.h"
#include "core/tvfiles/folderwalk.h"
#include "core/tvfiles/tvfilebrowser.h"
#include "core/tvfiles/tvfilemodel.h"
#include "core/tvfiles/tvpath.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds one listing record the way the TV's answers carry it: texts keyed by name, type, modifed
// and size, with type "0" for a file. The size defaults to "5" so tests that care only about names
// need not pass one.
QMap<QString, QString> file(const QString &name, const QString &size = "5")
{
    return {{"name", name}, {"type", "0"}, {"modifed", "2018-01-12 16:25:01"}, {"size", size}};
}

// Same record shape with type "1", which the model treats as a folder (listingRows shows such rows
// first and typed "directories"); its size is "0".
QMap<QString, QString> folder(const QString &name)
{
    return {{"name", name}, {"type", "1"}, {"modifed", "2018-01-12 16:25:01"}, {"size", "0"}};
}

// Collects the row names in model order, so one QStringList comparison checks both order and
// filtering.
QStringList names(const TvFileModel &model)
{
    QStringList out;
    for (const TvFileModel::Entry &e : model.entries())
        out.append(e.name);
    return out;
}

// A TV for the walk: each listRequest is answered from a table of folders,
// later (as the command channel would), or refused when the folder is absent.
class ScriptedTv : public QObject
{
public:
    // Lookups use the exact requested path, trailing slash included; a path missing from the table
    // is answered with no records and ok false.
    ScriptedTv(FolderWalk *walk, const QMap<QString, RecordList> &folders)
        : m_walk(walk), m_folders(folders)
    {
        connect(walk, &FolderWalk::listRequest, this, [this](const QString &dir) {
            requests.append(dir);
            // The answer is queued, so it arrives on a later event-loop turn rather than
            // re-entering the walk from inside its own listRequest emit, as a real channel answer
            // would.
            QMetaObject::invokeMethod(
                this,
                [this, dir] { m_walk->listed(m_folders.value(dir), m_folders.contains(dir)); },
                Qt::QueuedConnection);
        });
    }
    // Every folder asked for, in request order, for comparing with the expected traversal.
    QStringList requests;

private:
    // Not owned; the tests create the walk before this object, so the walk outlives it and every
    // queued answer.
    FolderWalk *m_walk;
    QMap<QString, RecordList> m_folders;
};

// Renders each item as "tvPath -> target", so a whole export plan, order included, compares as one
// list.
QStringList targets(const ExportItems &items)
{
    QStringList out;
    for (const ExportItem &i : items)
        out.append(i.tvPath + " -> " + i.target);
    return out;
}
} // namespace

class TvFilesTest : public QObject
{
    Q_OBJECT
private slots:
    void paths()
    {
        // parent drops the last component. Empty components from doubled slashes do not count, so
        // "/a/b//" and "/a//b/" both give "/a/". "/" is its own parent, and every expected result
        // here ends in a slash.
        const struct
        {
            const char *dir;
            const char *parent;
        } ups[] = {{"/movies/2018/", "/movies/"},
                   {"/movies/", "/"},
                   {"/", "/"},
                   {"/movies", "/"},
                   {"/a/b//", "/a/"},
                   {"/a//b/", "/a/"},
                   {"/sdcard/DCIM", "/sdcard/"}};
        // The input is the failure message, so a failing case names itself.
        for (const auto &u : ups)
            QVERIFY2(TvPath::parent(u.dir) == u.parent, u.dir);
        // asFolder adds a slash only when one is missing; join inserts one only when the folder
        // lacks it.
        QCOMPARE(TvPath::asFolder("/sdcard"), QString("/sdcard/"));
        QCOMPARE(TvPath::asFolder("/sdcard/"), QString("/sdcard/"));
        QCOMPARE(TvPath::join("/movies/", "a.mkv"), QString("/movies/a.mkv"));
        QCOMPARE(TvPath::join("/movies", "a.mkv"), QString("/movies/a.mkv"));

        // Dots at the start of or inside a longer name pass, as do non-ASCII letters and a
        // backslash. Empty, "." and "..", anything holding "/", a newline or a NUL are refused.
        const struct
        {
            QString name;
            bool safe;
        } names[] = {{"film.mkv", true},
                     {"..film", true},
                     {"a..b", true},
                     {"电视 2018.ts", true},
                     {"", false},
                     {".", false},
                     {"..", false},
                     {"../evil", false},
                     {"a/b", false},
                     {"/", false},
                     {QString("a\nb"), false},
                     {QString("a") + QChar(0), false},
                     {"back\\slash", true}};
        for (const auto &n : names)
            QVERIFY2(TvPath::isSafeName(n.name) == n.safe, qPrintable(n.name));
    }

    void listingRows()
    {
        TvFileModel model;
        // Files and folders are mixed so that folders arrive after files. The sizes sit just under
        // and at the 1024 boundary, and one size is not a number.
        model.setRecords({file("b.txt", "1023"), folder("Movies"), file("a.txt", "1024"),
                          file("big.ts", "1.23457e+06"), folder("DCIM"), file("odd", "x")});
        // Folders first, each group in the TV's order.
        QCOMPARE(names(model), (QStringList{"Movies", "DCIM", "b.txt", "a.txt", "big.ts", "odd"}));
        // Folders show an empty size. Sizes under 1024 print as plain bytes, larger ones with two
        // decimals and a unit, and each is padded with four spaces. 1024 gives 1.00k. 1.23457e+06
        // reads as 1234570 bytes; 1234570/1048576 ≈ 1.177 shows as 1.17M, so digits are cut rather
        // than rounded. The non-number "x" shows as 0.
        const struct
        {
            int row;
            const char *type;
            const char *size;
        } rows[] = {{0, "directories", ""},
                    {2, "files", "1023    "},
                    {3, "files", "1.00k    "},
                    {4, "files", "1.17M    "},
                    {5, "files", "0    "}};
        for (const auto &r : rows) {
            QCOMPARE(model.data(model.index(r.row, TvFileModel::TypeColumn)).toString(),
                     QString(r.type));
            QCOMPARE(model.data(model.index(r.row, TvFileModel::SizeColumn)).toString(),
                     QString(r.size));
        }
        // The date column passes the TV's text through unchanged.
        QCOMPARE(model.data(model.index(2, TvFileModel::DateColumn)).toString(),
                 QString("2018-01-12 16:25:01"));
        // Sizes are right-aligned so the padded numbers line up.
        QCOMPARE(model.data(model.index(2, TvFileModel::SizeColumn), Qt::TextAlignmentRole).toInt(),
                 int(Qt::AlignRight | Qt::AlignVCenter));
        QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QString("modification date"));
        // Only column 0 carries a check box.
        QVERIFY(model.flags(model.index(0, 0)) & Qt::ItemIsUserCheckable);
        QVERIFY(!(model.flags(model.index(0, 1)) & Qt::ItemIsUserCheckable));

        // Checks: one by one and all at once.
        QVERIFY(model.setData(model.index(2, 0), Qt::Checked, Qt::CheckStateRole));
        // checkedRows gives row numbers, not names.
        QCOMPARE(model.checkedRows(), QVector<int>{2});
        // Checking all covers every row, folders included, so all 6 rows count.
        model.setAllChecked(Qt::Checked);
        QCOMPARE(model.checkedRows().size(), 6);
        model.setAllChecked(Qt::Unchecked);
        QVERIFY(model.checkedRows().isEmpty());

        // A row from its texts; any other count of texts is ignored.
        model.addRow({"new.txt", "files", "today", "1536"});
        // Two texts instead of four: the row is dropped, leaving 6 listed rows plus new.txt.
        model.addRow({"short", "files"});
        QCOMPARE(model.rowCount(), 7);
        // The added row's size goes through the same formatting: 1536/1024 = 1.5 gives "1.50k
        // ".
        QCOMPARE(model.data(model.index(6, 3)).toString(), QString("1.50k    "));
    }

    void filtering()
    {
        TvFileModel model;
        model.setRecords({file("tv player"), file("Tv guide"), file("notes")});
        // An empty filter removes nothing.
        model.removeRowsWithout("");
        QCOMPARE(model.rowCount(), 3);
        // "tv player" is removed although it holds "tv", so the match respects case.
        model.removeRowsWithout("Tv");
        QCOMPARE(names(model), QStringList{"Tv guide"});
        // Removed rows come back only with the next listing.
        model.removeRowsWithout("");
        QCOMPARE(model.rowCount(), 1);
    }

    void walkKeepsTheTree()
    {
        // Each root is a TV path, a local name and a folder flag. The roots include one with a
        // refused name and one folder the TV cannot list.
        FolderWalk walk({{"/m/Cartoons", "Cartoons", true},
                         {"/m/a.bin", "a.bin", false},
                         {"/m/../evil", "../evil", false},
                         {"/m/Gone", "Gone", true}});
        // Cartoons mixes a subfolder, an empty folder and two files with refused names among
        // ordinary files. "/m/Gone/" is absent from the table, so its listing fails.
        ScriptedTv tv(&walk, {{"/m/Cartoons/",
                               {folder("Sub"), file("x.mkv"), folder("Empty"), file("sub/evil"),
                                file(".."), file("y.mkv")}},
                              {"/m/Cartoons/Sub/", {file("deep.bin")}},
                              {"/m/Cartoons/Empty/", {}}});
        QSignalSpy finished(&walk, &FolderWalk::finished);
        walk.start();
        // wait() spins the event loop, which delivers ScriptedTv's queued answers.
        QVERIFY(finished.wait(5000));
        // A folder's subfolders are listed before the next root. The root a.bin is never listed
        // because its flag marks it a file.
        QCOMPARE(tv.requests, (QStringList{"/m/Cartoons/", "/m/Cartoons/Sub/", "/m/Cartoons/Empty/",
                                           "/m/Gone/"}));
        // Targets mirror the tree under the root's local name. Refused names yield no item, and
        // the file root a.bin comes after the whole Cartoons tree.
        QCOMPARE(targets(walk.items()),
                 (QStringList{
                     "/m/Cartoons/x.mkv -> Cartoons/x.mkv", "/m/Cartoons/y.mkv -> Cartoons/y.mkv",
                     "/m/Cartoons/Sub/deep.bin -> Cartoons/Sub/deep.bin", "/m/a.bin -> a.bin"}));
        // Folders are kept as local relative paths, so Empty is recorded although it yields no
        // file.
        QCOMPARE(walk.folders(), (QStringList{"Cartoons", "Cartoons/Sub", "Cartoons/Empty"}));
        // Refused names appear in the order the walk meets them; the root "../evil" follows the
        // Cartoons tree.
        QCOMPARE(walk.refusedNames(), (QStringList{"sub/evil", "..", "../evil"}));
        // The folder the TV refused is reported by its root path as given, without the added
        // slash.
        QCOMPARE(walk.unlistedFolders(), QStringList{"/m/Gone"});
        QVERIFY(!walk.depthCut() && !walk.filesCut());
    }

    void walkBounds_data()
    {
        QTest::addColumn<int>("levels");
        QTest::addColumn<int>("files");
        QTest::addColumn<int>("listed");
        QTest::addColumn<int>("items");
        QTest::addColumn<bool>("depthCut");
        QTest::addColumn<bool>("filesCut");
        // Sixteen nested levels, all listed, one file each.
        QTest::newRow("16 levels") << 16 << 1 << 16 << 16 << false << false;
        // With twenty levels, only sixteen folders are listed and depthCut is set; files below the
        // sixteenth level are dropped.
        QTest::newRow("20 levels") << 20 << 1 << 16 << 16 << true << false;
        // Ten thousand files in one folder still fit.
        QTest::newRow("10000 files") << 1 << 10000 << 1 << 10000 << false << false;
        // 10001 files in the first folder: 10000 are kept, filesCut is set, and the subfolder is
        // never listed once the file bound is hit.
        QTest::newRow("10001 files") << 2 << 10001 << 1 << 10000 << false << true;
    }

    // A chain of nested folders, each with some files.
    void walkBounds()
    {
        QFETCH(int, levels);
        QFETCH(int, files);
        QFETCH(int, listed);
        QFETCH(int, items);
        QFETCH(bool, depthCut);
        QFETCH(bool, filesCut);
        // Keys end in "/" to match the paths the walk requests; every level's subfolder is named
        // "d".
        QMap<QString, RecordList> tree;
        QString dir = "/top";
        for (int level = 1; level <= levels; ++level) {
            RecordList list;
            for (int i = 0; i < files; ++i)
                list.append(file(QString("f%1").arg(i)));
            // The deepest level holds files only.
            if (level < levels)
                list.append(folder("d"));
            tree.insert(dir + "/", list);
            dir += "/d";
        }
        FolderWalk walk({{"/top", "top", true}});
        ScriptedTv tv(&walk, tree);
        QSignalSpy finished(&walk, &FolderWalk::finished);
        walk.start();
        // The larger file rows need the longer wait.
        QVERIFY(finished.wait(20000));
        QCOMPARE(tv.requests.size(), listed);
        QCOMPARE(walk.items().size(), items);
        QCOMPARE(walk.depthCut(), depthCut);
        QCOMPARE(walk.filesCut(), filesCut);
        // The last item is f0 of the sixteenth level: "top" plus 15 "/d" steps, which shows no
        // deeper level was taken.
        if (levels == 20)
            QCOMPARE(walk.items().last().target,
                     QString("top") + QString("/d").repeated(15) + "/f0");
    }

    // A TV whose every folder holds 100 folders: the walk lists each folder it
    // takes once, takes MaxFolders of them and ends.
    void walkBoundedByFolders()
    {
        FolderWalk walk({{"/wide", "wide", true}});
        int requests = 0;
        // Each answer comes from a zero-delay timer on the walk, so it arrives after the emit
        // returns.
        connect(&walk, &FolderWalk::listRequest, this, [&](const QString &) {
            ++requests;
            QTimer::singleShot(0, &walk, [&walk] {
                // Every folder answers with 100 subfolders, so only the walk's bound can end it.
                RecordList hundred;
                for (int i = 0; i < 100; ++i)
                    hundred.append(folder(QString("d%1").arg(i)));
                walk.listed(hundred, true);
            });
        });
        QSignalSpy finished(&walk, &FolderWalk::finished);
        walk.start();
        QVERIFY(finished.wait(20000));
        // Each folder taken was listed exactly once, and the walk stops at 2000.
        QCOMPARE(walk.folders().size(), 2000);
        QCOMPARE(requests, 2000);
        // foldersCut is set; filesCut is not, since no file was ever offered.
        QVERIFY(walk.foldersCut());
        QVERIFY(!walk.filesCut());
        // The root comes first, then its first child, so children follow listing order.
        QCOMPARE(walk.folders().first(), QString("wide"));
        QCOMPARE(walk.folders().at(1), QString("wide/d0"));
    }

    // The page's listings and a walk's share one channel: answers go to the
    // oldest request still open.
    void browserRoutesAnswers()
    {
        TvFileBrowser browser;
        QSignalSpy requests(&browser, &TvFileBrowser::listRequest);
        QSignalSpy walked(&browser, &TvFileBrowser::walkFinished);
        // changeDirectory adds the trailing slash and emits a listRequest.
        browser.changeDirectory("/Movies");
        QCOMPARE(browser.currentDirectory(), QString("/Movies/"));
        // With only the page's request open, this answer fills the page.
        browser.listed({folder("Cartoons"), file("a.bin")}, true);
        // Row 0 is Cartoons, since folders sort first.
        browser.model()->setData(browser.model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(browser.startWalk(browser.checkedRoots()));
        // A second walk is refused while one is running.
        QVERIFY(!browser.startWalk(browser.checkedRoots()));
        browser.changeDirectory("/Music"); // asked while the walk waits
        // The three requests are /Movies/, the walk's Cartoons folder, and /Music/.
        QCOMPARE(requests.size(), 3);
        QCOMPARE(requests.at(1).at(0).toString(), QString("/Movies/Cartoons/"));
        // Answers are matched to requests by age, not by content.
        browser.listed({file("toon.mkv")}, true); // the walk's
        browser.listed({file("song.mp3")}, true); // the page's
        QCOMPARE(walked.size(), 1);
        // The test deletes the FolderWalk carried by walkFinished when the scoped pointer ends.
        QScopedPointer<FolderWalk> walk(walked.at(0).at(0).value<FolderWalk *>());
        QCOMPARE(targets(walk->items()),
                 QStringList{"/Movies/Cartoons/toon.mkv -> Cartoons/toon.mkv"});
        QCOMPARE(names(*browser.model()), QStringList{"song.mp3"});

        // A folder the TV cannot list sends the page one level up; "/" has none.
        browser.changeDirectory("/Music/Gone");
        // ok false sends the page to the parent and requests that listing.
        browser.listed({}, false);
        QCOMPARE(browser.currentDirectory(), QString("/Music/"));
        QCOMPARE(requests.last().at(0).toString(), QString("/Music/"));
        browser.changeDirectory("/");
        const int asked = requests.size();
        browser.up();
        // up() at "/" emits no request.
        QCOMPARE(requests.size(), asked);

        // Deletes name the folder, "/" and the name, as the TV has always been sent.
        browser.changeDirectory("/Music/");
        browser.listed({file("x"), file("y"), file("z")}, true);
        browser.model()->setData(browser.model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        browser.model()->setData(browser.model()->index(2, 0), Qt::Checked, Qt::CheckStateRole);
        // Rows 0 and 2 are x and z; "/Music/" joined with "/" and the name gives the doubled
        // slash.
        QCOMPARE(browser.deletePaths(), (QStringList{"/Music//x", "/Music//z"}));
    }

    void linkChangeForgetsOwedAnswers()
    {
        TvFileBrowser browser;
        browser.changeDirectory("/a");
        browser.listed({folder("F")}, true);
        browser.model()->setData(browser.model()->index(0, 0), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(browser.startWalk(browser.checkedRoots()));
        // Dropping the link forgets the walk's owed answer and ends the walk.
        browser.linkChanged();
        QVERIFY(!browser.isWalking());
        // After a new link the first answer is the page's again.
        browser.changeDirectory("/b");
        browser.listed({file("fresh")}, true);
        QCOMPARE(names(*browser.model()), QStringList{"fresh"});
    }

    // What the queue decides before any byte is fetched.
    void exportDecisions()
    {
        QTemporaryDir dest;
        {
            // An existing file, so its export must ask before overwriting.
            QFile existing(dest.filePath("kept.txt"));
            QVERIFY(existing.open(QIODevice::WriteOnly));
            existing.write("kept");
        }
        // A plain file named "plain" prevents creating "plain/z" beneath it, which gives
        // SaveFailed.
        QFile plain(dest.filePath("plain"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        // Items in order: overwrite asked, a parent step, a "." step, a file used as a folder, and
        // an empty target. None of them needs a fetch.
        ExportQueue queue("127.0.0.1", 9, dest.path(),
                          {{"/kept.txt", "kept.txt"},
                           {"/x", "../x"},
                           {"/y", "a/./y"},
                           {"/z", "plain/z"},
                           {"/", ""}});
        QStringList asked;
        // Answering no turns the first item into Skipped.
        queue.confirmOverwrite = [&](const QString &name) {
            asked.append(name);
            return false;
        };
        QSignalSpy ended(&queue, &ExportQueue::fileFinished);
        QSignalSpy finished(&queue, &ExportQueue::finished);
        queue.start();
        // finished is already emitted when start() returns, since every item was decided without
        // fetching.
        QCOMPARE(finished.size(), 1);
        // Only the existing file prompts; refused targets never reach the question.
        QCOMPARE(asked, QStringList{"kept.txt"});
        const QList<ExportQueue::Outcome> outcomes{ExportQueue::Skipped, ExportQueue::Refused,
                                                   ExportQueue::Refused, ExportQueue::SaveFailed,
                                                   ExportQueue::Refused};
        QCOMPARE(ended.size(), outcomes.size());
        for (int i = 0; i < outcomes.size(); ++i)
            QCOMPARE(ended.at(i).at(1).value<ExportQueue::Outcome>(), outcomes[i]);
        // A save failure carries a message as argument 2.
        QVERIFY(!ended.at(3).at(2).toString().isEmpty());
        // number() counts all five items, whatever their outcome.
        QCOMPARE(queue.number(), 5);
        QDir dir(dest.path());
        // Hidden entries are listed too. Only the two files made above remain: no folder "a", no
        // partial file.
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"kept.txt", "plain"}));
    }

    void exportUrls()
    {
        // Space, "#" and "?" are percent-encoded, so they stay part of the path instead of
        // starting a fragment or a query.
        QCOMPARE(ExportQueue::urlFor("10.0.0.5", 11800, "/Movies/a b#1?.mkv")
                     .toString(QUrl::FullyEncoded),
                 QString("http://10.0.0.5:11800/Movies/a%20b%231%3F.mkv"));
        // A literal "%" becomes %25, so the path is never taken as already encoded.
        QCOMPARE(ExportQueue::urlFor("10.0.0.5", 11800, "/100%.txt").toString(QUrl::FullyEncoded),
                 QString("http://10.0.0.5:11800/100%25.txt"));
    }
};

QTEST_GUILESS_MAIN(TvFilesTest)
#include "tst_tvfiles.moc"
