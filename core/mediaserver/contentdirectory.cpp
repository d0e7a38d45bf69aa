/*
 * Answers the ContentDirectory Browse and Search actions against a ContentTree and keeps the
 * system and per-container update IDs. Both actions parse their shared arguments through
 * readRequest, gather objects from the tree (one object, a container's children, or a
 * breadth-first walk for Search) and hand the whole list to answer, which sorts, pages and writes
 * the DIDL-Lite result with its counts. A non-zero Reply::error stops the work early and leaves
 * the out arguments empty. Container update IDs are taken from the same counter as the system
 * update ID, so every change raises both.
 */
#include "core/mediaserver/contentdirectory.h"

#include "core/mediaserver/contenttree.h"
#include "core/mediaserver/searchcriteria.h"
#include "core/mediaserver/sortcriteria.h"

#include <QQueue>

namespace {

// UPnP ContentDirectory error codes: invalid arguments, unsupported search criteria, unsupported
// sort criteria.
const int invalidArgs = 402;
const int unsupportedSearch = 708;
const int unsupportedSort = 709;

// A non-negative decimal number of at most ten digits, clamped to int.
bool readCount(const QString &text, int *value)
{
    // An absent or blank argument reads as 0; for RequestedCount that means "all", capped later by
    // maxPage.
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *value = 0;
        return true;
    }
    // The length test keeps toLongLong within qint64: "9999999999" (ten digits) clamps to INT_MAX,
    // while eleven digits are refused.
    if (t.size() > 10)
        return false;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    if (!ok || v < 0)
        return false;
    *value = int(qMin<qint64>(v, INT_MAX));
    return true;
}

} // namespace

void ContentDirectory::bumpSystemUpdateId()
{
    ++m_systemUpdateId;
}

// A container's ID is the system ID at its last change. For example, with the system ID at 41, a
// change to "5" gives "5,42". When the table is full and the ID is new, everything is forgotten,
// and forgotten containers then report the current system ID, which is never older than what they
// had.
QString ContentDirectory::containerChanged(const QString &id)
{
    ++m_systemUpdateId;
    if (!m_containerIds.contains(id) && m_containerIds.size() >= maxTrackedContainers)
        m_containerIds.clear();
    const quint32 v = m_systemUpdateId;
    m_containerIds.insert(id, v);
    return id + QLatin1Char(',') + QString::number(v);
}

quint32 ContentDirectory::containerUpdateId(const QString &id) const
{
    // Containers never marked as changed report the current system update ID.
    return m_containerIds.value(id, m_systemUpdateId);
}

// The arguments Browse and Search share.
struct ContentDirectory::Request
{
    QString id;
    int start = 0;
    int count = 0;
    SortCriteria sort;
    DidlWriter::Filter filter;
};

// Answers 0 or the UPnP error code. A bad count is checked before the sort, and an absent Filter
// means "*".
int ContentDirectory::readRequest(const QHash<QString, QString> &args, const QString &idName,
                                  Request *rq)
{
    rq->id = args.value(idName);
    if (!readCount(args.value(QStringLiteral("StartingIndex")), &rq->start) ||
        !readCount(args.value(QStringLiteral("RequestedCount")), &rq->count))
        return invalidArgs;
    if (!rq->sort.parse(args.value(QStringLiteral("SortCriteria"))))
        return unsupportedSort;
    rq->filter = DidlWriter::Filter(args.value(QStringLiteral("Filter"), QStringLiteral("*")));
    return 0;
}

ContentDirectory::Reply ContentDirectory::answer(QList<CdsObject> all, const Request &rq,
                                                 const DidlWriter::Bases &bases) const
{
    // all is taken by value because it is sorted in place before paging.
    rq.sort.sort(&all);
    // For example, RequestedCount 0 or 9000 gives 5000, and 20 gives 20.
    const int n = rq.count == 0 ? maxPage : qMin(rq.count, maxPage);
    // TotalMatches stays the full size. For example, with 30 objects, start 25 and count 10, five
    // are returned and TotalMatches is 30.
    const QList<CdsObject> page = rq.start >= all.size() ? QList<CdsObject>() : all.mid(rq.start, n);
    Reply r;
    r.out = {{QStringLiteral("Result"), DidlWriter::write(page, rq.filter, bases)},
             {QStringLiteral("NumberReturned"), QString::number(page.size())},
             {QStringLiteral("TotalMatches"), QString::number(all.size())},
             {QStringLiteral("UpdateID"), QString::number(containerUpdateId(rq.id))}};
    return r;
}

ContentDirectory::Reply ContentDirectory::browse(const QHash<QString, QString> &args,
                                                 const DidlWriter::Bases &bases)
{
    Reply r;
    Request rq;
    r.error = readRequest(args, QStringLiteral("ObjectID"), &rq);
    if (r.error)
        return r;
    const QString flag = args.value(QStringLiteral("BrowseFlag"));
    QList<CdsObject> all;
    if (flag == QLatin1String("BrowseMetadata")) {
        CdsObject o;
        // BrowseMetadata allows only StartingIndex 0. The object is appended even after a failed
        // lookup, but the error check below returns before it is used.
        r.error = rq.start != 0 ? invalidArgs : m_tree->object(rq.id, &o);
        all.append(o);
    } else if (flag == QLatin1String("BrowseDirectChildren")) {
        r.error = m_tree->children(rq.id, &all);
    } else {
        r.error = invalidArgs;
    }
    return r.error ? r : answer(all, rq, bases);
}

ContentDirectory::Reply ContentDirectory::search(const QHash<QString, QString> &args,
                                                 const DidlWriter::Bases &bases)
{
    Reply r;
    Request rq;
    r.error = readRequest(args, QStringLiteral("ContainerID"), &rq);
    SearchCriteria criteria;
    if (!r.error && !criteria.parse(args.value(QStringLiteral("SearchCriteria"))))
        r.error = unsupportedSearch;
    CdsObject top;
    if (!r.error)
        r.error = m_tree->object(rq.id, &top);
    // Only containers can be searched. A plain item is answered with invalid arguments.
    if (!r.error && !top.container)
        r.error = invalidArgs; // 710 in later versions; a plain item is no container
    if (r.error)
        return r;

    // Breadth first through folders and images, within the time and count
    // budget: what was found by then is the answer.
    QElapsedTimer clock;
    clock.start();
    QList<CdsObject> found;
    QQueue<QString> queue;
    queue.enqueue(rq.id);
    int visited = 0;
    // Each limit is checked once per dequeued container, so one large folder can take visited past
    // searchMaxVisited. TotalMatches is then the count found within the budget, not the true
    // total.
    while (!queue.isEmpty() && !clock.hasExpired(searchBudgetMs) && visited < searchMaxVisited &&
           found.size() < maxPage) {
        QList<CdsObject> kids;
        // A container that fails to list is skipped and the walk goes on.
        if (m_tree->children(queue.dequeue(), &kids) != 0)
            continue;
        for (const CdsObject &o : qAsConst(kids)) {
            ++visited;
            if (criteria.matches(o) && found.size() < maxPage)
                found.append(o);
            if (o.container)
                queue.enqueue(o.id);
        }
    }
    return answer(found, rq, bases);
}
