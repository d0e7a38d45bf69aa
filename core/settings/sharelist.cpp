/*
 * Keeps the shared-folder rows in memory and mirrors every change into the configuration keys,
 * saving the file at once. The constructor reads up to Limit slots, drops empty and repeated
 * paths, and rewrites all keys when the slots do not already match the rows. add and setEnabled
 * write only their own row, while setAllEnabled and remove rewrite every slot because rows may
 * shift.
 */
#include "core/settings/sharelist.h"

#include "core/settings/settingslog.h"

#include <QDir>

ShareList::ShareList(Config &config) : m_settings(config)
{
    bool mirrored = true;
    for (int i = 0; i < Limit; ++i) {
        const std::optional<Settings::Share> stored = m_settings.share(i);
        if (!stored)
            continue;
        Share share;
        share.enabled = stored->enabled;
        share.path = stored->path;
        if (!share.path.isEmpty())
            share.path = QDir::cleanPath(share.path);
        const bool added = !share.path.isEmpty() && indexOf(share.path) < 0;
        if (added)
            m_shares.append(share);
        // A slot mirrors its row only if it was kept, landed at its own index, has plainFlag set
        // and cleanPath left its path unchanged; a folder alone in slot 1 becomes row 0 and forces
        // a rewrite.
        mirrored = mirrored && added && m_shares.size() - 1 == i && stored->plainFlag &&
                   share.path == stored->path;
    }
    if (!mirrored) {
        qCDebug(lcSettings, "shared folder keys rewritten to match their rows");
        writeAll();
        save();
    }
}

QString ShareList::key(int row)
{
    return Settings::shareKey(row);
}

void ShareList::store(int row)
{
    const Share &share = m_shares.at(row);
    m_settings.setShare(row, {share.enabled, share.path, true});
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
    store(row);
    save();
    return row;
}

void ShareList::setEnabled(int row, bool enabled)
{
    if (row < 0 || row >= m_shares.size())
        return;
    m_shares[row].enabled = enabled;
    store(row);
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
    // Every slot up to Limit is removed before the live rows are stored, so keys past the new
    // count go too: after removing one of three rows, slot 2 is cleared.
    for (int i = 0; i < Limit; ++i) {
        m_settings.removeShare(i);
        if (i < m_shares.size())
            store(i);
    }
}

void ShareList::save()
{
    m_settings.save();
}
