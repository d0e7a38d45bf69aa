// The mirroring page with the library replaced by a scripted fake: the combo box rules, start
// and stop, and the status table, with the codes coming from another thread as the real
// library's do.
#include "core/base/config.h"
#include "core/base/translation.h"
#include "core/http/folderoffer.h"
#include "core/http/httpdownserver.h"
#include "core/link/tventry.h"
#include "core/mirror/dlnamirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlibrary.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/upnp/rendererdiscovery.h"
#include "gui/pages/screencapturepagewidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <thread>

namespace {
// One recorded startMirror call, kept so tests can check the address, the three numeric settings
// and the options sent with it.
struct Call
{
    QByteArray address;
    int audio, quality, encoder;
    MirrorStartOptions options;
};

class FakeMirror : public MirrorLibrary
{
public:
    // Records the call and hands out the next queued handle. With the queue empty it returns 0,
    // which the page treats as a failed start, as startFails shows.
    quintptr startMirror(const QByteArray &address, int audio, int quality, int encoder,
                         const MirrorStartOptions &options) override
    {
        starts.append({address, audio, quality, encoder, options});
        return nextHandles.isEmpty() ? 0 : nextHandles.takeFirst();
    }
    // Only records the handle; the fake keeps no session state, so tests read stops to see what
    // the page asked to end.
    void stopMirror(quintptr handle) override { stops.append(handle); }

    // Reports a code the way the library does: from a thread of its own.
    void report(int code, int kind = 0, int value = 0)
    {
        // The lambda captures by value, and the thread is joined before returning. So the signal
        // is emitted off the main thread, and a receiver on the main thread connected by default
        // gets it as a posted event, not during this call.
        std::thread([=] { emit status(code, kind, value); }).join();
    }

    // starts and stops only grow during a test unless cleared by hand. nextHandles is consumed
    // from the front, one handle per start.
    QList<Call> starts;
    QList<quintptr> stops;
    QList<quintptr> nextHandles;
};
} // namespace

class TstScreencapturePage : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void widgets();
    void tvList();
    void emptyChoice();
    void startAndStop();
    void startFails();
    void statusCodes();
    void networkAlarm();
    void encoderFailRestarts();
    void failuresBackOff();
    void options();
    void stopBeforeMediaPush();
    void otherKindsMarked();
    void chineseTexts();

private:
    // Looks the widget up by object name on every call; a name with no matching child gives a null
    // pointer.
    QComboBox *combo() const { return m_page->findChild<QComboBox *>("comboBox_devicelist"); }
    QPushButton *button(const char *name) const { return m_page->findChild<QPushButton *>(name); }
    // Reports a code and waits until it has been applied on the page's thread.
    void report(int code, int kind = 0, int value = 0)
    {
        m_fake->report(code, kind, value);
        // The fake has already joined its thread, so the queued status is waiting. Delivering the
        // events posted to m_control lets the page react before the caller's next check.
        QCoreApplication::sendPostedEvents(m_control);
    }
    static TvListings listings(const QStringList &entries)
    {
        TvListings out;
        for (const QString &entry : entries)
            out << TvListing::fromServiceEntry(TvEntry::parse(entry));
        return out;
    }
    // Lists a single TV, queues the handle the fake will return and presses start; with handle 0
    // the start counts as failed.
    void startOn(const QString &entry, quintptr handle)
    {
        m_page->updateTvList(listings({entry}));
        m_fake->nextHandles = {handle};
        QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    }

    // The restart delay runs on a child timer of the control, found by name; tests read its
    // interval and shorten it.
    QTimer *restartTimer() const { return m_control->findChild<QTimer *>("restartTimer"); }

    // The directory lives as long as the test object, but init removes the config file each time,
    // so one test's settings do not reach the next.
    QTemporaryDir m_dir;
    Config *m_config = nullptr;
    FakeMirror *m_fake = nullptr;
    MirrorControl *m_control = nullptr;
    // Mirroring to DLNA TVs, with a discovery that never searches: it knows none.
    FolderOffer m_folders;
    // Built with the address of m_folders, which is declared above it and so is constructed first.
    HttpDownServer m_files{&m_folders};
    MirrorLiveStream m_stream;
    RendererDiscovery m_renderers;
    DlnaMirror *m_dlna = nullptr;
    ScreencapturePageWidget *m_page = nullptr;
};

