#pragma once

#include "core/link/appinfo.h"
#include "gui/dialogs/filechooser.h"

#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class HttpCommunicate;
class JsonCommandServer;
class QMessageBox;
class QTableWidget;
class QTimer;
class SearchButton;
class TvSession;

namespace Ui {
class AppPageWidget;
}

// The apps page. It pushes one local Android package (".apk", by file dialog
// or drop) for the bound TV to install, and shows the online store: the
// ranked list in a two-column grid that grows by twenty apps whenever the
// user scrolls to the bottom, and search results (ten, no paging). A grid
// cell's button has the TV install that app; install results from the TV
// show in a box that closes itself.
class AppPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppPageWidget(TvSession *session, QWidget *parent = nullptr);
    ~AppPageWidget() override;

    // The server that store cells install through.
    void setCommandServer(JsonCommandServer *server);
    // true: the empty-state panel instead of the grid.
    void setEmptyState(bool empty);
    // The ranked list from the one-based position start; 1 starts afresh.
    void loadRankApps(int start);

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // How long a store request may bring no data before it counts as failed.
    void setStoreTimeout(int ms);

    int nextStart() const { return m_nextStart; }
    bool isSearchMode() const { return m_searchMode; }
    bool isEmptyStateShown() const;
    QTableWidget *grid() const;
    SearchButton *searchButton() const { return m_searchButton; }
    // The one box that reports store failures, while it is open.
    QMessageBox *httpFailedBox() const;

signals:
    // The absolute local path of an ".apk" file to install.
    void pushAppUriToClient(QString path);

public slots:
    void refreshTypeListHighlight(QModelIndex index);
    void updateProgressBar(int value, int max);
    void onPakageInstalled(QString name, bool ok);
    // A store reply arrived with its apps.
    void finishReadApps(int request, const QList<AppInfo> &apps);

private slots:
    void on_localAppBtn_clicked();
    void onSearchBtnClicked();
    void on_refreshBtn_clicked();
    void on_searchEdit_returnPressed();
    void onSliderChanged(int p);
    void on_searchEdit_textChanged(QString arg1);
    void onStoreFailed(int request, const QString &error);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void showGrid();
    void clearGrid();
    void showHttpFailed(const QString &error);

    Ui::AppPageWidget *ui;
    TvSession *m_session;
    QPointer<JsonCommandServer> m_server;
    HttpCommunicate *m_store;
    SearchButton *m_searchButton;
    FileChooser m_chooseFile;
    QTimer *m_hideProgress;
    QPointer<QMessageBox> m_failedBox;
    // Install results still on screen; they close by themselves after a while.
    QList<QPointer<QMessageBox>> m_installBoxes;
    int m_nextStart = 1;
    bool m_searchMode = false;
    int m_request = 0;      // the store request whose answer the grid waits for; 0 none
    int m_requestStart = 1; // where its apps go
};
