// Mirroring to a DLNA TV from the mirroring page, with the program's session, the real mirroring
// library on a private Xvfb and gmediarender as the TV in a namespace of netns-run: the
// renderer is pushed the live stream and plays it (read back with SOAP actions of the test's
// own); the stream is the renderer's alone unless offered, and then ffmpeg as an HTTP client
// decodes it at the desktop's size; stopping on the page stops the renderer, and the renderer
// stopping by itself, being let go as the bound TV or leaving the network stops the session.
#include "../net/dlnapeers.h"
#include "../net/rendererask.h"
#include "core/base/config.h"
#include "core/http/httpdownserver.h"
#include "core/mirror/dlnamirror.h"
#include "core/mirror/mirrorcontrol.h"
#include "core/mirror/mirrorlivestream.h"
#include "core/session/tvsession.h"
#include "core/tv/tvfinder.h"
#include "core/upnp/rendererdiscovery.h"
#include "gui/pages/screencapturepagewidget.h"
#include "streamreaders.h"
#include "tests/common/skip.h"
#include "xvfb.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const char gmrName[] = "Den gmrender";
} // namespace

class TstDlnaMirror : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void playsOnTheRenderer();
    void stopOnThePageStopsTheRenderer();
    void offeredToPlayersToo();
    void theRendererStoppingEndsIt();
    void lettingGoOfTheTvEndsIt();
    void theRendererLeavingEndsIt();

private:
    QPushButton *button(const char *name) const { return m_page->findChild<QPushButton *>(name); }
    RendererInfo renderer() const
    {
        for (const RendererInfo &r : m_session->renderers()->renderers())
            if (r.udn == m_udn)
                return r;
        return RendererInfo();
    }
    QString stateOf()
    {
        return askRenderer(renderer(), m_session->renderers()->network(), "GetTransportInfo")
            .value("CurrentTransportState");
    }
    QByteArray curl(const QStringList &args)
    {
        QProcess p;
        p.start("curl", QStringList{"-s", "-S", "--max-time", "20"} + args);
        while (!p.waitForFinished(10))
            QCoreApplication::processEvents();
        return p.readAllStandardOutput();
    }
    // Chooses the renderer on the page and starts; true once it plays the stream.
    bool startOnTheRenderer();

    xvfb m_x{};
    QTemporaryDir m_dir;
    QProcess *m_gmr = nullptr;
    QString m_udn;
    QString m_url;
    Config *m_config = nullptr;
    TvSession *m_session = nullptr;
    ScreencapturePageWidget *m_page = nullptr;
};

void TstDlnaMirror::initTestCase()
{
    QVERIFY(m_dir.isValid());
    for (const char *tool : {"gmediarender", "ffmpeg", "curl"}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            LUMAVANE_SKIP(qPrintable(QString("%1 is not installed").arg(tool)));
    }
    if (!RendererDiscovery::glibEventLoop())
        QFAIL("Qt's event loop is not GLib's here");
    if (xvfb_start(&m_x, 1366, 768, nullptr) != 0)
        LUMAVANE_SKIP("Xvfb is missing");
    qputenv("DISPLAY", m_x.display);
    qputenv("TMP", QFile::encodeName(m_dir.path()));
    qputenv("LUMAVANE_MIRROR_FIXED_LOAD", "1");
    QDir::setCurrent(m_dir.path());

    m_gmr = DlnaPeers::startGmediarender(qEnvironmentVariable("LUMAVANE_NETNS_TV1"), gmrName,
                                         &m_udn, m_dir.filePath("gmediarender.log"));
    m_config = new Config(m_dir.filePath("lumavane.cfg"));
    m_session = new TvSession(*m_config);
    QVERIFY(m_session->bindDiscovery());
    m_session->start();
    m_url = QStringLiteral("http://%1:%2/mirror.ts")
                .arg(qEnvironmentVariable("LUMAVANE_PC_IP"))
                .arg(m_session->fileServer()->serverPort());
    m_page = new ScreencapturePageWidget(m_session->mirror(), m_session->fileServer()->serverPort(),
                                         m_session->dlnaMirror());
    m_page->show();
    QTRY_VERIFY_WITH_TIMEOUT(!renderer().udn.isEmpty(), 20000);
    m_page->updateTvList(m_session->finder()->listings());
}

void TstDlnaMirror::cleanupTestCase()
{
    delete m_page;
    delete m_session;
    delete m_config;
    DlnaPeers::stop(m_gmr);
    xvfb_stop(&m_x);
}

bool TstDlnaMirror::startOnTheRenderer()
{
    auto *devices = m_page->findChild<QComboBox *>("comboBox_devicelist");
    const QString item = QStringLiteral("%1:%2 (DLNA renderer)")
                             .arg(qEnvironmentVariable("LUMAVANE_TV1_IP"), gmrName);
    const int index = devices->findText(item);
    if (index < 0)
        return false;
    devices->setCurrentIndex(index);
    QTest::mouseClick(button("startBtn"), Qt::LeftButton);
    const QString playing = QStringLiteral("“%1” plays the mirrored screen.").arg(gmrName);
    QDeadlineTimer deadline(30000);
    while (m_page->statusText() != playing && !deadline.hasExpired())
        QTest::qWait(20);
    return m_page->statusText() == playing && stateOf() == QLatin1String("PLAYING");
}

