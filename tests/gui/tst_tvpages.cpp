// The three TV control pages of the real window against simulated TVs in
// private network namespaces (netns-run --tvs 2): the window runs offscreen in
// "pc" and links automatically to "Living room" in tv1; tv2 is a hostile TV
// whose listings hold names that must never become files on the PC. More
// tvsim export servers in tv1 answer with redirects (port 11801) or stall in
// the middle of a body (port 11802).
#include "core/base/config.h"
#include "core/link/jsoncommandserver.h"
#include "core/remote/remotekeypad.h"
#include "core/remote/remoteservice.h"
#include "core/session/tvsession.h"
#include "core/tvapps/tvappmodel.h"
#include "core/tvfiles/tvfilemodel.h"
#include "filetree.h"
#include "gui/dialogs/httpdowndialog.h"
#include "gui/mainwindow.h"
#include "gui/pages/appgridlistwidget.h"
#include "gui/pages/capturepagewidget.h"
#include "gui/pages/managepagewidget.h"
#include "gui/pages/tvfilepagewidget.h"
#include "gui/widgets/appitemdelegate.h"
#include "gui/widgets/fileitemdelegate.h"
#include "scriptedprompt.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// MAC given to the main simulated TV through --mac and stored as LAST_MAC by openWindow, so that
// automatic linking picks this TV among those discovered.
const char *const LivingRoomMac = "A1A1A1A1A1A1";
// MAC of the hostile TV in the second namespace; only hostileNamesAreRefused links the window to
// it.
const char *const HostileMac = "B2B2B2B2B2B2";

// Name of the network namespace for TV number tv, read from LUMAVANE_NETNS_TV<tv>; for example,
// ns(1) reads LUMAVANE_NETNS_TV1. It is empty outside netns-run, which is why initTestCase skips
// before any simulator starts.
QString ns(int tv)
{
    return qEnvironmentVariable(qPrintable(QString("LUMAVANE_NETNS_TV%1").arg(tv)));
}

// Makes the parent folders first, so nested paths such as Trash/x.tmp or a fresh export
// destination can be written in one call. A failed open fails the running test and returns from
// this helper only.
void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Every file below dir, as paths relative to it.
int keyCode(const QJsonObject &e)
{
    // Key code of a recorded key event; an event without "code" reads as 0, the same value
    // sentinel sends.
    return e["code"].toInt();
}
} // namespace

// QtTest runs these private slots in declaration order, and all of them share one window, one
// session and the four simulators started in initTestCase. Later tests rely on what earlier ones
// left behind: the capture page opened by the first test, the app list loaded by
// appListFillsTheGrid, and the file page's selection cleared at each end. Simulator event logs
// grow over the whole run, so each test counts events before acting and reads only the ones after
// that count.
class TvPagesTest : public QObject
{
    Q_OBJECT
public slots:
    // QDesktopServices hands file URLs here instead of to a viewer.
    void openedUrl(const QUrl &url) { m_opened.append(url); }

private slots:
    // Builds one file tree that all four simulators serve as their --root, writes the app list,
    // starts the simulators and links the window to the living-room TV.
    void initTestCase()
    {
        // Skips the whole run when the namespaces are absent, before any simulator or window is
        // created.
        if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_TV2"))
            LUMAVANE_SKIP("needs the namespaces of netns-run");
        // Registered before the window exists, so the very first saved screenshot is already
        // recorded instead of being opened by the desktop.
        QDesktopServices::setUrlHandler("file", this, "openedUrl");
        const QString tv = m_tvRoot.path();
        // Sizes are spread out so that a transfer ends on an odd byte (200 KiB + 7), on a single
        // byte and on several MiB, which exercises short and long bodies.
        writeRandom(tv + "/Movies/a.bin", 200 * 1024 + 7);
        writeRandom(tv + "/Movies/b.bin", 1);
        writeRandom(tv + "/Movies/c.bin", 3 * 1024 * 1024);
        writeRandom(tv + "/Movies/Cartoons/toon.mkv", 50000);
        writeRandom(tv + "/Movies/Cartoons/Old/reel 1.bin", 123456);
        // A folder with no files; exportingAFolderKeepsItsTree checks that it is still created on
        // the PC.
        QDir().mkpath(tv + "/Movies/Cartoons/Empty");
        writeText(tv + "/Music/song.mp3", "la la la");
        writeText(tv + "/notes.txt", "notes");
        // Exactly two files, so deleting expects exactly two delete events and then an empty
        // listing.
        writeText(tv + "/Trash/x.tmp", "x");
        writeText(tv + "/Trash/y.tmp", "y");
        // 1 MiB, so the stall server's cut at 65536 bytes lands at 64 of 1024 KiB in
        // cancelMidTransfer.
        writeRandom(tv + "/Big/stall.bin", 1024 * 1024);
        writeText(tv + "/Big/after.txt", "after the cancelled one");
        // The only name in the hostile listing that exportChecked should turn into a file; it also
        // appears in the living-room root listing.
        writeText(tv + "/fine.txt", "a hostile TV's honest file");

        // Seven apps make three rows in a three-column grid, with the last two cells empty. Sizes
        // are 1536 × (i + 1) bytes, sent as strings, so App 0 is 1536.
        QJsonArray apps;
        for (int i = 0; i < 7; ++i)
            apps.append(QJsonObject{{"name", QString("App %1").arg(i)},
                                    {"version", "1.0"},
                                    {"size", QString::number(1536 * (i + 1))},
                                    {"package", QString("org.example.app%1").arg(i)},
                                    {"remove", "true"},
                                    {"update", "false"}});
        // Written under m_work rather than the TV root, so it never shows up in the file listings
        // that browsing compares exactly.
        writeText(m_work.path() + "/apps.json", QJsonDocument(apps).toJson());

        // The TV the window links to, in the first namespace; it serves the tree and the app list.
        // The capability value is passed through as given.
        QVERIFY(m_tv.start({"--name", "Living room", "--mac", LivingRoomMac, "--capability",
                            "10010", "--root", tv, "--apps", m_work.path() + "/apps.json"},
                           ns(1)));
        // Runs in the same namespace, so the linked TV's IP reaches it; the HTTP port is fixed
        // because redirectAnsweredYes dials 11801 directly, and the same root lets redirected
        // bodies be compared by hash.
        QVERIFY(m_redirectTv.start(
            {"--udp-port", "0", "--http-port", "11801", "--http-redirect", "--root", tv}, ns(1)));
        // Serves the same root but stops partway through a body after 65536 bytes;
        // cancelMidTransfer relies on that exact count.
        QVERIFY(m_stallTv.start(
            {"--udp-port", "0", "--http-port", "11802", "--http-stall", "65536", "--root", tv},
            ns(1)));
        // Alone in the second namespace, this TV serves the same tree and adds listing names that
        // climb or nest paths ("../evil.txt", "sub/evil.txt", "..", "."), which the export must
        // refuse.
        QVERIFY(m_hostile.start({"--name", "Hostile", "--mac", HostileMac, "--root", tv,
                                 "--list-extra", "../evil.txt", "--list-extra", "sub/evil.txt",
                                 "--list-extra", "..", "--list-extra", "."},
                                ns(2)));
        // Opens and links the window once; every test before hostileNamesAreRefused uses this
        // link.
        openWindow(LivingRoomMac, m_tv);
    }

