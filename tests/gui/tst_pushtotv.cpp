// Pushing to a simulated TV with the real file server, inside the private
// network of netns-run: the window runs offscreen in "pc" with the stand-in
// store on its loopback, tvsim (a newer TV) in "tv1". Videos, songs,
// pictures and app packages go by dialog and by drop; the TV fetches each
// (whole, then its second half as a player seeking) and its bytes must match.
#include "core/base/config.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/udpconnection.h"
#include "core/remote/remoteservice.h"
#include "core/session/tvsession.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storebrowser.h"
#include "gui/mainwindow.h"
#include "gui/pages/apppagewidget.h"
#include "gui/pages/mediapagewidget.h"
#include "gui/widgets/kivoapplistitemwidget.h"
#include "storesimprocess.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// The same MAC is given to tvsim on its command line and in the listing passed to bindTo, so the
// session binds to this simulated TV.
const char TvMac[] = "C0FFEE000014";

// Lower-case hex SHA-256, compared with the sha256 field tvsim reports in its fetch events.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// Random content makes a matching hash show that the right bytes arrived, whole or from the
// middle; bounded(256) yields 0 to 255.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &c : bytes)
        c = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Scans the top-level widgets for a visible message box whose title and text match exactly; used
// inside QTRY_ macros to wait for install results.
bool boxShowing(const QString &title, const QString &text)
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible() && box->windowTitle() == title && box->text() == text)
            return true;
    }
    return false;
}
} // namespace

