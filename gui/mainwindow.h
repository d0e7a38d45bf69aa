#pragma once

#include "core/tv/tv.h"
#include "gui/widgets/windowdragger.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTranslator>

class AppPageWidget;
class CapturePageWidget;
class ConnectPageWidget;
class dbgMsgDialog;
class QLabel;
class ScreencapturePageWidget;
class HttpDownServer;
class JsonCommandServer;
class ManagePageWidget;
class MediaPageWidget;
class QAction;
class QMenu;
class TabButton;
class TvFilePageWidget;
class TvSession;

namespace Ui {
class MainWindow;
}

// The program's only main window: frameless and translucent with a painted
// drop shadow, a strip of tabs over a stack of pages, title buttons, a status
// line with the link state, and an icon in the notification area. It creates
// the pages, hands them the session and wires pages to the session's
// services. The pages that drive a TV are enabled for what the bound TV can
// do; a line over a page that is off says why.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // session is kept alive by the caller for the window's whole life.
    explicit MainWindow(TvSession *session, QWidget *parent = nullptr);
    ~MainWindow() override;

    QList<TabButton *> tabButtons() const;
    QList<QWidget *> pages() const;
    // The pages that work only while a TV is bound.
    QList<QWidget *> tvPages() const;
    // The line over the current page that says why it is off; empty when hidden.
    QString pageNote() const;
    ConnectPageWidget *connectPage() const { return m_connectPage; }
    ScreencapturePageWidget *screencapturePage() const { return m_screencapturePage; }
    ManagePageWidget *managePage() const { return m_managePage; }
    CapturePageWidget *capturePage() const { return m_capturePage; }
    TvFilePageWidget *tvFilePage() const { return m_tvFilePage; }
    AppPageWidget *appPage() const { return m_appPage; }
    MediaPageWidget *mediaPage() const { return m_mediaPage; }
    TvSession *session() const { return m_session; }
    JsonCommandServer *commandServer() const;
    HttpDownServer *httpServer() const;
    QSystemTrayIcon *trayIcon() const { return m_trayIcon; }

public slots:
    void on_connBtn_clicked();
    void on_appBtn_clicked();
    void on_mediaBtn_clicked();
    void on_manageBtn_clicked();
    void on_capBtn_clicked();
    void on_tvFileBtn_clicked();
    void on_shareFolderBtn_clicked();
    void on_screencaptureBtn_clicked();
    void on_settingBtn_clicked();
    void on_minBtn_clicked();
    void on_closeBtn_clicked();
    void on_dbgButton_clicked();
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void onConnStatusChanged(bool connected);
    // The link came or went (the session's linkChanged).
    void onLinkChanged(bool linked);
    void onDevBinded();
    void onDevUnbinded();
    // Files sent from outside wait for a TV: the window comes up on the
    // connect page, which names them.
    void onFilesWaiting(const QStringList &files);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    // One row per tab, in tab order: adding a page is adding a row.
    struct Tab
    {
        TabButton *button;
        const char *icon;
        const char *tip; // what the page is for, as the tab's tool tip
        QWidget *page;
        bool needsTv;          // enabled only while a TV is bound
        Tv::Capabilities uses; // and only if the TV can do one of these (none: any TV)
    };

    void styleButtons();
    void createTrayIcon();
    void createPages();
    void wire();
    void selectTab(TabButton *button);
    void quitFromTray();
    void updatePageNote();

    Ui::MainWindow *ui;
    QTranslator m_translator;
    QTranslator m_qtTranslator;
    TvSession *m_session;
    QList<Tab> m_tabs;
    QPointer<dbgMsgDialog> m_logWindow;
    ConnectPageWidget *m_connectPage = nullptr;
    QLabel *m_pageNote = nullptr;
    ScreencapturePageWidget *m_screencapturePage = nullptr;
    ManagePageWidget *m_managePage = nullptr;
    CapturePageWidget *m_capturePage = nullptr;
    TvFilePageWidget *m_tvFilePage = nullptr;
    AppPageWidget *m_appPage = nullptr;
    MediaPageWidget *m_mediaPage = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_quitAction = nullptr;
    WindowDragger m_dragger;
    QPixmap m_background;
};