    void cleanupTestCase()
    {
        // The window goes first because it was built with a raw pointer to the session; the
        // session must outlive it.
        m_window.reset();
        m_session.reset();
        for (TvSimProcess *tv : {&m_tv, &m_redirectTv, &m_stallTv, &m_hostile})
            tv->stop();
    }

    // Clicks the fourteen remote buttons in table order and checks that the TV received the same
    // codes in the same order. Opening the capture page here also leaves it in place for the
    // following capture-page tests.
    void keyButtonsSendTheirCodes()
    {
        CapturePageWidget *page = m_window->capturePage();
        m_window->on_capBtn_clicked();
        const struct
        {
            const char *button;
            int code;
        } keys[] = {{"rcPower", 26}, {"rcU", 4148},  {"rcApp", 4121},   {"rcTv", 2001},
                    {"rcUp", 19},    {"rcDown", 20}, {"rcLeft", 21},    {"rcRight", 22},
                    {"rcOk", 23},    {"rcBack", 4},  {"rcSetting", 82}, {"rcHome", 4124},
                    {"rcVdec", 25},  {"rcVinc", 24}};
        // Baseline count; the event log spans the whole run.
        const int before = m_tv.count("key");
        for (const auto &k : keys) {
            auto *button = page->findChild<QPushButton *>(k.button);
            QVERIFY2(button, k.button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        const int n = int(std::size(keys));
        // An empty filter matches every key event, so this waits until the total reaches before +
        // n.
        QVERIFY(m_tv.waitFor("key", {}, before + n));
        const QList<QJsonObject> got = m_tv.events("key").mid(before);
        QCOMPARE(got.size(), n);
        for (int i = 0; i < n; ++i)
            QVERIFY2(keyCode(got[i]) == keys[i].code, keys[i].button);
    }

    // Keyboard shortcuts on the capture page map to the same codes as the buttons; several keys
    // share a code, for example Return and Enter both give 23, and both PageUp and + give 24.
    void keyboardKeysSendTheirCodes()
    {
        CapturePageWidget *page = m_window->capturePage();
        const struct
        {
            Qt::Key key;
            int code;
        } keys[] = {{Qt::Key_Up, 19},       {Qt::Key_Down, 20},   {Qt::Key_Left, 21},
                    {Qt::Key_Right, 22},    {Qt::Key_Return, 23}, {Qt::Key_Enter, 23},
                    {Qt::Key_Backspace, 4}, {Qt::Key_Escape, 4},  {Qt::Key_Home, 4124},
                    {Qt::Key_Plus, 24},     {Qt::Key_PageUp, 24}, {Qt::Key_Minus, 25},
                    {Qt::Key_PageDown, 25}};
        const int before = m_tv.count("key");
        for (const auto &k : keys)
            QTest::keyClick(page, k.key);
        // A key the remote does not use sends nothing.
        QTest::keyClick(page, Qt::Key_F5);
        const int n = int(std::size(keys));
        QVERIFY(m_tv.waitFor("key", {}, before + n));
        // F5 was sent before the sentinel, so if it had produced a code, that code would appear
        // ahead of the sentinel's in the log.
        sentinel();
        const QList<QJsonObject> got = m_tv.events("key").mid(before);
        // n + 1 because the extra event is the sentinel's code 0; any code from F5 would make the
        // count n + 2.
        QCOMPARE(got.size(), n + 1);
        for (int i = 0; i < n; ++i)
            QCOMPARE(keyCode(got[i]), keys[i].code);
    }

    void homeLongPress_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("button") << false;
        QTest::newRow("keyboard") << true;
    }

    // A long press of Home, by mouse or by keyboard, sends nothing while held and one code at the
    // release: the negated home code, so 4124 becomes -4124.
    void homeLongPress()
    {
        QFETCH(bool, keyboard);
        CapturePageWidget *page = m_window->capturePage();
        auto *home = page->findChild<QPushButton *>("rcHome");
        const int before = m_tv.count("key");
        if (keyboard)
            QTest::keyPress(page, Qt::Key_Home);
        else
            QTest::mousePress(home, Qt::LeftButton);
        // Polls the keypad for up to five seconds until it counts the press as held.
        QTRY_VERIFY_WITH_TIMEOUT(page->keyPad()->isHeld(), 5000);
        // Nothing went out at the press or while held.
        QCOMPARE(m_tv.count("key"), before);
        if (keyboard)
            QTest::keyRelease(page, Qt::Key_Home);
        else
            QTest::mouseRelease(home, Qt::LeftButton);
        sentinel();
        const QList<QJsonObject> got = m_tv.events("key").mid(before);
        // Two events: the long-press code and the sentinel's zero.
        QCOMPARE(got.size(), 2);
        QCOMPARE(keyCode(got[0]), -4124);
    }

    void volumeHold_data()
    {
        QTest::addColumn<bool>("keyboard");
        QTest::newRow("button") << false;
        QTest::newRow("keyboard") << true;
    }

    // Held: one code after about a second, then every 300 ms, and one at the release.
    void volumeHold()
    {
        // The PC clock at the press is compared with the simulator's "ms" stamps, so both are read
        // as milliseconds since the epoch.
        QFETCH(bool, keyboard);
        CapturePageWidget *page = m_window->capturePage();
        auto *vinc = page->findChild<QPushButton *>("rcVinc");
        const int before = m_tv.count("key");
        const qint64 pressed = QDateTime::currentMSecsSinceEpoch();
        if (keyboard)
            QTest::keyPress(page, Qt::Key_PageUp);
        else
            QTest::mousePress(vinc, Qt::LeftButton);
        // Waits for three repeats while the button is still held, allowing up to ten seconds; the
        // release then adds the fourth.
        QVERIFY(m_tv.waitFor("key", {}, before + 3, 10000));
        const qint64 released = QDateTime::currentMSecsSinceEpoch();
        if (keyboard)
            QTest::keyRelease(page, Qt::Key_PageUp);
        else
            QTest::mouseRelease(vinc, Qt::LeftButton);
        sentinel();
        const QList<QJsonObject> got = m_tv.events("key").mid(before);
        // Five events: three while held, one at the release and the sentinel.
        QCOMPARE(got.size(), 5);
        QList<qint64> at;
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(keyCode(got[i]), 24);
            at.append(qint64(got[i]["ms"].toDouble()));
        }
        const QString times = QString("press %1, keys %2 %3 %4 %5")
                                  .arg(pressed)
                                  .arg(at[0])
                                  .arg(at[1])
                                  .arg(at[2])
                                  .arg(at[3]);
        // Tolerance windows around the intended timing: the first code 900–1700 ms after the
        // press, then gaps of 200–700 ms around the 300 ms step. For example, a first code at 1000
        // ms followed by two more at 1300 and 1600 ms passes.
        QVERIFY2(at[0] - pressed >= 900 && at[0] - pressed <= 1700, qPrintable(times));
        QVERIFY2(at[1] - at[0] >= 200 && at[1] - at[0] <= 700, qPrintable(times));
        QVERIFY2(at[2] - at[1] >= 200 && at[2] - at[1] <= 700, qPrintable(times));
        // The fourth code is the release one; the 50 ms slack allows for the simulator stamping it
        // slightly before this side's clock reading.
        QVERIFY2(at[3] >= released - 50, qPrintable(times));
    }

