#pragma once

#include "core/link/recordlist.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

// The listing of one TV folder as the file page shows it: name (checkable),
// type, modification date and size. A new listing replaces everything at once
// (one model reset, so a table of ten thousand rows fills in one go), folders
// first, each group in the order the TV sent it.
class TvFileModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    enum Column
    {
        NameColumn,
        TypeColumn,
        DateColumn,
        SizeColumn,
        ColumnCount
    };
    enum Role
    {
        IsFolderRole = Qt::UserRole + 1
    };

    struct Entry
    {
        QString name;
        bool folder = false;
        QString modified;
        qint64 size = 0;
        Qt::CheckState check = Qt::Unchecked;
    };

    explicit TvFileModel(QObject *parent = nullptr);

    // One record of the TV's list ("name", "type", "modifed", "size").
    static Entry entryFromRecord(const QMap<QString, QString> &record);
    // The size column's text: formatSize and four blanks; empty for a folder.
    static QString sizeText(const Entry &entry);
    static QString folderTypeText();
    static QString fileTypeText();

    void setRecords(const RecordList &records);
    // A row from its four texts (name, type, date, size in bytes); any other
    // count is ignored. The type text of folders is folderTypeText().
    void addRow(const QStringList &texts);
    void clear();
    // Drops every row whose name does not contain keyword (case-sensitive).
    void removeRowsWithout(const QString &keyword);
    void setAllChecked(Qt::CheckState state);

    const QVector<Entry> &entries() const { return m_entries; }
    const Entry &entry(int row) const { return m_entries.at(row); }
    QVector<int> checkedRows() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    QVector<Entry> m_entries;
    // Looked up once per listing, not once per cell.
    QString m_folderText;
    QString m_fileText;
};
