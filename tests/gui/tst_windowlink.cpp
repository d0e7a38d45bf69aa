// The whole window against simulated TVs, with real broadcasts inside private
// network namespaces made by netns-run: the window runs offscreen in "pc",
// an older TV in "tv1" and a newer one in "tv2".
#include "core/base/config.h"
#include "core/link/jsoncommandserver.h"
#include "core/remote/remoteservice.h"
#include "core/session/tvsession.h"
#include "core/store/storebrowser.h"
#include "core/tv/servicetv.h"
#include "core/tv/tvfinder.h"
#include "gui/dialogs/settingdialog.h"
#include "gui/dialogs/tvlistdialog.h"
#include "gui/dialogs/tvlistlistitem.h"
#include "gui/mainwindow.h"
#include "gui/pages/apppagewidget.h"
#include "gui/pages/connectpagewidget.h"
#include "gui/widgets/switchbutton.h"
#include "gui/widgets/textbutton.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QtTest>

class WindowLinkTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_TV2"))
            LUMAVANE_SKIP("needs the namespaces of netns-run");
        QVERIFY(m_dir.isValid());
        QVERIFY(m_older.start({"--name", "Living room", "--mac", "A1A1A1A1A1A1"}, ns(1)));
        QVERIFY(m_newer.start(
            {"--name", "Bedroom", "--mac", "B2B2B2B2B2B2", "--capability", "10010"}, ns(2)));
    }

    void cleanupTestCase()
    {
        m_older.stop();
        m_newer.stop();
    }

    void init()
    {
        m_config.reset(new Config(m_dir.path() + "/lumavane.cfg"));
        // The window in Chinese, whatever the desktop's language.
        m_config->set("LANGUAGE", "zh");
    }

    void cleanup()
    {
        m_window.reset();
        m_session.reset();
    }

    void userConnectsAndDisconnects_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("tv");
        QTest::newRow("older TV") << "Living room" << 1;
        QTest::newRow("newer TV") << "Bedroom" << 2;
    }

    void userConnectsAndDisconnects()
    {
        QFETCH(QString, name);
        QFETCH(int, tv);
        TvSimProcess &sim = tv == 1 ? m_older : m_newer;
        const int connectionsBefore = sim.count("connected");
        openWindow();
        m_window->show();
        ConnectPageWidget *page = m_window->connectPage();
        TextButton *button = page->findChild<TextButton *>("connDeviceBtn");
        QVERIFY(button);
        QCOMPARE(button->text(), QString::fromUtf8("连接设备"));

        // The user opens the chooser; both TVs answer the scan.
        QTest::mouseClick(button, Qt::LeftButton);
        TvlistDialog *chooser = page->chooser();
        QVERIFY(chooser->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(chooser->listWidget()->count(), 2, 20000);
        TvlistListItem *row = rowNamed(chooser, name);
        QVERIFY(row);

        // "connect": the chooser closes, the bind repeats until the TV connects back.
        QTest::mouseClick(row->connectButton(), Qt::LeftButton);
        QVERIFY(!chooser->isVisible());
        QCOMPARE(m_session->CurrentTv().name, name);
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("connected"), connectionsBefore + 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!label("bindLabel")->isHidden(), 20000);
        QCOMPARE(label("bindLabel")->text(), QString::fromUtf8("已连接"));
        QCOMPARE(label("bindLabel_2")->text(), name);
        QCOMPARE(button->text(), QString::fromUtf8("断开连接"));
        auto *bound = qobject_cast<ServiceTv *>(m_session->tv());
        QVERIFY(bound);
        QVERIFY(!bound->repeatBindTimer()->isActive());
        for (QWidget *w : m_window->tvPages())
            QVERIFY(w->isEnabled());
        // Only the newer TV installs from the store; the older one says why not.
        QCOMPARE(bound->can(Tv::StoreInstall), tv == 2);
        QCOMPARE(m_window->appPage()->capabilityNote().isEmpty(), tv == 2);
        // The store is asked once the apps page is in view, and says there
        // that it cannot be reached (nothing answers at the test's store address):
        // no box over the page the user is on.
        AppPageWidget *apps = m_window->appPage();
        QCOMPARE(m_session->store()->state(),
                 tv == 2 ? StoreBrowser::State::Waiting : StoreBrowser::State::Closed);
        QVERIFY(apps->isEmptyStateShown());
        m_window->on_appBtn_clicked();
        if (tv == 2)
            QTRY_COMPARE_WITH_TIMEOUT(apps->storeTitle(), QString::fromUtf8("无法连接应用商店"),
                                      20000);
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY2(!w->isVisible() || !qobject_cast<QDialog *>(w), qPrintable(w->windowTitle()));
        m_window->on_connBtn_clicked();

        // Commands reach the TV, enciphered exactly when it is a newer TV.
        m_session->remote()->sendRcKeycodeToClient(19);
        QVERIFY(sim.waitFor("key", [](const QJsonObject &e) { return e["code"].toInt() == 19; }));
        QCOMPARE(sim.events("command").last()["enciphered"].toBool(), tv == 2);

        // A maintenance command from the settings dialog goes over the same link.
        QTest::mouseClick(m_window->findChild<QPushButton *>("settingBtn"), Qt::LeftButton);
        SettingDialog *settings = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<SettingDialog *>(w))
                settings = d;
        }
        QVERIFY(settings);
        QTest::mouseClick(settings->onekeyButton(), Qt::LeftButton);
        QTest::mouseClick(settings->findChild<QPushButton *>("speedButton"), Qt::LeftButton);
        QVERIFY(sim.waitFor("maintenance", [](const QJsonObject &e) {
            return e["text"].toString() == "-a com.orvanta.tvmanager.BoostOnClick";
        }));
        settings->close();

        // "disconnect": the link goes, the pages go off.
        const int disconnectsBefore = sim.count("disconnected");
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(sim.count("disconnected"), disconnectsBefore + 1, 20000);
        QCOMPARE(button->text(), QString::fromUtf8("连接设备"));
        QVERIFY(m_session->CurrentTv().ip.isEmpty());
        QTRY_VERIFY(label("bindLabel")->isHidden());
        for (QWidget *w : m_window->tvPages())
            QVERIFY(!w->isEnabled());
    }

    void automaticLinkBindsLastTvAtStart()
    {
        m_config->set("AUTO_LINK", "true");
        m_config->set("LAST_MAC", "B2B2B2B2B2B2");
        QVERIFY(m_config->saveConfig());
        const int connectionsBefore = m_newer.count("connected");
        openWindow();
        QTRY_COMPARE_WITH_TIMEOUT(m_newer.count("connected"), connectionsBefore + 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(label("bindLabel_2")->text(), QString("Bedroom"), 20000);
        QVERIFY(!m_window->connectPage()->chooser()->isVisible());
        QCOMPARE(m_session->CurrentTv().capability, QString("10010"));
        for (QWidget *w : m_window->tvPages())
            QVERIFY(w->isEnabled());
        QCOMPARE(m_config->value("LAST_MAC"), QString("B2B2B2B2B2B2"));
    }

    void closingWaitsForTheTvToLetGo()
    {
        openWindow();
        m_window->show();
        // Without a TV the window goes at once.
        QTest::mouseClick(m_window->findChild<QPushButton *>("closeBtn"), Qt::LeftButton);
        QTRY_VERIFY(!m_window->isVisible());

        openWindow();
        m_window->show();
        TvListing living;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const TvListing &l : m_session->finder()->listings()) {
                    if (l.name == "Living room")
                        living = l;
                }
                return !living.locator.isEmpty();
            }(),
            20000);
        const int disconnectsBefore = m_older.count("disconnected");
        m_session->bindTo(living);
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isLinked(), 20000);
        // The window stays until the link is down, then goes.
        bool linkedWhenClosed = true;
        connect(m_session.data(), &TvSession::linkClosed, this,
                [&] { linkedWhenClosed = m_session->commandServer()->isLinked(); });
        QTest::mouseClick(m_window->findChild<QPushButton *>("closeBtn"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!m_window->isVisible(), 20000);
        QVERIFY(!linkedWhenClosed);
        QVERIFY(m_older.waitFor("disconnected", {}, disconnectsBefore + 1));
    }

    void scanAndBeaconCycle()
    {
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        auto since = [&](const QString &event) {
            QList<qint64> ms;
            for (const QJsonObject &e : m_older.events(event)) {
                if (qint64(e["ms"].toDouble()) >= start)
                    ms << qint64(e["ms"].toDouble());
            }
            return ms;
        };
        openWindow();
        ConnectPageWidget *page = m_window->connectPage();
        QSignalSpy lists(m_session->finder(), &TvFinder::updatePCSreenCaptureTVList);

        // Scans every 500 ms until a TV has answered, then every 5 s.
        QTRY_VERIFY_WITH_TIMEOUT(since("scan").size() >= 4, 30000);
        const QList<qint64> scans = since("scan");
        QVERIFY2(scans[1] - scans[0] < 4000, qPrintable(QString::number(scans[1] - scans[0])));
        QVERIFY2(scans[2] - scans[1] >= 4000, qPrintable(QString::number(scans[2] - scans[1])));
        QVERIFY2(scans[3] - scans[2] >= 4000, qPrintable(QString::number(scans[3] - scans[2])));
        // The mirroring page hears of the TVs of every period.
        QVERIFY(lists.count() >= 2);
        QCOMPARE(lists.last().at(0).value<TvListings>().size(), 2);

        // A beacon every 10 s; the chooser seen open when one falls due ends them.
        QTRY_COMPARE_WITH_TIMEOUT(since("beacon").size(), 1, 20000);
        const int scansBefore = since("scan").size();
        page->chooser()->show();
        // Scans come every 5 s: the third from here is later than the next
        // beacon was due, and the TV reports events in the order they came.
        QTRY_VERIFY_WITH_TIMEOUT(since("scan").size() >= scansBefore + 3, 30000);
        QCOMPARE(since("beacon").size(), 1);
        page->chooser()->close();
    }

private:
    // What the program's entry point does: a session on the configuration, the window on it.
    void openWindow()
    {
        m_window.reset();
        m_session.reset(new TvSession(*m_config));
        QVERIFY(m_session->bindDiscovery());
        m_window.reset(new MainWindow(m_session.data()));
        m_session->start();
    }

    static QString ns(int tv)
    {
        return qEnvironmentVariable(qPrintable(QString("LUMAVANE_NETNS_TV%1").arg(tv)));
    }

    QLabel *label(const char *name) const { return m_window->findChild<QLabel *>(name); }

    static TvlistListItem *rowNamed(TvlistDialog *chooser, const QString &name)
    {
        for (int i = 0; i < chooser->listWidget()->count(); ++i) {
            auto *row = qobject_cast<TvlistListItem *>(
                chooser->listWidget()->itemWidget(chooser->listWidget()->item(i)));
            if (row && row->shownText() == name)
                return row;
        }
        return nullptr;
    }

    QTemporaryDir m_dir;
    TvSimProcess m_older;
    TvSimProcess m_newer;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<MainWindow> m_window;
};

QTEST_MAIN(WindowLinkTest)
#include "tst_windowlink.moc"
