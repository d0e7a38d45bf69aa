#include "core/tvapps/tvappmodel.h"

TvAppModel::TvAppModel(QObject *parent) : QAbstractTableModel(parent)
{
    qRegisterMetaType<AppItemInfo>("AppItemInfo");
}

void TvAppModel::replace(QVector<AppItemInfo> apps)
{
    beginResetModel();
    // Swapped out, so the old list is freed here and not held on to.
    m_apps.swap(apps);
    endResetModel();
}

void TvAppModel::setRecords(const RecordList &records)
{
    QVector<AppItemInfo> apps;
    apps.reserve(records.size());
    for (const QMap<QString, QString> &record : records)
        apps.append(AppItemInfo::fromRecord(record));
    replace(std::move(apps));
}

void TvAppModel::clear()
{
    replace({});
}

void TvAppModel::keepMatching(const QString &keyword)
{
    QVector<AppItemInfo> kept;
    for (AppItemInfo info : qAsConst(m_apps)) {
        if (!info.name.contains(keyword, Qt::CaseSensitive))
            continue;
        info.checked = false;
        kept.append(info);
    }
    replace(std::move(kept));
}

void TvAppModel::setAllChecked(bool checked)
{
    for (AppItemInfo &info : m_apps)
        info.checked = checked;
    if (!m_apps.isEmpty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, Columns - 1));
}

int TvAppModel::position(const QModelIndex &index) const
{
    if (!index.isValid() || index.column() >= Columns)
        return -1;
    const int p = index.row() * Columns + index.column();
    return p < m_apps.size() ? p : -1;
}

int TvAppModel::rowCount(const QModelIndex &parent) const
{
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
    return QVariant::fromValue(m_apps.at(p));
}

bool TvAppModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int p = position(index);
    if (p < 0 || role != Qt::EditRole || !value.canConvert<AppItemInfo>())
        return false;
    m_apps[p].checked = value.value<AppItemInfo>().checked;
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TvAppModel::flags(const QModelIndex &index) const
{
    return position(index) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
