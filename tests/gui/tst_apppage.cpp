// The apps page against the stand-in store on loopback: the ranked grid and
// its paging, search, every store fault, the icon cache, the install result
// box, the progress bar, the local package dialog and drops; without a
// store, and with one that fails, the page says so itself.
#include "core/base/config.h"
#include "core/base/icondir.h"
#include "core/base/settings.h"
#include "core/base/translation.h"
#include "core/session/tvsession.h"
#include "core/store/storebrowser.h"
#include "core/store/storeicons.h"
#include "gui/guiresources.h"
#include "gui/pages/apppagewidget.h"
#include "gui/widgets/apptypelistitem.h"
#include "gui/widgets/kivoapplistitemwidget.h"
#include "gui/widgets/searchbutton.h"
#include "storesimprocess.h"
#include "tests/common/skip.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {
QList<QMessageBox *> openBoxes(const QString &title)
{
    QList<QMessageBox *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *box = qobject_cast<QMessageBox *>(w);
        if (box && box->isVisible() && box->windowTitle() == title)
            boxes << box;
    }
    return boxes;
}

// Every window of the program that is not the page: boxes and dialogs.
QList<QWidget *> topLevelBoxes()
{
    QList<QWidget *> boxes;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && qobject_cast<QDialog *>(w))
            boxes << w;
    }
    return boxes;
}

void closeAllBoxes()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (qobject_cast<QMessageBox *>(w))
            delete w;
    }
}

// The cell widgets made so far (cells are made as their rows come into view).
QList<KivoAppListItemWidget *> cells(QTableWidget *grid)
{
    QList<KivoAppListItemWidget *> out;
    for (int r = 0; r < grid->rowCount(); ++r) {
        for (int c = 0; c < grid->columnCount(); ++c) {
            if (auto *cell = qobject_cast<KivoAppListItemWidget *>(grid->cellWidget(r, c)))
                out << cell;
        }
    }
    return out;
}

// Where each cell widget should be, worked out from the grid's row heights and
// column widths: a cell whose row reaches into the view is shown covering its
// cell; one two rows or more away from the view is hidden (unless it holds the
// keyboard focus). Returns the first
// cell that is not so, empty when all are.
QString misplaced(QTableWidget *grid)
{
    const int top = grid->verticalScrollBar()->value();
    const int height = grid->viewport()->height();
    int y = -top;
    for (int r = 0; r < grid->rowCount(); y += grid->rowHeight(r), ++r) {
        const int h = grid->rowHeight(r);
        for (int c = 0; c < grid->columnCount(); ++c) {
            QWidget *cell = grid->cellWidget(r, c);
            if (!cell)
                continue;
            const QRect expected(c == 0 ? 0 : grid->columnWidth(0), y, grid->columnWidth(c), h);
            const QString where = QString("cell %1,%2 at scroll %3: ").arg(r).arg(c).arg(top);
            if (y + h > 0 && y < height) {
                if (!cell->isVisible())
                    return where + "hidden in view";
                if (cell->geometry() != expected)
                    return where + QString("at %1,%2 %3x%4, its cell at %5,%6 %7x%8")
                                       .arg(cell->x())
                                       .arg(cell->y())
                                       .arg(cell->width())
                                       .arg(cell->height())
                                       .arg(expected.x())
                                       .arg(expected.y())
                                       .arg(expected.width())
                                       .arg(expected.height());
            } else if ((y + 2 * h <= 0 || y >= height + h) && !cell->isHidden()) {
                // Only the cell with the keyboard focus may stay, at its cell out of sight.
                const QWidget *focus = QApplication::focusWidget();
                if (!focus || !cell->isAncestorOf(focus) || cell->geometry() != expected)
                    return where + "shown far from the view";
            }
        }
    }
    return QString();
}

// The cell at row, column, scrolled into view first, as a user would.
KivoAppListItemWidget *cellAt(QTableWidget *grid, int row, int column)
{
    grid->scrollTo(grid->model()->index(row, column));
    return qobject_cast<KivoAppListItemWidget *>(grid->cellWidget(row, column));
}

