/*
 * The frameless main window, with its tab buttons and one page per tab. The m_tabs table ties each
 * tab button to its icon, its untranslated tip, its page, whether the page needs a TV and which TV
 * capabilities it uses. selectTab, updatePageNote, onDevBinded and onDevUnbinded all work from
 * that table. A link change from TvSession turns pages on or off, and a note band above the pages
 * says why the current page is off. The window also runs a tray icon, paints its own background
 * and shadow, and moves through m_dragger on mouse events.
 */
#include "gui/mainwindow.h"
#include "ui_mainwindow.h"

#include "core/base/applog.h"
#include "core/base/config.h"
#include "core/base/translation.h"
#include "core/base/version.h"
#include "core/http/httpdownserver.h"
#include "core/session/sendqueue.h"
#include "core/session/tvsession.h"
#include "core/tv/tvfinder.h"
#include "gui/dialogs/dbgmsgdialog.h"
#include "gui/dialogs/settingdialog.h"
#include "gui/guiresources.h"
#include "gui/pages/apppagewidget.h"
#include "gui/pages/capturepagewidget.h"
#include "gui/pages/connectpagewidget.h"
#include "gui/pages/managepagewidget.h"
#include "gui/pages/mediapagewidget.h"
#include "gui/pages/screencapturepagewidget.h"
#include "gui/pages/sharemanagewidget.h"
#include "gui/pages/tvfilepagewidget.h"
#include "gui/widgets/hidpipixmap.h"
#include "gui/widgets/tabbutton.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QtMath>

namespace {
// Shared by the tab buttons and the title-bar buttons.
const QColor Dark(0x31, 0x35, 0x41);
const QColor Red(0xE8, 0x4F, 0x4F);
} // namespace

// The order of steps matters. The resources are registered before the first image path is used.
// The title and icon are set before createTrayIcon, which copies both. m_pageNote exists before
// selectTab, which writes to it.
MainWindow::MainWindow(TvSession *session, QWidget *parent)
    : QMainWindow(parent), m_session(session)
{
    // The translator goes in first so every text of the form is looked up:
    // Chinese on a Chinese desktop, English on any other, unless the user
    // chose one.
    installTranslation(&m_translator, &m_qtTranslator,
                       chooseLanguage(session->settings().language(), desktopLanguages()));
    initGuiResources();
    ui = new Ui::MainWindow;
    ui->setupUi(this);
    setWindowTitle(QObject::tr("Smart TV Lumavane"));
    setWindowIcon(QIcon(QStringLiteral(":/images/pc.png")));
    // If the style sheet cannot be read, the window keeps Qt's default look for the widgets it
    // styles.
    QFile qss(QStringLiteral(":/qss/qcheckbox.qss"));
    if (qss.open(QIODevice::ReadOnly))
        setStyleSheet(QString::fromLatin1(qss.readAll()));

    createTrayIcon();

    ui->bindLabel->hide();
    ui->versionLabel->setText(QObject::tr("Version %1").arg(versionNumber()));

    m_pageNote = new QLabel(this);
    m_pageNote->setObjectName(QStringLiteral("pageNote"));
    m_pageNote->setAlignment(Qt::AlignCenter);
    m_pageNote->setStyleSheet(
        QStringLiteral("#pageNote{background:#FFF4E5; color:#313541; font-size:13px; "
                       "padding:6px;}"));
    // Inserting the note at the index of middle_wgt puts it directly above the pages. It stays
    // hidden until updatePageNote finds something to say.
    ui->mainLayout->insertWidget(ui->mainLayout->indexOf(ui->middle_wgt), m_pageNote);
    m_pageNote->hide();

    createPages();
    styleButtons();
    selectTab(ui->connBtn);
    wire();
}

MainWindow::~MainWindow()
{
    // The configuration is written when the window is destroyed, and not at any earlier point in
    // this class.
    m_session->config().saveConfig();
    delete ui;
}

