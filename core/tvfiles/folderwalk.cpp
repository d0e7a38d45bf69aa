/*
 * Turns the export roots into a list of files and folders by listing one TV folder at a time.
 * start() runs next(), which takes root files at once and queues root folders, then emits one
 * listRequest and returns. The walk waits until listed() hands back the answer and calls next()
 * again. m_running and m_waiting let listed() drop answers after abort() or with no request open.
 * The walk ends with finished once every root and queued folder is done, or as soon as MaxFiles is
 * reached.
 */
#include "core/tvfiles/folderwalk.h"

#include "core/base/peertext.h"
#include "core/tvfiles/tvfileslog.h"
#include "core/tvfiles/tvpath.h"

FolderWalk::FolderWalk(const QList<Root> &roots, QObject *parent) : QObject(parent), m_roots(roots)
{
}

void FolderWalk::start()
{
    m_running = true;
    next();
}

void FolderWalk::abort()
{
    m_running = false;
    m_waiting = false;
    m_pending.clear();
}

void FolderWalk::addFile(const QString &tvPath, const QString &target)
{
    // Setting m_filesCut also ends the loop in next(), so the walk finishes after the listing in
    // hand and leaves any queued folders unlisted.
    if (m_items.size() >= MaxFiles) {
        m_filesCut = true;
        return;
    }
    m_items.append({tvPath, target});
}

bool FolderWalk::addFolder(const QString &target)
{
    // Returning false tells the caller not to queue a listing for a folder that was not recorded.
    if (m_folders.size() >= MaxFolders) {
        m_foldersCut = true;
        return false;
    }
    m_folders.append(target);
    return true;
}

void FolderWalk::next()
{
    // Roots are taken only when nothing is pending, so each root folder's whole subtree is listed
    // before the next root is looked at.
    while (m_running && !m_filesCut) {
        if (!m_pending.isEmpty()) {
            m_listing = m_pending.takeFirst();
            m_waiting = true;
            emit listRequest(TvPath::asFolder(m_listing.tvPath));
            return;
        }
        if (m_nextRoot >= m_roots.size())
            break;
        const Root root = m_roots.at(m_nextRoot++);
        const QString &name = root.name;
        if (!TvPath::isSafeName(name)) {
            qCDebug(lcTvFiles).noquote() << "refused to export the name" << PeerText::forLog(name);
            m_refused.append(name);
        } else if (root.folder) {
            // Root folders start at depth 1.
            if (addFolder(name))
                m_pending.append({root.tvPath, name, 1});
        } else {
            addFile(root.tvPath, name);
        }
    }
    // An aborted walk stops here without emitting finished.
    if (!m_running)
        return;
    m_running = false;
    emit finished();
}

void FolderWalk::listed(const RecordList &records, bool listed)
{
    // This drops an answer that arrives after abort(), or one that no listRequest of this walk is
    // waiting for.
    if (!m_running || !m_waiting)
        return;
    m_waiting = false;
    if (!listed) {
        qCDebug(lcTvFiles).noquote() << "could not list" << PeerText::forLog(m_listing.tvPath);
        m_unlisted.append(m_listing.tvPath);
        // The folder was already counted in addFolder, so it is removed again and is not left in
        // folders().
        m_folders.removeOne(m_listing.target);
    }
    // Subfolders are walked before the folder's later siblings: depth first.
    QList<Folder> children;
    const int nameKey = records.keyIndex(QStringLiteral("name"));
    const int typeKey = records.keyIndex(QStringLiteral("type"));
    for (int i = 0; i < records.size(); ++i) {
        const QString name = records.value(i, nameKey);
        const QString tvPath = TvPath::join(m_listing.tvPath, name);
        const QString target = m_listing.target + QLatin1Char('/') + name;
        if (!TvPath::isSafeName(name)) {
            qCDebug(lcTvFiles).noquote() << "refused to export the name" << PeerText::forLog(name);
            m_refused.append(name);
        } else if (records.value(i, typeKey).toInt() == 1) {
            // Listings go down to depth MaxDepth. A folder found inside a depth-16 listing is
            // skipped, and depthCut records that.
            if (m_listing.depth >= MaxDepth) {
                m_depthCut = true;
                continue;
            }
            if (addFolder(target))
                children.append({tvPath, target, m_listing.depth + 1});
        } else {
            addFile(tvPath, target);
        }
    }
    // Children go ahead of the older pending folders. For example, pending [B] and a listing of A
    // that yields [A/x, A/y] give [A/x, A/y, B].
    m_pending = children + m_pending;
    emit progress(m_folders.size(), m_items.size());
    next();
}

#include "moc_folderwalk.cpp"
