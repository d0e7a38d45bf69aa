/*
 * Installs apps on the bound TV from a local package and shows the session's online store. The
 * store side runs through StoreBrowser: its appsArrived signal fills m_apps and grows the grid's
 * rows, and the grid makes each cell lazily through makeCell. makeCell requests the cell's icon
 * and holds the cell in m_iconCells until iconFinished arrives. State changes and failures rewrite
 * the empty-state title, detail and action button in updateStoreView, or, while the grid shows,
 * raise a retry bar under it. The session's link and TV changes run followTv, which enables the
 * local-package button and the capability note. A chosen or dropped package leaves as
 * pushAppUriToClient, which goes to the session's pushApp.
 */
#include "gui/pages/apppagewidget.h"
#include "ui_apppagewidget.h"

#include "core/base/settings.h"
#include "core/link/pushrule.h"
#include "core/link/pushservice.h"
#include "core/session/tvsession.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storebrowser.h"
#include "core/store/storeicons.h"
#include "core/store/storelog.h"
#include "gui/dialogs/prompt.h"
#include "gui/pages/pushpagestyle.h"
#include "gui/widgets/apptypelistitem.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"
#include "gui/widgets/kivoapplistitemwidget.h"
#include "gui/widgets/searchbutton.h"
#include "gui/widgets/storegrid.h"
#include "gui/widgets/textbutton.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {
// A drop that the page takes: exactly one local ".apk" file.
QString droppedPackage(const QMimeData *data)
{
    // Null data, no URL, or more than one URL gives an empty path; otherwise PushRule::kindOf
    // decides whether the local path counts as an app package.
    if (!data || data->urls().size() != 1)
        return QString();
    const QString path = data->urls().first().toLocalFile();
    return PushRule::kindOf(path) == PushRule::Kind::App ? path : QString();
}

QString folderOf(const QString &path)
{
    // Drops the file name: "/home/u/a.apk" gives "/home/u". A file at the root has its slash at
    // index 0, so "/a.apk" gives "/" rather than an empty string.
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}
} // namespace