// The renderer is told to play the live stream, with the live DIDL-Lite, and reads it; nobody
// else may read it while the stream is not offered to players.
void TstDlnaMirror::playsOnTheRenderer()
{
    auto *hint = m_page->findChild<QLabel *>("dlnaHint");
    QVERIFY(startOnTheRenderer());
    QVERIFY(hint->isVisible());
    QVERIFY(m_session->mirror()->isRunning() && m_session->mirror()->isLive());
    const QHash<QString, QString> position =
        askRenderer(renderer(), m_session->renderers()->network(), "GetPositionInfo");
    QCOMPARE(position.value("TrackURI"), m_url);
    QVERIFY(position.value("TrackMetaData").contains("object.item.videoItem"));
    QVERIFY(position.value("TrackMetaData")
                .contains("DLNA.ORG_OP=00;DLNA.ORG_CI=0;"
                          "DLNA.ORG_FLAGS=0D100000000000000000000000000000"));
    // gmediarender's GStreamer reads the stream.
    QTRY_COMPARE_WITH_TIMEOUT(m_session->mirrorStream()->readerCount(), 1, 15000);
    QCOMPARE(curl({"-o", "/dev/null", "-w", "%{http_code}", m_url}), QByteArray("404"));
    QCOMPARE(m_session->mirrorStream()->readerCount(), 1);
}

void TstDlnaMirror::stopOnThePageStopsTheRenderer()
{
    QVERIFY(m_session->mirror()->isRunning());
    QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    QVERIFY(!m_session->mirror()->isRunning());
    QVERIFY(!m_session->mirrorStream()->isLive());
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(), QString("STOPPED"), 15000);
    QVERIFY(button("startBtn")->isEnabled());
}

// Offered to players, the same session's stream is anyone's: ffmpeg decodes it at the
// desktop's size while the renderer plays it.
void TstDlnaMirror::offeredToPlayersToo()
{
    m_page->findChild<QCheckBox *>("offerCheck")->setChecked(true);
    QVERIFY(startOnTheRenderer());
    const QByteArray head =
        curl({"-I", "-H", "getcontentFeatures.dlna.org: 1", m_url}).replace("\r", "");
    QVERIFY2(head.startsWith("HTTP/1.1 200"), head.constData());
    QVERIFY(head.contains("DLNA.ORG_OP=00;DLNA.ORG_CI=0;"
                          "DLNA.ORG_FLAGS=0D100000000000000000000000000000"));
    QCOMPARE(probeVideo(m_url, "profile,width,height"), QByteArray("Main,1366,768"));
    QCOMPARE(decodePictures(m_url, 20).size(), 20 * 1366 * 768);
    QCOMPARE(stateOf(), QString("PLAYING"));
    QTest::mouseClick(button("stopBtn"), Qt::LeftButton);
    m_page->findChild<QCheckBox *>("offerCheck")->setChecked(false);
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(), QString("STOPPED"), 15000);
}

// Stopped on the TV (here by a Stop of the test's own), mirroring ends on the PC too.
void TstDlnaMirror::theRendererStoppingEndsIt()
{
    QVERIFY(startOnTheRenderer());
    RendererControl own(renderer(), m_session->renderers()->network());
    own.stop();
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->mirror()->isRunning(), 15000);
    QCOMPARE(m_page->statusText(),
             QStringLiteral("“%1” stopped playing the mirrored screen, so mirroring stopped.")
                 .arg(gmrName));
    QVERIFY(!m_session->mirrorStream()->isLive());
}

// The renderer bound as the session's TV and let go of: mirroring to it ends on both ends.
void TstDlnaMirror::lettingGoOfTheTvEndsIt()
{
    TvListing listing;
    for (const TvListing &l : m_session->finder()->listings())
        if (l.id == m_udn)
            listing = l;
    QVERIFY(!listing.id.isEmpty());
    m_session->bindTo(listing);
    QTRY_VERIFY_WITH_TIMEOUT(m_session->isLinked(), 15000);
    QVERIFY(startOnTheRenderer());
    m_session->unbindTv();
    QVERIFY(!m_session->mirror()->isRunning());
    QCOMPARE(m_page->statusText(),
             QStringLiteral("“%1” was disconnected, so mirroring to it stopped.").arg(gmrName));
    QTRY_COMPARE_WITH_TIMEOUT(stateOf(), QString("STOPPED"), 15000);
}

// gmediarender ends (saying goodbye): the session ends with a line that says why.
void TstDlnaMirror::theRendererLeavingEndsIt()
{
    QVERIFY(startOnTheRenderer());
    DlnaPeers::stop(m_gmr);
    m_gmr = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT(!m_session->mirror()->isRunning(), 20000);
    const QString left =
        QStringLiteral("“%1” left the network, so mirroring stopped.").arg(gmrName);
    const QString silent =
        QStringLiteral("“%1” does not answer any more, so mirroring stopped.").arg(gmrName);
    QVERIFY2(m_page->statusText() == left || m_page->statusText() == silent,
             qPrintable(m_page->statusText()));
    QVERIFY(!m_session->mirrorStream()->isLive());
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_PC"))
        return lumavaneSkipExit("not inside netns-run");
    TstDlnaMirror test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dlnamirror.moc"
