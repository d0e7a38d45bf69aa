#pragma once

#include "core/link/recordlist.h"

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

// The listing of one TV folder as the file page shows it: name (checkable),
// type, modification date and size. A new listing replaces everything at once
// (one model reset, so a table of ten thousand rows fills in one go), folders
// first, each group in the order the TV sent it. The texts stay in the
// packed list they came in; a row adds only its index, size, kind and check.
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

    // The size column's text: formatSize and four blanks; empty for a folder.
    static QString sizeText(bool folder, qint64 size);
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

    // The rows' entries, built on demand.
    QVector<Entry> entries() const;
    Entry entry(int row) const;
    QVector<int> checkedRows() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

private:
    struct Row
    {
        int record; // in m_records
        bool folder;
        Qt::CheckState check;
        qint64 size;
    };

    QString name(const Row &row) const { return m_records.value(row.record, m_nameKey); }
    void takeKeys();

    RecordList m_records;
    int m_nameKey = -1;
    int m_dateKey = -1;
    QVector<Row> m_rows;
    // Looked up once per listing, not once per cell.
    QString m_folderText;
    QString m_fileText;
};