    // One click on the capture button sends a single command 104 with data "req". The simulator
    // answers with one picture; the page saves it as a JPEG at the typed path and hands the file
    // URL to openedUrl. The preview then shows the new 320×180 picture.
    void screenshotOnce()
    {
        CapturePageWidget *page = m_window->capturePage();
        const QString path = m_work.path() + "/shots/once.jpeg";
        // Creates the folder the page saves into; screenshotsWithAutoSync writes into the same
        // one.
        QDir().mkpath(m_work.path() + "/shots");
        page->findChild<QLineEdit *>("savePathLineEdit")->setText(path);
        const int shots = m_tv.count("shot");
        // Baseline number of command-104 requests, compared again after the click.
        const int requests = commands(104);
        m_opened.clear();
        const QImage before = page->picture();
        QTest::mouseClick(page->findChild<QPushButton *>("captureTvBtn"), Qt::LeftButton);
        QVERIFY(m_tv.waitFor("shot", {}, shots + 1));
        QCOMPARE(commands(104), requests + 1);
        QCOMPARE(m_tv.events("command").last()["data"].toString(), QString("req"));
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
        QCOMPARE(m_opened[0], QUrl::fromLocalFile(path));
        QVERIFY(page->picture() != before);
        QCOMPARE(page->picture().size(), QSize(320, 180));
        // No save is left waiting once the picture has been written.
        QVERIFY(!page->isSavePending());
        // What was saved is a JPEG of the TV's picture.
        QImageReader reader(path);
        QCOMPARE(reader.format(), QByteArray("jpeg"));
        QCOMPARE(reader.read().size(), QSize(320, 180));
        // The preview shows it stretched over the whole view.
        auto *view = page->findChild<QGraphicsView *>("graphicsView");
        QCOMPARE(page->scene()->items().size(), 1);
        // One scene item whose bounds equal the viewport size means the picture is stretched to
        // fill the view, not drawn at 320×180.
        QCOMPARE(page->scene()->itemsBoundingRect().size().toSize(), view->viewport()->size());
    }