void MainWindow::createPages()
{
    m_connectPage = new ConnectPageWidget(m_session);
    m_screencapturePage = new ScreencapturePageWidget(m_session->mirror(), m_session->ports().http,
                                                      m_session->dlnaMirror());
    m_appPage = new AppPageWidget(m_session);
    m_mediaPage = new MediaPageWidget(m_session);
    m_managePage = new ManagePageWidget(m_session);
    m_capturePage = new CapturePageWidget(m_session);
    m_tvFilePage = new TvFilePageWidget(m_session);
    // The tips are only marked here for translation extraction, and tr looks them up in the
    // "QObject" context when they are used. A tab with needsTv true and no capabilities (shared
    // folders) is turned on by onDevBinded for any bound TV. The shared-folder page has no member
    // pointer and is reached only through this table.
    m_tabs = {
        {ui->connBtn,
         ":/images/connect/orvanta.png",
         QT_TRANSLATE_NOOP("QObject", "Find the TVs on this network and connect to one"),
         m_connectPage,
         false,
         {}},
        {ui->appBtn, ":/images/connect/eject.png",
         QT_TRANSLATE_NOOP("QObject", "Install apps on the TV, from this computer or a store"),
         m_appPage, true, Tv::PushApp | Tv::StoreInstall},
        {ui->mediaBtn, ":/images/connect/play.png",
         QT_TRANSLATE_NOOP("QObject", "Play a video, song or picture of this computer on the TV"),
         m_mediaPage, true, Tv::PushMedia},
        {ui->manageBtn, ":/images/connect/folder.png",
         QT_TRANSLATE_NOOP("QObject", "The apps on the TV"), m_managePage, true, Tv::TvApps},
        {ui->capBtn, ":/images/connect/cut.png",
         QT_TRANSLATE_NOOP("QObject", "Remote control and screenshots of the TV"), m_capturePage,
         true, Tv::RemoteKeys | Tv::Screenshots | Tv::Transport | Tv::Volume},
        {ui->tvFileBtn, ":/images/connect/file.png",
         QT_TRANSLATE_NOOP("QObject", "Browse, export and delete the TV's files"), m_tvFilePage,
         true, Tv::TvFiles},
        {ui->shareFolderBtn,
         ":/images/shareing.png",
         QT_TRANSLATE_NOOP("QObject", "Folders of this computer that the TV may browse"),
         new ShareManageWidget(m_session),
         true,
         {}},
        {ui->screencaptureBtn,
         ":/images/connect/mirror.png",
         QT_TRANSLATE_NOOP("QObject", "Show this computer's screen on the TV"),
         m_screencapturePage,
         false,
         {}},
    };
    // Adding a page to middle_wgt gives each page created here without a parent a parent. TV pages
    // start off until onDevBinded.
    for (const Tab &tab : qAsConst(m_tabs)) {
        ui->middle_wgt->addWidget(tab.page);
        tab.page->setEnabled(!tab.needsTv);
    }
}

QList<TabButton *> MainWindow::tabButtons() const
{
    QList<TabButton *> buttons;
    for (const Tab &tab : m_tabs)
        buttons.append(tab.button);
    return buttons;
}

QList<QWidget *> MainWindow::pages() const
{
    QList<QWidget *> pages;
    for (const Tab &tab : m_tabs)
        pages.append(tab.page);
    return pages;
}

// Only the pages that need a TV, in tab order; onDevUnbinded turns these off.
QList<QWidget *> MainWindow::tvPages() const
{
    QList<QWidget *> pages;
    for (const Tab &tab : m_tabs) {
        if (tab.needsTv)
            pages.append(tab.page);
    }
    return pages;
}

JsonCommandServer *MainWindow::commandServer() const
{
    return m_session->commandServer();
}

HttpDownServer *MainWindow::httpServer() const
{
    return m_session->fileServer();
}

void MainWindow::styleButtons()
{
    for (const Tab &tab : qAsConst(m_tabs)) {
        // The tip is translated when the buttons are styled, so a language chosen later does not
        // change it.
        const QString icon = QLatin1String(tab.icon);
        tab.button->setImages(icon, icon, icon);
        tab.button->setBackgroundColors(Dark, Red, Red);
        tab.button->setTextSize(14);
        tab.button->setTextColors(QColor(0x9F, 0x9F, 0xA1), Qt::white, Qt::white);
        // The picture says nothing to a screen reader: the tab's text names it.
        tab.button->describe(tab.button->text(), QObject::tr(tab.tip));
        tab.button->setFocusRing(Qt::white);
    }
    const struct
    {
        ImageButton *button;
        const char *image;
        const char *tip;
    } titles[] = {
        {ui->settingBtn, ":/images/connect/setting.png", QT_TRANSLATE_NOOP("QObject", "Settings")},
        {ui->minBtn, ":/images/connect/minimum.png", QT_TRANSLATE_NOOP("QObject", "Minimise")},
        {ui->closeBtn, ":/images/connect/close.png", QT_TRANSLATE_NOOP("QObject", "Close")}};
    for (const auto &t : titles) {
        t.button->setImages(t.image, t.image, t.image);
        t.button->setBackgroundColors(Dark, Red, Red);
        t.button->describe(QObject::tr(t.tip));
        t.button->setFocusRing(Qt::white);
    }
    ui->dbgButton->setAccessibleName(QObject::tr("Program log"));
    ui->dbgButton->setToolTip(QObject::tr("Show the program's log"));
}

