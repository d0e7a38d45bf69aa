// Mirroring from the page, with the real library, to the simulated TV's sink in the private
// namespaces made by netns-run; the desktop is a private Xvfb.
#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/link/tventry.h"
#include "core/mirror/libmirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/session/tvsession.h"
#include "gui/pages/screencapturepagewidget.h"
#include "streamreaders.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"
#include "xvfb.h"

#include <QCheckBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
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
    void offersTheStream();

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
    Config *m_config = nullptr;
    LibMirror *m_library = nullptr;
    MirrorControl *m_control = nullptr;
    TvSession *m_session = nullptr;
    ScreencapturePageWidget *m_page = nullptr;
};

void TstMirrorPage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    if (xvfb_start(&m_x, 1366, 768, nullptr) != 0)
        LUMAVANE_SKIP("Xvfb is missing");
    qputenv("DISPLAY", m_x.display);
    qputenv("TMP", QFile::encodeName(m_dir.path()));
    // Pictures keep the desktop's size even when a busy machine makes encoding slow.
    qputenv("LUMAVANE_MIRROR_FIXED_LOAD", "1");
    QDir::setCurrent(m_dir.path());
}

void TstMirrorPage::cleanupTestCase()
{
    xvfb_stop(&m_x);
}

void TstMirrorPage::init()
{
    m_config = new Config(m_dir.filePath(QStringLiteral("lumavane.cfg")));
    m_library = new LibMirror(nullptr);
    m_control = new MirrorControl(m_library, Settings(*m_config));
    m_page = new ScreencapturePageWidget(m_control, 11008);
    m_page->show();
    m_page->updateTvList({TvListing::fromServiceEntry(TvEntry::parse(tvList().first()))});
}

void TstMirrorPage::cleanup()
{
    delete m_page;
    delete m_control;
    delete m_library; // stops a session still running
    delete m_session;
    delete m_config;
    m_session = nullptr;
    QFile::remove(m_dir.filePath(QStringLiteral("lumavane.cfg")));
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

// With the offer ticked, players read the session's stream from the file server: ffprobe and
// ffmpeg, as HTTP clients, decode it at the desktop's size; curl sees a live answer (no length,
// not to be stored, DLNA's headers). Without a session, or without the offer, there is none.
void TstMirrorPage::offersTheStream()
{
    if (QStandardPaths::findExecutable("ffprobe").isEmpty() ||
        QStandardPaths::findExecutable("curl").isEmpty())
        LUMAVANE_SKIP("ffprobe or curl is missing");
    // The program's own arrangement: the session's mirroring and its file server.
    delete m_page;
    delete m_control;
    delete m_library;
    m_page = nullptr;
    m_control = nullptr;
    m_library = nullptr;
    Config &config = *m_config;
    m_session = new TvSession(config);
    TvSession &session = *m_session;
    QVERIFY(session.fileServer()->listen(QHostAddress::LocalHost, 0));
    const quint16 port = session.fileServer()->serverPort();
    const QString url = QStringLiteral("http://127.0.0.1:%1/mirror.ts").arg(port);
    m_page = new ScreencapturePageWidget(session.mirror(), port);
    m_page->show();
    m_page->updateTvList({TvListing::fromServiceEntry(TvEntry::parse(tvList().first()))});

    // curl runs beside the event loop that serves it.
    auto curl = [&](const QStringList &args) {
        QProcess p;
        p.start("curl", QStringList{"-s", "-S", "--max-time", "20"} + args);
        while (!p.waitForFinished(10))
            QCoreApplication::processEvents();
        return p.readAllStandardOutput();
    };
    QVERIFY(curl({"-o", "/dev/null", "-w", "%{http_code}", url}) == "404");

    TvSimProcess tv;
    QVERIFY(tv.start(sinkArgs({}), qEnvironmentVariable("LUMAVANE_NETNS_TV1")));
    QVERIFY(tv.waitFor("mirror-listening"));
    auto *offer = m_page->findChild<QCheckBox *>("offerCheck");
    QVERIFY(offer->isEnabled() && !offer->isChecked());
    offer->setChecked(true);
    QCOMPARE(config.value(QStringLiteral("MIRROR_OFFER_STREAM")), QStringLiteral("true"));
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(m_page->statusText(),
                              QStringLiteral("Transmission screen succeeded!"), 20000);
    QVERIFY(session.mirrorStream()->isLive());

    const QByteArray head =
        curl({"-I", "-H", "getcontentFeatures.dlna.org: 1", url}).replace("\r", "");
    QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());
    QVERIFY(head.contains("Content-Type: video/mp2t"));
    QVERIFY(head.contains("Cache-Control: no-store"));
    QVERIFY(head.contains("transferMode.dlna.org: Streaming"));
    QVERIFY(head.contains("contentFeatures.dlna.org: DLNA.ORG_OP=00;"));
    QVERIFY(!head.toLower().contains("content-length"));

    QCOMPARE(probeVideo(url, "codec_name,width,height"), QByteArray("h264,1366,768"));
    // A reader that decodes pictures: 20 of them, each the desktop's size.
    QCOMPARE(decodePictures(url, 20).size(), 20 * 1366 * 768);

    // ffplay plays it for two seconds in a window on the desktop, without an error.
    if (!QStandardPaths::findExecutable("ffplay").isEmpty()) {
        const QString failure = playSeconds(url, 2.0);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Stopping ends the stream.
    QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    QVERIFY(!session.mirrorStream()->isLive());
    QCOMPARE(session.mirrorStream()->readerCount(), 0);
    QVERIFY(curl({"-o", "/dev/null", "-w", "%{http_code}", url}) == "404");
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