    // Checking auto sync sends command 104 with "auto", and pictures keep arriving until the box
    // is unchecked. While they arrive, the capture button sends no request and saves the next
    // incoming picture instead.
    void screenshotsWithAutoSync()
    {
        CapturePageWidget *page = m_window->capturePage();
        auto *box = page->findChild<QCheckBox *>("autoSyncCheckBox");
        const QString path = m_work.path() + "/shots/auto.jpeg";
        page->findChild<QLineEdit *>("savePathLineEdit")->setText(path);
        const int shots = m_tv.count("shot");
        box->setChecked(true);
        QVERIFY(m_tv.waitFor("command", [](const QJsonObject &e) {
            return e["cmd"].toInt() == 104 && e["data"].toString() == "auto";
        }));
        // Pictures keep coming and the preview follows them.
        QVERIFY(m_tv.waitFor("shot", {}, shots + 2));
        QImage seen = page->picture();
        // Waits for a picture newer than the one shown after the second shot; this relies on
        // successive simulator pictures differing.
        QTRY_VERIFY_WITH_TIMEOUT(page->picture() != seen, 10000);

        // The screenshot button asks for nothing more and saves the next picture.
        const int requests = commands(104);
        m_opened.clear();
        QTest::mouseClick(page->findChild<QPushButton *>("captureTvBtn"), Qt::LeftButton);
        // Set right after the click, because the save waits for the next picture in the stream.
        QVERIFY(page->isSavePending());
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 10000);
        // The count is unchanged, proving the click rode on the running stream instead of sending
        // a request.
        QCOMPARE(commands(104), requests);
        QCOMPARE(QImageReader(path).read().size(), QSize(320, 180));

