#pragma once

#include "core/link/recordlist.h"
#include "core/tvapps/appiteminfo.h"

#include <QAbstractTableModel>
#include <QVector>

// The TV's apps as the app page's grid shows them, Columns to a row in the
// order the TV sent them. The apps' texts stay in the packed list they came
// in, and each app adds its index and check mark; the view asks for the
// cells it paints (an AppItemInfo built for the display role), so a list
// costs little more than its text however long it is. A new list replaces
// the old one, which is freed.
class TvAppModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int Columns = 3;

    explicit TvAppModel(QObject *parent = nullptr);

    // The apps of a list from the TV, none checked.
    void setRecords(const RecordList &records);
    void clear();
    // Keeps the apps whose names contain keyword (letter case counts); the
    // check marks go.
    void keepMatching(const QString &keyword);
    void setAllChecked(bool checked);

    int count() const { return m_apps.size(); }
    // Every app shown, in grid order, built on demand.
    QVector<AppItemInfo> apps() const;
    // The record at grid position i (row by row), or an empty one.
    AppItemInfo record(int i) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Qt::DisplayRole: the AppItemInfo of the cell; nothing for cells past the last app.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // Takes the check mark of an AppItemInfo (the delegate toggles it so).
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    int position(const QModelIndex &index) const;
    struct App
    {
        int record; // in m_records
        bool checked;
    };

    void replace(QVector<App> apps);

    RecordList m_records;
    QVector<App> m_apps;
};