AppPageWidget::AppPageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::AppPageWidget), m_session(session), m_store(session->store()),
      m_chooseFile(openFileDialog()), m_prompt(new Prompt(this)), m_hideProgress(new QTimer(this))
{
    ui->setupUi(this);
    nameControl(ui->typeListWgt, QObject::tr("Kinds of apps"),
                QObject::tr("Show the store's apps of one kind"));
    nameControl(ui->searchEdit, QObject::tr("Search apps"),
                QObject::tr("Find apps in the store by name"));
    nameControl(ui->localAppBtn, QString(),
                QObject::tr("Install an app package from this computer on the TV"));
    PushPageStyle::paintBackgrounds(this, ui->widget);
    ui->emptyLabel->setPixmap(hiDpiPixmap(QStringLiteral(":/images/app/empty.png")));
    PushPageStyle::styleArrows(ui->leftBtn, ui->rightBtn, ui->refreshBtn);
    PushPageStyle::styleLocalButton(ui->localAppBtn);

    auto *all = new QListWidgetItem(ui->typeListWgt);
    all->setSizeHint(QSize(ui->typeListWgt->width() - 4, 36));
    auto *allRow = new AppTypeListItem(QObject::tr("All apps"), ui->typeListWgt);
    // The "All apps" row is the only type row made here, and it starts highlighted.
    allRow->setHighlighted(true);
    ui->typeListWgt->setItemWidget(all, allRow);
    connect(ui->typeListWgt, &QListWidget::clicked, this, &AppPageWidget::refreshTypeListHighlight);

    m_searchButton = new SearchButton(QString(), ui->searchEdit);
    m_searchButton->setImages(":/images/app/search_gray", ":/images/app/search_red",
                              ":/images/app/search_gray");
    connect(m_searchButton, &QPushButton::clicked, this, &AppPageWidget::onSearchBtnClicked);

    ui->progressBar->hide();
    // After a finished transfer the bar stays one second, then the single-shot timer hides it.
    m_hideProgress->setSingleShot(true);
    m_hideProgress->setInterval(1000);
    connect(m_hideProgress, &QTimer::timeout, ui->progressBar, &QWidget::hide);

    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableWidget->setStyleSheet(KivoAppListItemWidget::gridStyleSheet());
    {
        // Every row is as tall as a cell wants to be; cells are made only as
        // their rows come into view, so one is measured now.
        KivoAppListItemWidget probe(ui->tableWidget->viewport());
        probe.ensurePolished();
        // Clamps the probe's size hint into its minimum and maximum heights; with minimum 100,
        // hint 90 and maximum 200 the rows get 100. The probe is destroyed when the block ends.
        ui->tableWidget->verticalHeader()->setDefaultSectionSize(
            qBound(probe.minimumHeight(), probe.sizeHint().height(), probe.maximumHeight()));
    }
    // The grid calls back with a row and column; makeCell answers null for positions past the apps
    // it holds.
    ui->tableWidget->setCellMaker([this](int row, int column) { return makeCell(row, column); });
    connect(m_store, &StoreBrowser::appsArrived, this, &AppPageWidget::finishReadApps);
    connect(m_store, &StoreBrowser::failed, this, &AppPageWidget::onStoreFailed);
    connect(m_store, &StoreBrowser::gridCleared, this, &AppPageWidget::clearGrid);
    // gridShown(true) brings up the grid, false the empty-state panel.
    connect(m_store, &StoreBrowser::gridShown, this, [this](bool shown) { setEmptyState(!shown); });
    connect(m_store, &StoreBrowser::stateChanged, this, [this](StoreBrowser::State state) {
        updateStoreView();
        // Offered while the page is in view: the user sees the store now.
        if (state == StoreBrowser::State::Waiting && isVisible())
            m_store->show();
    });
    connect(m_store->icons(), &StoreIcons::iconFinished, this, &AppPageWidget::onIconFinished);
    connect(ui->tableWidget->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &AppPageWidget::onSliderChanged);
    setAcceptDrops(true);
    ui->tableWidget->hide();

    // Why the bound TV takes no packages or no store apps, under the empty state.
    m_note = new QLabel(ui->emptyWgt);
    m_note->setObjectName(QStringLiteral("capabilityNote"));
    m_note->setAlignment(Qt::AlignCenter);
    m_note->setWordWrap(true);
    m_note->setStyleSheet(QStringLiteral("color:#9F9FA1; font-size:13px;"));
    // Inserting at count() - 1 puts the note just before the panel's last item.
    ui->emptyPanelLayout->insertWidget(ui->emptyPanelLayout->count() - 1, m_note);
    m_note->hide();
    buildStoreNotes();
    // Sets the empty state's text for the store's current state before any stateChanged arrives.
    updateStoreView();
    // Both signals rerun followTv, which reads the session itself and ignores what the signals
    // carry.
    connect(m_session, &TvSession::linkChanged, this, &AppPageWidget::followTv);
    connect(m_session, &TvSession::tvChanged, this, &AppPageWidget::followTv);
    // Packages go to the bound TV through the session, whatever its kind.
    connect(this, &AppPageWidget::pushAppUriToClient, m_session, &TvSession::pushApp);
    connect(m_session->pushService(), &PushService::packageInstalled, this,
            &AppPageWidget::onPakageInstalled);
}

