// Mirroring from the page, with the real library, to the simulated TV's sink in the private
// namespaces made by netns-run; the desktop is a private Xvfb.
#include "core/link/tventry.h"
#include "core/mirror/libmirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "gui/pages/screencapturepagewidget.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"
#include "xvfb.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

class TstMirrorPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void mirrorsToTheTv();
    void refusedByTheTv();

private:
    QPushButton *button(const char *name) const { return m_page->findChild<QPushButton *>(name); }
    QStringList tvList() const
    {
        return {qEnvironmentVariable("LUMAVANE_TV1_IP") + ":11006:A1A1A1A1A1A1:Living room:10010"};
    }
    QStringList sinkArgs(const QStringList &extra) const
    {
        return QStringList{"--udp-port",    "0",    "--http-port", "0", "--no-connect",
                           "--mirror-port", "11009"} +
               extra;
    }

    xvfb m_x{};
    QTemporaryDir m_dir;
    LibMirror *m_library = nullptr;
    MirrorControl *m_control = nullptr;
    ScreencapturePageWidget *m_page = nullptr;
};

void TstMirrorPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (xvfb_start(&m_x, 1366, 768, nullptr) != 0)
        LUMAVANE_SKIP("Xvfb is missing");
    qputenv("DISPLAY", m_x.display);
    qputenv("TMP", QFile::encodeName(m_dir.path()));
    QDir::setCurrent(m_dir.path());
}

void TstMirrorPage::cleanupTestCase()
{
    xvfb_stop(&m_x);
}

void TstMirrorPage::init()
{
    m_library = new LibMirror;
    m_control = new MirrorControl(m_library);
    m_page = new ScreencapturePageWidget(m_control);
    m_page->show();
    m_page->updateTvList({TvListing::fromServiceEntry(TvEntry::parse(tvList().first()))});
}

void TstMirrorPage::cleanup()
{
    delete m_page;
    delete m_control;
    delete m_library; // stops a session still running
}

void TstMirrorPage::mirrorsToTheTv()
{
    // The TV shows the mirrored screen in a window on the X server, as in the
    // demo; as a GUI application there it must keep --name for itself.
    TvSimProcess tv;
    qputenv("QT_QPA_PLATFORM", "xcb");
    const bool started = tv.start(sinkArgs({"--mirror-window", "--name", "Den"}),
                                  qEnvironmentVariable("LUMAVANE_NETNS_TV1"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QVERIFY2(started, tv.errorOutput().constData());
    QCOMPARE(tv.started().value("name").toString(), QStringLiteral("Den"));
    QVERIFY(tv.waitFor("mirror-listening"));
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->statusText(),
                              QStringLiteral("Transmission screen succeeded!"), 20000);
    QVERIFY(!button("startBtn")->isEnabled());
    QVERIFY(tv.waitFor("picture", [](const QJsonObject &e) {
        return e.value("width").toInt() == 1366 && e.value("height").toInt() == 768;
    }));
    QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(tv.waitFor("mirror-closed"));
    QCOMPARE(tv.events("mirror-closed").first().value("reason").toString(),
             QStringLiteral("sender closed"));
    tv.stop();
}

void TstMirrorPage::refusedByTheTv()
{
    TvSimProcess tv;
    QVERIFY(tv.start(sinkArgs({"--mirror-fault", "refuse"}),
                     qEnvironmentVariable("LUMAVANE_NETNS_TV1")));
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(
        m_page->statusText(),
        QStringLiteral("socket connection failed. please check your network or TD sink!"), 20000);
    // The page stopped the session itself and can start again.
    QVERIFY(button("startBtn")->isEnabled());
    QVERIFY(!button("stopBtn")->isEnabled());
    QCOMPARE(m_page->sessionHandle(), quintptr(0));
    tv.stop();
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_PC"))
        return lumavaneSkipExit("not inside netns-run");
    TstMirrorPage test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_mirrorpage.moc"