void TstScreencapturePage::init()
{
    // Removes any file left by the previous test before Config opens it.
    QFile::remove(m_dir.filePath(QStringLiteral("lumavane.cfg")));
    m_config = new Config(m_dir.filePath(QStringLiteral("lumavane.cfg")));
    m_fake = new FakeMirror;
    // The options test shows that check boxes toggled on the page write into this same config
    // object.
    m_control = new MirrorControl(m_fake, Settings(*m_config));
    m_dlna = new DlnaMirror(m_control, &m_stream, &m_renderers, &m_files);
    // 11008 is the port the page puts in its stream offer text, which options checks as
    // :11008/mirror.ts.
    m_page = new ScreencapturePageWidget(m_control, 11008, m_dlna);
    m_page->resize(900, 600);
    // Shown, so isVisible reflects the page's own show and hide rules in widgets and
    // otherKindsMarked.
    m_page->show();
}

void TstScreencapturePage::cleanup()
{
    // Deleted in the reverse order of creation: the page before the DLNA mirror and control it was
    // given, then the fake and the config.
    delete m_page;
    delete m_dlna;
    delete m_control;
    delete m_fake;
    delete m_config;
}

void TstScreencapturePage::widgets()
{
    QCOMPARE(button("startBtn")->text(), QStringLiteral("Start mirroring"));
    QCOMPARE(button("stopBtn")->text(), QStringLiteral("Stop mirroring"));
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(!button("stopBtn")->isEnabled());
    QCOMPARE(m_page->statusText(), QString());
    QCOMPARE(m_page->windowTitle(), QStringLiteral("Form"));
    // Each of these must exist and be hidden; the name is the failure message.
    for (const char *hidden : {"radioButton1_quality", "radioButton2_quality",
                               "radioButton3_quality", "radioButton1_encode", "radioButton2_encode",
                               "groupBox_screencapture", "labelencode", "labelquality"}) {
        auto *w = m_page->findChild<QWidget *>(hidden);
        QVERIFY2(w != nullptr && !w->isVisible(), hidden);
    }
    QVERIFY(m_page->findChild<QWidget *>("radioButton1_quality")->property("checked").toBool());
    QVERIFY(m_page->findChild<QLabel *>("label_info")->isVisible());
}

void TstScreencapturePage::tvList()
{
    // The comparisons below show the combo text: address:name for the long entry, and the raw
    // address:port for the short one.
    const QString living = QStringLiteral("10.77.0.11:11006:A1A1A1A1A1A1:Living room:10010");
    const QString kitchen = QStringLiteral("10.77.0.12:11006");
    m_page->updateTvList(listings({living, kitchen}));
    QCOMPARE(combo()->count(), 2);
    QCOMPARE(combo()->itemText(0), QStringLiteral("10.77.0.11:Living room"));
    QCOMPARE(combo()->itemText(1), QStringLiteral("10.77.0.12:11006"));

    // The same list again changes nothing, and the choice stays.
    combo()->setCurrentIndex(1);
    m_page->updateTvList(listings({living, kitchen}));
    QCOMPARE(combo()->count(), 2);
    QCOMPARE(combo()->currentText(), QStringLiteral("10.77.0.12:11006"));

    // A TV that vanished, while it was the choice.
    m_page->updateTvList(listings({living}));
    QCOMPARE(combo()->count(), 1);
    QCOMPARE(combo()->itemText(0), QStringLiteral("10.77.0.11:Living room"));
    QCOMPARE(m_page->statusText(), QStringLiteral("The TV that you choose is invalid!"));

    // Back with the chosen TV present: the message goes.
    m_page->updateTvList(listings({living}));
    QCOMPARE(m_page->statusText(), QString());

    // No TV at all, then one again.
    m_page->updateTvList({});
    QCOMPARE(combo()->count(), 0);
    QCOMPARE(m_page->statusText(), QStringLiteral("There is no TV available!"));
    m_page->updateTvList(listings({kitchen}));
    QCOMPARE(combo()->count(), 1);
    QCOMPARE(m_page->statusText(), QString());
}

void TstScreencapturePage::emptyChoice()
{
    // Nothing is listed, so start must refuse before calling the library and leave start enabled.
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    QCOMPARE(m_page->statusText(), QStringLiteral("IP address is empty!Please select TV first!"));
    QVERIFY(m_fake->starts.isEmpty());
    QVERIFY(button("startBtn")->isEnabled());
}

