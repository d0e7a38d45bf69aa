#pragma once

#include <QString>
#include <QStringList>

// Which local paths the file server may reveal: the folder of the last pushed
// file (lastPushDir) and every enabled shared folder ("SHARE_FOLDER0" to
// "SHARE_FOLDER9", each "1" or "0" followed by the folder).
//
// Both sides are compared after dot segments are removed and symbolic links
// resolved, at a "/" boundary, so "/srv/share" admits neither "/srv/share2"
// nor a link inside it that points elsewhere. POSIX paths compare with their
// exact letter case; drive-letter paths (C:/...) ignore it.
class AccessCheck
{
public:
    // The offered folders as configured, normalized, in the order lastPushDir,
    // SHARE_FOLDER0 ... SHARE_FOLDER9.
    static QStringList offeredFolders();

    // The resolved local path to open for a normalized request path, or an
    // empty string when the path lies outside every offered folder.
    static QString admit(const QString &normalizedPath);
};
