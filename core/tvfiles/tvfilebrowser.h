#pragma once

#include "core/link/recordlist.h"
#include "core/tvfiles/folderwalk.h"

#include <QList>
#include <QObject>
#include <QPointer>

class TvFileModel;

// What the TV file page shows and asks for, without the widgets: the current
// TV folder, its listing, and the folder walks of exports. Listings of the
// page and of a walk share the command channel, whose answers carry no
// request: the TV answers in order, so each answer belongs to the oldest
// request still open.
class TvFileBrowser : public QObject
{
    Q_OBJECT
public:
    explicit TvFileBrowser(QObject *parent = nullptr);

    TvFileModel *model() const { return m_model; }
    QString currentDirectory() const { return m_current; }

    // Asks for the listing of dir (a "/" is appended when missing) and makes
    // it the current folder; the rows change when the answer arrives.
    void changeDirectory(const QString &dir);
    // The folder above the current one; nothing at "/".
    void up();
    void refresh();
    // Every file list the TV sends; total is how many entries the TV sent
    // (more than records hold when the list was cut; -1: as many). A folder
    // the TV could not list sends the page one folder up.
    void listed(const RecordList &records, bool listed, int total = -1);
    // How many entries the TV sent for the folder shown, and how many of
    // them the model took (the first RecordListParser::MaxEntries).
    int listedTotal() const { return m_total; }
    int listedTaken() const { return m_taken; }
    // The link went or came: answers still owed will never arrive.
    void linkChanged();

    // The TV paths of the checked rows to delete: current folder, "/", name.
    QStringList deletePaths() const;
    // The checked rows as export roots, in row order.
    QList<FolderWalk::Root> checkedRoots() const;

    // Walks the roots (one at a time); walkFinished comes with the walk,
    // which the receiver takes over.
    bool startWalk(const QList<FolderWalk::Root> &roots);
    bool isWalking() const { return m_walk != nullptr; }
    // The walk in progress, or null.
    FolderWalk *walk() const { return m_walk; }
    // Ends the walk in progress without walkFinished; the listings it still
    // waits for are dropped when they come.
    void cancelWalk();

signals:
    void listRequest(const QString &dir);
    void directoryChanged(const QString &dir);
    void walkFinished(FolderWalk *walk);

private:
    enum Purpose
    {
        Browse,
        Walk
    };

    TvFileModel *m_model;
    QString m_current = QStringLiteral("/");
    int m_total = 0;
    int m_taken = 0;
    QList<Purpose> m_owed;
    QPointer<FolderWalk> m_walk;
};