void TstScreencapturePage::startAndStop()
{
    // Handle 0x1234 is not 0, so the start succeeds. It carries audio 1, quality 0 and encoder 1
    // from the page as it was built.
    startOn(QStringLiteral("10.77.0.11:11006:A1A1A1A1A1A1:Living room:10010"), 0x1234);
    QCOMPARE(m_fake->starts.size(), 1);
    const Call c = m_fake->starts.first();
    QCOMPARE(c.address, QByteArray("10.77.0.11"));
    QCOMPARE(c.audio, 1);
    QCOMPARE(c.quality, 0);
    QCOMPARE(c.encoder, 1);
    QCOMPARE(m_page->statusText(), QStringLiteral("Starting screen transmission now!"));
    QVERIFY(!button("startBtn")->isEnabled());
    QVERIFY(button("stopBtn")->isEnabled());

    // 1302 is the code the page shows as success, and it marks the page connected.
    report(1302);
    QCOMPARE(m_page->statusText(), QStringLiteral("Transmission screen succeeded!"));
    QVERIFY(m_page->isConnected());

    // Stop passes the handle from the successful start; the status line keeps the last message.
    QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    QCOMPARE(m_fake->stops, QList<quintptr>{0x1234});
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(!button("stopBtn")->isEnabled());
    QVERIFY(!m_page->isConnected());
    QCOMPARE(m_page->statusText(), QStringLiteral("Transmission screen succeeded!"));
}

void TstScreencapturePage::startFails()
{
    // The fake returns 0: the page reports failure, re-enables start and keeps no session handle.
    startOn(QStringLiteral("10.77.0.11:11006"), 0);
    QCOMPARE(m_fake->starts.size(), 1);
    QCOMPARE(m_page->statusText(), QStringLiteral("Failed to start the screen transmission!"));
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(!button("stopBtn")->isEnabled());
    QCOMPARE(m_page->sessionHandle(), quintptr(0));
}

void TstScreencapturePage::statusCodes()
{
    // Codes that end the session press stop; the others leave it running.
    const struct
    {
        int code;
        bool stops;
        const char *text;
    } rows[] = {
        {1303, true, "Transmission screen disconnected!"},
        {1310, true, "socket connection failed. please check your network or TD sink!"},
        {1318, true, "The connection is preempted."},
        {1311, false, "connection timed out."},
    };
    // Each row clears stops and starts a fresh session on handle 7, so stops.size() counts only
    // what this row's code caused. The stop click at the end ends the session for the row that
    // leaves it running.
    for (const auto &row : rows) {
        m_fake->stops.clear();
        startOn(QStringLiteral("10.77.0.11:11006"), 7);
        report(1302);
        report(row.code);
        QCOMPARE(m_page->statusText(), QString::fromLatin1(row.text));
        // Each of these messages uses black, unlike the network alarm below.
        QCOMPARE(m_page->statusColour(), QColor(Qt::black));
        QCOMPARE(m_fake->stops.size(), row.stops ? 1 : 0);
        QCOMPARE(button("startBtn")->isEnabled(), row.stops);
        QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    }

    // 1332 only while connected.
    startOn(QStringLiteral("10.77.0.11:11006"), 8);
    report(1332, 0, 4000);
    QCOMPARE(m_page->statusText(), QStringLiteral("Starting screen transmission now!"));
    report(1302);
    report(1332, 0, 4000);
    QVERIFY(m_page->statusText().startsWith("The system has automatically chosen"));
    report(1305);
    QCOMPARE(m_page->statusText(), QString());
}

void TstScreencapturePage::networkAlarm()
{
    startOn(QStringLiteral("10.77.0.11:11006"), 9);
    report(1302);
    // 5377 carries a kind and a value. Traced here: kind 1 with 150 and then 300 shows the
    // poor-network text, kind 2 with 900 keeps it, and kind 1 with 350 turns it red.
    report(5377, 1, 150);
    QCOMPARE(m_page->statusText(), QStringLiteral("Network quality is poor"));
    QCOMPARE(m_page->statusColour(), QColor(255, 179, 142));
    report(5377, 1, 300);
    QCOMPARE(m_page->statusText(), QStringLiteral("Network quality is poor"));
    report(5377, 2, 900);
    QCOMPARE(m_page->statusText(), QStringLiteral("Network quality is poor"));
    report(5377, 1, 350);
    const QString terrible = QStringLiteral("The network is terrible. Please change the network!");
    QCOMPARE(m_page->statusText(), terrible);
    QCOMPARE(m_page->statusColour(), QColor(Qt::red));
    // networkAlarm stays true for a hold period after the red message, and reports inside it do
    // not clear the text.
    QVERIFY(m_page->networkAlarm());
    // A good report inside the hold leaves the red message.
    report(5377, 1, 50);
    QCOMPARE(m_page->statusText(), terrible);
    // After the hold a good report clears it.
    QTRY_VERIFY_WITH_TIMEOUT(!m_page->networkAlarm(), 10000);
    report(5377, 1, 50);
    QCOMPARE(m_page->statusText(), QString());
}