// End-to-end push tests sharing one store, one TV, one session and one window set up in
// initTestCase; m_contents maps every file written by writeFile to its bytes so expectFetched can
// check what the TV fetched.
class PushToTvTest : public QObject
{
    Q_OBJECT

private slots:
    // Order matters: the store is started and its URL exported before the session and window
    // exist, and tvsim is running before the session binds to it.
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_TV1"))
            LUMAVANE_SKIP("needs the namespaces of netns-run");
        QVERIFY(m_dir.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_dir.path() + "/cache"));
        // The simulated store lists 60 apps; appCount() below waits for them.
        QVERIFY(m_store.start({"--apps", "60"}));
        qputenv("LUMAVANE_STORE_URL", m_store.url().toLatin1());
        // tvsim runs in the tv1 namespace with capability 10010, the same value as the last field
        // of the listing given to bindTo.
        QVERIFY(m_tv.start({"--name", "Push TV", "--mac", TvMac, "--capability", "10010"},
                           qEnvironmentVariable("LUMAVANE_NETNS_TV1")));

        m_config.reset(new Config(m_dir.path() + "/lumavane.cfg"));
        // The window in Chinese, whatever the desktop's language.
        m_config->set("LANGUAGE", "zh");
        m_session.reset(new TvSession(*m_config));
        // Discovery must be bound before the session starts.
        QVERIFY(m_session->bindDiscovery());
        m_window.reset(new MainWindow(m_session.data()));
        m_session->start();
        // Listing fields: ip, port 11006, MAC, name, capability.
        m_session->bindTo(TvListing::fromServiceEntry(TvEntry::parse(
            QStringLiteral("%1:11006:%2:Push TV:10010")
                .arg(qEnvironmentVariable("LUMAVANE_TV1_IP"), QLatin1String(TvMac)))));
        QVERIFY(m_tv.waitFor("connected"));
        // A newer TV: the store is offered once the link is up, and asked
        // when the apps page comes into view.
        QTRY_COMPARE_WITH_TIMEOUT(m_session->store()->state(), StoreBrowser::State::Waiting, 20000);
        m_window->show();
        // Bringing the apps page into view is what asks the store; appCount() turns positive once
        // the list arrives.
        m_window->on_appBtn_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->appPage()->appCount() > 0, 20000);
        QVERIFY(m_window->mediaPage()->isEnabled());
    }

    // Window first, then the session it uses, then the TV process.
    void cleanupTestCase()
    {
        m_window.reset();
        m_session.reset();
        m_tv.stop();
    }

    void media_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("byDrop");
        QTest::addColumn<int>("size");
        // Sizes are deliberately not round, e.g. 3 MiB + 17, so the half split by integer division
        // is checked on odd and even lengths; names carry %, #, ?, &, spaces and non-ASCII to test
        // how the file URL is built.
        const struct
        {
            const char *name;
            int size;
            bool droppable;
        } files[] = {
            {"Ünïcode 视频 #1.mp4", 3 * 1024 * 1024 + 17, true},
            {"a b&c=d?x.mkv", 200 * 1024, true},
            {"100% done.mp3", 99 * 1024 + 1, true},
            {"it's [x] (2);+,.ts", 64 * 1024, true},
            {"photo (1).jpg", 150 * 1024, false},
        };
        for (const auto &f : files) {
            QTest::addRow("dialog: %s", f.name) << QString::fromUtf8(f.name) << false << f.size;
            // The picture gets only a dialog row because the media page refuses picture drops.
            if (f.droppable)
                QTest::addRow("drop: %s", f.name) << QString::fromUtf8(f.name) << true << f.size;
        }
    }

    void media()
    {
        QFETCH(QString, name);
        QFETCH(bool, byDrop);
        QFETCH(int, size);
        // Dialog and drop rows write into different folders, so a name used by both rows gives two
        // paths and two entries in m_contents.
        const QString path = writeFile(byDrop ? "drop" : "dialog", name, randomBytes(size));
        MediaPageWidget *page = m_window->mediaPage();
        QSignalSpy stops(page, &MediaPageWidget::stopPcScreenCapture);
        if (byDrop) {
            QVERIFY(drop(page, {path}));
        } else {
            page->setFileChooser(
                [&](QWidget *, const QString &, const QString &, const QString &) { return path; });
            QTest::mouseClick(page->findChild<QPushButton *>("localAppBtn"), Qt::LeftButton);
        }
        // Choosing by dialog stops mirroring once; a drop never does.
        QCOMPARE(stops.count(), byDrop ? 0 : 1);
        expectFetched(102, path);
    }

    void packages_data()
    {
        QTest::addColumn<bool>("byDrop");
        QTest::newRow("dialog") << false;
        QTest::newRow("drop") << true;
    }

    // Packages are fetched whole only; expectFetched checks no range request for command 101.
    void packages()
    {
        QFETCH(bool, byDrop);
        const QString name = byDrop ? "拖放 game (1).apk" : "dialog game #2.apk";
        const QString path = writeFile("apk", name, randomBytes(512 * 1024));
        pushPackage(path, byDrop);
        expectFetched(101, path);
        // tvsim reports the package it installed by its file name.
        QTRY_VERIFY_WITH_TIMEOUT(boxShowing("信息", name + " 安装完成"), 20000);
    }

    void packageThatCannotBeFetched()
    {
        // The file is written, so its path is valid, then removed, so the file server has nothing
        // to serve and tvsim reports status 404.
        const QString path = writeFile("apk", "gone.apk", "x");
        QVERIFY(QFile::remove(path));
        pushPackage(path, false);
        QVERIFY(m_tv.waitFor("fetch", [](const QJsonObject &e) {
            return e["cmd"].toInt() == 101 && e["status"].toInt() == 404;
        }));
        QTRY_VERIFY_WITH_TIMEOUT(boxShowing("信息", "gone.apk 安装失败"), 20000);
    }

    void storeCellInstalls()
    {
        // The store's cells are made as they come into view.
        m_window->on_appBtn_clicked();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        QTableWidget *grid = m_window->appPage()->grid();
        // Waits, with QTRY_VERIFY's default timeout, until cell (0,1) has been created after the
        // page was shown.
        QTRY_VERIFY(grid->cellWidget(0, 1));
        auto *cell = qobject_cast<KivoAppListItemWidget *>(grid->cellWidget(0, 1));
        QVERIFY(cell);
        const QString appid = cell->getAppInfo().appid;
        QCOMPARE(appid, QString("700002"));
        QTest::mouseClick(cell->findChild<QPushButton *>("instBtn"), Qt::LeftButton);
        // The install button sends command 105 with the appid as its data; the command must also
        // be marked enciphered.
        QVERIFY(m_tv.waitFor("command", [&](const QJsonObject &e) {
            return e["cmd"].toInt() == 105 && e["data"].toString() == appid;
        }));
        QVERIFY(m_tv.events("command").last()["enciphered"].toBool());
        QVERIFY(m_tv.waitFor("install", [&](const QJsonObject &e) { return e["appid"] == appid; }));
        QTRY_VERIFY_WITH_TIMEOUT(boxShowing("信息", appid + " 安装完成"), 20000);
    }

    // A store that fails while the user has gone on to another page: the
    // apps page says so when it is seen again, no box comes up meanwhile.
    void storeFailureStaysOnItsPage()
    {
        // Install results of the tests before close by themselves; not waited for.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox *>(w))
                w->close();
        }
        // The slow store waits 30000 ms before answering, far beyond the 1000 ms timeout set
        // below, so the request fails by timeout.
        StoreSimProcess slow;
        QVERIFY(slow.start({"--fault", "slow", "--slow-ms", "30000"}));
        qputenv("LUMAVANE_STORE_URL", slow.url().toLatin1());
        AppPageWidget *apps = m_window->appPage();
        apps->setStoreTimeout(1000);
        QSignalSpy failed(m_session->store(), &StoreBrowser::failed);
        m_window->on_appBtn_clicked();
        // reconfigure makes the store browser use the new URL; waiting for "request" makes sure
        // the request is in flight before switching to the capture page.
        m_session->store()->reconfigure();
        QVERIFY(slow.waitFor("request"));
        m_window->on_capBtn_clicked();
        QVERIFY(failed.wait(15000));
        // Lets any dialog the failure would open appear before the check below.
        QCoreApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || !qobject_cast<QDialog *>(w), qPrintable(w->windowTitle()));
        m_window->on_appBtn_clicked();
        // The detail reflects the 1000 ms timeout as one second.
        QCOMPARE(apps->storeTitle(), QString::fromUtf8("无法连接应用商店"));
        QCOMPARE(apps->storeDetail(), QString::fromUtf8("应用商店在1秒内没有应答。"));
        // Asked again from the page: the good store answers.
        qputenv("LUMAVANE_STORE_URL", m_store.url().toLatin1());
        QTest::mouseClick(apps->storeActionButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(apps->grid()->cellWidget(0, 0), 20000);
        // Restores the default timeout for later test functions; the slow store process ends with
        // this scope.
        apps->setStoreTimeout(HttpCommunicate::DefaultTimeoutMs);
    }

    void refusedDrops()
    {
        const QString a = writeFile("refused", "a.mp4", "a");
        const QString b = writeFile("refused", "b.mp4", "b");
        const QString upper = writeFile("refused", "clip.MP4", "c");
        const QString package = writeFile("refused", "game.APK", "d");
        const QString picture = writeFile("refused", "beach.jpg", "e");
        const int before = m_tv.count("command");
        // Each of these is refused at drag enter, so drop() returns false without sending a drop
        // event.
        QVERIFY(!drop(m_window->mediaPage(), {a, b}));
        QVERIFY(!drop(m_window->mediaPage(), {upper}));
        QVERIFY(!drop(m_window->mediaPage(), {picture}));
        QVERIFY(!drop(m_window->appPage(), {package}));
        QVERIFY(!drop(m_window->appPage(), {a}));
        // The next command the TV gets is the one sent now: nothing came before it.
        m_session->remote()->sendRcKeycodeToClient(4);
        // Waits until the TV has counted before + 1 commands; the count and the last cmd 103 show
        // that none of the refused drops sent a command.
        QVERIFY(m_tv.waitFor("command", {}, before + 1));
        QCOMPARE(m_tv.count("command"), before + 1);
        QCOMPARE(m_tv.events("command").last()["cmd"].toInt(), 103);
    }

