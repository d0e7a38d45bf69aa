#pragma once

#include "core/link/appinfo.h"
#include "gui/dialogs/filechooser.h"

#include <QList>
#include <QModelIndex>
#include <QMultiHash>
#include <QPointer>
#include <QVector>
#include <QWidget>

class KivoAppListItemWidget;
class Prompt;
class QLabel;
class QMessageBox;
class QPushButton;
class QTableWidget;
class QTimer;
class SearchButton;
class StoreBrowser;
class TvSession;

namespace Ui {
class AppPageWidget;
}

// The apps page. It pushes one local Android package (".apk", by file dialog
// or drop) for the bound TV to install, and shows the online store (the
// session's StoreBrowser): the ranked list in a two-column grid that grows by
// twenty apps whenever the user scrolls to the bottom, and search results
// (ten, no paging). The store is asked once the page is in view; without a
// store configured, or when it cannot be reached, the page says so in its
// empty state (with a way to name one, or to try again), never in a box over
// another page. A grid cell's button has the TV install that app; install
// results from the TV show in a box that closes itself. A bound TV that
// cannot do one of the two is told in a line on the empty state.
class AppPageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit AppPageWidget(TvSession *session, QWidget *parent = nullptr);
    ~AppPageWidget() override;

    // true: the empty-state panel instead of the grid.
    void setEmptyState(bool empty);
    // The ranked list from the one-based position start; 1 starts afresh.
    void loadRankApps(int start);

    void setFileChooser(FileChooser chooser) { m_chooseFile = std::move(chooser); }
    // Boxes go to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt) { m_prompt = prompt; }
    // How long a store request may bring no data before it counts as failed.
    void setStoreTimeout(int ms);

    int nextStart() const;
    // How many apps the grid holds (their cells are made as they are shown).
    int appCount() const { return m_apps.size(); }
    bool isSearchMode() const;
    // Why the bound TV cannot install apps from here, empty when it can (or
    // when no TV is linked).
    QString capabilityNote() const;
    bool isEmptyStateShown() const;
    QTableWidget *grid() const;
    SearchButton *searchButton() const { return m_searchButton; }
    // What the empty state says about the store (its title and the line
    // under it), empty while the grid shows.
    QString storeTitle() const;
    QString storeDetail() const;
    // The button under them ("Try again", "Open settings"), or null while hidden.
    QPushButton *storeActionButton() const;
    // The line under the grid when a later page failed, empty when hidden.
    QString moreFailedText() const;

signals:
    // The absolute local path of an ".apk" file to install.
    void pushAppUriToClient(QString path);
    // The user wants to name a store: the settings dialog.
    void settingsRequested();

public slots:
    void refreshTypeListHighlight(QModelIndex index);
    void updateProgressBar(int value, int max);
    void onPakageInstalled(QString name, bool ok);
    // Store apps arrived for the grid from the one-based position start.
    void finishReadApps(int start, const QList<AppInfo> &apps);

private slots:
    void on_localAppBtn_clicked();
    void onSearchBtnClicked();
    void on_refreshBtn_clicked();
    void on_searchEdit_returnPressed();
    void onSliderChanged(int p);
    void on_searchEdit_textChanged(QString arg1);
    void onStoreFailed(const QString &error);

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildStoreNotes();
    void showGrid();
    void clearGrid();
    void updateStoreView();
    void onIconFinished(const QString &url);
    QWidget *makeCell(int row, int column);
    void followTv();

    Ui::AppPageWidget *ui;
    TvSession *m_session;
    StoreBrowser *m_store;
    SearchButton *m_searchButton;
    QLabel *m_note;
    QLabel *m_storeDetail = nullptr;
    QPushButton *m_storeAction = nullptr;
    QWidget *m_moreFailed = nullptr;
    QLabel *m_moreFailedLabel = nullptr;
    FileChooser m_chooseFile;
    Prompt *m_prompt;
    QTimer *m_hideProgress;
    // Install results still on screen; they close by themselves after a while.
    QList<QPointer<QMessageBox>> m_installBoxes;
    // The apps in the grid, by position; their cells are made when shown.
    QVector<AppInfo> m_apps;
    // Cells waiting for their icon, by icon URL.
    QMultiHash<QString, QPointer<KivoAppListItemWidget>> m_iconCells;
};
