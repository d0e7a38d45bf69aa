#include "gui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/base/applog.h"
#include "core/base/config.h"
#include "gui/dialogs/dbgmsgdialog.h"
#include "gui/widgets/tabbutton.h"
#include "core/base/translation.h"
#include "core/base/version.h"
#include "core/http/httpdownserver.h"
#include "gui/pages/connectpagewidget.h"
#include "core/link/currenttv.h"
#include "core/link/jsoncommandserver.h"
#include "gui/guiresources.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QtMath>

namespace {
const QColor Dark(0x31, 0x35, 0x41);
const QColor Red(0xE8, 0x4F, 0x4F);

QWidget *emptyPage(const QString &name)
{
    auto *page = new QWidget;
    page->setObjectName(name);
    return page;
}
} // namespace

MainWindow::MainWindow(QWidget *parent, const NetworkPorts &ports) : QMainWindow(parent)
{
    // The translator goes in first so every text of the form is looked up.
    installTranslation(&m_translator);
    initGuiResources();
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    setWindowTitle(QObject::tr("Smart TV Lumavane"));
    setWindowIcon(QIcon(QStringLiteral(":/images/pc.png")));
    QFile qss(QStringLiteral(":/qss/qcheckbox.qss"));
    if (qss.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromLatin1(qss.readAll()));

    createTrayIcon();
    Config::loadConfig();

    ui->bindLabel->hide();
    ui->versionLabel->setText(versionText());
    styleButtons();
    selectTab(0);

    createPages(ports);
    wire();
    startServers(ports);
}

MainWindow::~MainWindow()
{
    Config::saveConfig();
    delete ui;
}

void MainWindow::styleButtons()
{
    m_tabs = {ui->connBtn, ui->appBtn,    ui->mediaBtn,       ui->manageBtn,
              ui->capBtn,  ui->tvFileBtn, ui->shareFolderBtn, ui->screencaptureBtn};
    const QStringList icons = {":/images/connect/orvanta.png", ":/images/connect/eject.png",
                               ":/images/connect/play.png",    ":/images/connect/folder.png",
                               ":/images/connect/cut.png",     ":/images/connect/file.png",
                               ":/images/shareing.png",        ":/images/connect/mirror.png"};
    for (int i = 0; i < m_tabs.size(); ++i) {
        TabButton *tab = m_tabs[i];
        tab->setImages(icons[i], icons[i], icons[i]);
        tab->setBackgroundColors(Dark, Red, Red);
        tab->setTextSize(14);
        tab->setTextColors(QColor(0x9F, 0x9F, 0xA1), Qt::white, Qt::white);
    }
    const struct
    {
        ImageButton *button;
        const char *image;
        const char *tip;
    } titles[] = {{ui->settingBtn, ":/images/connect/setting.png", "setting"},
                  {ui->minBtn, ":/images/connect/minimum.png", "minimize"},
                  {ui->closeBtn, ":/images/connect/close.png", "close"}};
    for (const auto &t : titles) {
        t.button->setImages(t.image, t.image, t.image);
        t.button->setBackgroundColors(Dark, Red, Red);
        t.button->setToolTip(QObject::tr(t.tip));
    }
}

void MainWindow::createTrayIcon()
{
    m_trayIcon = new QSystemTrayIcon(windowIcon(), this);
    m_trayIcon->setToolTip(windowTitle());
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, &MainWindow::iconActivated);
    m_trayMenu = new QMenu(this);
    m_quitAction = m_trayMenu->addAction(QObject::tr("Quit (&Q)"));
    connect(m_quitAction, &QAction::triggered, this, &MainWindow::quitFromTray);
    m_trayIcon->setContextMenu(m_trayMenu);
    m_trayIcon->setVisible(true);
}

void MainWindow::createPages(const NetworkPorts &ports)
{
    m_screencapturePage = emptyPage(QStringLiteral("ScreencapturePageWidget"));
    m_connectPage = new ConnectPageWidget(nullptr, ports.udp);
    m_appPage = emptyPage(QStringLiteral("AppPageWidget"));
    m_mediaPage = emptyPage(QStringLiteral("MediaPageWidget"));
    m_managePage = emptyPage(QStringLiteral("ManagePageWidget"));
    m_capturePage = emptyPage(QStringLiteral("CapturePageWidget"));
    m_tvFilePage = emptyPage(QStringLiteral("TvFilePageWidget"));
    m_sharePage = emptyPage(QStringLiteral("ShareManageWidget"));
    for (QWidget *page : tvPages())
        page->setEnabled(false);

    m_pages = {m_connectPage, m_appPage,    m_mediaPage, m_managePage,
               m_capturePage, m_tvFilePage, m_sharePage, m_screencapturePage};
    for (QWidget *page : qAsConst(m_pages))
        ui->middle_wgt->addWidget(page);
    ui->middle_wgt->setCurrentWidget(m_connectPage);
}

