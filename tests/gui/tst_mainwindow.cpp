/*
 * Builds a config file in a temporary folder with the window forced to Chinese, a TvSession that
 * has bound its discovery port, and a MainWindow on that session, all new for each test and torn
 * down after it. The tests then work the window directly or through its slots: tab clicks, bind
 * and unbind, link changes, tray activations, the TV chooser, the settings cover and the notices
 * of files waiting to be sent. Widgets are found by object name or through the window's accessors,
 * so renaming them breaks these checks. The window listens on the fixed ports 11007 and 11008.
 */
#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/udpconnection.h"
#include "core/session/sendqueue.h"
#include "core/session/tvsession.h"
#include "core/tv/servicetv.h"
#include "gui/dialogs/settingdialog.h"
#include "gui/dialogs/tvlistdialog.h"
#include "gui/dialogs/tvlistlistitem.h"
#include "gui/mainwindow.h"
#include "gui/pages/connectpagewidget.h"
#include "gui/widgets/tabbutton.h"
#include "gui/widgets/textbutton.h"
#include "tests/common/skip.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

// The whole window, offscreen. It binds the program's fixed ports, so this
// test runs in a private network namespace.
class MainWindowTest : public QObject
{
    Q_OBJECT
private slots:
    // Each init puts its config file in this folder, so it has to exist before any test runs.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void init()
    {
        m_config.reset(new Config(m_dir.path() + "/lumavane.cfg"));
        // The window in Chinese, whatever the desktop's language.
        m_config->set("LANGUAGE", "zh");
        m_session.reset(new TvSession(*m_config));
        // Discovery is bound before the window is built, and the test fails at once if the port
        // cannot be had.
        QVERIFY(m_session->bindDiscovery());
        m_window.reset(new MainWindow(m_session.data()));
        m_session->start();
    }

    // The window was built on the session and the session on the config, so each is destroyed
    // before the object it uses.
    void cleanup()
    {
        m_window.reset();
        m_session.reset();
        m_config.reset();
    }

    // Before any TV is bound, the eight tabs open on the connect page, the TV pages are disabled,
    // and both servers already listen on their fixed ports.
    void startsOnConnectTabWithTvPagesDisabled()
    {
        const auto tabs = m_window->tabButtons();
        QCOMPARE(tabs.size(), 8);
        QCOMPARE(m_window->size(), QSize(1041, 670));
        QVERIFY(tabs[0]->isSelected());
        QCOMPARE(stack()->currentWidget(), static_cast<QWidget *>(m_window->connectPage()));
        for (QWidget *page : m_window->tvPages())
            QVERIFY2(!page->isEnabled(), qPrintable(page->objectName()));
        QVERIFY(m_window->connectPage()->isEnabled());
        // The last page works without a TV, just as the connect page does.
        QVERIFY(m_window->pages().last()->isEnabled());
        QVERIFY(label("bindLabel")->isHidden());
        // The config's Chinese setting decides this prefix, whatever the desktop's language.
        QVERIFY(label("versionLabel")->text().startsWith(QString::fromUtf8("版本 1.4.")));
        QVERIFY(m_window->commandServer()->isListening());
        QCOMPARE(m_window->commandServer()->serverPort(), quint16(11007));
        QVERIFY(m_window->httpServer()->isListening());
        QCOMPARE(m_window->httpServer()->serverPort(), quint16(11008));
    }

    void exactlyOneTabSelected()
    {
        const auto tabs = m_window->tabButtons();
        const auto pages = m_window->pages();
        // Clicks go forward, back and past the ends, so each click has to clear whichever tab was
        // selected before it.
        for (int i : {3, 7, 1, 0, 6}) {
            QTest::mouseClick(tabs[i], Qt::LeftButton);
            int selected = 0;
            for (TabButton *t : tabs)
                selected += t->isSelected();
            QCOMPARE(selected, 1);
            QVERIFY(tabs[i]->isSelected());
            QCOMPARE(stack()->currentWidget(), pages[i]);
        }
    }

