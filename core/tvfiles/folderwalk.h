#pragma once

#include "core/link/recordlist.h"
#include "core/tvfiles/exportitem.h"

#include <QObject>
#include <QStringList>

// Turns the checked rows of the file page into the files to export: a file is
// itself, a folder is listed through the command channel, one folder at a
// time, and its files are queued below the folder's name, depth first in the
// TV's order. The walk stops entering folders below MaxDepth levels, takes
// at most MaxFolders folders (each costs the TV a listing and the PC a
// folder) and stops queueing at MaxFiles files; names a PC must not write
// (TvPath::isSafeName) are left out.
class FolderWalk : public QObject
{
    Q_OBJECT
public:
    static constexpr int MaxDepth = 16;
    static constexpr int MaxFiles = 10000;
    static constexpr int MaxFolders = 2000;

    struct Root
    {
        QString tvPath; // without a trailing "/"
        QString name;   // the name the TV gave it, which the PC file takes
        bool folder = false;
    };

    explicit FolderWalk(const QList<Root> &roots, QObject *parent = nullptr);

    // Emits listRequest for each folder and finished at the end (at once when
    // no folder was checked).
    void start();
    // The TV's answer to the last listRequest; listed is false when it could
    // not list the folder.
    void listed(const RecordList &records, bool listed);
    // Stops without finishing (the link went away).
    void abort();

    bool isRunning() const { return m_running; }
    ExportItems items() const { return m_items; }
    // Every folder met, relative to the destination, parents before children.
    QStringList folders() const { return m_folders; }
    bool depthCut() const { return m_depthCut; }
    bool filesCut() const { return m_filesCut; }
    bool foldersCut() const { return m_foldersCut; }
    QStringList refusedNames() const { return m_refused; }
    QStringList unlistedFolders() const { return m_unlisted; }

signals:
    void listRequest(const QString &tvFolder);
    // After each listing: the folders and files found so far.
    void progress(int folders, int files);
    void finished();

private:
    struct Folder
    {
        QString tvPath;
        QString target;
        int depth;
    };

    void addFile(const QString &tvPath, const QString &target);
    bool addFolder(const QString &target);
    void next();

    QList<Root> m_roots;
    int m_nextRoot = 0;
    QList<Folder> m_pending;
    Folder m_listing;
    bool m_waiting = false;
    bool m_running = false;
    ExportItems m_items;
    QStringList m_folders;
    QStringList m_refused;
    QStringList m_unlisted;
    bool m_depthCut = false;
    bool m_filesCut = false;
    bool m_foldersCut = false;
};
