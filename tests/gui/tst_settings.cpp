// The settings dialog and its two pages, offscreen: the on/off pairs and what
// they write, start at log-on, dragging, the navigation, and the one-key
// commands as tvsim (on loopback) receives them.
#include "core/base/config.h"
#include "core/link/jsoncommandserver.h"
#include "core/onekey/onekeyservice.h"
#include "core/session/tvsession.h"
#include "gui/dialogs/settingdialog.h"
#include "gui/pages/basicsettingwidget.h"
#include "gui/pages/onekeysettingwidget.h"
#include "gui/widgets/borderswitchbutton.h"
#include "gui/widgets/switchbutton.h"
#include "modalanswer.h"
#include "tvsimprocess.h"

#include <QLabel>
#include <QStackedWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds a mouse event from a global position and sends it straight to the widget, so moves can
// carry a held left button. A release reports no buttons held.
void sendMouse(QWidget *w, QEvent::Type type, const QPoint &global)
{
    const Qt::MouseButtons buttons =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent e(type, w->mapFromGlobal(global), global, Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// Enter and Leave are sent as bare events, so hover can be driven without a real pointer crossing
// the widget.
void enter(QWidget *w)
{
    QEvent e(QEvent::Enter);
    QApplication::sendEvent(w, &e);
}

void leave(QWidget *w)
{
    QEvent e(QEvent::Leave);
    QApplication::sendEvent(w, &e);
}

// Grabs the whole widget on each call, so the colour reflects its current paint state.
QColor pixel(QWidget *w, QPoint at)
{
    return QColor(w->grab().toImage().pixel(at));
}
} // namespace

class SettingsTest : public QObject
{
    Q_OBJECT
private slots:
    void init()
    {
        // A fresh temporary directory per test. Pointing XDG_CONFIG_HOME into it keeps the
        // autostart entry that the dialog writes inside it.
        m_dir.reset(new QTemporaryDir);
        m_cfgPath = m_dir->filePath("lumavane.cfg");
        qputenv("XDG_CONFIG_HOME", m_dir->filePath("config").toUtf8());
        m_config.reset(new Config(m_cfgPath));
        // Each test builds its dialog on this session, which is built from the config.
        m_session.reset(new TvSession(*m_config));
    }

    void cleanup()
    {
        // The session is reset before the config it was built from.
        m_session.reset();
        m_config.reset();
    }

    void switchButtonStaysSelectedUntilReleased()
    {
        SwitchButton button;
        button.resize(60, 30);
        // Normal, hover and selected backgrounds, matching the pixel checks below: #F3A7A7 on
        // hover, #E84F4F when selected and #FCFCFC when released.
        button.setBackgroundColors(QColor("#FCFCFC"), QColor("#F3A7A7"), QColor("#E84F4F"));
        enter(&button);
        QCOMPARE(button.paintState(), int(ImageButton::Hover));
        QCOMPARE(pixel(&button, {30, 15}), QColor("#F3A7A7"));
        QSignalSpy clicked(&button, &QPushButton::clicked);
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(button.isSelected());
        // Hovering or leaving a selected button changes nothing.
        leave(&button);
        enter(&button);
        QVERIFY(button.isSelected());
        QCOMPARE(pixel(&button, {30, 15}), QColor("#E84F4F"));
        // Clicking it again keeps it selected and still reports the click.
        QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicked.count(), 2);
        QVERIFY(button.isSelected());
        // A release outside the button is no click.
        button.releaseButton();
        QTest::mousePress(&button, Qt::LeftButton, Qt::NoModifier, {30, 15});
        QTest::mouseRelease(&button, Qt::LeftButton, Qt::NoModifier, {90, 15});
        QCOMPARE(clicked.count(), 2);
        QCOMPARE(button.paintState(), int(ImageButton::Pressed));
        button.releaseButton();
        QCOMPARE(button.paintState(), int(ImageButton::Normal));
        QCOMPARE(pixel(&button, {30, 15}), QColor("#FCFCFC"));
        // pressButton selects the button without emitting a click.
        button.pressButton();
        QVERIFY(button.isSelected());
    }

    void borderSwitchButtonIsOutlined()
    {
        BorderSwitchButton button;
        button.resize(60, 30);
        button.setBackgroundColors(QColor("#FCFCFC"), QColor("#CFCFCF"), QColor("#9F9FA1"));
        button.setBorderColors(QColor("#9F9FA1"), QColor("#9F9FA1"), QColor(0, 0, 0));
        // The corners (0, 0) and (59, 29) lie on the outline, while (30, 3) lies inside it, on the
        // background.
        QCOMPARE(pixel(&button, {0, 0}), QColor("#9F9FA1"));
        QCOMPARE(pixel(&button, {59, 29}), QColor("#9F9FA1"));
        QCOMPARE(pixel(&button, {30, 3}), QColor("#FCFCFC"));
        // Without a border colour the outline takes the background's.
        button.pressButton();
        QCOMPARE(pixel(&button, {0, 0}), QColor("#9F9FA1"));
    }

    void pairsWriteTheirKeyOnlyOnChange_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("automatic link") << "AUTO_LINK";
        QTest::newRow("start at log-on") << "BOOT_RUN";
        QTest::newRow("minimise to icon") << "ICON_MIN";
    }

    void pairsWriteTheirKeyOnlyOnChange()
    {
        QFETCH(QString, key);
        SettingDialog dialog(m_session.data());
        BasicSettingWidget *page = dialog.basicPage();
        BorderSwitchButton *on = page->onButton(key);
        BorderSwitchButton *off = page->offButton(key);
        QVERIFY(on && off);
        // Absent reads as off.
        QVERIFY(off->isSelected());
        QVERIFY(!on->isSelected());

        // Clicking the side that is already selected writes nothing, so the file is still not
        // created.
        QTest::mouseClick(off, Qt::LeftButton);
        QVERIFY(!QFile::exists(m_cfgPath));
        QTest::mouseClick(on, Qt::LeftButton);
        QVERIFY(on->isSelected());
        QVERIFY(!off->isSelected());
        QCOMPARE(storedValue(key), QString("true"));

        // The file is removed so the next click shows whether it writes at all.
        QFile::remove(m_cfgPath);
        QTest::mouseClick(on, Qt::LeftButton);
        QVERIFY(!QFile::exists(m_cfgPath));
        QTest::mouseClick(off, Qt::LeftButton);
        QVERIFY(off->isSelected());
        QVERIFY(!on->isSelected());
        // Off is an empty value that stays in the file.
        QVERIFY(storedMap().contains(key));
        QCOMPARE(storedValue(key), QString(""));
        QFile::remove(m_cfgPath);
        QTest::mouseClick(off, Qt::LeftButton);
        QVERIFY(!QFile::exists(m_cfgPath));

        // A new dialog shows the stored state.
        m_config->set(key, "true");
        SettingDialog again(m_session.data());
        QVERIFY(again.basicPage()->onButton(key)->isSelected());
        QVERIFY(!again.basicPage()->offButton(key)->isSelected());
    }

    void startAtLogOnWritesTheAutostartEntry()
    {
        // The path lies under the XDG_CONFIG_HOME set in init.
        const QString entry = m_dir->filePath("config") + "/autostart/lumavane.desktop";
        SettingDialog dialog(m_session.data());
        BasicSettingWidget *page = dialog.basicPage();
        QTest::mouseClick(page->onButton("BOOT_RUN"), Qt::LeftButton);
        QVERIFY(QFile::exists(entry));
        // The entry must run the program with /min on an Exec line of its own.
        QVERIFY(readFile(entry).contains(
            "\nExec=" + QCoreApplication::applicationFilePath().toUtf8() + " /min\n"));
        // The on button rewrites it every time, also when the key is on already.
        QFile::remove(entry);
        QFile::remove(m_cfgPath);
        QTest::mouseClick(page->onButton("BOOT_RUN"), Qt::LeftButton);
        QVERIFY(QFile::exists(entry));
        // The key is already on in memory, so rewriting the entry leaves the config file
        // unwritten.
        QVERIFY(!QFile::exists(m_cfgPath));
        QTest::mouseClick(page->offButton("BOOT_RUN"), Qt::LeftButton);
        // Off removes the entry and stores the empty value for the key.
        QVERIFY(!QFile::exists(entry));
        QCOMPARE(storedValue("BOOT_RUN"), QString(""));
    }

    void navigationSwitchesPages()
    {
        SettingDialog dialog(m_session.data());
        // The basic page shows first with its button selected; selecting one navigation button
        // deselects the other.
        QCOMPARE(dialog.stack()->currentWidget(), static_cast<QWidget *>(dialog.basicPage()));
        QVERIFY(dialog.basicButton()->isSelected());
        QTest::mouseClick(dialog.onekeyButton(), Qt::LeftButton);
        QCOMPARE(dialog.stack()->currentWidget(), static_cast<QWidget *>(dialog.onekeyPage()));
        QVERIFY(dialog.onekeyButton()->isSelected());
        QVERIFY(!dialog.basicButton()->isSelected());
        QTest::mouseClick(dialog.basicButton(), Qt::LeftButton);
        QCOMPARE(dialog.stack()->currentWidget(), static_cast<QWidget *>(dialog.basicPage()));
        QVERIFY(!dialog.onekeyButton()->isSelected());

        QVERIFY(dialog.windowFlags() & Qt::FramelessWindowHint);
        QCOMPARE(dialog.windowModality(), Qt::ApplicationModal);
        QVERIFY(!dialog.testAttribute(Qt::WA_QuitOnClose));
        QCOMPARE(dialog.findChild<QLabel *>("updateLabel")->toolTip().size(), 10);
    }

    void closingIsAnnounced_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("close button") << false;
        QTest::newRow("escape key") << true;
    }

    void closingIsAnnounced()
    {
        QFETCH(bool, escape);
        SettingDialog dialog(m_session.data());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QSignalSpy closing(&dialog, &SettingDialog::closing);
        // Both ways of closing must emit closing exactly once and hide the dialog.
        if (escape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog.findChild<QPushButton *>("closeButton"), Qt::LeftButton);
        QCOMPARE(closing.count(), 1);
        QVERIFY(!dialog.isVisible());
    }

    void dragMovesOnlyBeyondTwentyPixels()
    {
        SettingDialog dialog(m_session.data());
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QPoint start = dialog.pos();
        // The grip is at x = 300, 20 pixels below the top edge, inside the dialog.
        const QPoint grip = dialog.mapToGlobal(QPoint(300, 20));
        sendMouse(&dialog, QEvent::MouseButtonPress, grip);
        // Neither (20, 20) nor (-20, 0) moves the dialog: the test is per axis, since (20, 20) is
        // over 28 pixels away yet neither component exceeds 20.
        sendMouse(&dialog, QEvent::MouseMove, grip + QPoint(20, 20));
        QCOMPARE(dialog.pos(), start);
        sendMouse(&dialog, QEvent::MouseMove, grip + QPoint(-20, 0));
        QCOMPARE(dialog.pos(), start);
        sendMouse(&dialog, QEvent::MouseMove, grip + QPoint(21, 0));
        QTRY_COMPARE(dialog.pos(), start + QPoint(21, 0));
        // Once moving, small offsets such as (26, 3) follow the pointer; the dialog sits at start
        // plus the offset from the press.
        sendMouse(&dialog, QEvent::MouseMove, grip + QPoint(26, 3));
        QTRY_COMPARE(dialog.pos(), start + QPoint(26, 3));
        // The release position is applied as a final move.
        sendMouse(&dialog, QEvent::MouseButtonRelease, grip + QPoint(30, 3));
        QTRY_COMPARE(dialog.pos(), start + QPoint(30, 3));
        // After the release, moves do nothing until the next press.
        sendMouse(&dialog, QEvent::MouseMove, grip + QPoint(80, 80));
        QCOMPARE(dialog.pos(), start + QPoint(30, 3));
    }

    void oneKeyCommandsReachTheTv()
    {
        // Points the command server at loopback, where the simulator connects from.
        TvEntry tv;
        tv.ip = "127.0.0.1";
        JsonCommandServer server(&tv);
        OneKeyService oneKey(&server);
        // Port 0 lets the system choose a free port, which is passed to the simulator below.
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QSignalSpy connected(&server, &JsonCommandServer::signalClientConnected);
        TvSimProcess sim;
        QVERIFY2(
            sim.start({"--connect", "127.0.0.1", "--pc-port", QString::number(server.serverPort()),
                       "--udp-port", "0", "--http-port", "0"}),
            sim.errorOutput().constData());
        // Allows up to 20 s for the simulator process to start and connect.
        QTRY_COMPARE_WITH_TIMEOUT(connected.count(), 1, 20000);

        SettingDialog dialog(m_session.data());
        // As the main window wires it.
        connect(&dialog, &SettingDialog::sendFastCmdToTv, &oneKey,
                &OneKeyService::sendFastCmdCodeToTv);
        QTest::mouseClick(dialog.onekeyButton(), Qt::LeftButton);
        OnekeySettingWidget *page = dialog.onekeyPage();
        // QVERIFY2 inside the lambda returns only from the lambda, so a missing button skips that
        // click but the test body carries on.
        const auto click = [page](const char *name) {
            auto *button = page->findChild<QPushButton *>(name);
            QVERIFY2(button && button->isVisibleTo(page), name);
            QTest::mouseClick(button, Qt::LeftButton);
        };

        const QString health =
            "-a com.orvanta.tvmanager.FaultDetection --ei FaultDetecton_one_key_start 1";
        const QString speed = "-a com.orvanta.tvmanager.BoostOnClick";
        const QString reset = "-a com.orvanta.tvmanager.faultdetection.ResetActivity";
        const QString assistOn = "-n com.orvanta.rdtventry/.RdTvEntryActivity --es func "
                                 "\"enable\"";
        const QString assistOff = "-n com.orvanta.rdtventry/.RdTvEntryActivity --es func "
                                  "\"disable\"";

        // As the checks below show, it answers each message box with No until setAnswer changes
        // the answer, and records every box it saw.
        MessageBoxAnswer answer(QMessageBox::No);
        click("healthButton");
        click("speedButton");
        // Factory reset asks first; No sends nothing.
        click("initButton");
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen()[0].text, QString("All data on the TV will be erased. Continue?"));
        QCOMPARE(answer.seen()[0].defaultButton, QMessageBox::No);
        QCOMPARE(answer.seen()[0].buttons.size(), 2);
        // Clicked twice: both clicks send the enable command, so assistOn appears twice in the
        // expected list.
        click("debugButton");
        click("debugButton");
        answer.setAnswer(QMessageBox::Yes);
        click("initButton");
        QCOMPARE(answer.count(), 2);
        click("debugButton_2");

        // Expected order: health, speed, the two assist clicks, the confirmed reset, then the
        // disable. The refused reset sends nothing.
        const QStringList expected{health, speed, assistOn, assistOn, reset, assistOff};
        // Waits for the simulator to report as many maintenance events as commands were sent.
        QVERIFY(sim.waitFor("maintenance", {}, expected.size()));
        QStringList received;
        for (const QJsonObject &e : sim.events("command")) {
            // Every one-key command arrives as command 107, with its arguments in data.
            QCOMPARE(e["cmd"].toInt(), 107);
            received << e["data"].toString();
        }
        QCOMPARE(received, expected);
        // The hello button exists on the page but is hidden.
        QVERIFY(!page->findChild<QPushButton *>("helloButton")->isVisibleTo(page));
        sim.stop();
    }

private:
    Config::Map storedMap() const
    {
        // Reads a fresh Config from the file, so checks see what was written, not the dialog's
        // in-memory copy.
        Config stored(m_cfgPath);
        stored.loadConfig();
        return stored.map();
    }

    // "<absent>" tells a missing key apart from the empty value that off stores.
    QString storedValue(const QString &key) const { return storedMap().value(key, "<absent>"); }

    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // An unreadable file gives empty bytes, so a contains check on it fails.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QScopedPointer<QTemporaryDir> m_dir;
    QString m_cfgPath;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
};

QTEST_MAIN(SettingsTest)
#include "tst_settings.moc"
