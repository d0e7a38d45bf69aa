/*
 * Builds folder lists from the configured share slots, which are read anew on each call, and from
 * the remembered last pushed folder.
 */
#include "core/http/folderoffer.h"

#include "core/base/settings.h"
#include "core/http/httppath.h"

QStringList FolderOffer::sharedFolders() const
{
    QStringList folders;
    if (!m_config)
        return folders;
    const Settings settings(*m_config);
    // Walks every slot in order; an empty optional or a disabled share is skipped.
    for (int i = 0; i < Settings::ShareSlots; ++i) {
        const std::optional<Settings::Share> share = settings.share(i);
        if (share && share->enabled)
            folders.append(share->path);
    }
    return folders;
}
QStringList FolderOffer::offeredFolders() const
{
    QStringList folders;
    QStringList candidates = sharedFolders();
    if (!m_lastPushDir.isEmpty())
        candidates.prepend(m_lastPushDir);
    for (const QString &candidate : qAsConst(candidates)) {
        const QString folder = HttpPath::normalize(candidate);
        // Any candidate that normalizes to an empty string is dropped, the last pushed folder
        // included.
        if (!folder.isEmpty())
            folders.append(folder);
    }
    return folders;
}
