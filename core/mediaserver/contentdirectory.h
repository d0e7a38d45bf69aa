#pragma once

#include "core/mediaserver/didlwriter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QString>

class ContentTree;

// The ContentDirectory:1 actions over a ContentTree, without sockets: Browse
// (BrowseMetadata, BrowseDirectChildren with StartingIndex, RequestedCount,
// SortCriteria and Filter), Search (bounded in time and results), the
// capabilities and the update IDs. Arguments come as the SOAP request carried
// them; the answer is either a UPnP error code or the out arguments.
class ContentDirectory
{
public:
    // RequestedCount 0 ("all") and anything larger give at most this many.
    static constexpr int maxPage = 5000;
    // A Search looks at most this long and this many objects.
    static constexpr int searchBudgetMs = 150;
    static constexpr int searchMaxVisited = 50000;
    static constexpr int maxTrackedContainers = 256;

    struct Reply
    {
        int error = 0; // 0, or the UPnP error code
        QList<QPair<QString, QString>> out;
    };

    explicit ContentDirectory(ContentTree *tree) : m_tree(tree) {}

    Reply browse(const QHash<QString, QString> &args, const DidlWriter::Bases &bases);
    Reply search(const QHash<QString, QString> &args, const DidlWriter::Bases &bases);

    quint32 systemUpdateId() const { return m_systemUpdateId; }
    // Something changed: the whole tree (shares ticked or unticked) ...
    void bumpSystemUpdateId();
    // ... or one container; answers the "id,updateID" pair for
    // ContainerUpdateIDs.
    QString containerChanged(const QString &id);
    quint32 containerUpdateId(const QString &id) const;

private:
    struct Request;
    static int readRequest(const QHash<QString, QString> &args, const QString &idName,
                           Request *rq);
    // Sorts all, takes the page asked for and writes the out arguments.
    Reply answer(QList<CdsObject> all, const Request &rq, const DidlWriter::Bases &bases) const;

    ContentTree *m_tree;
    quint32 m_systemUpdateId = 1;
    QHash<QString, quint32> m_containerIds;
};
