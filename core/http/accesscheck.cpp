#include "core/http/accesscheck.h"

#include "core/base/config.h"
#include "core/http/httppath.h"
#include "core/link/lastpushdir.h"

QStringList AccessCheck::offeredFolders()
{
    QStringList folders;
    if (!lastPushDir.isEmpty()) {
        const QString folder = HttpPath::normalize(lastPushDir);
        if (!folder.isEmpty())
            folders.append(folder);
    }
    for (int i = 0; i < 10; ++i) {
        const QString value =
            Config::value(QStringLiteral("SHARE_FOLDER") + QString::number(i), QStringLiteral("0"));
        if (!value.startsWith(QLatin1Char('1')))
            continue;
        // A share without a folder offers nothing (not everything).
        const QString folder = HttpPath::normalize(value.mid(1));
        if (!folder.isEmpty())
            folders.append(folder);
    }
    return folders;
}

QString AccessCheck::admit(const QString &normalizedPath)
{
    const QString resolved = HttpPath::resolve(normalizedPath);
    if (resolved.isEmpty())
        return QString();
    const Qt::CaseSensitivity cs =
        HttpPath::isDrivePath(normalizedPath) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    const QStringList folders = offeredFolders();
    for (const QString &folder : folders) {
        const QString realFolder = HttpPath::resolve(folder);
        if (HttpPath::isWithin(resolved, realFolder, cs))
            return resolved;
    }
    return QString();
}