    void bindingEnablesPagesAndDropKeepsThem()
    {
        // A four-field entry: address, port, a third field and the name shown in the labels.
        m_session->bindTo(listing("10.1.1.2:11006:A0B1:Living room"));
        // The slots are called in the order the session would send them: the link comes up first,
        // then the bind is reported.
        m_window->onConnStatusChanged(true);
        m_window->onDevBinded();
        for (QWidget *page : m_window->tvPages())
            QVERIFY(page->isEnabled());
        QVERIFY(!label("bindLabel")->isHidden());
        QCOMPARE(label("bindLabel_2")->text(), QString("Living room"));

        // The link dropped by itself: labels go, pages stay usable.
        m_window->onConnStatusChanged(false);
        QVERIFY(label("bindLabel")->isHidden());
        QVERIFY(label("bindLabel_2")->text().isEmpty());
        for (QWidget *page : m_window->tvPages())
            QVERIFY(page->isEnabled());

        // The user disconnected: pages off again.
        m_window->onDevUnbinded();
        for (QWidget *page : m_window->tvPages())
            QVERIFY(!page->isEnabled());
    }

    // A link coming up is enough to enable the pages and change the button, without any bind.
    void sessionLinkDrivesWindowState()
    {
        ConnectPageWidget *page = m_window->connectPage();
        emit m_session->linkChanged(true);
        QCOMPARE(page->buttonText(), QString::fromUtf8("断开连接"));
        for (QWidget *w : m_window->tvPages())
            QVERIFY(w->isEnabled());

        // Address and port alone are a valid entry, and the session's current TV takes its address
        // from the first field.
        m_session->bindTo(listing("10.1.1.2:11006"));
        QCOMPARE(m_session->CurrentTv().ip, QString("10.1.1.2"));
        QCOMPARE(page->buttonText(), QString::fromUtf8("正在连接……"));
        QSignalSpy unbind(page, &ConnectPageWidget::unBindCurrDevice);
        // A click while connecting unbinds: one unBindCurrDevice signal, no current TV, and the
        // pages go off.
        page->on_connDeviceBtn_clicked();
        QCOMPARE(unbind.count(), 1);
        QVERIFY(!m_session->CurrentTv().isSelected());
        QVERIFY(!m_session->tv());
        QCOMPARE(page->buttonText(), QString::fromUtf8("连接设备"));
        for (QWidget *w : m_window->tvPages())
            QVERIFY(!w->isEnabled());
        // An unbound TV page says why it is off.
        QTest::mouseClick(m_window->tabButtons()[4], Qt::LeftButton);
        QCOMPARE(m_window->pageNote(),
                 QString::fromUtf8("没有连接电视：请在第一个标签页选择一台电视。"));
        // The note belongs only to a disabled TV page, so the connect page shows none.
        QTest::mouseClick(m_window->tabButtons()[0], Qt::LeftButton);
        QCOMPARE(m_window->pageNote(), QString());
    }

