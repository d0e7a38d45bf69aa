// A 10,000-entry TV folder listing, from its arrival as a record list at the
// TV file page to a filled, sorted and painted table: median of 15 runs
// against the target of 100 ms. Runs offscreen.
#include "core/base/config.h"
#include "core/session/tvsession.h"
#include "core/tvfiles/tvfilemodel.h"
#include "gui/guiresources.h"
#include "gui/pages/tvfilepagewidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules("lumavane.*.debug=false");
    initGuiResources();
    QTemporaryDir dir;
    Config config(dir.filePath("lumavane.cfg"));
    TvSession session(config);
    TvFilePageWidget page(&session);
    page.resize(1021, 530);
    page.show();
    QCoreApplication::processEvents();

    const int entries = 10000;
    // The TV's order: folders first would be too kind; every tenth is a folder.
    RecordList list;
    for (int i = 0; i < entries; ++i) {
        list.append({{"name", QString("video_%1_holiday.mkv").arg(i)},
                     {"type", i % 10 ? "0" : "1"},
                     {"modifed", "2024-05-17 21:13:42"},
                     {"size", QString::number(1000003.0 * i, 'g', 6)}});
    }

    std::vector<double> ms;
    for (int run = 0; run < 15; ++run) {
        page.updateTableView(RecordList(), true);
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        page.updateTableView(list, true);
        // Shown: laid out and the visible rows painted.
        page.tableView()->viewport()->repaint();
        QCoreApplication::processEvents();
        ms.push_back(clock.nsecsElapsed() / 1e6);
        if (page.model()->rowCount() != entries || !page.model()->entry(0).folder ||
            page.model()->entry(entries / 10).folder) {
            fprintf(stderr, "listing_bench: the table is not filled and sorted\n");
            return 1;
        }
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    printf("tv folder listing: %d entries to a filled, sorted table: median of %d %.1f ms "
           "(%.1f-%.1f)\n",
           entries, int(ms.size()), median, ms.front(), ms.back());
    printf("target | tvfiles: %d-entry TV folder to the filled, sorted table, median | %.1f ms | "
           "<= 100 ms | %s\n",
           entries, median, median <= 100 ? "met" : "missed");
    return 0;
}
