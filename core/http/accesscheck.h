#pragma once

#include <QString>
#include <QStringList>

// Whether the file server may reveal a local path: only paths inside one of
// the offered folders (see FolderOffer).
//
// Both sides are compared after dot segments are removed and symbolic links
// resolved, at a "/" boundary, so "/srv/share" admits neither "/srv/share2"
// nor a link inside it that points elsewhere. POSIX paths compare with their
// exact letter case; drive-letter paths (C:/...) ignore it.
class AccessCheck
{
public:
    // The resolved local path to open for a normalized request path, or an
    // empty string when the path lies outside every folder of folders.
    static QString admit(const QString &normalizedPath, const QStringList &folders);
};
