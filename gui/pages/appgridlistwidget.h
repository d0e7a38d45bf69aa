#pragma once

#include "core/link/recordlist.h"
#include "core/tvapps/appiteminfo.h"

#include <QVector>
#include <QWidget>

class Prompt;
class QLabel;
class QTableView;
class TvAppModel;

namespace Ui {
class AppGridListWidget;
}

// The TV's apps as a grid of three cells a row, each with a check box, the
// icon, the name and the size; checked apps can be uninstalled together. The
// cells are painted from the model's records (TvAppModel); a list cut at
// RecordListParser::MaxEntries says so under the grid.
class AppGridListWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Columns = 3;

    explicit AppGridListWidget(QWidget *parent = nullptr);
    ~AppGridListWidget() override;

    // Questions go to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt);
    TvAppModel *model() const { return m_model; }
    QTableView *tableView() const;
    // The records shown, in grid order, with their check marks.
    QVector<AppItemInfo> records() const;
    // The record carried by the cell of grid position i.
    AppItemInfo cellRecord(int i) const;
    // The note under the grid when the TV sent more apps than are shown
    // (empty otherwise).
    QString cutNote() const;

signals:
    void signalUninstall(const QStringList &packages);

public slots:
    void switchItemsCheckstate(bool checked);
    // A list from the TV; total is how many apps the TV sent (-1: as many).
    void updateTableView(const RecordList &list, int total = -1);
    void searchFilesWithKeyword(QString keyword);
    // No TV: no apps.
    void clear();

private slots:
    void on_uninstallButton_clicked();

private:
    Ui::AppGridListWidget *ui;
    Prompt *m_prompt;
    TvAppModel *m_model;
    QLabel *m_cutNote;
};
