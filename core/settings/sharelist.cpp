#include "core/settings/sharelist.h"

#include "core/base/config.h"
#include "core/settings/settingslog.h"

#include <QDir>

ShareList::ShareList(Config &config) : m_config(config)
{
    bool mirrored = true;
    for (int i = 0; i < Limit; ++i) {
        const QString stored = m_config.value(key(i));
        if (stored.isEmpty())
            continue;
        Share share;
        share.enabled = stored.startsWith(QLatin1Char('1'));
        share.path = stored.mid(1);
        if (!share.path.isEmpty())
            share.path = QDir::cleanPath(share.path);
        const bool added = !share.path.isEmpty() && indexOf(share.path) < 0;
        if (added)
            m_shares.append(share);
        mirrored = mirrored && added && m_shares.size() - 1 == i && value(share) == stored;
    }
    if (!mirrored) {
        qCDebug(lcSettings, "shared folder keys rewritten to match their rows");
        writeAll();
        save();
    }
}

QString ShareList::key(int row)
{
    return QStringLiteral("SHARE_FOLDER") + QString::number(row);
}

QString ShareList::value(const Share &share)
{
    return (share.enabled ? QLatin1Char('1') : QLatin1Char('0')) + share.path;
}

int ShareList::indexOf(const QString &path) const
{
    for (int i = 0; i < m_shares.size(); ++i) {
        if (m_shares.at(i).path == path)
            return i;
    }
    return -1;
}

int ShareList::add(const QString &path, bool enabled, AddResult *result)
{
    AddResult outcome = Added;
    // "/srv/films/" and "/srv/films" are one folder.
    const QString folder = path.isEmpty() ? path : QDir::cleanPath(path);
    if (folder.isEmpty())
        outcome = EmptyPath;
    else if (m_shares.size() >= Limit)
        outcome = Full;
    else if (indexOf(folder) >= 0)
        outcome = Duplicate;
    if (result)
        *result = outcome;
    if (outcome != Added)
        return -1;
    m_shares.append(Share{folder, enabled});
    const int row = m_shares.size() - 1;
    m_config.set(key(row), value(m_shares.at(row)));
    save();
    return row;
}

void ShareList::setEnabled(int row, bool enabled)
{
    if (row < 0 || row >= m_shares.size())
        return;
    m_shares[row].enabled = enabled;
    m_config.set(key(row), value(m_shares.at(row)));
    save();
}

void ShareList::setAllEnabled(bool enabled)
{
    for (Share &share : m_shares)
        share.enabled = enabled;
    writeAll();
    save();
}

void ShareList::remove(int row)
{
    if (row < 0 || row >= m_shares.size())
        return;
    m_shares.removeAt(row);
    writeAll();
    save();
}

void ShareList::writeAll()
{
    for (int i = 0; i < Limit; ++i) {
        m_config.remove(key(i));
        if (i < m_shares.size())
            m_config.set(key(i), value(m_shares.at(i)));
    }
}

void ShareList::save()
{
    m_config.saveConfig();
}
