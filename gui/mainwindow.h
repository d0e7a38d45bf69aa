#pragma once

#include "core/base/networkports.h"
#include "gui/widgets/windowdragger.h"

#include <QList>
#include <QMainWindow>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTranslator>

class ConnectPageWidget;
class HttpDownServer;
class JsonCommandServer;
class QAction;
class QMenu;
class TabButton;

namespace Ui {
class MainWindow;
}

// The program's only main window: frameless and translucent with a painted
// drop shadow, a strip of tabs over a stack of pages, title buttons, a status
// line with the link state, and an icon in the notification area. It creates
// the pages and both servers and wires them together.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr, const NetworkPorts &ports = NetworkPorts());
    ~MainWindow() override;

    QList<TabButton *> tabButtons() const { return m_tabs; }
    QList<QWidget *> pages() const { return m_pages; }
    // The pages that work only while a TV is bound.
    QList<QWidget *> tvPages() const;
    ConnectPageWidget *connectPage() const { return m_connectPage; }
    JsonCommandServer *commandServer() const { return m_commandServer; }
    HttpDownServer *httpServer() const { return m_httpServer; }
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
    void onDevBinded();
    void onDevUnbinded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void styleButtons();
    void createTrayIcon();
    void createPages(const NetworkPorts &ports);
    void wire();
    void startServers(const NetworkPorts &ports);
    void selectTab(int index);
    void quitFromTray();

    Ui::MainWindow *ui;
    QTranslator m_translator;
    QList<TabButton *> m_tabs;
    QList<QWidget *> m_pages;
    QWidget *m_screencapturePage = nullptr;
    ConnectPageWidget *m_connectPage = nullptr;
    QWidget *m_appPage = nullptr;
    QWidget *m_mediaPage = nullptr;
    QWidget *m_managePage = nullptr;
    QWidget *m_capturePage = nullptr;
    QWidget *m_tvFilePage = nullptr;
    QWidget *m_sharePage = nullptr;
    JsonCommandServer *m_commandServer = nullptr;
    HttpDownServer *m_httpServer = nullptr;
    QSystemTrayIcon *m_trayIcon = nullptr;
    QMenu *m_trayMenu = nullptr;
    QAction *m_quitAction = nullptr;
    WindowDragger m_dragger;
    QPixmap m_background;
};
