#pragma once

#include "core/link/recordlist.h"

#include <QModelIndex>
#include <QWidget>

class AppGridListWidget;
class Prompt;
class SearchButton;
class TvSession;

namespace Ui {
class ManagePageWidget;
}

// The TV app page: the apps installed on the TV in a grid (asked for each
// time the page is opened or refreshed), a search over their names, and
// uninstalling the checked ones.
class ManagePageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ManagePageWidget(TvSession *session, QWidget *parent = nullptr);
    ~ManagePageWidget() override;

    void setPrompt(Prompt *prompt);
    AppGridListWidget *grid() const;
    SearchButton *searchButton() const { return m_searchButton; }

signals:
    void signalGotAppList(const RecordList &list, int total);
    void refreshAppListRequest();
    void signalUninstall(const QStringList &packages);

public slots:
    void refreshGridView();
    void refreshTypeListHighlight(QModelIndex index);

private slots:
    void on_refreshBtn_clicked();

private:
    Ui::ManagePageWidget *ui;
    SearchButton *m_searchButton;
};