void AppPageWidget::buildStoreNotes()
{
    // Under the empty state's title: why there is no store to show, and what
    // to do about it.
    m_storeDetail = new QLabel(ui->emptyWgt);
    m_storeDetail->setObjectName(QStringLiteral("storeDetail"));
    m_storeDetail->setAlignment(Qt::AlignCenter);
    m_storeDetail->setWordWrap(true);
    m_storeDetail->setTextFormat(Qt::PlainText);
    m_storeDetail->setStyleSheet(QStringLiteral("color:#313541; font-size:13px;"));
    auto *action = new TextButton(ui->emptyWgt);
    action->setObjectName(QStringLiteral("storeActionBtn"));
    action->setCursor(Qt::PointingHandCursor);
    action->setMinimumSize(140, 36);
    PushPageStyle::styleLocalButton(action);
    m_storeAction = action;
    auto *actionRow = new QHBoxLayout;
    actionRow->addStretch();
    actionRow->addWidget(action);
    actionRow->addStretch();
    // The detail goes right after the title label and the centred action row right after the
    // detail.
    const int at = ui->emptyPanelLayout->indexOf(ui->label) + 1;
    ui->emptyPanelLayout->insertWidget(at, m_storeDetail);
    ui->emptyPanelLayout->insertLayout(at + 1, actionRow);
    connect(action, &QPushButton::clicked, this, [this] {
        // The button does one of two things, matching the text updateStoreView gave it: NoStore
        // asks for the settings, and any other state retries the store.
        if (m_store->state() == StoreBrowser::State::NoStore)
            emit settingsRequested();
        else
            m_store->retry();
    });

    // Under the grid: a later page that did not come, and a way to ask again.
    m_moreFailed = new QWidget(ui->iconListWgt);
    m_moreFailed->setObjectName(QStringLiteral("moreFailedBar"));
    m_moreFailed->setAttribute(Qt::WA_StyledBackground);
    m_moreFailed->setStyleSheet(QStringLiteral(
        "#moreFailedBar{background:#FDEEEE; border-top:1px solid #F4B9B9;}"
        "#moreFailedLabel{color:#313541; font-size:13px;}"
        "#moreRetryBtn{color:#E84F4F; font-size:13px; background:transparent; border:none;}"
        "#moreRetryBtn:hover{color:#C64141; text-decoration:underline;}"));
    auto *bar = new QHBoxLayout(m_moreFailed);
    bar->setContentsMargins(24, 6, 24, 6);
    m_moreFailedLabel = new QLabel(m_moreFailed);
    m_moreFailedLabel->setObjectName(QStringLiteral("moreFailedLabel"));
    m_moreFailedLabel->setWordWrap(true);
    m_moreFailedLabel->setTextFormat(Qt::PlainText);
    auto *retry = new QPushButton(QObject::tr("Try again"), m_moreFailed);
    retry->setObjectName(QStringLiteral("moreRetryBtn"));
    nameControl(retry, QString(), QObject::tr("Ask the store for the next apps again"));
    retry->setCursor(Qt::PointingHandCursor);
    retry->setFlat(true);
    bar->addWidget(m_moreFailedLabel, 1);
    bar->addWidget(retry);
    // The bar goes right under the table, so pages already loaded stay above it.
    ui->emptyLayout->insertWidget(ui->emptyLayout->indexOf(ui->tableWidget) + 1, m_moreFailed);
    m_moreFailed->hide();
    connect(retry, &QPushButton::clicked, this, [this] {
        // Hidden before the retry, so a new failure shows it again with fresh text.
        m_moreFailed->hide();
        m_store->retry();
    });
}

void AppPageWidget::updateStoreView()
{
    // The hint about local packages stays: they go whatever the store does.
    QString title = QObject::tr("No cloud content yet");
    QString detail;
    QString action;
    QString actionTip;
    StoreBrowser::State state = m_store->state();
    // Without a TV there is no store to show either; without a store set up
    // the page says so all the same, so the user knows what to set.
    if (state == StoreBrowser::State::Closed && !m_store->isConfigured())
        state = StoreBrowser::State::NoStore;
    switch (state) {
    case StoreBrowser::State::NoStore:
        title = QObject::tr("No app store is set up");
        detail = QObject::tr("Enter the address of an app store under “Store address” in the "
                             "settings (the gear at the top right).");
        action = QObject::tr("Open settings");
        actionTip = QObject::tr("Open the settings to enter the app store's address");
        break;
    case StoreBrowser::State::Failed:
        title = QObject::tr("The app store could not be reached");
        detail = m_store->failure();
        action = QObject::tr("Try again");
        actionTip = QObject::tr("Ask the app store again");
        break;
    case StoreBrowser::State::Closed:
    case StoreBrowser::State::Waiting:
    case StoreBrowser::State::Grid:
        break;
    }
    ui->label->setText(title);
    m_storeDetail->setText(detail);
    m_storeDetail->setVisible(!detail.isEmpty());
    m_storeAction->setText(action);
    m_storeAction->setToolTip(actionTip);
    m_storeAction->setVisible(!action.isEmpty());
    // Tests the store's real state: the failure bar belongs to the grid and goes whenever the grid
    // is not the state.
    if (m_store->state() != StoreBrowser::State::Grid)
        m_moreFailed->hide();
}

void AppPageWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The store is asked once the user looks for it.
    m_store->show();
}

QString AppPageWidget::storeTitle() const
{
    // The store getters all read empty or null while the grid shows, whatever the hidden labels
    // still hold.
    return isEmptyStateShown() ? ui->label->text() : QString();
}

QString AppPageWidget::storeDetail() const
{
    return isEmptyStateShown() && !m_storeDetail->isHidden() ? m_storeDetail->text() : QString();
}

QPushButton *AppPageWidget::storeActionButton() const
{
    return isEmptyStateShown() && !m_storeAction->isHidden() ? m_storeAction : nullptr;
}

QString AppPageWidget::moreFailedText() const
{
    return m_moreFailed->isHidden() ? QString() : m_moreFailedLabel->text();
}

AppPageWidget::~AppPageWidget()
{
    // The boxes are windows of their own (no parent, so the page's style
    // stays off them): they go with the page.
    for (const QPointer<QMessageBox> &box : qAsConst(m_installBoxes))
        delete box;
    delete ui;
}

