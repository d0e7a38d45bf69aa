// The whole window with both kinds of TV, offscreen, inside the private
// network of netns-run: tvsim ("Demo TV", a Lumavane service TV) in "tv1" and
// a real DLNA renderer, gmediarender, in "tv2". The chooser lists both, each
// marked, and finds the renderer by its address too; the mirroring page marks
// it and says how late it shows the mirrored screen; bound, the renderer gets
// the media page's files, the pages that need the TV service say why they are
// off, and the remote page's transport panel drives it by mouse and keyboard
// (what the renderer does is read back with SOAP actions of the test's own).
#include "../net/dlnapeers.h"
#include "../net/rendererask.h"
#include "core/base/config.h"
#include "core/base/translation.h"
#include "core/session/tvsession.h"
#include "core/tv/dlnatv.h"
#include "core/tv/tvfinder.h"
#include "core/upnp/renderercontrol.h"
#include "core/upnp/rendererdiscovery.h"
#include "gui/dialogs/settingdialog.h"
#include "gui/dialogs/tvlistdialog.h"
#include "gui/dialogs/tvlistlistitem.h"
#include "gui/mainwindow.h"
#include "gui/pages/apppagewidget.h"
#include "gui/pages/capturepagewidget.h"
#include "gui/pages/connectpagewidget.h"
#include "gui/pages/managepagewidget.h"
#include "gui/pages/mediapagewidget.h"
#include "gui/pages/onekeysettingwidget.h"
#include "gui/pages/screencapturepagewidget.h"
#include "gui/pages/tvfilepagewidget.h"
#include "gui/widgets/switchbutton.h"
#include "gui/widgets/textbutton.h"
#include "gui/widgets/transportpanelwidget.h"
#include "tests/common/skip.h"
#include "tvsimprocess.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QSlider>
#include <QTranslator>
#include <QToolButton>
#include <QtTest>

namespace {
const char RendererName[] = "Living Room gmrender";

QString zh(const char *text)
{
    return QString::fromUtf8(text);
}
} // namespace

class DlnaWindowTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMAVANE_NETNS_TV2"))
            LUMAVANE_SKIP("needs the namespaces of netns-run");
        for (const char *tool : {"gmediarender", "ffmpeg"}) {
            if (QStandardPaths::findExecutable(tool).isEmpty())
                LUMAVANE_SKIP(qPrintable(QString("%1 is not installed").arg(tool)));
        }
        QVERIFY(RendererDiscovery::glibEventLoop());
        // The window in Chinese, whose texts the checks below read.
        QVERIFY(installTranslation(&m_translator));
        QVERIFY(m_dir.isValid());
        m_films = m_dir.path() + "/films";
        QVERIFY(QDir().mkpath(m_films));
        QVERIFY(DlnaPeers::makeMedia("video", m_films + "/clip one.mp4", 20));
        QVERIFY(DlnaPeers::makeMedia("video", m_films + "/clip two.mp4", 8));
        QVERIFY(m_sim.start({"--name", "Demo TV", "--mac", "0A1B2C3D4E5F", "--capability", "10010"},
                            qEnvironmentVariable("LUMAVANE_NETNS_TV1")));
        m_renderer =
            DlnaPeers::startGmediarender(qEnvironmentVariable("LUMAVANE_NETNS_TV2"), RendererName,
                                         &m_udn, m_dir.path() + "/gmediarender.log");

        m_config.reset(new Config(m_dir.path() + "/lumavane.cfg"));
        m_session.reset(new TvSession(*m_config));
        QVERIFY(m_session->bindDiscovery());
        m_window.reset(new MainWindow(m_session.data()));
        m_session->start();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.data()));
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_session.reset();
        m_sim.stop();
        DlnaPeers::stop(m_renderer);
    }

    void chooserListsBothKinds()
    {
        ConnectPageWidget *page = m_window->connectPage();
        QTest::mouseClick(page->findChild<TextButton *>("connDeviceBtn"), Qt::LeftButton);
        TvlistDialog *chooser = page->chooser();
        QVERIFY(chooser->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(chooser->listWidget()->count(), 2, 20000);
        TvlistListItem *service = row("Demo TV");
        QVERIFY(service);
        QCOMPARE(service->kindText(), zh("Lumavane电视服务"));
        TvlistListItem *dlna = row(RendererName);
        QVERIFY(dlna);
        const RendererInfo info = m_session->renderers()->renderer(m_udn);
        QVERIFY(info.isValid());
        QCOMPARE(dlna->kindText(),
                 zh("DLNA渲染器 · %1").arg(qEnvironmentVariable("LUMAVANE_TV2_IP")));
        QCOMPARE(dlna->productText(), info.manufacturer + " " + info.modelName);
        QVERIFY(service->productText().isEmpty());

        // By address: the renderer answers, and it is already listed.
        QLineEdit *address = chooser->addressEdit();
        address->setText(qEnvironmentVariable("LUMAVANE_TV2_IP"));
        QTest::mouseClick(chooser->addButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(chooser->addressNote(), zh("“%1”已在列表中。").arg(RendererName),
                                  10000);
        QVERIFY(address->text().isEmpty());
        // Nothing there: said in words, the field kept for correcting; Enter
        // adds and leaves the chooser open (it presses no row's button, also
        // when the chooser opens on rows already there).
        chooser->close();
        QTest::mouseClick(page->findChild<TextButton *>("connDeviceBtn"), Qt::LeftButton);
        QVERIFY(chooser->isVisible());
        address->setFocus();
        QTest::keyClicks(address, "10.77.0.250");
        QSignalSpy asked(chooser, &TvlistDialog::addByAddress);
        QTest::keyClick(address, Qt::Key_Return);
        QVERIFY(chooser->isVisible());
        QCOMPARE(asked.count(), 1);
        QCOMPARE(chooser->addressNote(), zh("已询问 10.77.0.250：电视应答后会出现在上面的列表中。"));
        QTRY_COMPARE_WITH_TIMEOUT(chooser->addressNote(), zh("10.77.0.250 处没有 DLNA 电视响应。"),
                                  10000);
        QCOMPARE(address->text(), QString("10.77.0.250"));
        QCOMPARE(chooser->listWidget()->count(), 2);
        QVERIFY(!m_session->tv());
    }

    void mirroringPageMarksTheRenderer()
    {
        auto *devices =
            m_window->screencapturePage()->findChild<QComboBox *>("comboBox_devicelist");
        QVERIFY(devices);
        const QString item =
            QString("%1:%2 (%3)")
                .arg(qEnvironmentVariable("LUMAVANE_TV2_IP"), RendererName, zh("DLNA渲染器"));
        QTRY_VERIFY_WITH_TIMEOUT(devices->findText(item) >= 0, 15000);
        devices->setCurrentIndex(devices->findText(item));
        // Chosen, the page says how late a DLNA TV shows the screen.
        auto *hint = m_window->screencapturePage()->findChild<QLabel *>("dlnaHint");
        QVERIFY(hint && hint->isVisibleTo(m_window->screencapturePage()));
        QVERIFY2(hint->text().startsWith(zh("DLNA 电视会先缓冲再播放")), qPrintable(hint->text()));
    }

    void bindingTheRendererTurnsServicePagesOff()
    {
        TvlistListItem *dlna = row(RendererName);
        QVERIFY(dlna);
        QTest::mouseClick(dlna->connectButton(), Qt::LeftButton);
        QVERIFY(!m_window->connectPage()->chooser()->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(m_session->isLinked(), 15000);
        QCOMPARE(m_session->tv()->kind(), Tv::Kind::DlnaRenderer);
        QCOMPARE(m_window->connectPage()->buttonText(), zh("断开连接"));
        QCOMPARE(m_window->findChild<QLabel *>("bindLabel_2")->text(), QString(RendererName));

        // Pushing media and the remote page work; the pages of the TV service say why not.
        QVERIFY(m_window->mediaPage()->isEnabled());
        QVERIFY(m_window->capturePage()->isEnabled());
        const struct
        {
            void (MainWindow::*open)();
            QWidget *page;
            const char *note;
        } off[] = {
            {&MainWindow::on_appBtn_clicked, m_window->appPage(),
             "这台电视没有运行Lumavane电视服务，因此无法安装应用包。"},
            {&MainWindow::on_manageBtn_clicked, m_window->managePage(),
             "这台电视没有运行Lumavane电视服务，因此无法列出它的应用。"},
            {&MainWindow::on_tvFileBtn_clicked, m_window->tvFilePage(),
             "这台电视没有运行Lumavane电视服务，因此无法浏览它的文件。"},
        };
        for (const auto &o : off) {
            (m_window.data()->*o.open)();
            QVERIFY(!o.page->isEnabled());
            QCOMPARE(m_window->pageNote(), zh(o.note));
        }
        m_window->on_capBtn_clicked();
        QVERIFY(m_window->pageNote().isEmpty());
        CapturePageWidget *remote = m_window->capturePage();
        QVERIFY(remote->showsTransport());
        QVERIFY(remote->transportPanel()->isVisible());
        QCOMPARE(remote->capabilityNote(),
                 zh("这台电视没有运行Lumavane电视服务，因此无法发送截屏。"));

        // One-key maintenance in the settings dialog likewise.
        QTest::mouseClick(m_window->findChild<QPushButton *>("settingBtn"), Qt::LeftButton);
        SettingDialog *settings = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *d = qobject_cast<SettingDialog *>(w))
                settings = d;
        }
        QVERIFY(settings);
        QCOMPARE(settings->onekeyPage()->unavailableText(),
                 zh("这台电视没有运行Lumavane电视服务，因此没有一键维护功能。"));
        settings->close();
    }

    void mediaPagePushes()
    {
        m_window->on_mediaBtn_clicked();
        MediaPageWidget *media = m_window->mediaPage();
        // Dropped on the page.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(m_films + "/clip two.mp4")});
        QDragEnterEvent enter(QPoint(40, 40), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(media, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(40, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(media, &drop);
        QTRY_COMPARE_WITH_TIMEOUT(media->pushNote(),
                                  zh("“clip two.mp4”正在 %1 上播放。").arg(RendererName), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(
            ask("GetPositionInfo").value("TrackURI").endsWith("/clip%20two.mp4"), 15000);
        // Chosen in the file dialog.
        const QString clip = m_films + "/clip one.mp4";
        media->setFileChooser(
            [clip](QWidget *, const QString &, const QString &, const QString &) { return clip; });
        QTest::mouseClick(media->findChild<QPushButton *>("localAppBtn"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(media->pushNote(),
                                  zh("“clip one.mp4”正在 %1 上播放。").arg(RendererName), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("PLAYING"), 15000);
    }

    void transportPanelDrivesTheRenderer()
    {
        m_window->on_capBtn_clicked();
        CapturePageWidget *remote = m_window->capturePage();
        TransportPanelWidget *panel = remote->transportPanel();
        QTRY_COMPARE_WITH_TIMEOUT(panel->stateText(), zh("正在播放"), 10000);
        QCOMPARE(panel->titleText(), QString("clip one.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(panel->timeText().endsWith(" / 0:20"), 10000);

        // The mouse: pause; the keyboard: play again.
        QTest::mouseClick(panel->playButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(panel->stateText(), zh("已暂停"), 10000);
        QCOMPARE(state(), QString("PAUSED_PLAYBACK"));
        QCOMPARE(panel->playButton()->accessibleName(), zh("播放"));
        QTest::keyClick(remote, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(panel->stateText(), zh("正在播放"), 10000);
        QCOMPARE(state(), QString("PLAYING"));

        // The seek bar let go at 0:00:05: the renderer's RelTime moves past it.
        QVERIFY(panel->seekSlider()->isEnabled());
        panel->seekSlider()->setValue(5000);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 5000, 15000);
        // ... and → seeks 10 s further.
        QTest::keyClick(remote, Qt::Key_Right);
        QTRY_VERIFY_WITH_TIMEOUT(position() >= 15000, 15000);

        // Volume by key, read back from the renderer; mute by key and by click.
        QTRY_VERIFY_WITH_TIMEOUT(panel->volumeSlider()->isEnabled(), 10000);
        const int before = ask("GetVolume").value("CurrentVolume").toInt();
        QTest::keyClick(remote, before > 50 ? Qt::Key_Down : Qt::Key_Up);
        const int after = before > 50 ? before - 5 : before + 5;
        QTRY_COMPARE_WITH_TIMEOUT(ask("GetVolume").value("CurrentVolume").toInt(), after, 10000);
        QTRY_COMPARE(panel->volumeSlider()->value(), after);
        QTest::keyClick(remote, Qt::Key_M);
        QTRY_COMPARE_WITH_TIMEOUT(ask("GetMute").value("CurrentMute"), QString("1"), 10000);
        QTRY_COMPARE(panel->muteButton()->accessibleName(), zh("取消静音"));
        QTest::mouseClick(panel->muteButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(ask("GetMute").value("CurrentMute"), QString("0"), 10000);

        // Page Down and Page Up step through the folder.
        QVERIFY(!panel->previousButton()->isEnabled());
        QVERIFY(panel->nextButton()->isEnabled());
        QTest::keyClick(remote, Qt::Key_PageDown);
        QCOMPARE(panel->titleText(), QString("clip two.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(
            ask("GetPositionInfo").value("TrackURI").endsWith("/clip%20two.mp4"), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(panel->timeText().endsWith(" / 0:08"), 15000);
        QTest::mouseClick(panel->previousButton(), Qt::LeftButton);
        QCOMPARE(panel->titleText(), QString("clip one.mp4"));
        QTRY_VERIFY_WITH_TIMEOUT(
            ask("GetPositionInfo").value("TrackURI").endsWith("/clip%20one.mp4"), 15000);

        // S stops.
        QTRY_COMPARE_WITH_TIMEOUT(state(), QString("PLAYING"), 15000);
        QTest::keyClick(remote, Qt::Key_S);
        QTRY_COMPARE_WITH_TIMEOUT(panel->stateText(), zh("已停止"), 10000);
        QCOMPARE(state(), QString("STOPPED"));
        QVERIFY(panel->errorText().isEmpty());
        // Keys typed into the save path field stay there: the field takes the
        // space, the page (which would play) never sees it.
        auto *field = remote->findChild<QLineEdit *>("savePathLineEdit");
        field->setFocus();
        field->end(false);
        const QString typed = field->text() + " ";
        QTest::keyClick(field, Qt::Key_Space);
        QCOMPARE(field->text(), typed);
        field->backspace();
        QCOMPARE(state(), QString("STOPPED"));
        remote->setFocus();
    }

    void failuresShowAsText()
    {
        // The renderer dies without a goodbye: the next request fails, and the
        // panel says so in words.
        TransportPanelWidget *panel = m_window->capturePage()->transportPanel();
        m_renderer->kill();
        m_renderer->waitForFinished(5000);
        QTest::mouseClick(panel->playButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(panel->errorText(), zh("无法连接到电视。"), 15000);

        // Disconnected and chosen again (it is still listed: it said no
        // goodbye), it cannot be bound: the connect page says why.
        ConnectPageWidget *page = m_window->connectPage();
        QTest::mouseClick(page->findChild<TextButton *>("connDeviceBtn"), Qt::LeftButton);
        QVERIFY(!m_session->tv());
        TvListing listing;
        for (const TvListing &l : m_session->finder()->listings())
            if (l.id == m_udn)
                listing = l;
        QVERIFY(!listing.id.isEmpty());
        m_session->bindTo(listing);
        QCOMPARE(page->buttonText(), zh("正在连接……"));
        QTRY_COMPARE_WITH_TIMEOUT(page->noticeText(),
                                  zh("无法连接“%1”：无法连接到电视。").arg(RendererName), 15000);
        QVERIFY(!m_session->tv());
        QCOMPARE(page->buttonText(), zh("连接设备"));
    }

private:
    TvlistListItem *row(const QString &name) const
    {
        QListWidget *list = m_window->connectPage()->chooser()->listWidget();
        for (int i = 0; i < list->count(); ++i) {
            auto *r = qobject_cast<TvlistListItem *>(list->itemWidget(list->item(i)));
            if (r && r->shownText() == name)
                return r;
        }
        return nullptr;
    }

    QHash<QString, QString> ask(const QString &action)
    {
        return askRenderer(m_session->renderers()->renderer(m_udn),
                           m_session->renderers()->network(), action);
    }

    QString state() { return ask("GetTransportInfo").value("CurrentTransportState"); }
    qint64 position()
    {
        return RendererControl::parseTime(ask("GetPositionInfo").value("RelTime"));
    }

    QTemporaryDir m_dir;
    QTranslator m_translator;
    QString m_films;
    TvSimProcess m_sim;
    QProcess *m_renderer = nullptr;
    QString m_udn;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<MainWindow> m_window;
};

QTEST_MAIN(DlnaWindowTest)
#include "tst_dlnawindow.moc"
