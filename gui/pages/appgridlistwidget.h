#pragma once

#include "core/link/recordlist.h"
#include "core/tvapps/appiteminfo.h"

#include <QList>
#include <QWidget>

class Prompt;
class QStandardItemModel;
class QTableView;

namespace Ui {
class AppGridListWidget;
}

// The TV's apps as a grid of three cells a row, each with a check box, the
// icon, the name and the size; checked apps can be uninstalled together.
class AppGridListWidget : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Columns = 3;

    explicit AppGridListWidget(QWidget *parent = nullptr);
    ~AppGridListWidget() override;

    // Questions go to prompt (not owned) from now on.
    void setPrompt(Prompt *prompt);
    QStandardItemModel *model() const { return m_model; }
    QTableView *tableView() const;
    // The records shown, in grid order (without the cells' check marks).
    const QList<AppItemInfo> &records() const { return m_records; }
    // The record carried by the cell of grid position i.
    AppItemInfo cellRecord(int i) const;

signals:
    void signalUninstall(const QStringList &packages);

public slots:
    void switchItemsCheckstate(bool checked);
    void updateTableView(const RecordList &list);
    void searchFilesWithKeyword(QString keyword);

private slots:
    void on_uninstallButton_clicked();

private:
    void layOut();

    Ui::AppGridListWidget *ui;
    Prompt *m_prompt;
    QStandardItemModel *m_model;
    QList<AppItemInfo> m_records;
};