// The tray icon is visible from the start. Its menu's only action quits, and a click on the icon
// goes to iconActivated.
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

void MainWindow::wire()
{
    // The pages wire themselves to their services; here only what joins pages.
    TvSession *session = m_session;
    connect(session, &TvSession::linkChanged, this, &MainWindow::onLinkChanged);
    connect(m_connectPage, &ConnectPageWidget::unBindCurrDevice, this, &MainWindow::onDevUnbinded);
    connect(m_appPage, &AppPageWidget::settingsRequested, this, &MainWindow::on_settingBtn_clicked);
    connect(session->finder(), &TvFinder::updatePCSreenCaptureTVList, m_screencapturePage,
            &ScreencapturePageWidget::updateTvList);

    SendQueue *queue = session->sendQueue();
    connect(queue, &SendQueue::waitingForTv, this, &MainWindow::onFilesWaiting);
    connect(queue, &SendQueue::waitingChanged, m_connectPage, &ConnectPageWidget::onWaitingChanged);
    connect(queue, &SendQueue::sent, m_connectPage, &ConnectPageWidget::showSent);
    connect(m_connectPage, &ConnectPageWidget::cancelSends, queue, &SendQueue::cancel);
}

// Exactly one button ends up selected and its page current. A button not in m_tabs deselects every
// tab and leaves the current page as it was.
void MainWindow::selectTab(TabButton *button)
{
    for (const Tab &tab : qAsConst(m_tabs)) {
        tab.button->setSelected(tab.button == button);
        if (tab.button == button)
            ui->middle_wgt->setCurrentWidget(tab.page);
    }
    updatePageNote();
}

// Empty while the note band is hidden, even if the label still holds old text.
QString MainWindow::pageNote() const
{
    return m_pageNote->isHidden() ? QString() : m_pageNote->text();
}

// A note is written only when the current page needs a TV and is off. With no TV, the note sends
// the user to the first tab. Otherwise the note is the TV's reason for the first capability, in
// allCapabilities order, that the tab uses. A tab that uses no capability gets no note.
void MainWindow::updatePageNote()
{
    QString note;
    for (const Tab &tab : qAsConst(m_tabs)) {
        if (tab.page != ui->middle_wgt->currentWidget() || !tab.needsTv || tab.page->isEnabled())
            continue;
        const Tv *tv = m_session->tv();
        if (!tv) {
            note = QObject::tr("No TV is connected: choose one on the first tab.");
            break;
        }
        for (Tv::Capability capability : Tv::allCapabilities()) {
            if (tab.uses.testFlag(capability)) {
                note = tv->whyNot(capability);
                break;
            }
        }
    }
    m_pageNote->setText(note);
    m_pageNote->setVisible(!note.isEmpty());
}

void MainWindow::on_connBtn_clicked()
{
    selectTab(ui->connBtn);
}

void MainWindow::on_appBtn_clicked()
{
    selectTab(ui->appBtn);
}

void MainWindow::on_mediaBtn_clicked()
{
    selectTab(ui->mediaBtn);
}

void MainWindow::on_manageBtn_clicked()
{
    selectTab(ui->manageBtn);
    // A page that is off (no TV, or one without the service) asks the TV nothing.
    if (m_managePage->isEnabled())
        m_managePage->refreshGridView();
}

void MainWindow::on_capBtn_clicked()
{
    selectTab(ui->capBtn);
    // The keyboard works as the remote while the page has focus.
    m_capturePage->setFocus();
}

void MainWindow::on_tvFileBtn_clicked()
{
    selectTab(ui->tvFileBtn);
    if (m_tvFilePage->isEnabled())
        m_tvFilePage->refreshCurrentDirectory();
}

void MainWindow::on_shareFolderBtn_clicked()
{
    selectTab(ui->shareFolderBtn);
}

void MainWindow::on_screencaptureBtn_clicked()
{
    selectTab(ui->screencaptureBtn);
}

