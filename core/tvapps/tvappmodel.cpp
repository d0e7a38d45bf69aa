/*
 * Holds the app list as packed records plus one index-and-check entry per app. setRecords and
 * keepMatching swap the entries inside a model reset; position() maps a grid cell to an entry, and
 * record() joins that entry's text with its check mark.
 */
#include "core/tvapps/tvappmodel.h"

TvAppModel::TvAppModel(QObject *parent) : QAbstractTableModel(parent)
{
    qRegisterMetaType<AppItemInfo>("AppItemInfo");
}

void TvAppModel::replace(QVector<App> apps)
{
    beginResetModel();
    // Swapped out, so the old list is freed here and not held on to.
    m_apps.swap(apps);
    endResetModel();
}

void TvAppModel::setRecords(const RecordList &records)
{
    QVector<App> apps;
    apps.reserve(records.size());
    for (int i = 0; i < records.size(); ++i)
        apps.append({i, false});
    // Both members change inside one reset, so the view never reads indices into the wrong record
    // list.
    beginResetModel();
    // The old list is freed here, not held on to.
    m_records = records;
    m_apps = std::move(apps);
    endResetModel();
}

void TvAppModel::clear()
{
    replace({});
    // Cleared after the reset: with no apps left, no cell reads the records.
    m_records = RecordList();
}

AppItemInfo TvAppModel::record(int i) const
{
    if (i < 0 || i >= m_apps.size())
        return AppItemInfo();
    // The entry's index, not its grid position, picks the record, because keepMatching leaves
    // gaps.
    AppItemInfo info = AppItemInfo::fromRecord(m_records, m_apps.at(i).record);
    info.checked = m_apps.at(i).checked;
    return info;
}

QVector<AppItemInfo> TvAppModel::apps() const
{
    QVector<AppItemInfo> all;
    all.reserve(m_apps.size());
    for (int i = 0; i < m_apps.size(); ++i)
        all.append(record(i));
    return all;
}

void TvAppModel::keepMatching(const QString &keyword)
{
    // An empty keyword matches every name, so it keeps all apps and only drops the check marks.
    const int nameKey = m_records.keyIndex(QStringLiteral("name"));
    QVector<App> kept;
    for (const App &app : qAsConst(m_apps)) {
        if (m_records.value(app.record, nameKey).contains(keyword, Qt::CaseSensitive))
            kept.append({app.record, false});
    }
    replace(std::move(kept));
}

void TvAppModel::setAllChecked(bool checked)
{
    for (App &app : m_apps)
        app.checked = checked;
    // Guarded because with no apps rowCount() is 0 and the indexes would be invalid.
    if (!m_apps.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
}

int TvAppModel::position(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= Columns)
        return -1;
    // Row 2, column 1 gives 2*3+1 = 7; with 7 apps that is past the last, so -1.
    const int p = index.row() * Columns + index.column();
    return p < m_apps.size() ? p : -1;
}

int TvAppModel::rowCount(const QModelIndex &parent) const
{
    // Rounds up: 7 apps fill (7+2)/3 = 3 rows, the last with one app.
    return parent.isValid() ? 0 : (m_apps.size() + Columns - 1) / Columns;
}

int TvAppModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : Columns;
}

QVariant TvAppModel::data(const QModelIndex &index, int role) const
{
    const int p = position(index);
    if (p < 0 || role != Qt::DisplayRole)
        return QVariant();
    return QVariant::fromValue(record(p));
}

bool TvAppModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int p = position(index);
    if (p < 0 || role != Qt::EditRole || !value.canConvert<AppItemInfo>())
        return false;
    // Only the check mark is taken; the other fields of the value are ignored.
    m_apps[p].checked = value.value<AppItemInfo>().checked;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TvAppModel::flags(const QModelIndex &index) const
{
    // Empty cells of the last row can be neither enabled nor selected.
    return position(index) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

#include "moc_tvappmodel.cpp"
