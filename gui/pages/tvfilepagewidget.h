#pragma once

#include "core/link/recordlist.h"
#include "core/tvfiles/folderwalk.h"

#include <QModelIndex>
#include <QPointer>
#include <QWidget>

class HttpDownDialog;
class Prompt;
class QLabel;
class QTableView;
class SearchButton;
class TvFileBrowser;
class TvFileModel;
class TvSession;

namespace Ui {
class TvFilePageWidget;
}

// The TV file page: browses the TV's folders over the command channel,
// filters the listing, deletes checked entries on the TV and exports checked
// files and folders (with their contents) over HTTP into a folder on the PC.
class TvFilePageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TvFilePageWidget(TvSession *session, QWidget *parent = nullptr);
    ~TvFilePageWidget() override;

    // Questions and folder choosers go to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt);
    TvFileBrowser *browser() const { return m_browser; }
    TvFileModel *model() const;
    QTableView *tableView() const;
    SearchButton *searchButton() const { return m_searchButton; }
    QString currentDirectory() const;
    QString shownDirectory() const;
    // The note under the table when the TV sent more entries than are shown
    // (empty otherwise).
    QString cutNote() const;

    void changeDirectory(QString dir);
    // Enters the current folder again (each time the page is shown).
    void refreshCurrentDirectory();

signals:
    void refreshFileListRequest(QString dir);
    void delFilesRequest(const QStringList &paths);
    // An export window opened (it deletes itself when done).
    void exportStarted(HttpDownDialog *dialog);

public slots:
    void changeAllSelection(int state);
    void addTableRow(QStringList list);
    // A listing from the TV; total is how many entries it sent (-1: as many).
    void updateTableView(const RecordList &list, bool listed = true, int total = -1);
    void itemDoubleClicked(QModelIndex index);
    void searchFilesWithKeyword(QString keyword);
    // The command connection came or went: listings still owed are dropped.
    void onLinkChanged(bool connected);
    void on_delBtn_clicked();
    void on_exportBtn_clicked();
    void on_refreshBtn_2_clicked();
    void on_upBtn_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void exportRoots(const QList<FolderWalk::Root> &roots);
    void onWalkFinished(FolderWalk *walk);

    Ui::TvFilePageWidget *ui;
    TvSession *m_session;
    Prompt *m_prompt;
    TvFileBrowser *m_browser;
    SearchButton *m_searchButton;
    QString m_exportStart;
    // The export window of the walk in progress.
    QPointer<HttpDownDialog> m_walkDialog;
    QLabel *m_cutNote;
};