        // Unchecking sends a single request, which ends the repeat.
        box->setChecked(false);
        QVERIFY(m_tv.waitFor("command", [](const QJsonObject &e) {
            return e["cmd"].toInt() == 104 && e["data"].toString() == "req";
        }));
        // A shot answered without the auto flag shows that the single request replaced the
        // repeating one.
        QVERIFY(m_tv.waitFor("shot", [](const QJsonObject &e) { return !e["auto"].toBool(); }));
    }

    void appListFillsTheGrid()
    {
        // Opening the manage page asks the TV for its app list.
        m_window->on_manageBtn_clicked();
        QVERIFY(m_tv.waitFor("applist"));
        AppGridListWidget *grid = m_window->managePage()->grid();
        QTRY_COMPARE_WITH_TIMEOUT(grid->records().size(), 7, 10000);
        TvAppModel *model = grid->model();
        QCOMPARE(model->rowCount(), 3);
        // Walks the nine cells of the 3×3 grid, with cell i at row i / 3 and column i % 3; for
        // example, i = 4 is row 1, column 1. The first seven hold App 0 to App 6 in order, and
        // cells 7 and 8 are empty.
        for (int i = 0; i < 9; ++i) {
            const QVariant cell = model->index(i / 3, i % 3).data(Qt::DisplayRole);
            QVERIFY2(cell.isValid() == (i < 7), qPrintable(QString::number(i)));
            if (cell.isValid())
                QCOMPARE(cell.value<AppItemInfo>().name, QString("App %1").arg(i));
        }
        // The size string "1536" of App 0 arrives as the number 1536.
        QCOMPARE(grid->cellRecord(0).size, qint64(1536));
    }

    void uninstallSendsCheckedAppsInGridOrder()
    {
        AppGridListWidget *grid = m_window->managePage()->grid();
        QTRY_COMPARE_WITH_TIMEOUT(grid->records().size(), 7, 10000);
        // The scripted prompt answers questions from its answers list and records every text it is
        // shown.
        ScriptedPrompt prompt;
        m_window->managePage()->setPrompt(&prompt);
        // A fresh list would clear the check marks: let it arrive first.
        QSignalSpy lists(m_window->managePage(), &ManagePageWidget::signalGotAppList);
        m_window->on_manageBtn_clicked();
        // Waits for the fresh list so it cannot clear the check marks set next.
        QVERIFY(lists.wait(10000));
        // Checked in the other order: the requests still follow the grid.
        clickCheck(grid->tableView(), 4);
        clickCheck(grid->tableView(), 1);
        QVERIFY(grid->cellRecord(1).checked && grid->cellRecord(4).checked);
        auto *uninstall = grid->findChild<QPushButton *>("uninstallButton");

        // The first answer refuses the confirmation, so no uninstall may follow.
        prompt.answers = {false};
        const int before = m_tv.count("uninstall");
        QTest::mouseClick(uninstall, Qt::LeftButton);
        QCOMPARE(prompt.texts("question"),
                 QStringList{QString::fromUtf8("所有选择的应用将被卸载！")});
        // The sentinel is reported in order, so any uninstall request already sent would be
        // counted by now.
        sentinel();
        QCOMPARE(m_tv.count("uninstall"), before);

        prompt.answers = {true};
        QTest::mouseClick(uninstall, Qt::LeftButton);
        QVERIFY(m_tv.waitFor("uninstall", {}, before + 2));
        const QList<QJsonObject> got = m_tv.events("uninstall").mid(before);
        // App 1 comes before App 4 although App 4 was checked first: requests follow grid order,
        // not click order.
        QCOMPARE(got[0]["package"].toString(), QString("org.example.app1"));
        QCOMPARE(got[1]["package"].toString(), QString("org.example.app4"));
        // Points the page back at the long-lived prompt, so it does not keep the address of the
        // local prompt once that goes out of scope.
        m_window->managePage()->setPrompt(&m_defaultPrompt);
    }

    void browsing()
    {
        TvFilePageWidget *page = m_window->tvFilePage();
        m_window->on_tvFileBtn_clicked();
        QVERIFY(m_tv.waitFor("list", [](const QJsonObject &e) { return e["path"] == "/"; }));
        TvFileModel *model = page->model();
        // The TV's own listing order, folders first.
        const QStringList root{"Big", "Movies", "Music", "Trash", "fine.txt", "notes.txt"};
        // Names as the TV lists them, folders first; apps.json is absent because it lives outside
        // the root.
        QTRY_COMPARE_WITH_TIMEOUT(names(model), root, 10000);
        QCOMPARE(page->shownDirectory(), QString("/"));

        // Up at the root asks for nothing.
        const int lists = m_tv.count("list");
        // Up at the root must send nothing; the next check expects exactly one new list request,
        // the one for /Music.
        page->on_upBtn_clicked();
        page->changeDirectory("/Music");
        QVERIFY(m_tv.waitFor("list", {}, lists + 1));
        // The page adds a trailing slash to the path before asking, so "/Music" is requested as
        // "/Music/".
        QCOMPARE(m_tv.events("list").last()["path"].toString(), QString("/Music/"));
        QTRY_COMPARE_WITH_TIMEOUT(names(model), QStringList{"song.mp3"}, 10000);
        QCOMPARE(page->shownDirectory(), QString("/Music/"));
        // song.mp3 holds the eight bytes "la la la", shown in the size column as "8" followed by
        // padding spaces.
        QCOMPARE(model->data(model->index(0, TvFileModel::SizeColumn)).toString(),
                 QString("8    "));

        // A double click on a folder enters it.
        page->changeDirectory("/Movies/");
        QTRY_COMPARE_WITH_TIMEOUT(names(model),
                                  (QStringList{"Cartoons", "a.bin", "b.bin", "c.bin"}), 10000);
        // Row 0 is the Cartoons folder; the click lands in the middle of its third column.
        const QPoint cell = page->tableView()->visualRect(model->index(0, 2)).center();
        QTest::mouseClick(page->tableView()->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(page->tableView()->viewport(), Qt::LeftButton, {}, cell);
        QTRY_COMPARE_WITH_TIMEOUT(names(model), (QStringList{"Empty", "Old", "toon.mkv"}), 10000);
        QCOMPARE(page->currentDirectory(), QString("/Movies/Cartoons/"));

        // A folder the TV cannot list sends the page one level up.
        page->changeDirectory("/Movies/Cartoons/Gone");
        // Waits for the second successful listing of Cartoons: the first came from the double
        // click, and the second from the fall back after Gone could not be listed.
        QVERIFY(m_tv.waitFor(
            "list",
            [](const QJsonObject &e) {
                return e["path"] == "/Movies/Cartoons/" && e["listed"].toBool();
            },
            2));
        QTRY_COMPARE_WITH_TIMEOUT(page->currentDirectory(), QString("/Movies/Cartoons/"), 10000);
        // The fall back is the last list request, so nothing was requested after it.
        QCOMPARE(m_tv.events("list").last()["path"].toString(), QString("/Movies/Cartoons/"));
    }

    void deleting()
    {
        TvFilePageWidget *page = m_window->tvFilePage();
        m_window->on_tvFileBtn_clicked();
        ScriptedPrompt prompt;
        page->setPrompt(&prompt);
        page->changeDirectory("/Trash");
        QTRY_COMPARE_WITH_TIMEOUT(names(page->model()), (QStringList{"x.tmp", "y.tmp"}), 10000);
        // Checks both rows of /Trash at once.
        page->changeAllSelection(Qt::Checked);
        auto *del = page->findChild<QPushButton *>("delBtn");

        prompt.answers = {true};
        const int deletes = m_tv.count("delete");
        QTest::mouseClick(del, Qt::LeftButton);
        QVERIFY(m_tv.waitFor("delete", {}, deletes + 2));
        const QList<QJsonObject> got = m_tv.events("delete").mid(deletes);
        // The folder already ends in "/" and the name is joined with another "/", giving
        // "/Trash//x.tmp"; the test pins this exact path the TV receives.
        QCOMPARE(got[0]["path"].toString(), QString("/Trash//x.tmp"));
        QCOMPARE(got[1]["path"].toString(), QString("/Trash//y.tmp"));
        QVERIFY(got[0]["ok"].toBool() && got[1]["ok"].toBool());
        // The listing that follows shows the folder emptied.
        QTRY_COMPARE_WITH_TIMEOUT(page->model()->rowCount(), 0, 10000);

        // At the root nothing is deleted, whatever the answer.
        page->changeDirectory("/");
        QTRY_VERIFY_WITH_TIMEOUT(names(page->model()).contains("notes.txt"), 10000);
        page->changeAllSelection(Qt::Checked);
        prompt.answers = {true};
        QTest::mouseClick(del, Qt::LeftButton);
        // At the root the page warns and sends nothing, even though the prompt would answer yes.
        QCOMPARE(prompt.texts("warning"), QStringList{QString::fromUtf8("不能删除设备根目录！")});
        sentinel();
        // Still only the two deletes from /Trash.
        QCOMPARE(m_tv.count("delete"), deletes + 2);
        // Clears the root selection so later tests start with nothing checked.
        page->changeAllSelection(Qt::Unchecked);
        page->setPrompt(&m_defaultPrompt);
    }

    void exportingThreeFiles()
    {
        TvFilePageWidget *page = m_window->tvFilePage();
        m_window->on_tvFileBtn_clicked();
        const QString dest = m_work.path() + "/three";
        // A b.bin already at the destination, which provokes the overwrite question.
        writeText(dest + "/b.bin", "old b");
        ScriptedPrompt prompt;
        prompt.directory = dest;
        // The single answer refuses that overwrite question.
        prompt.answers = {false}; // keep the old b.bin
        page->setPrompt(&prompt);
        page->changeDirectory("/Movies");
        QTRY_COMPARE_WITH_TIMEOUT(names(page->model()),
                                  (QStringList{"Cartoons", "a.bin", "b.bin", "c.bin"}), 10000);
        // Rows 1 to 3 are a.bin, b.bin and c.bin; row 0 is Cartoons and stays unchecked.
        for (int row = 1; row <= 3; ++row)
            clickCheck(page->tableView(), row);

        QStringList counter;
        QPointer<HttpDownDialog> dialog = exportChecked(page, &counter);
        QVERIFY(dialog);
        // Accepts the dialog either deleting itself or just hiding once the queue ends; the
        // QPointer turns null in the first case.
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), 30000);
        // b.bin still counts as the second of three files although it was kept, not downloaded.
        QCOMPARE(counter, (QStringList{"1/3", "2/3", "3/3"}));
        QCOMPARE(prompt.texts("question"),
                 QStringList{QString::fromUtf8("文件 b.bin已经存在，是否覆盖？")});
        QCOMPARE(filesBelow(dest), (QStringList{"a.bin", "b.bin", "c.bin"}));
        QCOMPARE(sha256(dest + "/a.bin"), sha256(m_tvRoot.path() + "/Movies/a.bin"));
        QCOMPARE(sha256(dest + "/c.bin"), sha256(m_tvRoot.path() + "/Movies/c.bin"));
        QFile old(dest + "/b.bin");
        QVERIFY(old.open(QIODevice::ReadOnly));
        // The refused overwrite left the old content in place.
        QCOMPARE(old.readAll(), QByteArray("old b"));
        page->changeAllSelection(Qt::Unchecked);
        page->setPrompt(&m_defaultPrompt);
    }

    void exportingAFolderKeepsItsTree()
    {
        TvFilePageWidget *page = m_window->tvFilePage();
        m_window->on_tvFileBtn_clicked();
        const QString dest = m_work.path() + "/tree";
        QDir().mkpath(dest);
        ScriptedPrompt prompt;
        prompt.directory = dest;
        page->setPrompt(&prompt);
        page->changeDirectory("/Movies");
        QTRY_COMPARE_WITH_TIMEOUT(names(page->model()),
                                  (QStringList{"Cartoons", "a.bin", "b.bin", "c.bin"}), 10000);
        // Row 0 is the Cartoons folder and row 2 is b.bin.
        clickCheck(page->tableView(), 0);
        clickCheck(page->tableView(), 2);

        QStringList counter;
        QPointer<HttpDownDialog> dialog = exportChecked(page, &counter);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), 30000);
        // Three files: the two under Cartoons and b.bin; the empty folder adds no step to the
        // counter.
        QCOMPARE(counter, (QStringList{"1/3", "2/3", "3/3"}));
        const QStringList expected{"Cartoons/Old/reel 1.bin", "Cartoons/toon.mkv", "b.bin"};
        QCOMPARE(filesBelow(dest), expected);
        for (const QString &file : expected) {
            const QString tvPath = file == "b.bin" ? "/Movies/b.bin" : "/Movies/" + file;
            QCOMPARE(sha256(dest + "/" + file), sha256(m_tvRoot.path() + tvPath));
        }
        // The empty folder comes along too.
        QVERIFY(QFileInfo(dest + "/Cartoons/Empty").isDir());
        // Nothing here is refused, so no information message appears.
        QVERIFY(prompt.texts("information").isEmpty());
        page->changeAllSelection(Qt::Unchecked);
        page->setPrompt(&m_defaultPrompt);
    }

    void redirectAnsweredYes()
    {
        const QString dest = m_work.path() + "/redirect";
        QDir().mkpath(dest);
        ScriptedPrompt prompt;
        prompt.answers = {true, false};
        // Built directly against the redirect simulator's port on the linked TV's address. The
        // first redirect is accepted and the second refused, in queue order.
        auto *dialog = new HttpDownDialog({{"/Movies/a.bin", "a.bin"}, {"/notes.txt", "notes.txt"}},
                                          dest, tvIp(), 11801, &prompt);
        QPointer<HttpDownDialog> guard(dialog);
        dialog->show();
        dialog->start();
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull() || !dialog->isVisible(), 30000);
        const QStringList asked = prompt.texts("question");
        QCOMPARE(asked.size(), 2);
        QCOMPARE(
            asked[0],
            QString::fromUtf8("重定向到 http://%1:11801/redirected/Movies/a.bin ?").arg(tvIp()));
        // Yes: the redirected body is the file; No: nothing is written.
        QCOMPARE(filesBelow(dest), QStringList{"a.bin"});
        QCOMPARE(sha256(dest + "/a.bin"), sha256(m_tvRoot.path() + "/Movies/a.bin"));
    }

    void cancelMidTransfer()
    {
        const QString dest = m_work.path() + "/cancel";
        writeText(dest + "/stall.bin", "the old stall.bin");
        ScriptedPrompt prompt;
        // The single answer allows overwriting stall.bin; the old copy must still survive a
        // cancelled transfer.
        prompt.answers = {true}; // overwrite: replaced only by a whole file
        auto *dialog =
            new HttpDownDialog({{"/Big/stall.bin", "stall.bin"}, {"/Big/after.txt", "after.txt"}},
                               dest, tvIp(), 11802, &prompt);
        QPointer<HttpDownDialog> guard(dialog);
        // Watches the queue's progress signal; its first argument is the number of bytes received
        // so far.
        QSignalSpy progress(dialog->queue(), &ExportQueue::progress);
        dialog->show();
        dialog->start();
        QVERIFY(m_stallTv.waitFor("stall"));
        // Waits until exactly the 65536 bytes sent before the stall have been reported.
        QTRY_VERIFY_WITH_TIMEOUT(!progress.isEmpty() && progress.last().at(0).toLongLong() == 65536,
                                 10000);
        // The determinate bar and the byte count of the file in progress.
        QCOMPARE(dialog->progressMaximum(), 1024);
        QCOMPARE(dialog->progressValue(), 64);
        QVERIFY2(dialog->rateText().startsWith("64.00k / 1.00M"), qPrintable(dialog->rateText()));
        // Still the first of two files.
        QCOMPARE(dialog->numberText(), QString("1/2"));

        // The close button cancels the file in progress; after.txt is still fetched and the dialog
        // then closes.
        QTest::mouseClick(dialog->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull() || !dialog->isVisible(), 30000);
        // No partial file, no temporary file; the old file untouched; the queue went on.
        QCOMPARE(filesBelow(dest), (QStringList{"after.txt", "stall.bin"}));
        QFile old(dest + "/stall.bin");
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("the old stall.bin"));
        QCOMPARE(sha256(dest + "/after.txt"), sha256(m_tvRoot.path() + "/Big/after.txt"));
        // The stall server logs the request for stall.bin as not sent whole, so the cancel came
        // mid-body.
        QVERIFY(m_stallTv.waitFor("http", [](const QJsonObject &e) {
            return e["path"] == "/Big/stall.bin" && !e["whole"].toBool();
        }));
    }

    void hostileNamesAreRefused()
    {
        // Rebinds the window, session and sentinel to the hostile TV; this is the last test, so
        // nothing runs against the old link afterwards.
        openWindow(HostileMac, m_hostile);
        TvFilePageWidget *page = m_window->tvFilePage();
        const QString dest = m_work.path() + "/hostile/inside";
        QDir().mkpath(dest);
        ScriptedPrompt prompt;
        prompt.directory = dest;
        page->setPrompt(&prompt);
        m_window->on_tvFileBtn_clicked();
        QTRY_VERIFY_WITH_TIMEOUT(names(page->model()).contains("../evil.txt"), 10000);
        QVERIFY(names(page->model()).contains("sub/evil.txt"));
        // Clears whatever the new listing checked, so only the five names below end up selected.
        page->changeAllSelection(Qt::Unchecked);
        const QStringList all = names(page->model());
        for (const char *name : {"../evil.txt", "sub/evil.txt", "..", ".", "fine.txt"})
            clickCheck(page->tableView(), all.indexOf(name));

        QStringList counter;
        QPointer<HttpDownDialog> dialog = exportChecked(page, &counter);
        QVERIFY(dialog);
        QTRY_VERIFY_WITH_TIMEOUT(dialog.isNull() || !dialog->isVisible(), 30000);
        // Only fine.txt is transferred; the four refused names never reach the queue.
        QCOMPARE(counter, QStringList{"1/1"});
        // Listing the parent of the destination shows that nothing escaped one level up through
        // "../".
        QCOMPARE(filesBelow(m_work.path() + "/hostile"), QStringList{"inside/fine.txt"});
        const QStringList info = prompt.texts("information");
        QCOMPARE(info.size(), 1);
        // A single information message names both refused names that contain a path.
        QVERIFY2(info[0].contains("../evil.txt") && info[0].contains("sub/evil.txt"),
                 qPrintable(info[0]));
        // The hostile TV was never asked for an evil name, so the refusal happened before any
        // request.
        for (const QJsonObject &e : m_hostile.events("http"))
            QVERIFY(!e["path"].toString().contains("evil"));
        page->setPrompt(&m_defaultPrompt);
    }