void TstScreencapturePage::encoderFailRestarts()
{
    startOn(QStringLiteral("10.77.0.11:11006"), 10);
    report(1302);
    // The handle queued before 1331 is the one the delayed restart will receive.
    m_fake->nextHandles = {11};
    // 1331 stops session 10 at once, but the new start comes only later, from the restart timer.
    report(1331);
    QCOMPARE(m_fake->stops, QList<quintptr>{10});
    QCOMPARE(m_page->statusText(), QStringLiteral("Encoder fail!"));
    // Started again after a second, not at once; stop stays available meanwhile.
    QCOMPARE(m_fake->starts.size(), 1);
    QVERIFY(!button("startBtn")->isEnabled());
    QVERIFY(button("stopBtn")->isEnabled());
    // This wait is real, about a second, so up to five seconds are allowed.
    QTRY_COMPARE_WITH_TIMEOUT(m_fake->starts.size(), 2, 5000);
    QCOMPARE(m_fake->starts.last().address, QByteArray("10.77.0.11"));
    QCOMPARE(m_page->sessionHandle(), quintptr(11));
    QVERIFY(!button("startBtn")->isEnabled());
}

// Muxer and memory failures restart too; a failure that keeps coming back is given up after
// six restarts, waiting 1, 2, 4 ... s in between (the waits are cut short here).
void TstScreencapturePage::failuresBackOff()
{
    startOn(QStringLiteral("10.77.0.11:11006"), 20);
    QList<qint64> waits;
    // Each round queues the next handle and reports a failure code, 1334 when i is even and 1333
    // when odd. It records the interval the timer was armed with, then sets it to 0 and restarts
    // it, so the restart happens on the next event-loop pass.
    for (int i = 0; i < MirrorRestart::MaxTries; ++i) {
        m_fake->nextHandles = {quintptr(21 + i)};
        const int before = m_fake->starts.size();
        report(i % 2 ? 1333 : 1334);
        QTimer *timer = restartTimer();
        QVERIFY(timer != nullptr && timer->isActive());
        waits.append(timer->interval());
        timer->setInterval(0);
        timer->start();
        QTRY_COMPARE(m_fake->starts.size(), before + 1);
    }
    // The wait doubles from 1000 ms. After 16000 the next would be 32000, but 30000 is recorded,
    // so the sixth wait is capped.
    QCOMPARE(waits, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000}));
    // Another failure after MaxTries restarts gives up: start is enabled again, no session is
    // left, and the message counts 7 failures.
    report(1331);
    QVERIFY(m_page->statusText().startsWith("Encoder fail! Mirroring failed 7 times in a row"));
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(!button("stopBtn")->isEnabled());
    QCOMPARE(m_page->sessionHandle(), quintptr(0));
    // The user starting again starts a new count.
    m_fake->nextHandles = {40, 41};
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    report(1331);
    // The first wait is back at 1000, so the user's start reset the count.
    QCOMPARE(restartTimer()->interval(), 1000);
    // Stop while it waits: nothing is left to start.
    QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(!restartTimer()->isActive());
}

// The two settings are kept in the config and go with each start.
void TstScreencapturePage::options()
{
    Config &config = *m_config;
    auto *fast = m_page->findChild<QCheckBox *>("fastCheck");
    auto *offer = m_page->findChild<QCheckBox *>("offerCheck");
    QVERIFY(fast->isEnabled() && offer->isEnabled());
    QVERIFY(!fast->isChecked() && !offer->isChecked());
    // The offer text names the stream port passed to the page in init.
    QVERIFY(offer->text().contains(":11008/mirror.ts"));
    startOn(QStringLiteral("10.77.0.11:11006"), 30);
    // With both boxes unchecked, starts send 30 frames per second and no stream offer.
    QCOMPARE(m_fake->starts.last().options.frameRate, 30);
    QVERIFY(!m_fake->starts.last().options.offerStream);
    QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    fast->setChecked(true);
    offer->setChecked(true);
    // Toggling a box writes its key at once, and the reread config shows it also reached the file.
    QCOMPARE(config.value(QStringLiteral("MIRROR_60FPS")), QStringLiteral("true"));
    Config reread(config.filePath());
    QVERIFY(reread.loadConfig());
    QCOMPARE(reread.value(QStringLiteral("MIRROR_OFFER_STREAM")), QStringLiteral("true"));
    startOn(QStringLiteral("10.77.0.11:11006"), 31);
    QCOMPARE(m_fake->starts.last().options.frameRate, 60);
    QVERIFY(m_fake->starts.last().options.offerStream);
    // A page on stored settings shows them.
    MirrorControl control(m_fake, Settings(reread));
    ScreencapturePageWidget other(&control, 11008);
    QVERIFY(other.findChild<QCheckBox *>("fastCheck")->isChecked());
    QVERIFY(other.findChild<QCheckBox *>("offerCheck")->isChecked());
}