    // A context click leaves the window as it is, Trigger toggles between hidden and shown,
    // DoubleClick changes nothing, and Trigger on a minimised window restores it.
    void trayClickRules()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        m_window->iconActivated(QSystemTrayIcon::Context);
        QVERIFY(m_window->isVisible());
        m_window->iconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(!m_window->isVisible());
        m_window->iconActivated(QSystemTrayIcon::DoubleClick);
        QVERIFY(!m_window->isVisible());
        m_window->iconActivated(QSystemTrayIcon::Trigger);
        QVERIFY(m_window->isVisible());
        m_window->showMinimized();
        // Minimising goes through the window system, so the state is polled rather than read at
        // once.
        QTRY_VERIFY(m_window->isMinimized());
        m_window->iconActivated(QSystemTrayIcon::Trigger);
        QTRY_VERIFY(!m_window->isMinimized());
        QVERIFY(m_window->isVisible());
    }

    // With ICON_MIN set and no tray to hide in, the minimise button has to leave the window
    // minimised but visible, or it could not be reached again.
    void minimiseWithoutNotificationAreaKeepsWindowReachable()
    {
        if (QSystemTrayIcon::isSystemTrayAvailable())
            LUMAVANE_SKIP("this platform has a notification area");
        m_config->set("ICON_MIN", "true");
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        m_window->on_minBtn_clicked();
        QTRY_VERIFY(m_window->isMinimized());
        QVERIFY(m_window->isVisible());
    }

    // Entries are colon-separated; the fourth field is shown when present, otherwise address:port;
    // the stored value keeps at most five fields, and with three fields only the address and port
    // are kept.
    void chooserRows_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("stored");
        QTest::newRow("five fields") << "10.0.0.7:11006:a0b1c2:Bedroom:10010"
                                     << "Bedroom"
                                     << "10.0.0.7:11006:a0b1c2:Bedroom:10010";
        QTest::newRow("more than five") << "10.0.0.7:11006:a0b1c2:Bedroom:10010:x"
                                        << "Bedroom"
                                        << "10.0.0.7:11006:a0b1c2:Bedroom:10010";
        QTest::newRow("four fields") << "10.0.0.8:11006:a0b1c3:Kitchen"
                                     << "Kitchen"
                                     << "10.0.0.8:11006:a0b1c3:Kitchen";
        QTest::newRow("three fields") << "10.0.0.9:40000:a0b1c4"
                                      << "10.0.0.9:40000"
                                      << "10.0.0.9:40000";
        QTest::newRow("address and port") << "10.0.0.9:40000"
                                          << "10.0.0.9:40000"
                                          << "10.0.0.9:40000";
    }

    void chooserRows()
    {
        QFETCH(QString, entry);
        QFETCH(QString, shown);
        QFETCH(QString, stored);
        TvlistDialog *chooser = m_window->connectPage()->chooser();
        chooser->updateTvList(listings({entry}));
        QCOMPARE(chooser->listWidget()->count(), 1);
        QListWidgetItem *item = chooser->listWidget()->item(0);
        QCOMPARE(item->data(Qt::UserRole).toString(), stored);
        // Rows cannot be selected; connecting goes only through each row's own button.
        QCOMPARE(item->flags(), Qt::NoItemFlags);
        QCOMPARE(item->sizeHint().height(), 60);
        auto *row = qobject_cast<TvlistListItem *>(chooser->listWidget()->itemWidget(item));
        QVERIFY(row);
        QCOMPARE(row->shownText(), shown);
        QCOMPARE(row->kindText(), QString::fromUtf8("Lumavane电视服务"));
        QCOMPARE(row->connectButton()->text(), QString::fromUtf8("连接"));
    }

    void chooserChangesOnlyTheRowsThatChanged()
    {
        TvlistDialog *chooser = m_window->connectPage()->chooser();
        // Reads the stored entry of every row in order, which is what the list currently holds.
        auto rows = [&] {
            QStringList stored;
            for (int i = 0; i < chooser->listWidget()->count(); ++i)
                stored << chooser->listWidget()->item(i)->data(Qt::UserRole).toString();
            return stored;
        };
        auto rowWidget = [&](int i) {
            return chooser->listWidget()->itemWidget(chooser->listWidget()->item(i));
        };
        const QString a = "10.0.0.7:11006:aa:One:1", b = "10.0.0.8:11006:bb:Two:10010",
                      c = "10.0.0.9:11006:cc:Three", d = "10.0.0.10:11006:dd:Four:1";
        chooser->updateTvList(listings({a, b, c}));
        // Updates to the list are polled for, because they can take effect later than the call
        // that asks for them.
        QTRY_COMPARE(rows(), QStringList({a, b, c}));
        // Guarded pointers tell whether a row's widget was kept, or deleted when its TV went away.
        QPointer<QWidget> rowA = rowWidget(0), rowB = rowWidget(1), rowC = rowWidget(2);
        // A burst: a gone TV, a new one, the same list again; the rows follow
        // the last list and the rows that stay are the same widgets.
        chooser->updateTvList(listings({a, c}));
        chooser->updateTvList(listings({a, c, d}));
        chooser->updateTvList(listings({a, c, d}));
        QTRY_COMPARE(rows(), QStringList({a, c, d}));
        QCOMPARE(rowWidget(0), rowA.data());
        QCOMPARE(rowWidget(1), rowC.data());
        QTRY_VERIFY(rowB.isNull());
        // Another order is rebuilt.
        chooser->updateTvList(listings({d, a}));
        QTRY_COMPARE(rows(), QStringList({d, a}));
        // An empty list clears every row.
        chooser->updateTvList({});
        QTRY_COMPARE(chooser->listWidget()->count(), 0);
    }

    void chooserConnectEmitsStoredEntryOfThatRow()
    {
        TvlistDialog *chooser = m_window->connectPage()->chooser();
        // The chooser is shown at a fixed size so the clicked button is on screen.
        chooser->resize(420, 360);
        chooser->show();
        QVERIFY(QTest::qWaitForWindowExposed(chooser));
        chooser->updateTvList(listings(
            {"10.0.0.7:11006:aa:One:1", "10.0.0.8:11006:bb:Two:10010", "10.0.0.9:11006:cc:Three"}));
        QSignalSpy spy(chooser, &TvlistDialog::signalConnReqest);
        // The second row is clicked, and the signal carries that row's complete stored entry as
        // its locator.
        auto *row = qobject_cast<TvlistListItem *>(
            chooser->listWidget()->itemWidget(chooser->listWidget()->item(1)));
        QTest::mouseClick(row->connectButton(), Qt::LeftButton);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.at(0).at(0).value<TvListing>().locator,
                 QString("10.0.0.8:11006:bb:Two:10010"));
        // The chooser closes; the bind repeats until the TV connects back.
        QVERIFY(!chooser->isVisible());
        // The session's TV now has the name from the fourth field, and keeps retrying the bind on
        // its timer.
        auto *tv = qobject_cast<ServiceTv *>(m_session->tv());
        QVERIFY(tv);
        QCOMPARE(tv->name(), QString("Two"));
        QVERIFY(tv->repeatBindTimer()->isActive());
    }

    void settingsButtonOpensTheDialogOverACover()
    {
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
        const QPoint probe(500, 300);
        const QColor before(m_window->grab().toImage().pixel(probe));
        QTest::mouseClick(m_window->findChild<QPushButton *>("settingBtn"), Qt::LeftButton);
        SettingDialog *dialog = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<SettingDialog *>(w))
                dialog = d;
        }
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        // The dialog has no parent and is found among the top-level widgets, so the cover is a
        // child of the main window instead.
        QVERIFY(!dialog->parent());
        QPointer<QWidget> mask = m_window->findChild<QWidget *>("settingMask");
        QVERIFY(mask);
        QVERIFY(mask->isVisible());
        // The cover leaves a 10-pixel margin on each side of the window.
        QCOMPARE(mask->geometry(), m_window->rect().adjusted(10, 10, -10, -10));
        QCOMPARE(mask->styleSheet(), QString("background-color:rgba(255,255,255,50%);"));
        // Half-transparent white over the window's own painting.
        const QColor covered(m_window->grab().toImage().pixel(probe));
        // White at 50% over a channel value c gives (c + 255) / 2, so 40 becomes 147; a difference
        // of up to 3 allows for rounding.
        const auto halfway = [](int c) { return (c + 255) / 2; };
        QVERIFY2(qAbs(covered.red() - halfway(before.red())) <= 3 &&
                     qAbs(covered.green() - halfway(before.green())) <= 3 &&
                     qAbs(covered.blue() - halfway(before.blue())) <= 3,
                 qPrintable(before.name() + " -> " + covered.name()));

        // Closing the dialog has to delete both the dialog and the cover, which the guarded
        // pointers show once they become null.
        QPointer<SettingDialog> gone = dialog;
        QTest::mouseClick(dialog->findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QTRY_VERIFY(!mask);
        QTRY_VERIFY(!gone);
        QVERIFY(m_window->isVisible());
    }

    void sharedFolderTabHoldsItsPage()
    {
        // Tab 6 holds the shared-folder page, and that page is one of the TV pages, so it is
        // disabled until a TV is bound.
        QCOMPARE(m_window->pages()[6]->metaObject()->className(), "ShareManageWidget");
        QVERIFY(m_window->tvPages().contains(m_window->pages()[6]));
    }

    void filesWaitingBringTheWindowUpOnTheConnectPage()
    {
        // The space and parentheses in the name have to come through unchanged in the notices
        // below.
        const QString clip = m_dir.filePath("film (1).mp4"), game = m_dir.filePath("game.apk");
        for (const QString &path : {clip, game}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("x");
        }
        // Hidden in the notification area, on another tab.
        m_window->show();
        QTest::mouseClick(m_window->tabButtons()[7], Qt::LeftButton);
        m_window->hide();
        ConnectPageWidget *page = m_window->connectPage();
        SendQueue *queue = m_session->sendQueue();
        // With a 50 ms delay the window is still hidden right after add and shows up only later,
        // which the next checks rely on.
        queue->setNoticeDelay(50);

        QCOMPARE(queue->add({clip}), QStringList());
        QVERIFY(!m_window->isVisible());
        // The notice brings the hidden window back and switches it from tab 7 to the connect page.
        QTRY_VERIFY(m_window->isVisible());
        QCOMPARE(stack()->currentWidget(), static_cast<QWidget *>(page));
        QVERIFY(m_window->tabButtons()[0]->isSelected());
        QCOMPARE(page->noticeText(),
                 QString::fromUtf8("“film (1).mp4”正在等待电视：连接电视后立即发送。"));
        // A second file keeps the first one's name in the notice and counts the others.
        queue->add({game});
        QCOMPARE(
            page->noticeText(),
            QString::fromUtf8("“film (1).mp4”及另外 1 个文件正在等待电视：连接电视后立即发送。"));

        auto *cancel = page->findChild<QPushButton *>("sendCancelBtn");
        QVERIFY(cancel && cancel->isVisible());
        QCOMPARE(cancel->text(), QString::fromUtf8("取消"));
        // Cancel empties the queue of waiting files and clears the notice.
        QTest::mouseClick(cancel, Qt::LeftButton);
        QVERIFY(queue->waiting().isEmpty());
        QCOMPARE(page->noticeText(), QString());

        // A sent notice replaces the waiting one, and the cancel button goes away with it.
        page->showSent(clip, "Living room");
        QCOMPARE(page->noticeText(), QString::fromUtf8("已将“film (1).mp4”发送到Living room。"));
        QVERIFY(!cancel->isVisible());
    }

private:
    // Parses an entry string the way the service reports it, then builds the listing the session
    // and the chooser accept.
    static TvListing listing(const QString &entry)
    {
        return TvListing::fromServiceEntry(TvEntry::parse(entry));
    }
    static TvListings listings(const QStringList &entries)
    {
        TvListings out;
        for (const QString &entry : entries)
            out << listing(entry);
        return out;
    }

    // Null when the window has no label of that name, which makes the check that uses it fail.
    QLabel *label(const char *name) const { return m_window->findChild<QLabel *>(name); }
    QStackedWidget *stack() const { return m_window->findChild<QStackedWidget *>("middle_wgt"); }

    QTemporaryDir m_dir;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<MainWindow> m_window;
};

QTEST_MAIN(MainWindowTest)
#include "tst_mainwindow.moc"