private:
    // Returns an empty string if the file cannot be opened or fully written, and then records
    // nothing; on success the bytes are stored under the full file name, which is also the path
    // returned and later looked up.
    QString writeFile(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        const QString dir = m_dir.path() + "/" + folder;
        QDir().mkpath(dir);
        QFile file(dir + "/" + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return QString();
        m_contents.insert(file.fileName(), bytes);
        return file.fileName();
    }

    // Drags the files onto page and drops them; true when the page took them.
    static bool drop(QWidget *page, const QStringList &paths)
    {
        QMimeData data;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(60, 60), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(page, &enter);
        // Unlike the media page's own drop test, a refused drag sends no drop event here.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(60, 60), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(page, &dropped);
        return true;
    }

    // Pushes by drop or through the app page's stubbed dialog; a failed QVERIFY returns only from
    // this helper, while the test is still marked failed.
    void pushPackage(const QString &path, bool byDrop)
    {
        AppPageWidget *page = m_window->appPage();
        if (byDrop) {
            QVERIFY(drop(page, {path}));
            return;
        }
        page->setFileChooser(
            [&](QWidget *, const QString &, const QString &, const QString &) { return path; });
        QTest::mouseClick(page->findChild<QPushButton *>("localAppBtn"), Qt::LeftButton);
    }

    // The TV fetched path whole with the right bytes and, for media, its
    // second half by a range request as a player seeking.
    void expectFetched(int cmd, const QString &path)
    {
        // An unknown path yields empty bytes.
        const QByteArray bytes = m_contents.value(path);
        const QString whole = sha256(bytes);
        // Builds a predicate capturing cmd, status and hash by value; it is used both to wait for
        // the event and to pick the latest matching one.
        auto fetchOf = [&](const QString &sha, int status) {
            return [=](const QJsonObject &e) {
                return e["cmd"].toInt() == cmd && e["status"].toInt() == status &&
                       e["sha256"].toString() == sha;
            };
        };
        QVERIFY2(m_tv.waitFor("fetch", fetchOf(whole, 200)), qPrintable(path));
        const QJsonObject first = m_tv.events("fetch", fetchOf(whole, 200)).last();
        // The URL names the file itself, whatever its name holds.
        QCOMPARE(QUrl(first["url"].toString()).path(), path);
        // The TV fetches from the PC's address in the namespace, not from loopback.
        QCOMPARE(QUrl(first["url"].toString()).host(), qEnvironmentVariable("LUMAVANE_PC_IP"));
        QCOMPARE(first["size"].toDouble(), double(bytes.size()));
        // Only media (102) gets the seek check; packages stop after the whole fetch.
        if (cmd != 102)
            return;
        // E.g. 200 KiB = 204800 bytes: the half starts at 102400 and the range must read "bytes
        // 102400-204799/204800"; for 101377 bytes it starts at 50688.
        const QString half = sha256(bytes.mid(bytes.size() / 2));
        QVERIFY(m_tv.waitFor("fetch", fetchOf(half, 206)));
        const QJsonObject second = m_tv.events("fetch", fetchOf(half, 206)).last();
        QCOMPARE(second["url"], first["url"]);
        QCOMPARE(second["contentRange"].toString(), QString("bytes %1-%2/%3")
                                                        .arg(bytes.size() / 2)
                                                        .arg(bytes.size() - 1)
                                                        .arg(bytes.size()));
    }

    QTemporaryDir m_dir;
    StoreSimProcess m_store;
    TvSimProcess m_tv;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<MainWindow> m_window;
    // Filled only by writeFile, keyed by the path it returns.
    QHash<QString, QByteArray> m_contents;
};

QTEST_MAIN(PushToTvTest)
#include "tst_pushtotv.moc"
