/*
 * Shows one TV folder listing as a four-column checkable table. The texts stay in m_records. Each
 * Row keeps its record index, kind, check state and parsed size. setRecords rebuilds every row in
 * one reset and puts folders first. data() and entry() read the texts through the Row's record
 * index and the name and date keys found by takeKeys. addRow adds one record and row at the end
 * without sorting.
 */
#include "core/tvfiles/tvfilemodel.h"

#include "core/base/formatsize.h"

#include <algorithm>

namespace {
// The TV sends the size as a number in general form ("1.23457e+06").
qint64 sizeOf(const QString &text)
{
    const double size = text.toDouble();
    return size > 0 && size < 9.2e18 ? qint64(size) : 0;
}
} // namespace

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

QString TvFileModel::sizeText(bool folder, qint64 size)
{
    return folder ? QString() : formatSize(quint64(size)) + QLatin1String("    ");
}

void TvFileModel::takeKeys()
{
    m_nameKey = m_records.keyIndex(QStringLiteral("name"));
    // The key is looked up exactly as spelled, and addRow writes the same spelling, so both paths
    // find the date.
    m_dateKey = m_records.keyIndex(QStringLiteral("modifed"));
}

void TvFileModel::setRecords(const RecordList &records)
{
    beginResetModel();
    // tr() is called again for each listing, so a translation loaded since the last listing shows
    // up in the type column.
    m_folderText = folderTypeText();
    m_fileText = fileTypeText();
    m_rows.clear();
    // Frees the capacity left over from a larger previous listing.
    m_rows.squeeze();
    m_records = records;
    takeKeys();
    // These keys are looked up once per listing rather than once per record.
    const int typeKey = records.keyIndex(QStringLiteral("type"));
    const int sizeKey = records.keyIndex(QStringLiteral("size"));
    m_rows.reserve(records.size());
    for (int i = 0; i < records.size(); ++i)
        m_rows.append({i, records.value(i, typeKey).toInt() == 1, Qt::Unchecked,
                       sizeOf(records.value(i, sizeKey))});
    // A stable partition keeps the TV's order inside each group: [f1, d1, f2, d2] becomes [d1, d2,
    // f1, f2]. Each Row still points at its own record.
    std::stable_partition(m_rows.begin(), m_rows.end(), [](const Row &r) { return r.folder; });
    endResetModel();
}

TvFileModel::Entry TvFileModel::entry(int row) const
{
    // row is a model row, which after the partition differs from the record index.
    const Row &r = m_rows.at(row);
    Entry e;
    e.name = name(r);
    e.folder = r.folder;
    e.modified = m_records.value(r.record, m_dateKey);
    e.size = r.size;
    e.check = r.check;
    return e;
}

QVector<TvFileModel::Entry> TvFileModel::entries() const
{
    QVector<Entry> all;
    all.reserve(m_rows.size());
    for (int row = 0; row < m_rows.size(); ++row)
        all.append(entry(row));
    return all;
}

void TvFileModel::addRow(const QStringList &texts)
{
    if (texts.size() != ColumnCount)
        return;
    // A row is a folder only if its type text equals the folder text of the current language.
    const bool folder = texts.at(TypeColumn) == folderTypeText();
    m_records.beginRecord();
    m_records.setField(QStringLiteral("name"), texts.at(NameColumn));
    m_records.setField(QStringLiteral("modifed"), texts.at(DateColumn));
    // Keys are looked up again, since the name and date keys may be new to this list.
    takeKeys();
    beginInsertRows(QModelIndex(), m_rows.size(), m_rows.size());
    // The new row goes last even if it is a folder. A negative size text gives 0.
    m_rows.append({m_records.size() - 1, folder, Qt::Unchecked,
                   qint64(qMax(0.0, texts.at(SizeColumn).toDouble()))});
    endInsertRows();
}

void TvFileModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_rows.squeeze();
    m_records = RecordList();
    endResetModel();
}

void TvFileModel::removeRowsWithout(const QString &keyword)
{
    QVector<Row> kept;
    kept.reserve(m_rows.size());
    for (const Row &r : qAsConst(m_rows)) {
        // Only the rows are filtered; m_records keeps every record, so each Row.record stays
        // valid.
        if (name(r).contains(keyword, Qt::CaseSensitive))
            kept.append(r);
    }
    // When nothing is dropped, the model is not reset.
    if (kept.size() == m_rows.size())
        return;
    beginResetModel();
    m_rows = kept;
    endResetModel();
}

void TvFileModel::setAllChecked(Qt::CheckState state)
{
    for (Row &r : m_rows)
        r.check = state;
    // One dataChanged signal covers the name column of every row.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0, NameColumn), index(m_rows.size() - 1, NameColumn),
                         {Qt::CheckStateRole});
}

QVector<int> TvFileModel::checkedRows() const
{
    QVector<int> rows;
    for (int row = 0; row < m_rows.size(); ++row) {
        // A partially checked row counts as checked.
        if (m_rows.at(row).check != Qt::Unchecked)
            rows.append(row);
    }
    return rows;
}

int TvFileModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent has no children, which keeps the table flat.
    return parent.isValid() ? 0 : m_rows.size();
}

int TvFileModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TvFileModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn:
            return name(r);
        case TypeColumn:
            return r.folder ? m_folderText : m_fileText;
        case DateColumn:
            return m_records.value(r.record, m_dateKey);
        case SizeColumn:
            return sizeText(r.folder, r.size);
        }
        break;
    case Qt::CheckStateRole:
        if (index.column() == NameColumn)
            return r.check;
        break;
    case Qt::TextAlignmentRole:
        if (index.column() == SizeColumn)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    case IsFolderRole:
        return r.folder;
    }
    return QVariant();
}

bool TvFileModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != NameColumn || role != Qt::CheckStateRole ||
        index.row() >= m_rows.size())
        return false;
    // The integer in value is taken as the check state as it is.
    m_rows[index.row()].check = Qt::CheckState(value.toInt());
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags TvFileModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only the name column carries the check box.
    if (index.column() == NameColumn)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TvFileModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles fall back to the base class.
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

#include "moc_tvfilemodel.cpp"
