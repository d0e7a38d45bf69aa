#include "core/mediaserver/contentdirectory.h"

#include "core/mediaserver/contenttree.h"
#include "core/mediaserver/searchcriteria.h"
#include "core/mediaserver/sortcriteria.h"

#include <QQueue>

namespace {

const int invalidArgs = 402;
const int unsupportedSearch = 708;
const int unsupportedSort = 709;

// A non-negative decimal number of at most ten digits, clamped to int.
bool readCount(const QString &text, int *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        *value = 0;
        return true;
    }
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
    return m_containerIds.value(id, m_systemUpdateId);
}

ContentDirectory::Reply ContentDirectory::browse(const QHash<QString, QString> &args,
                                                 const DidlWriter::Bases &bases)
{
    Reply r;
    const QString id = args.value(QStringLiteral("ObjectID"));
    const QString flag = args.value(QStringLiteral("BrowseFlag"));
    int start = 0;
    int count = 0;
    if (!readCount(args.value(QStringLiteral("StartingIndex")), &start) ||
        !readCount(args.value(QStringLiteral("RequestedCount")), &count)) {
        r.error = invalidArgs;
        return r;
    }
    SortCriteria sort;
    if (!sort.parse(args.value(QStringLiteral("SortCriteria")))) {
        r.error = unsupportedSort;
        return r;
    }
    const DidlWriter::Filter filter(args.value(QStringLiteral("Filter"), QStringLiteral("*")));

    QList<CdsObject> page;
    int total = 0;
    if (flag == QLatin1String("BrowseMetadata")) {
        if (start != 0) {
            r.error = invalidArgs;
            return r;
        }
        CdsObject o;
        r.error = m_tree->object(id, &o);
        if (r.error)
            return r;
        page.append(o);
        total = 1;
    } else if (flag == QLatin1String("BrowseDirectChildren")) {
        QList<CdsObject> all;
        r.error = m_tree->children(id, &all);
        if (r.error)
            return r;
        sort.sort(&all);
        total = all.size();
        const int n = count == 0 ? maxPage : qMin(count, maxPage);
        page = start >= all.size() ? QList<CdsObject>() : all.mid(start, n);
    } else {
        r.error = invalidArgs;
        return r;
    }
    r.out = {{QStringLiteral("Result"), DidlWriter::write(page, filter, bases)},
             {QStringLiteral("NumberReturned"), QString::number(page.size())},
             {QStringLiteral("TotalMatches"), QString::number(total)},
             {QStringLiteral("UpdateID"), QString::number(containerUpdateId(id))}};
    return r;
}

ContentDirectory::Reply ContentDirectory::search(const QHash<QString, QString> &args,
                                                 const DidlWriter::Bases &bases)
{
    Reply r;
    const QString id = args.value(QStringLiteral("ContainerID"));
    int start = 0;
    int count = 0;
    if (!readCount(args.value(QStringLiteral("StartingIndex")), &start) ||
        !readCount(args.value(QStringLiteral("RequestedCount")), &count)) {
        r.error = invalidArgs;
        return r;
    }
    SearchCriteria criteria;
    if (!criteria.parse(args.value(QStringLiteral("SearchCriteria")))) {
        r.error = unsupportedSearch;
        return r;
    }
    SortCriteria sort;
    if (!sort.parse(args.value(QStringLiteral("SortCriteria")))) {
        r.error = unsupportedSort;
        return r;
    }
    const DidlWriter::Filter filter(args.value(QStringLiteral("Filter"), QStringLiteral("*")));
    CdsObject top;
    r.error = m_tree->object(id, &top);
    if (r.error)
        return r;
    if (!top.container) {
        r.error = invalidArgs; // 710 in later versions; a plain item is no container
        return r;
    }

    // Breadth first through folders and images, within the time and count
    // budget: what was found by then is the answer.
    QElapsedTimer clock;
    clock.start();
    QList<CdsObject> found;
    QQueue<QString> queue;
    queue.enqueue(id);
    int visited = 0;
    while (!queue.isEmpty() && !clock.hasExpired(searchBudgetMs) && visited < searchMaxVisited &&
           found.size() < maxPage) {
        QList<CdsObject> kids;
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
    sort.sort(&found);
    const int n = count == 0 ? maxPage : qMin(count, maxPage);
    const QList<CdsObject> page = start >= found.size() ? QList<CdsObject>() : found.mid(start, n);
    r.out = {{QStringLiteral("Result"), DidlWriter::write(page, filter, bases)},
             {QStringLiteral("NumberReturned"), QString::number(page.size())},
             {QStringLiteral("TotalMatches"), QString::number(found.size())},
             {QStringLiteral("UpdateID"), QString::number(containerUpdateId(id))}};
    return r;
}
