/*
 * Resolves the request path and every offered folder the same way, and returns the resolved path
 * once it falls within any folder.
 */
#include "core/http/accesscheck.h"

#include "core/http/httppath.h"

QString AccessCheck::admit(const QString &normalizedPath, const QStringList &folders)
{
    const QString resolved = HttpPath::resolve(normalizedPath);
    // A path that does not resolve is refused outright.
    if (resolved.isEmpty())
        return QString();
    const Qt::CaseSensitivity cs =
        HttpPath::isDrivePath(normalizedPath) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (const QString &folder : folders) {
        const QString realFolder = HttpPath::resolve(folder);
        if (HttpPath::isWithin(resolved, realFolder, cs))
            return resolved;
    }
    return QString();
}