private:
    void openWindow(const char *mac, TvSimProcess &tv)
    {
        // Window before session, for the same reason as in cleanupTestCase.
        m_window.reset();
        m_session.reset();
        // The config file is reused on each call; the three settings below are rewritten every
        // time.
        m_config.reset(new Config(m_work.path() + "/lumavane.cfg"));
        // The window in Chinese, whatever the desktop's language.
        m_config->set("LANGUAGE", "zh");
        // With automatic linking on, the session links by itself to the TV whose MAC matches
        // LAST_MAC.
        m_config->set("AUTO_LINK", "true");
        m_config->set("LAST_MAC", mac);
        const int connections = tv.count("connected");
        // Lets sentinel follow whichever TV is linked.
        m_bound = &tv;
        m_session.reset(new TvSession(*m_config));
        // Binding can fail, for example when the port is taken, and nothing could link without it.
        QVERIFY(m_session->bindDiscovery());
        m_window.reset(new MainWindow(m_session.data()));
        // Started only once the window is constructed, so the link happens with the window already
        // attached to the session.
        m_session->start();
        QVERIFY(tv.waitFor("connected", {}, connections + 1));
        // The capture page becomes enabled once the link is up; waiting for it keeps tests from
        // clicking a disabled page.
        QTRY_VERIFY_WITH_TIMEOUT(m_window->capturePage()->isEnabled(), 20000);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    }

    // The extra simulators share the main TV's namespace, so this address reaches them on their
    // own ports.
    QString tvIp() const { return m_session->CurrentTv().ip; }

    // A click on the check box of grid cell (or file row) i.
    static void clickCheck(QTableView *view, int i)
    {
        // Builds the style option the delegate receives for that cell, so the click lands at the
        // centre of the delegate's own check box rectangle.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.widget = view;
        // The app grid is told apart by its model type; any other model is treated as a file list.
        const bool grid = qobject_cast<TvAppModel *>(view->model()) != nullptr;
        // Grid cell i sits at row i / 3 and column i % 3, while file row i uses the name column.
        const QModelIndex index = grid ? view->model()->index(i / 3, i % 3)
                                       : view->model()->index(i, TvFileModel::NameColumn);
        option.rect = view->visualRect(index);
        const QPoint at = grid ? AppItemDelegate::checkRect(option).center()
                               : FileItemDelegate::checkRect(option).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    }

    // Export of the checked rows: the dialog that opens, with every counter text it shows.
    QPointer<HttpDownDialog> exportChecked(TvFilePageWidget *page, QStringList *counter)
    {
        QPointer<HttpDownDialog> opened;
        // Connected before the click, in case the dialog is announced during the click itself.
        auto c = connect(page, &TvFilePageWidget::exportStarted, this,
                         [&opened, counter](HttpDownDialog *dialog) {
                             opened = dialog;
                             // Tied to the dialog as context, so the counter connection ends when
                             // the dialog is destroyed.
                             connect(dialog->queue(), &ExportQueue::fileStarted, dialog,
                                     [counter](int n, int total) {
                                         counter->append(QString("%1/%2").arg(n).arg(total));
                                     });
                         });
        QTest::mouseClick(page->findChild<QPushButton *>("exportBtn"), Qt::LeftButton);
        QDeadlineTimer deadline(20000);
        // Polls every 20 ms, for up to 20 seconds, for the dialog to open.
        while (!opened && !deadline.hasExpired())
            QTest::qWait(20);
        // Disconnected because the lambda refers to this call's local opened, and a later export
        // must not write to it.
        disconnect(c);
        return opened;
    }

    static QStringList names(const TvFileModel *model)
    {
        QStringList out;
        // Names in the model's own row order.
        for (const TvFileModel::Entry &e : model->entries())
            out.append(e.name);
        return out;
    }

    int commands(int cmd) const
    {
        // Counts command events with this command number on the main TV only, not on the bound
        // one.
        return m_tv.count("command", [cmd](const QJsonObject &e) { return e["cmd"] == cmd; });
    }

    // Key 0, which the TV reports in order: everything sent before it has
    // been carried out once it is.
    void sentinel()
    {
        // Counts earlier zeros first, so a repeated call waits for its own new one.
        auto zero = [](const QJsonObject &e) { return e["code"].toInt() == 0; };
        const int before = m_bound->count("key", zero);
        m_session->remote()->sendRcKeycodeToClient(0);
        QVERIFY(m_bound->waitFor("key", zero, before + 1));
    }

    // The shared root that every simulator serves.
    QTemporaryDir m_tvRoot;
    // Holds the config, apps.json, screenshots and all export destinations.
    QTemporaryDir m_work;
    TvSimProcess m_tv;
    TvSimProcess m_redirectTv;
    TvSimProcess m_stallTv;
    TvSimProcess m_hostile;
    // Restored into each page after a test that used a local scripted prompt.
    ScriptedPrompt m_defaultPrompt;
    // File URLs handed over by openedUrl; cleared before each screenshot check.
    QList<QUrl> m_opened;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<MainWindow> m_window;
    // The simulator the window is linked to now; set by openWindow and used by sentinel.
    TvSimProcess *m_bound = nullptr;
};

// The .moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TvPagesTest)
#include "tst_tvpages.moc"