// The store's own rank of the app in a cell (from the store's JSON).
int rankAt(QTableWidget *grid, int row, int column)
{
    KivoAppListItemWidget *cell = cellAt(grid, row, column);
    return cell ? cell->getAppInfo().json.value("rank").toInt() : 0;
}

// The grid's rows that reach into the view, one more each side.
int rowsNearView(QTableWidget *grid)
{
    return grid->viewport()->height() / grid->rowHeight(0) + 3;
}

std::function<bool(const QJsonObject &)> rankFrom(int start)
{
    return [start](const QJsonObject &e) {
        return e["kind"] == "rank" && e["start"].toInt() == start;
    };
}

QMimeData *urls(const QStringList &paths)
{
    auto *data = new QMimeData;
    QList<QUrl> list;
    for (const QString &p : paths)
        list << (p.contains("://") ? QUrl(p) : QUrl::fromLocalFile(p));
    data->setUrls(list);
    return data;
}
} // namespace

class AppPageTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // The icon cache of this run, away from the user's.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_home.path() + "/cache"));
        qputenv("HOME", QFile::encodeName(m_home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + "/config"));
        initGuiResources();
        QVERIFY(installTranslation(&m_translator));
        QVERIFY(m_store.start({"--apps", "39"}));
    }

    void init()
    {
        m_store.clearEvents();
        QDir(IconDir()).removeRecursively();
        QFile::remove(m_home.path() + "/lumavane.cfg");
        m_config.reset(new Config(m_home.path() + "/lumavane.cfg"));
        m_session.reset(new TvSession(*m_config));
        useStore(m_store);
    }

    void cleanup()
    {
        m_page.reset();
        m_session.reset();
        closeAllBoxes();
    }

    void startsEmpty()
    {
        openPage();
        QVERIFY(m_page->isEmptyStateShown());
        QVERIFY(m_page->grid()->isHidden());
        for (const char *name : {"emptyLabel", "label", "label_2", "label_3", "label_4"})
            QVERIFY(!m_page->findChild<QLabel *>(name)->isHidden());
        QCOMPARE(m_page->findChild<QLabel *>("label")->text(), QString("暂无云端推送内容"));
        QVERIFY(m_page->storeDetail().isEmpty());
        QVERIFY(!m_page->storeActionButton());
        QVERIFY(m_page->findChild<QProgressBar *>("progressBar")->isHidden());
        QCOMPARE(m_page->findChild<QLineEdit *>("searchEdit")->placeholderText(),
                 QString("搜索应用"));
        auto *types = m_page->findChild<QListWidget *>("typeListWgt");
        QCOMPARE(types->count(), 1);
        auto *all = qobject_cast<AppTypeListItem *>(types->itemWidget(types->item(0)));
        QVERIFY(all);
        QCOMPARE(all->text(), QString("全部应用"));
        QVERIFY(all->isHighlighted());
        m_page->refreshTypeListHighlight(types->model()->index(0, 0));
        QVERIFY(all->isHighlighted());
        // Nothing is asked of the store before the page is told to load.
        QCOMPARE(m_store.count("request"), 0);
        shoot("apps-empty");
    }

    void rankedGridGrowsByPages()
    {
        openPage();
        // The main window does this at every binding of a newer TV; however
        // often it happened, one scroll to the bottom asks for 21 once.
        for (int bind = 0; bind < 3; ++bind) {
            m_page->setEmptyState(false);
            m_page->loadRankApps(1);
        }
        QTableWidget *grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QCOMPARE(grid->rowCount(), 10);
        QCOMPARE(m_page->nextStart(), 21);
        QVERIFY(!m_page->isEmptyStateShown());
        shoot("apps-grid");
        // Cells are made for the rows in view only.
        QTRY_VERIFY(!cells(grid).isEmpty());
        QVERIFY2(cells(grid).size() <= 2 * rowsNearView(grid) && cells(grid).size() < 20,
                 qPrintable(QString::number(cells(grid).size())));
        QCOMPARE(grid->viewport()->findChildren<KivoAppListItemWidget *>().size(),
                 cells(grid).size());
        for (int p = 0; p < 20; ++p)
            QCOMPARE(rankAt(grid, p / 2, p % 2), p + 1);

        QScrollBar *bar = grid->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        // Scrolling about while the page is on its way asks for nothing more.
        bar->setValue(bar->maximum() - 1);
        bar->setValue(bar->maximum());
        // 39 apps: the second page holds 19, the last cell of row 19 stays empty.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 39, 10000);
        QCOMPARE(m_store.count("request", rankFrom(21)), 1);
        QCOMPARE(grid->rowCount(), 20);
        QCOMPARE(m_page->nextStart(), 40);
        QCOMPARE(rankAt(grid, 19, 0), 39);
        QVERIFY(!grid->cellWidget(19, 1));
        QCOMPARE(rankAt(grid, 10, 0), 21);

        // A refresh starts again from the top.
        const int before = m_store.count("request", rankFrom(1));
        QTest::mouseClick(m_page->findChild<QPushButton *>("refreshBtn"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_store.count("request", rankFrom(1)), before + 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QCOMPARE(grid->rowCount(), 10);
        QCOMPARE(m_store.count("request", rankFrom(40)), 0);
    }

    void gridShowsTheRowsInView()
    {
        openPage();
        m_page->loadRankApps(1);
        QTableWidget *grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QScrollBar *bar = grid->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 39, 10000);
        QTRY_COMPARE(misplaced(grid), QString());
        QVERIFY(grid->cellWidget(0, 0)->isHidden());
        // Scrolling shows the rows that come into view where they belong, by
        // whole rows, by single pixels and back to the top.
        for (int value : {0, 1, 67, 68, 69, 500, bar->maximum() / 2, bar->maximum(), 3, 0}) {
            bar->setValue(value);
            QCOMPARE(misplaced(grid), QString());
        }
        QVERIFY(grid->cellWidget(19, 0)->isHidden());
        bar->setValue(500);
        shoot("apps-grid-scrolled");
        QTest::mouseMove(grid->cellWidget(8, 1)->findChild<QPushButton *>("instBtn"));
        shoot("apps-install-hover");
        // A wider and taller window: more rows in view, wider cells.
        m_page->resize(1200, 800);
        QTRY_COMPARE(misplaced(grid), QString());
        bar->setValue(bar->maximum());
        QCOMPARE(misplaced(grid), QString());
        m_page->resize(1021, 530);
        QTRY_COMPARE(misplaced(grid), QString());

        // Keys reach the grid from a cell's focused button: Page Down scrolls.
        bar->setValue(0);
        m_page->activateWindow();
        auto *button = grid->cellWidget(0, 1)->findChild<QPushButton *>("instBtn");
        button->setFocus();
        QTRY_VERIFY(button->hasFocus());
        // One key pages down from the focused cell, the next one further on.
        QTest::keyClick(button, Qt::Key_PageDown);
        QTRY_VERIFY(bar->value() > 0);
        const int firstPage = grid->currentRow();
        QVERIFY(firstPage > 0);
        const int firstValue = bar->value();
        QTest::keyClick(button, Qt::Key_PageDown);
        QVERIFY(grid->currentRow() > firstPage);
        QTRY_VERIFY(bar->value() > firstValue);
        QCOMPARE(misplaced(grid), QString());
        // The focused cell scrolled far away does not pull the view back.
        bar->setValue(0);
        button->setFocus();
        bar->setValue(bar->maximum());
        QCoreApplication::processEvents();
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(misplaced(grid), QString());
        // Once the focus has left it, it goes like the others.
        button->clearFocus();
        bar->setValue(bar->maximum() - 1);
        QCOMPARE(misplaced(grid), QString());
        QVERIFY(grid->cellWidget(0, 1)->isHidden());

        // Emptied and filled again (refresh, then a search): the old cells are
        // gone, not merely hidden.
        QTest::mouseClick(m_page->findChild<QPushButton *>("refreshBtn"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QTRY_VERIFY(!cells(grid).isEmpty());
        QTRY_COMPARE(grid->viewport()->findChildren<KivoAppListItemWidget *>().size(),
                     cells(grid).size());
        QTRY_COMPARE(misplaced(grid), QString());
        auto *field = m_page->findChild<QLineEdit *>("searchEdit");
        field->setText("weather");
        QTest::keyClick(field, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(cells(grid).size(), 2, 10000); // Weather 4 and 28
        QTRY_COMPARE(grid->viewport()->findChildren<KivoAppListItemWidget *>().size(), 2);
        QTRY_COMPARE(misplaced(grid), QString());
    }

    void cellShowsTheApp()
    {
        openPage();
        m_page->loadRankApps(1);
        QTableWidget *grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QList<KivoAppListItemWidget *> all;
        for (int p = 0; p < 20; ++p)
            all << cellAt(grid, p / 2, p % 2);
        for (KivoAppListItemWidget *cell : all) {
            const QJsonObject app = cell->getAppInfo().json;
            QCOMPARE(cell->findChild<QLabel *>("nameLabel")->text(), app["title"].toString());
            // Kilobytes shown in the program's short form, worked out here by hand.
            const double kb = app["size"].toDouble();
            const double mb = kb / 1024;
            const QString expected =
                kb >= 1024 ? QString("%1.%2M")
                                 .arg(qint64(mb))
                                 .arg(qint64((mb - qint64(mb)) * 100), 2, 10, QChar('0'))
                           : QString("%1.00k").arg(qint64(kb));
            QCOMPARE(cell->findChild<QLabel *>("sizeLabel")->text(), expected);
        }
        // Both languages reach the cells as the store sent them.
        QCOMPARE(rankAt(grid, 0, 0), 1);
        QVERIFY(all.first()->findChild<QLabel *>("nameLabel")->text().startsWith("视频播放器"));
        QVERIFY(all.at(1)->findChild<QLabel *>("nameLabel")->text().startsWith("Video Player"));
    }

    void searchShowsTenWithoutPaging()
    {
        StoreSimProcess big;
        QVERIFY(big.start({"--apps", "300"}));
        useStore(big);
        openPage();
        m_page->loadRankApps(1);
        QTableWidget *grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);

        auto *field = m_page->findChild<QLineEdit *>("searchEdit");
        field->setText("weather");
        QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
        QVERIFY(m_page->isSearchMode());
        QVERIFY(big.waitFor("request", [](const QJsonObject &e) { return e["kind"] == "search"; }));
        const QJsonObject request = big.events("request").last();
        QCOMPARE(request["title"].toString(), QString("weather"));
        QCOMPARE(request["body"].toObject()["appclass"].toObject(),
                 QJsonObject({{"start", "1"}, {"count", "10"}, {"title", "weather"}}));
        // 300 apps hold 13 with "Weather" in the title: ten are shown.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 10, 10000);
        QCOMPARE(grid->rowCount(), 5);
        for (int p = 0; p < 10; ++p)
            QVERIFY(cellAt(grid, p / 2, p % 2)->getAppInfo().title.contains("Weather"));
        shoot("apps-search");

        // Search results do not page.
        const int requests = big.count("request");
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QTest::keyClick(field, Qt::Key_Return); // the same search again
        QVERIFY(big.waitFor("request", {}, requests + 1));
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 10, 10000);
        QCOMPARE(big.count("request", [](const QJsonObject &e) { return e["kind"] == "rank"; }), 1);

        // Clearing the field goes back to the ranked list from the top.
        field->clear();
        QVERIFY(!m_page->isSearchMode());
        QVERIFY(big.waitFor("request", rankFrom(1), 2));
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QCOMPARE(rankAt(grid, 0, 0), 1);
    }

    void storeFaults_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("HTTP 500") << QStringList{"--fault", "http500"};
        QTest::newRow("not JSON") << QStringList{"--fault", "not-json"};
        QTest::newRow("state 1") << QStringList{"--fault", "state1"};
        QTest::newRow("no appclass") << QStringList{"--fault", "no-appclass"};
        QTest::newRow("slow") << QStringList{"--fault", "slow", "--slow-ms", "20000"};
        QTest::newRow("dropped") << QStringList{"--fault", "drop"};
        QTest::newRow("9 MiB") << QStringList{"--fault", "oversize"};
    }

    void storeFaults()
    {
        QFETCH(QStringList, args);
        StoreSimProcess faulty;
        QVERIFY(faulty.start(args));
        useStore(faulty);
        openPage();
        m_page->setStoreTimeout(1000);
        m_page->setEmptyState(false);
        m_page->loadRankApps(1);
        // Said on the page, where the user looks for the store: no box.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->storeTitle(), QString("无法连接应用商店"), 15000);
        QVERIFY(m_page->isEmptyStateShown());
        QVERIFY(m_page->grid()->isHidden());
        QCOMPARE(cells(m_page->grid()).size(), 0);
        QVERIFY(!m_page->storeDetail().isEmpty());
        QVERIFY(topLevelBoxes().isEmpty());
        // The local package still goes.
        QVERIFY(m_page->findChild<QPushButton *>("localAppBtn")->isEnabled());
        QPushButton *retry = m_page->storeActionButton();
        QVERIFY(retry);
        QCOMPARE(retry->text(), QString("重试"));
        if (QTest::currentDataTag() == QLatin1String("HTTP 500")) {
            QCOMPARE(m_page->storeDetail(), QString("应用商店回复 500 Internal Server Error。"));
            shoot("apps-store-failed");
        }
        // Asking again fails again, on the page again.
        for (int i = 0; i < 2; ++i) {
            QTest::mouseClick(retry, Qt::LeftButton);
            QVERIFY(m_page->grid()->isVisible() || m_page->isEmptyStateShown());
            QVERIFY(faulty.waitFor("request", {}, i + 2, 15000));
            QTRY_VERIFY_WITH_TIMEOUT(m_page->storeActionButton(), 15000);
        }
        QVERIFY(topLevelBoxes().isEmpty());
        QCOMPARE(cells(m_page->grid()).size(), 0);
    }

    void networkGoesDownWhileScrolling()
    {
        StoreSimProcess failing;
        QVERIFY(failing.start({"--fault", "http500", "--fault-from", "2"}));
        useStore(failing);
        openPage();
        m_page->loadRankApps(1);
        QTableWidget *grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QTRY_VERIFY(grid->verticalScrollBar()->maximum() > 0);
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        // The apps that came stay; a line under them says what did not.
        QTRY_COMPARE_WITH_TIMEOUT(m_page->moreFailedText(),
                                  QString("无法加载更多应用：应用商店回复 500 Internal Server Error。"),
                                  10000);
        QVERIFY(!m_page->isEmptyStateShown());
        QCOMPARE(cells(grid).size(), 20);
        QCOMPARE(m_page->nextStart(), 21);
        QVERIFY(topLevelBoxes().isEmpty());
        shoot("apps-more-failed");
        auto *retry = m_page->findChild<QPushButton *>("moreRetryBtn");
        QTest::mouseClick(retry, Qt::LeftButton);
        QVERIFY(m_page->moreFailedText().isEmpty());
        QVERIFY(failing.waitFor("request", rankFrom(21), 2));
        QTRY_VERIFY_WITH_TIMEOUT(!m_page->moreFailedText().isEmpty(), 10000);
        QCOMPARE(cells(grid).size(), 20);
        // A refresh that fails has nothing left to show.
        QTest::mouseClick(m_page->findChild<QPushButton *>("refreshBtn"), Qt::LeftButton);
        QVERIFY(failing.waitFor("request", rankFrom(1), 2));
        QTRY_VERIFY_WITH_TIMEOUT(m_page->isEmptyStateShown(), 10000);
        QVERIFY(m_page->moreFailedText().isEmpty());
        QCOMPARE(m_page->storeTitle(), QString("无法连接应用商店"));
        QVERIFY(topLevelBoxes().isEmpty());
    }

    void withoutAStore()
    {
        qunsetenv("LUMAVANE_STORE_URL");
        if (m_session->store()->isConfigured())
            LUMAVANE_SKIP("this build names a store of its own");
        // A TV that installs from the store is linked; the page comes into view.
        m_session->store()->offer();
        openPage();
        QVERIFY(m_page->isEmptyStateShown());
        QCOMPARE(m_page->storeTitle(), QString("尚未设置应用商店"));
        QCOMPARE(m_page->storeDetail(),
                 QString("请在设置（右上角齿轮）的“商店地址”中填写应用商店的地址。"));
        QVERIFY(m_page->findChild<QLabel *>("label_2")->isVisible());
        QVERIFY(m_page->findChild<QPushButton *>("localAppBtn")->isEnabled());
        shoot("apps-no-store");
        QSignalSpy settings(m_page.data(), &AppPageWidget::settingsRequested);
        QPushButton *open = m_page->storeActionButton();
        QVERIFY(open);
        QCOMPARE(open->text(), QString("打开设置"));
        QTest::mouseClick(open, Qt::LeftButton);
        QCOMPARE(settings.count(), 1);
        // Refreshing or searching asks nothing either.
        QTest::mouseClick(m_page->findChild<QPushButton *>("refreshBtn"), Qt::LeftButton);
        QTest::mouseClick(m_page->searchButton(), Qt::LeftButton);
        QVERIFY(m_page->isEmptyStateShown());
        QCOMPARE(m_store.count("request"), 0);
        QVERIFY(topLevelBoxes().isEmpty());

        // Named in the settings while the page is in view: asked at once.
        Settings(*m_config).setStoreUrl(m_store.url());
        m_session->store()->reconfigure();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QCOMPARE(m_store.count("request"), 1);
        useStore(m_store);
    }

    // No TV yet and no store set up: the page says what to set all the same,
    // and follows the settings.
    void withoutAStoreOrTv()
    {
        qunsetenv("LUMAVANE_STORE_URL");
        if (m_session->store()->isConfigured())
            LUMAVANE_SKIP("this build names a store of its own");
        openPage();
        QCOMPARE(m_session->store()->state(), StoreBrowser::State::Closed);
        QCOMPARE(m_page->storeTitle(), QString("尚未设置应用商店"));
        QVERIFY(m_page->storeActionButton());
        Settings(*m_config).setStoreUrl(m_store.url());
        m_session->store()->reconfigure();
        QCOMPARE(m_page->storeTitle(), QString("暂无云端推送内容"));
        QVERIFY(!m_page->storeActionButton());
        QCOMPARE(m_store.count("request"), 0);
        useStore(m_store);
    }

    void askedOnceInView()
    {
        // Offered while the page is out of view: nothing is asked until it is shown.
        m_page.reset(new AppPageWidget(m_session.data()));
        m_session->store()->offer();
        QCOMPARE(m_store.count("request"), 0);
        m_page->resize(1021, 530);
        m_page->show();
        QVERIFY(m_store.waitFor("request", rankFrom(1)));
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        // Shown again: nothing more.
        m_page->hide();
        m_page->show();
        QTest::qWait(200);
        QCOMPARE(m_store.count("request"), 1);
    }

    void iconsCachedAndReused()
    {
        openPage();
        m_page->loadRankApps(1);
        QTableWidget *grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QTRY_VERIFY(!cells(grid).isEmpty());
        auto allShown = [&] {
            for (KivoAppListItemWidget *cell : cells(grid)) {
                if (!cell->showsIcon())
                    return false;
            }
            return true;
        };
        QTRY_VERIFY_WITH_TIMEOUT(allShown(), 10000);
        // Icons are fetched for the cells shown only, each once.
        const int shown = cells(grid).size();
        QVERIFY(shown < 20);
        QCOMPARE(m_store.count("icon"), shown);
        QCOMPARE(QDir(IconDir()).entryList(QDir::Files).size(), shown);
        // Icons that share a file name are still told apart.
        QVERIFY(cells(grid).at(2)->iconPath() != cells(grid).at(5)->iconPath());
        QVERIFY(cells(grid).at(2)->getAppInfo().icon.endsWith("/set3/icon.png"));
        QVERIFY(cells(grid).at(5)->getAppInfo().icon.endsWith("/set6/icon.png"));

        // A fresh grid, even a fresh page, takes every icon from the cache.
        m_page.reset();
        openPage();
        m_page->loadRankApps(1);
        grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(cells(grid).size(), shown, 10000);
        QVERIFY(allShown());
        QCOMPARE(m_store.count("icon"), shown);
    }

    void brokenIconsKeepTheDefault()
    {
        StoreSimProcess broken;
        QVERIFY(broken.start({"--fault", "broken-icon"}));
        useStore(broken);
        openPage();
        m_page->loadRankApps(1);
        QTableWidget *grid = m_page->grid();
        QTRY_COMPARE_WITH_TIMEOUT(m_page->appCount(), 20, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(iconsSettled(), 15000);
        const int asked = broken.count("icon");
        QVERIFY(asked > 0);
        // Nothing stays in the cache, not even a temporary file; every cell
        // keeps the default picture.
        QCOMPARE(QDir(IconDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
        for (KivoAppListItemWidget *cell : cells(grid)) {
            QVERIFY(!cell->showsIcon());
            QVERIFY(!cell->findChild<QLabel *>("iconLabel")->pixmap(Qt::ReturnByValue).isNull());
        }
        // The next grid asks for the icons again.
        m_page->loadRankApps(1);
        QTRY_VERIFY_WITH_TIMEOUT(!cells(grid).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(iconsSettled(), 15000);
        QVERIFY(broken.count("icon") > asked);
        QCOMPARE(QDir(IconDir()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    void installResultBox_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("ok") << true << "com.example.tv 安装完成";
        QTest::newRow("failed") << false << "com.example.tv 安装失败";
    }

    void installResultBox()
    {
        QFETCH(bool, ok);
        QFETCH(QString, text);
        openPage();
        QElapsedTimer shown;
        m_page->onPakageInstalled("com.example.tv", ok);
        shown.start();
        QList<QMessageBox *> boxes = openBoxes("信息");
        QCOMPARE(boxes.size(), 1);
        QMessageBox *box = boxes.first();
        QCOMPARE(box->text(), text);
        QCOMPARE(box->icon(), QMessageBox::Information);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QString("关闭"));
        QVERIFY(!box->isModal());
        if (ok)
            shoot("apps-install-box", box);
        QPointer<QMessageBox> watch(box);
        QTRY_VERIFY_WITH_TIMEOUT(!watch, 6000);
        // Three seconds, give or take the 5 % of a coarse timer.
        QVERIFY2(shown.elapsed() >= 2850, qPrintable(QString::number(shown.elapsed())));
    }

    void progressBar()
    {
        openPage();
        auto *bar = m_page->findChild<QProgressBar *>("progressBar");
        m_page->updateProgressBar(5, 10);
        QVERIFY(!bar->isHidden());
        QCOMPARE(bar->maximum(), 10);
        QCOMPARE(bar->value(), 5);
        m_page->updateProgressBar(10, 0);
        QCOMPARE(bar->maximum(), 10);
        QVERIFY(!bar->isHidden());
        QTRY_VERIFY_WITH_TIMEOUT(bar->isHidden(), 3000);
        // A new transfer shows it again and is not hidden by the old timer.
        m_page->updateProgressBar(10, 40);
        m_page->updateProgressBar(20, 40);
        QTest::qWait(1300);
        QVERIFY(!bar->isHidden());
    }

    void localPackageDialog()
    {
        openPage();
        const QString downloads = m_home.path() + "/Downloads";
        const QString packages = m_home.path() + "/pkgs/tv app";
        QVERIFY(QDir().mkpath(downloads));
        QVERIFY(QDir().mkpath(packages));
        QStringList asked;
        QString answer = packages + "/game.apk";
        m_page->setFileChooser([&](QWidget *parent, const QString &caption, const QString &folder,
                                   const QString &filter) {
            if (parent == m_page.data())
                asked << caption << folder << filter;
            return answer;
        });
        QSignalSpy pushed(m_page.data(), &AppPageWidget::pushAppUriToClient);
        auto *button = m_page->findChild<QPushButton *>("localAppBtn");
        QCOMPARE(button->text(), QString("本地应用选择"));
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked, QStringList({"选择文件", downloads, "应用 (*.apk)"}));
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(pushed.at(0).at(0).toString(), answer);
        QCOMPARE(m_config->value("localapppath"), packages);
        // Kept in memory only.
        QVERIFY(!QFile::exists(m_config->filePath()));

        asked.clear();
        answer.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked.value(1), packages);
        QCOMPARE(pushed.count(), 1);
        QCOMPARE(m_config->value("localapppath"), packages);

        // A remembered folder that is gone: the dialog opens in Downloads.
        QVERIFY(QDir(packages).removeRecursively());
        asked.clear();
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(asked.value(1), downloads);
    }

    void drops_data()
    {
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("one package") << QStringList{"/tmp/game.apk"} << true;
        QTest::newRow("awkward name") << QStringList{"/tmp/我的 游戏 #1 (v2)%.apk"} << true;
        QTest::newRow("upper-case suffix") << QStringList{"/tmp/game.APK"} << false;
        QTest::newRow("two packages") << QStringList{"/tmp/a.apk", "/tmp/b.apk"} << false;
        QTest::newRow("a video") << QStringList{"/tmp/clip.mp4"} << false;
        QTest::newRow("not a local file") << QStringList{"http://host/game.apk"} << false;
        QTest::newRow("nothing") << QStringList() << false;
    }

    void drops()
    {
        QFETCH(QStringList, paths);
        QFETCH(bool, accepted);
        openPage();
        QSignalSpy pushed(m_page.data(), &AppPageWidget::pushAppUriToClient);
        QScopedPointer<QMimeData> data(urls(paths));
        QDragEnterEvent enter(QPoint(50, 50), Qt::CopyAction, data.data(), Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_page.data(), &enter);
        QCOMPARE(enter.isAccepted(), accepted);
        QDropEvent drop(QPointF(50, 50), Qt::CopyAction, data.data(), Qt::LeftButton,
                        Qt::NoModifier);
        QApplication::sendEvent(m_page.data(), &drop);
        QCOMPARE(pushed.count(), accepted ? 1 : 0);
        if (accepted)
            QCOMPARE(pushed.at(0).at(0).toString(), paths.first());
        QCOMPARE(m_config->value("localapppath"), QString());
    }

private:
    void useStore(const StoreSimProcess &store)
    {
        qputenv("LUMAVANE_STORE_URL", store.url().toLatin1());
    }

    // No icon is on its way any more.
    bool iconsSettled() const { return m_session->store()->icons()->pending() == 0; }

    void openPage()
    {
        m_page.reset(new AppPageWidget(m_session.data()));
        m_page->resize(1021, 530);
        m_page->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_page.data()));
    }

    // With LUMAVANE_PAGE_SHOTS set, pictures of the page go there for a look.
    void shoot(const QString &name, QWidget *what = nullptr)
    {
        const QString dir = qEnvironmentVariable("LUMAVANE_PAGE_SHOTS");
        if (dir.isEmpty())
            return;
        QTest::qWait(200);
        (what ? what : m_page.data())->grab().save(dir + "/" + name + ".png");
    }

    QTemporaryDir m_home;
    QTranslator m_translator;
    StoreSimProcess m_store;
    QScopedPointer<Config> m_config;
    QScopedPointer<TvSession> m_session;
    QScopedPointer<AppPageWidget> m_page;
};

QTEST_MAIN(AppPageTest)
#include "tst_apppage.moc"
