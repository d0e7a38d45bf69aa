#include "core/tvfiles/tvfilemodel.h"

#include "core/base/formatsize.h"

#include <algorithm>

TvFileModel::TvFileModel(QObject *parent)
    : QAbstractTableModel(parent), m_folderText(folderTypeText()), m_fileText(fileTypeText())
{
}

QString TvFileModel::folderTypeText()
{
    return QObject::tr("directories");
}

QString TvFileModel::fileTypeText()
{
    return QObject::tr("files");
}

TvFileModel::Entry TvFileModel::entryFromRecord(const QMap<QString, QString> &record)
{
    Entry e;
    e.name = record.value(QStringLiteral("name"));
    e.folder = record.value(QStringLiteral("type")).toInt() == 1;
    e.modified = record.value(QStringLiteral("modifed"));
    // The TV sends the size as a number in general form ("1.23457e+06").
    const double size = record.value(QStringLiteral("size")).toDouble();
    e.size = size > 0 && size < 9.2e18 ? qint64(size) : 0;
    return e;
}

QString TvFileModel::sizeText(const Entry &entry)
{
    return entry.folder ? QString() : formatSize(quint64(entry.size)) + QLatin1String("    ");
}

void TvFileModel::setRecords(const RecordList &records)
{
    beginResetModel();
    m_folderText = folderTypeText();
    m_fileText = fileTypeText();
    m_entries.clear();
    m_entries.reserve(records.size());
    for (const QMap<QString, QString> &record : records)
        m_entries.append(entryFromRecord(record));
    std::stable_partition(m_entries.begin(), m_entries.end(),
                          [](const Entry &e) { return e.folder; });
    endResetModel();
}

void TvFileModel::addRow(const QStringList &texts)
{
    if (texts.size() != ColumnCount)
        return;
    Entry e;
    e.name = texts.at(NameColumn);
    e.folder = texts.at(TypeColumn) == folderTypeText();
    e.modified = texts.at(DateColumn);
    e.size = qint64(qMax(0.0, texts.at(SizeColumn).toDouble()));
    beginInsertRows(QModelIndex(), m_entries.size(), m_entries.size());
    m_entries.append(e);
    endInsertRows();
}

void TvFileModel::clear()
{
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

void TvFileModel::removeRowsWithout(const QString &keyword)
{
    QVector<Entry> kept;
    kept.reserve(m_entries.size());
    for (const Entry &e : qAsConst(m_entries)) {
        if (e.name.contains(keyword, Qt::CaseSensitive))
            kept.append(e);
    }
    if (kept.size() == m_entries.size())
        return;
    beginResetModel();
    m_entries = kept;
    endResetModel();
}

void TvFileModel::setAllChecked(Qt::CheckState state)
{
    for (Entry &e : m_entries)
        e.check = state;
    if (!m_entries.isEmpty())
        emit dataChanged(index(0, NameColumn), index(m_entries.size() - 1, NameColumn),
                         {Qt::CheckStateRole});
}

QVector<int> TvFileModel::checkedRows() const
{
    QVector<int> rows;
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).check != Qt::Unchecked)
            rows.append(row);
    }
    return rows;
}

int TvFileModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_entries.size();
}

int TvFileModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TvFileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return QVariant();
    const Entry &e = m_entries.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return e.name;
        case TypeColumn:
            return e.folder ? m_folderText : m_fileText;
        case DateColumn:
            return e.modified;
        case SizeColumn:
            return sizeText(e);
        }
        break;
    case Qt::CheckStateRole:
        if (index.column() == NameColumn)
            return e.check;
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case IsFolderRole:
        return e.folder;
    }
    return QVariant();
}

bool TvFileModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != NameColumn || role != Qt::CheckStateRole ||
        index.row() >= m_entries.size())
        return false;
    m_entries[index.row()].check = Qt::CheckState(value.toInt());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TvFileModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == NameColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TvFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NameColumn:
        return QObject::tr("name");
    case TypeColumn:
        return QObject::tr("type");
    case DateColumn:
        return QObject::tr("modification date");
    case SizeColumn:
        return QObject::tr("size");
    }
    return QVariant();
}