void MainWindow::on_settingBtn_clicked()
{
    // The dialog has no parent and deletes itself on close; asking it to quit goes through
    // quitFromTray so the event loop ends too.
    auto *dialog = new SettingDialog(m_session);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &SettingDialog::quitApp, this, &MainWindow::quitFromTray);

    // A half-transparent cover over the window (not its shadow) while the
    // settings are open.
    auto *mask = new QWidget(this);
    mask->setObjectName(QStringLiteral("settingMask"));
    mask->setAttribute(Qt::WA_DeleteOnClose);
    mask->setAttribute(Qt::WA_StyledBackground);
    mask->setStyleSheet(QStringLiteral("background-color:rgba(255,255,255,50%);"));
    // The 10 pixel inset leaves the shadow drawn by paintEvent uncovered. The mask closes, and so
    // deletes itself, when the dialog emits closing.
    mask->setGeometry(rect().adjusted(10, 10, -10, -10));
    connect(dialog, &SettingDialog::closing, mask, &QWidget::close);
    mask->show();
    mask->raise();

    // Centres the dialog over the window.
    dialog->move(geometry().center() - dialog->rect().center());
    dialog->show();
}

void MainWindow::on_minBtn_clicked()
{
    // Without a notification area a hidden window could never come back.
    if (!m_session->settings().flag(Settings::Flag::IconMin) ||
        !QSystemTrayIcon::isSystemTrayAvailable())
        showMinimized();
    else
        hide();
}

// The window closes only when the session emits linkClosed. UniqueConnection keeps repeated clicks
// from adding the same connection again.
void MainWindow::on_closeBtn_clicked()
{
    // The window goes once the TV has let go of the link.
    connect(m_session, &TvSession::linkClosed, this, &QWidget::close, Qt::UniqueConnection);
    m_session->closeLink();
}

void MainWindow::quitFromTray()
{
    close();
    // Closing a hidden window does not end the event loop by itself.
    QCoreApplication::quit();
}

void MainWindow::on_dbgButton_clicked()
{
    // One log window, shown again: each would keep its own copy of every line.
    if (!m_logWindow)
        m_logWindow = new dbgMsgDialog(this);
    m_logWindow->show();
    m_logWindow->raise();
}

// Only a plain click acts. A minimised window is checked first because Qt still counts it as
// visible, and the isVisible branch would otherwise hide it instead of restoring it.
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

// The TV's name is shown only while the link is up and a TV is known; otherwise the name label is
// cleared.
void MainWindow::onConnStatusChanged(bool connected)
{
    const Tv *tv = m_session->tv();
    ui->bindLabel->setVisible(connected);
    ui->bindLabel_2->setText(connected && tv ? tv->name() : QString());
}

// A lost link only updates the labels here; the pages are turned off by the connect page's
// unBindCurrDevice through onDevUnbinded.
void MainWindow::onLinkChanged(bool linked)
{
    onConnStatusChanged(linked);
    if (linked)
        onDevBinded();
}

// A tab that uses no capability is on for any TV. Otherwise one shared capability is enough: the
// remote tab uses four capabilities, and with a TV that offers only Volume it is on.
void MainWindow::onDevBinded()
{
    // Each page for what the bound TV can do.
    const Tv *tv = m_session->tv();
    for (const Tab &tab : qAsConst(m_tabs)) {
        if (tab.needsTv)
            tab.page->setEnabled(!tv || !tab.uses || (tv->capabilities() & tab.uses));
    }
    updatePageNote();
}

// Every TV page goes off whatever the TV could do, and the note is updated for the current page.
void MainWindow::onDevUnbinded()
{
    for (QWidget *page : tvPages())
        page->setEnabled(false);
    updatePageNote();
}

// Files that wait for a TV switch to the connect tab, list the files there, and bring the window
// back from minimised or hidden.
void MainWindow::onFilesWaiting(const QStringList &files)
{
    qCDebug(lcApp, "%d file(s) wait for a TV; bringing the window up.", files.size());
    selectTab(ui->connBtn);
    m_connectPage->showWaiting(files);
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    qCDebug(lcApp, "main window shown.");
}

// The outer 10 pixels are a drawn shadow around the inner rectangle. Rings run outward with alpha
// 150 - 50·√i: 150 at i = 0, 100 at i = 1, 50 at i = 4 and 0 at i = 9, so the shadow fades out at
// the edge.
void MainWindow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect inner = rect().adjusted(10, 10, -10, -10);
    // The picture is scaled once per window size, not on every repaint.
    const QSize pixels = size() * devicePixelRatioF();
    // The picture is sized in device pixels, so it is scaled again when the window is resized or
    // moves to a screen with another pixel ratio. If the load gives a null pixmap, its size never
    // matches and the load is tried again on each paint.
    if (m_background.size() != pixels) {
        m_background = hiDpiPixmap(QStringLiteral(":/images/bg.png"))
                           .scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        m_background.setDevicePixelRatio(devicePixelRatioF());
    }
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

// m_dragger works with global positions so the window can follow the mouse as it moves. The base
// handler still runs for every mouse event.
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
