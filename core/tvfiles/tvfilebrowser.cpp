/*
 * Holds the state of the TV file page and routes the TV's listings. Each emitted listRequest
 * appends a Purpose to m_owed. listed() takes the oldest entry and sends the answer to the model
 * (Browse) or to the running FolderWalk (Walk). startWalk creates the walk and tags its requests
 * as Walk. When the walk finishes, the browser lets go of it and passes it on through
 * walkFinished.
 */
#include "core/tvfiles/tvfilebrowser.h"

#include "core/base/peertext.h"
#include "core/tvfiles/tvfilemodel.h"
#include "core/tvfiles/tvfileslog.h"
#include "core/tvfiles/tvpath.h"

TvFileBrowser::TvFileBrowser(QObject *parent) : QObject(parent), m_model(new TvFileModel(this)) {}

void TvFileBrowser::changeDirectory(const QString &dir)
{
    const QString folder = TvPath::asFolder(dir);
    qCDebug(lcTvFiles).noquote() << "i wanna cd to the dir: " + PeerText::forLog(folder);
    // The entry is queued before the emit, so an answer delivered during the emit already finds
    // it.
    m_owed.append(Browse);
    emit listRequest(folder);
    // The current folder changes at once; the rows follow only when the answer arrives.
    m_current = folder;
    emit directoryChanged(folder);
}

void TvFileBrowser::up()
{
    // At "/" (size 1) there is nothing above.
    if (m_current.size() <= 1)
        return;
    changeDirectory(TvPath::parent(m_current));
}

void TvFileBrowser::refresh()
{
    changeDirectory(m_current);
}

void TvFileBrowser::listed(const RecordList &records, bool listed, int total)
{
    // An answer with no open request is treated as a page listing.
    const Purpose purpose = m_owed.isEmpty() ? Browse : m_owed.takeFirst();
    if (purpose == Walk) {
        // After cancelWalk, m_walk is null and the answer is dropped. Its entry is still consumed,
        // which keeps later answers paired with the right request.
        if (m_walk)
            m_walk->listed(records, listed);
        return;
    }
    if (!listed) {
        // If the current folder is "/", up() does nothing and the old rows stay.
        up();
        return;
    }
    m_taken = records.size();
    // A total of -1, or any count below the records taken, falls back to the number taken.
    m_total = qMax(total, m_taken);
    m_model->setRecords(records);
}

void TvFileBrowser::linkChanged()
{
    // No answer will come for these requests, so keeping their entries would pair later answers
    // with the wrong purpose.
    m_owed.clear();
    cancelWalk();
}

void TvFileBrowser::cancelWalk()
{
    if (!m_walk)
        return;
    qCDebug(lcTvFiles, "the folder walk of an export was cancelled.");
    // m_walk is cleared before abort(), so listings still owed to the walk find no receiver. The
    // walk itself is deleted later from the event loop.
    FolderWalk *walk = m_walk;
    m_walk = nullptr;
    walk->abort();
    walk->deleteLater();
}

QStringList TvFileBrowser::deletePaths() const
{
    QStringList paths;
    for (int row : m_model->checkedRows()) {
        const QString name = m_model->entry(row).name;
        qCDebug(lcTvFiles).noquote() << "delete file on remote TV: " << PeerText::forLog(m_current)
                                     << PeerText::forLog(name);
        // The TV has always been sent the folder, "/" and the name.
        paths.append(m_current + QLatin1Char('/') + name);
    }
    return paths;
}

QList<FolderWalk::Root> TvFileBrowser::checkedRoots() const
{
    QList<FolderWalk::Root> roots;
    for (int row : m_model->checkedRows()) {
        const TvFileModel::Entry &e = m_model->entry(row);
        roots.append({TvPath::join(m_current, e.name), e.name, e.folder});
    }
    return roots;
}

bool TvFileBrowser::startWalk(const QList<FolderWalk::Root> &roots)
{
    // Only one walk runs at a time.
    if (m_walk)
        return false;
    auto *walk = new FolderWalk(roots, this);
    m_walk = walk;
    connect(walk, &FolderWalk::listRequest, this, [this](const QString &dir) {
        m_owed.append(Walk);
        emit listRequest(dir);
    });
    connect(walk, &FolderWalk::finished, this, [this, walk] {
        m_walk = nullptr;
        // Detaching the walk hands ownership to the walkFinished receiver, so deleting the browser
        // does not delete it.
        walk->setParent(nullptr);
        emit walkFinished(walk);
    });
    walk->start();
    return true;
}

#include "moc_tvfilebrowser.cpp"
