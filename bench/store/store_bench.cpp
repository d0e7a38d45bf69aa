// The apps page's store grid, loaded page by page from storesim (1,000 apps)
// the way a user scrolls: for each page of 20 cells, the time from the
// store's reply arriving to the new cells being shown (parsed, placed, laid
// out and painted), and to the same cells shown with their icons (fetched,
// decoded, scaled and painted); memory per cell. Then the same on a fresh
// page whose icons all come from the cache on disk, as after a restart: the
// pictures decoded in memory are dropped first.
#include "core/base/config.h"
#include "core/base/icondir.h"
#include "core/session/tvsession.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storebrowser.h"
#include "core/store/storeicons.h"
#include "gui/guiresources.h"
#include "gui/pages/apppagewidget.h"
#include "gui/widgets/kivoapplistitemwidget.h"
#include "storesimprocess.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QPixmapCache>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <malloc.h>
#include <unistd.h>

namespace {
constexpr int Apps = 1000;

// CPU time of this thread: on a shared machine, wall time also counts others' work.
qint64 threadCpuNs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

qint64 heapInUse()
{
    return qint64(mallinfo2().uordblks);
}

qint64 residentBytes()
{
    QFile statm("/proc/self/statm");
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> f = statm.readAll().split(' ');
    return f.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

bool waitUntil(const std::function<bool()> &done, int ms = 30000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::usleep(200);
    }
    return true;
}

int cellCount(QTableWidget *grid)
{
    int n = 0;
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            n += grid->cellWidget(r, c) ? 1 : 0;
    return n;
}

// No icon is on its way any more.
bool iconsSettled(TvSession *session)
{
    return session->store()->icons()->pending() == 0;
}

// The cells of rows from firstRow on all show their icon.
bool iconsShown(QTableWidget *grid, int firstRow)
{
    for (int r = firstRow; r < grid->rowCount(); ++r)
        for (int c = 0; c < 2; ++c)
            if (auto *cell = qobject_cast<KivoAppListItemWidget *>(grid->cellWidget(r, c)))
                if (!cell->showsIcon())
                    return false;
    return true;
}

struct Pass
{
    QList<double> pageMs;
    QList<double> pageCpuMs;
    QList<double> iconPageMs;
    QList<double> iconPageCpuMs;
    qint64 bytesPerCell = 0;
    qint64 heapPerCell = 0;
    int iconRequests = 0;
    double allIconsMs = 0;
};

Pass loadAll(TvSession *session, StoreSimProcess &store)
{
    Pass pass;
    AppPageWidget page(session);
    page.resize(1021, 530);
    page.show();
    QTableWidget *grid = page.grid();
    HttpCommunicate *client = session->store()->client();
    QElapsedTimer sinceReply;
    qint64 cpuAtReply = 0;
    bool timing = false;
    int firstNewRow = 0;
    // The client reports the reply before it reads it.
    QObject::connect(client, &HttpCommunicate::replyReceived, &page, [&] {
        sinceReply.start();
        cpuAtReply = threadCpuNs();
        timing = true;
    });
    // Runs after the page placed the cells: show the first new row, paint.
    QObject::connect(client, &HttpCommunicate::appsArrived, &page, [&] {
        if (!timing)
            return;
        firstNewRow = (page.nextStart() - 21) / 2;
        grid->verticalScrollBar()->setValue(grid->rowViewportPosition(firstNewRow) +
                                            grid->verticalScrollBar()->value());
        page.grab();
        pass.pageMs << sinceReply.nsecsElapsed() / 1e6;
        pass.pageCpuMs << (threadCpuNs() - cpuAtReply) / 1e6;
        timing = false;
    });

    const int iconsBefore = store.count("icon");
    const qint64 before = residentBytes();
    const qint64 heapBefore = heapInUse();
    QElapsedTimer all;
    all.start();
    page.setEmptyState(false);
    page.loadRankApps(1);
    for (int cells = 20; cells <= Apps; cells += 20) {
        if (!waitUntil([&] { return page.appCount() == cells; })) {
            fprintf(stderr, "store_bench: stuck at %d apps\n", page.appCount());
            break;
        }
        // The page as the user sees it at last: every new cell with its icon.
        if (!waitUntil([&] { return iconsShown(grid, firstNewRow); })) {
            fprintf(stderr, "store_bench: icons of the page at %d cells never shown\n", cells);
            break;
        }
        page.grab();
        pass.iconPageMs << sinceReply.nsecsElapsed() / 1e6;
        pass.iconPageCpuMs << (threadCpuNs() - cpuAtReply) / 1e6;
        if (cells == Apps)
            break;
        // Scroll to the bottom as the user does, once the grid has grown.
        QScrollBar *bar = grid->verticalScrollBar();
        waitUntil([&] { return bar->maximum() > bar->value(); });
        bar->setValue(bar->maximum());
    }
    waitUntil([&] { return iconsSettled(session); }, 120000);
    pass.allIconsMs = all.nsecsElapsed() / 1e6;
    QCoreApplication::processEvents();
    // Per cell made (cells are made as their rows come into view).
    pass.bytesPerCell = (residentBytes() - before) / qMax(1, cellCount(grid));
    pass.heapPerCell = (heapInUse() - heapBefore) / qMax(1, cellCount(grid));
    printf("  %d apps in the grid, %d cells made\n", page.appCount(), cellCount(grid));
    printf("  pages 1-5 CPU ms:");
    for (int i = 0; i < 5 && i < pass.pageCpuMs.size(); ++i)
        printf(" %.1f", pass.pageCpuMs.at(i));
    printf("; pages 46-50:");
    for (int i = qMax(0, pass.pageCpuMs.size() - 5); i < pass.pageCpuMs.size(); ++i)
        printf(" %.1f", pass.pageCpuMs.at(i));
    printf("\n");
    pass.iconRequests = store.count("icon") - iconsBefore;
    return pass;
}

// The median wall time from reply to icons shown, for the summary.
double report(const char *what, Pass p)
{
    const struct
    {
        QList<double> *times;
        const char *name;
    } series[] = {
        {&p.pageMs, "reply to cells shown, wall"},
        {&p.pageCpuMs, "reply to cells shown, CPU of the GUI thread"},
        {&p.iconPageMs, "reply to cells shown with their icons, wall"},
        {&p.iconPageCpuMs, "reply to cells shown with their icons, CPU of the GUI thread"},
    };
    for (const auto &s : series) {
        QList<double> *times = s.times;
        std::sort(times->begin(), times->end());
        const auto at = [&](double q) { return times->value(int(q * (times->size() - 1))); };
        printf("%s: %d pages of 20 cells; %s: median %.2f ms, p90 %.2f ms, %.2f-%.2f ms\n", what,
               int(times->size()), s.name, at(0.5), at(0.9), times->value(0),
               times->isEmpty() ? 0 : times->last());
    }
    printf("%s: %d icon requests; %d apps, every cell made with its icon after %.0f ms; per "
           "cell made %.1f KiB of heap in use, %.1f KiB of resident memory\n",
           what, p.iconRequests, Apps, p.allIconsMs, p.heapPerCell / 1024.0,
           p.bytesPerCell / 1024.0);
    // The medians printed above (the lists are sorted now).
    const double cellsMs = p.pageMs.value(int(0.5 * (p.pageMs.size() - 1)));
    const double iconsMs = p.iconPageMs.value(int(0.5 * (p.iconPageMs.size() - 1)));
    printf("target | store: %s, reply to the page's cells shown, median | %.1f ms | <= 50 ms | "
           "%s\n",
           what, cellsMs, cellsMs <= 50 ? "met" : "missed");
    return iconsMs;
}
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("lumavane.*=false"));
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path() + "/cache"));
    initGuiResources();

    StoreSimProcess store;
    if (!store.start({"--apps", QString::number(Apps)})) {
        fprintf(stderr, "store_bench: storesim did not start\n");
        return 1;
    }
    qputenv("LUMAVANE_STORE_URL", store.url().toLatin1());
    Config config(home.path() + "/lumavane.cfg");
    TvSession session(config);

    report("first pass (icons fetched)", loadAll(&session, store));
    // As after a restart: the icons are on disk, none decoded yet.
    QPixmapCache::clear();
    const double cachedIconsMs =
        report("second pass (icons from the disk cache)", loadAll(&session, store));
    printf("target | store: icons from the disk cache, reply to the page shown with its icons "
           "decoded and painted, median | %.1f ms | <= 50 ms | %s\n",
           cachedIconsMs, cachedIconsMs <= 50 ? "met" : "missed");
    printf("icon cache: %d files\n", int(QDir(IconDir()).entryList(QDir::Files).size()));
    return 0;
}