QList<QWidget *> MainWindow::tvPages() const
{
    return {m_appPage, m_mediaPage, m_capturePage, m_tvFilePage, m_managePage, m_sharePage};
}

void MainWindow::wire()
{
    m_commandServer = new JsonCommandServer(this);
    connect(m_commandServer, &JsonCommandServer::signalClientConnected, this,
            &MainWindow::onConnStatusChanged);
    connect(m_commandServer, &JsonCommandServer::signalClientConnected, m_connectPage,
            &ConnectPageWidget::onConnStatusChanged);
    connect(m_connectPage, &ConnectPageWidget::unBindCurrDevice, m_commandServer,
            &JsonCommandServer::unBindCurrDevice);
    connect(m_commandServer, &JsonCommandServer::signalClientConnected, m_connectPage,
            &ConnectPageWidget::stopConnTimer);
    connect(m_connectPage, &ConnectPageWidget::deviceBinded, this, &MainWindow::onDevBinded);
    connect(m_connectPage, &ConnectPageWidget::unBindCurrDevice, this, &MainWindow::onDevUnbinded);
}

void MainWindow::startServers(const NetworkPorts &ports)
{
    m_commandServer->setHttpPort(ports.http);
    if (m_commandServer->listen(QHostAddress::AnyIPv4, ports.command))
        qCDebug(lcApp, "command server started.");
    m_httpServer = new HttpDownServer(this);
    if (m_httpServer->listen(QHostAddress::AnyIPv4, ports.http))
        qCDebug(lcApp, "http server started.");
}

void MainWindow::selectTab(int index)
{
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setSelected(i == index);
    if (index < m_pages.size())
        ui->middle_wgt->setCurrentWidget(m_pages[index]);
}

void MainWindow::on_connBtn_clicked()
{
    selectTab(0);
}

void MainWindow::on_appBtn_clicked()
{
    selectTab(1);
}

void MainWindow::on_mediaBtn_clicked()
{
    selectTab(2);
}

void MainWindow::on_manageBtn_clicked()
{
    selectTab(3);
}

void MainWindow::on_capBtn_clicked()
{
    selectTab(4);
}

void MainWindow::on_tvFileBtn_clicked()
{
    selectTab(5);
}

void MainWindow::on_shareFolderBtn_clicked()
{
    selectTab(6);
}

void MainWindow::on_screencaptureBtn_clicked()
{
    selectTab(7);
}

void MainWindow::on_settingBtn_clicked()
{
    qCDebug(lcApp, "settings are not available in this version yet.");
}

void MainWindow::on_minBtn_clicked()
{
    // Without a notification area a hidden window could never come back.
    if (Config::value(QStringLiteral("ICON_MIN")).isEmpty() ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        showMinimized();
    else
        hide();
}

void MainWindow::on_closeBtn_clicked()
{
    m_commandServer->unBindCurrDevice();
    QTimer::singleShot(200, this, &QWidget::close);
}

void MainWindow::quitFromTray()
{
    close();
    // Closing a hidden window does not end the event loop by itself.
    QCoreApplication::quit();
}

void MainWindow::on_dbgButton_clicked()
{
    auto *dialog = new dbgMsgDialog(this);
    dialog->show();
}

void MainWindow::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isMinimized()) {
        showNormal();
        activateWindow();
    } else if (isVisible()) {
        hide();
    } else {
        show();
        raise();
        activateWindow();
    }
}

void MainWindow::onConnStatusChanged(bool connected)
{
    ui->bindLabel->setVisible(connected);
    ui->bindLabel_2->setText(connected ? CurrentTv.name : QString());
}

void MainWindow::onDevBinded()
{
    for (QWidget *page : tvPages())
        page->setEnabled(true);
}

void MainWindow::onDevUnbinded()
{
    for (QWidget *page : tvPages())
        page->setEnabled(false);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    qCDebug(lcApp, "main window shown.");
}

void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect inner = rect().adjusted(10, 10, -10, -10);
    // The picture is scaled once per window size, not on every repaint.
    if (m_background.size() != size())
        m_background = QPixmap(QStringLiteral(":/images/bg.png"))
                           .scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (m_background.isNull())
        painter.fillRect(inner, QColor(0xF5, 0xF6, 0xF8));
    else
        painter.drawPixmap(inner, m_background);
    painter.setBrush(Qt::NoBrush);
    for (int i = 0; i < 10; ++i) {
        painter.setPen(QColor(0, 0, 0, 150 - int(50 * qSqrt(i))));
        painter.drawRect(inner.adjusted(-i, -i, i, i));
    }
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    m_dragger.press(event->globalPos());
    QMainWindow::mousePressEvent(event);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    m_dragger.move(this, event->globalPos());
    QMainWindow::mouseMoveEvent(event);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragger.release(this, event->globalPos());
    QMainWindow::mouseReleaseEvent(event);
}