void TstScreencapturePage::stopBeforeMediaPush()
{
    m_control->stopForPush(); // no session: nothing to stop
    QVERIFY(m_fake->stops.isEmpty());
    startOn(QStringLiteral("10.77.0.11:11006"), 12);
    // With a session running, stopForPush stops it by its handle and resets the buttons like a
    // stop click.
    m_control->stopForPush();
    QCOMPARE(m_fake->stops, QList<quintptr>{12});
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(!button("stopBtn")->isEnabled());
}

// A TV of another kind is offered too, marked with its kind; while a DLNA TV
// is chosen the hint says how late it shows the screen, and starting on one
// that discovery no longer knows says so instead of starting.
void TstScreencapturePage::otherKindsMarked()
{
    // A listing built by hand rather than from an entry string, marked as a DLNA renderer.
    TvListing renderer;
    renderer.kind = Tv::Kind::DlnaRenderer;
    renderer.address = QStringLiteral("10.77.0.20");
    renderer.name = QStringLiteral("Den");
    renderer.locator = QStringLiteral("http://10.77.0.20:49152/description.xml");
    m_page->updateTvList(listings({QStringLiteral("10.77.0.11:11006:A1:Living room")}) +
                         TvListings{renderer});
    QCOMPARE(combo()->count(), 2);
    QCOMPARE(combo()->itemText(0), QStringLiteral("10.77.0.11:Living room"));
    QCOMPARE(combo()->itemText(1), QStringLiteral("10.77.0.20:Den (DLNA renderer)"));
    auto *hint = m_page->findChild<QLabel *>(QStringLiteral("dlnaHint"));
    QVERIFY(hint && !hint->isVisible());
    combo()->setCurrentIndex(1);
    QVERIFY(hint->isVisible());
    QVERIFY(hint->text().contains(QStringLiteral("buffers")));
    QVERIFY(hint->text().contains(QStringLiteral("1.8 seconds after you start")));
    QVERIFY(hint->text().contains(QStringLiteral("Lumavane TV service mirrors")));
    const int starts = m_fake->starts.size();
    // This fixture's discovery knows no renderers, so start reports the chosen renderer as gone
    // without calling the library.
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    QCOMPARE(m_fake->starts.size(), starts);
    QCOMPARE(m_page->statusText(), QStringLiteral("That DLNA TV is no longer on the network."));
    QVERIFY(button("startBtn")->isEnabled());
    // The service TV beside it still starts.
    combo()->setCurrentIndex(0);
    QVERIFY(!hint->isVisible());
    // A handle is queued so the start on the service TV succeeds.
    m_fake->nextHandles = {14};
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    QCOMPARE(m_fake->starts.last().address, QByteArray("10.77.0.11"));
}

// With the program's translation the status line speaks Chinese (texts from resources/cn.ts).
void TstScreencapturePage::chineseTexts()
{
    QTranslator translator;
    QVERIFY(installTranslation(&translator));
    // Nothing is listed yet, so start shows the empty-address message, here translated.
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    QCOMPARE(m_page->statusText(), QStringLiteral("IP地址为空，请先选择电视！"));
    startOn(QStringLiteral("10.77.0.11:11006"), 13);
    report(1302);
    QCOMPARE(m_page->statusText(), QStringLiteral("投屏成功！"));
    // Removing the translator sends texts back to English before the local translator goes out of
    // scope.
    QCoreApplication::removeTranslator(&translator);
}

// QTEST_MAIN runs init before and cleanup after every test slot.
QTEST_MAIN(TstScreencapturePage)
#include "tst_screencapturepage.moc"