void AppPageWidget::setStoreTimeout(int ms)
{
    // The timeout is set on the store's client, so it covers every later store request.
    m_store->client()->setTimeout(ms);
}

int AppPageWidget::nextStart() const
{
    return m_store->nextStart();
}

bool AppPageWidget::isSearchMode() const
{
    return m_store->isSearchMode();
}

QString AppPageWidget::capabilityNote() const
{
    return m_note->isHidden() ? QString() : m_note->text();
}

void AppPageWidget::followTv()
{
    // An unlinked session counts as no TV: no note, and the local button stays enabled.
    const Tv *tv = m_session->isLinked() ? m_session->tv() : nullptr;
    QStringList why;
    // A TV that can install from the store but not take pushed packages gives one reason line and
    // a disabled button; lacking both gives two lines joined by a newline.
    for (Tv::Capability capability : {Tv::PushApp, Tv::StoreInstall}) {
        if (tv && !tv->can(capability))
            why << tv->whyNot(capability);
    }
    m_note->setText(why.join(QLatin1Char('\n')));
    m_note->setVisible(!why.isEmpty());
    ui->localAppBtn->setEnabled(!tv || tv->can(Tv::PushApp));
}

QTableWidget *AppPageWidget::grid() const
{
    return ui->tableWidget;
}

bool AppPageWidget::isEmptyStateShown() const
{
    return !ui->emptyLabel->isHidden();
}

void AppPageWidget::setEmptyState(bool empty)
{
    if (!empty) {
        // false always runs showGrid, even when the grid already shows.
        showGrid();
        return;
    }
    // Already in the empty state: nothing to change.
    if (isEmptyStateShown())
        return;
    for (QWidget *w : {ui->emptyLabel, ui->label, ui->label_2, ui->label_3, ui->label_4})
        w->show();
    ui->emptyWgt->show();
    ui->tableWidget->hide();
}

void AppPageWidget::showGrid()
{
    for (QWidget *w : {ui->emptyLabel, ui->label, ui->label_2, ui->label_3, ui->label_4})
        w->hide();
    ui->emptyWgt->hide();
    ui->tableWidget->show();
}

void AppPageWidget::clearGrid()
{
    m_moreFailed->hide();
    // Emptying the grid moves its scroll bar to 0, which is its maximum then:
    // that must not count as scrolling to the bottom.
    const QSignalBlocker blocker(ui->tableWidget->verticalScrollBar());
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
    // Pending icon waits are dropped with the cells, so a later iconFinished for them finds
    // nothing.
    m_apps.clear();
    m_iconCells.clear();
}

void AppPageWidget::loadRankApps(int start)
{
    m_store->loadRankApps(start);
}

void AppPageWidget::onSliderChanged(int p)
{
    // Loads more only at the very bottom of a grid with rows; an empty grid's bar sits at 0, which
    // is also its maximum.
    if (p == ui->tableWidget->verticalScrollBar()->maximum() && ui->tableWidget->rowCount() > 0)
        m_store->loadMore();
}

void AppPageWidget::on_refreshBtn_clicked()
{
    m_store->refresh();
}

void AppPageWidget::onSearchBtnClicked()
{
    m_store->search(ui->searchEdit->text());
}

void AppPageWidget::on_searchEdit_returnPressed()
{
    onSearchBtnClicked();
}

void AppPageWidget::on_searchEdit_textChanged(QString arg1)
{
    m_store->searchTextChanged(arg1);
}

void AppPageWidget::finishReadApps(int start, const QList<AppInfo> &apps)
{
    // The apps are kept; their cells are made as their rows come into view.
    const int end = start - 1 + apps.size();
    // start is one-based: apps 21 to 40 give end 40, the vector grows to 40 and the batch fills
    // indexes 20 to 39. Rows are (end + 1) / 2, so 3 apps need 2 rows. Neither the vector nor the
    // row count shrinks here; only clearGrid empties them.
    if (m_apps.size() < end)
        m_apps.resize(end);
    std::copy(apps.begin(), apps.end(), m_apps.begin() + (start - 1));
    StoreGrid *grid = ui->tableWidget;
    grid->setRowCount(qMax(grid->rowCount(), (end + 1) / 2));
}

