#include "core/http/folderoffer.h"

#include "core/base/config.h"
#include "core/http/httppath.h"

QStringList FolderOffer::sharedFolders() const
{
    QStringList folders;
    if (!m_config)
        return folders;
    for (int i = 0; i < 10; ++i) {
        const QString value = m_config->value(QStringLiteral("SHARE_FOLDER") + QString::number(i),
                                              QStringLiteral("0"));
        if (value.startsWith(QLatin1Char('1')))
            folders.append(value.mid(1));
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
        if (!folder.isEmpty())
            folders.append(folder);
    }
    return folders;
}