QWidget *AppPageWidget::makeCell(int row, int column)
{
    // Two cells a row: row 3, column 1 gives index 7, the eighth app. With an odd count, the last
    // row's second cell gets null.
    const int p = row * 2 + column;
    if (p >= m_apps.size())
        return nullptr;
    const AppInfo &app = m_apps.at(p);
    StoreGrid *grid = ui->tableWidget;
    // Made in the viewport, where the grid keeps its cells.
    auto *cell = new KivoAppListItemWidget(grid->viewport());
    cell->setAppInfo(app);
    // A cell's install request goes straight to the push service, not through pushAppUriToClient.
    connect(cell, &KivoAppListItemWidget::installRequested, m_session->pushService(),
            &PushService::pushKivoAppToClient);
    // The cell shows the cached icon path at once and stays listed under the URL until the icon
    // arrives. Several cells may wait on one URL.
    if (!app.icon.isEmpty()) {
        cell->setIconPath(m_store->icons()->cachePath(app.icon));
        m_iconCells.insert(app.icon, cell);
        m_store->icons()->request(app.icon);
    }
    return cell;
}

void AppPageWidget::onIconFinished(const QString &url)
{
    // Every cell waiting on the URL is taken and the entry removed, so each wait is answered once.
    // Cells already destroyed are null and skipped.
    const QList<QPointer<KivoAppListItemWidget>> waiting = m_iconCells.values(url);
    m_iconCells.remove(url);
    for (const QPointer<KivoAppListItemWidget> &cell : waiting) {
        if (cell)
            cell->updateIcon();
    }
}

void AppPageWidget::onStoreFailed(const QString &error)
{
    // Outside the grid, the failure goes into the empty state's text and button.
    if (m_store->state() != StoreBrowser::State::Grid) {
        updateStoreView();
        return;
    }
    // The pages before it stay on show.
    m_moreFailedLabel->setText(QObject::tr("More apps could not be loaded: %1").arg(error));
    m_moreFailed->show();
}

void AppPageWidget::refreshTypeListHighlight(QModelIndex index)
{
    ui->typeListWgt->setCurrentIndex(index);
    qCDebug(lcStore) << "clicked row " << index.row();
    // Every row's highlight is cleared first, so only the clicked row ends up highlighted.
    for (int i = 0; i < ui->typeListWgt->count(); ++i) {
        if (auto *row = qobject_cast<AppTypeListItem *>(
                ui->typeListWgt->itemWidget(ui->typeListWgt->item(i))))
            row->setHighlighted(false);
    }
    if (auto *row = qobject_cast<AppTypeListItem *>(
            ui->typeListWgt->itemWidget(ui->typeListWgt->item(index.row()))))
        row->setHighlighted(true);
}

void AppPageWidget::updateProgressBar(int value, int max)
{
    // A max of zero or less keeps the earlier maximum. Reaching the maximum starts the one-second
    // hide; any lower value stops a pending hide so the bar stays.
    if (max > 0)
        ui->progressBar->setMaximum(max);
    ui->progressBar->setValue(value);
    ui->progressBar->show();
    if (value == ui->progressBar->maximum())
        m_hideProgress->start();
    else
        m_hideProgress->stop();
}

void AppPageWidget::onPakageInstalled(QString name, bool ok)
{
    const QString status =
        ok ? QObject::tr("installation is complete") : QObject::tr("Installation failure");
    QMessageBox *box =
        m_prompt->notice(QMessageBox::Information, QObject::tr("info"),
                         QStringLiteral("%1 %2").arg(name, status), QObject::tr("Close"), 3000);
    // Closed boxes are pruned before the new one is added, so the list holds only boxes still
    // open; a null box is not kept.
    m_installBoxes.removeAll(nullptr);
    if (box)
        m_installBoxes << box;
}

void AppPageWidget::on_localAppBtn_clicked()
{
    Settings &settings = m_session->settings();
    const QString folder =
        startFolder(settings.folder(Settings::Folder::LocalApps), QStandardPaths::DownloadLocation);
    const QString path =
        m_chooseFile(this, QObject::tr("select file"), folder, QObject::tr("Apps (*.apk)"));
    // A cancelled dialog gives an empty path and nothing happens.
    if (path.isEmpty())
        return;
    // Kept in memory; the file gets it with the next save.
    settings.setFolder(Settings::Folder::LocalApps, folderOf(path));
    emit pushAppUriToClient(path);
}

void AppPageWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // A TV that takes no packages takes no dropped ones either.
    if (ui->localAppBtn->isEnabled() && !droppedPackage(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void AppPageWidget::dropEvent(QDropEvent *event)
{
    // Checks again as the enter event did; a drop that fails the check is left unaccepted.
    const QString path = droppedPackage(event->mimeData());
    if (!ui->localAppBtn->isEnabled() || path.isEmpty())
        return;
    event->acceptProposedAction();
    emit pushAppUriToClient(path);
}
