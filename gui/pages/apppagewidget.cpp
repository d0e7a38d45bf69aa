#include "gui/pages/apppagewidget.h"
#include "ui_apppagewidget.h"

#include "core/base/config.h"
#include "core/link/jsoncommandserver.h"
#include "core/link/pushrule.h"
#include "core/session/tvsession.h"
#include "core/store/httpcommunicate.h"
#include "core/store/storeendpoint.h"
#include "core/store/storelog.h"
#include "gui/pages/pushpagestyle.h"
#include "gui/widgets/apptypelistitem.h"
#include "gui/widgets/kivoapplistitemwidget.h"
#include "gui/widgets/searchbutton.h"
#include "gui/widgets/storegrid.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

namespace {
// A drop that the page takes: exactly one local ".apk" file.
QString droppedPackage(const QMimeData *data)
{
    if (!data || data->urls().size() != 1)
        return QString();
    const QString path = data->urls().first().toLocalFile();
    return PushRule::kindOf(path) == PushRule::Kind::App ? path : QString();
}

QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}
} // namespace

AppPageWidget::AppPageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::AppPageWidget), m_session(session),
      m_store(new HttpCommunicate(StoreEndpoint::baseUrl(session->config()), this)),
      m_chooseFile(openFileDialog()), m_hideProgress(new QTimer(this))
{
    ui->setupUi(this);
    PushPageStyle::paintBackgrounds(this, ui->widget);
    PushPageStyle::styleArrows(ui->leftBtn, ui->rightBtn, ui->refreshBtn);
    PushPageStyle::styleLocalButton(ui->localAppBtn);

    auto *all = new QListWidgetItem(ui->typeListWgt);
    all->setSizeHint(QSize(ui->typeListWgt->width() - 4, 36));
    auto *allRow = new AppTypeListItem(QObject::tr("all applications"), ui->typeListWgt);
    allRow->setHighlighted(true);
    ui->typeListWgt->setItemWidget(all, allRow);
    connect(ui->typeListWgt, &QListWidget::clicked, this, &AppPageWidget::refreshTypeListHighlight);

    m_searchButton = new SearchButton(QString(), ui->searchEdit);
    m_searchButton->setImages(":/images/app/search_gray", ":/images/app/search_red",
                              ":/images/app/search_gray");
    connect(m_searchButton, &QPushButton::clicked, this, &AppPageWidget::onSearchBtnClicked);

    ui->progressBar->hide();
    m_hideProgress->setSingleShot(true);
    m_hideProgress->setInterval(1000);
    connect(m_hideProgress, &QTimer::timeout, ui->progressBar, &QWidget::hide);

    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->tableWidget->setStyleSheet(KivoAppListItemWidget::gridStyleSheet());
    connect(m_store, &HttpCommunicate::appsArrived, this, &AppPageWidget::finishReadApps);
    connect(m_store, &HttpCommunicate::requestFailed, this, &AppPageWidget::onStoreFailed);
    setAcceptDrops(true);
    ui->tableWidget->hide();
}

AppPageWidget::~AppPageWidget()
{
    // The boxes are windows of their own (no parent, so the page's style
    // stays off them): they go with the page.
    delete m_failedBox;
    for (const QPointer<QMessageBox> &box : qAsConst(m_installBoxes))
        delete box;
    delete ui;
}

void AppPageWidget::setCommandServer(JsonCommandServer *server)
{
    m_server = server;
}

void AppPageWidget::setStoreTimeout(int ms)
{
    m_store->setTimeout(ms);
}

QMessageBox *AppPageWidget::httpFailedBox() const
{
    return m_failedBox;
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
        showGrid();
        return;
    }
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
    // Emptying the grid moves its scroll bar to 0, which is its maximum then:
    // that must not count as scrolling to the bottom.
    const QSignalBlocker blocker(ui->tableWidget->verticalScrollBar());
    ui->tableWidget->clearContents();
    ui->tableWidget->setRowCount(0);
}

void AppPageWidget::loadRankApps(int start)
{
    showGrid();
    m_searchMode = false;
    connect(ui->tableWidget->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &AppPageWidget::onSliderChanged, Qt::UniqueConnection);
    if (start <= 1) {
        // A fresh list: whatever was shown or asked for before goes.
        start = 1;
        m_store->abortAll();
        clearGrid();
        m_nextStart = 1;
    } else if (m_request != 0) {
        return; // a page is on its way; it is not asked for twice
    }
    m_store->setBaseUrl(StoreEndpoint::baseUrl(m_session->config()));
    m_requestStart = start;
    m_request = m_store->getRankApps(start);
}

void AppPageWidget::onSliderChanged(int p)
{
    QScrollBar *bar = ui->tableWidget->verticalScrollBar();
    if (p == bar->maximum() && ui->tableWidget->rowCount() > 0 && !m_searchMode && m_request == 0)
        loadRankApps(m_nextStart);
}

void AppPageWidget::on_refreshBtn_clicked()
{
    clearGrid();
    m_nextStart = 1;
    loadRankApps(1);
}

void AppPageWidget::onSearchBtnClicked()
{
    m_searchMode = true;
    m_store->abortAll();
    clearGrid();
    m_nextStart = 1;
    disconnect(ui->tableWidget->verticalScrollBar(), &QScrollBar::valueChanged, this,
               &AppPageWidget::onSliderChanged);
    showGrid();
    m_store->setBaseUrl(StoreEndpoint::baseUrl(m_session->config()));
    m_requestStart = 1;
    m_request = m_store->searchApps(ui->searchEdit->text());
}

void AppPageWidget::on_searchEdit_returnPressed()
{
    onSearchBtnClicked();
}

void AppPageWidget::on_searchEdit_textChanged(QString arg1)
{
    if (m_searchMode && arg1.isEmpty()) {
        clearGrid();
        m_nextStart = 1;
        loadRankApps(1);
    }
}

void AppPageWidget::finishReadApps(int request, const QList<AppInfo> &apps)
{
    // Answers to requests that a newer one replaced are not shown.
    if (request != m_request)
        return;
    m_request = 0;
    qCDebug(lcStore, "finishReadApps 1");
    StoreGrid *grid = ui->tableWidget;
    const int start = m_requestStart;
    const int n = apps.size();
    const int firstRow = (start - 1) / 2;
    grid->setRowCount(qMax(grid->rowCount(), (start + n) / 2));
    for (int i = 0; i < n; ++i) {
        const int p = start - 1 + i;
        // Made in the viewport, where the grid keeps its cells; the grid shows it
        // while its row is in view.
        auto *cell = new KivoAppListItemWidget(m_store->network(), grid->viewport());
        cell->setAppInfo(apps.at(i));
        cell->setCommandServer(m_server);
        grid->placeCell(p / 2, p % 2, cell);
    }
    // Only the new rows: the rows above keep their sizes.
    for (int row = firstRow; row < grid->rowCount(); ++row)
        grid->resizeRowToContents(row);
    m_nextStart = start + n;
}

void AppPageWidget::onStoreFailed(int request, const QString &error)
{
    if (request != m_request)
        return;
    m_request = 0;
    qCDebug(lcStore).noquote() << "finishReadApps: " << error;
    setEmptyState(true);
    showHttpFailed(error);
}

void AppPageWidget::showHttpFailed(const QString &error)
{
    // One box at most: with the network down, every further failure only
    // updates the one that is open.
    if (m_failedBox) {
        m_failedBox->setText(error);
        return;
    }
    m_failedBox =
        new QMessageBox(QMessageBox::Warning, QObject::tr("HTTP failed"), error, QMessageBox::Ok);
    m_failedBox->setAttribute(Qt::WA_DeleteOnClose);
    m_failedBox->setWindowModality(Qt::NonModal);
    m_failedBox->show();
}

void AppPageWidget::refreshTypeListHighlight(QModelIndex index)
{
    ui->typeListWgt->setCurrentIndex(index);
    qCDebug(lcStore) << "clicked row " << index.row();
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
    auto *box = new QMessageBox(QMessageBox::Information, QObject::tr("info"),
                                QStringLiteral("%1 %2").arg(name, status), QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QObject::tr("close"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    m_installBoxes.removeAll(nullptr);
    m_installBoxes << box;
    box->show();
    QTimer::singleShot(3000, box, &QWidget::close);
}

void AppPageWidget::on_localAppBtn_clicked()
{
    Config &config = m_session->config();
    const QString folder =
        startFolder(config.value(QStringLiteral("localapppath")), QStandardPaths::DownloadLocation);
    const QString path =
        m_chooseFile(this, QObject::tr("select file"), folder, QObject::tr("Apps (*.apk)"));
    if (path.isEmpty())
        return;
    // Kept in memory; the file gets it with the next save.
    config.set(QStringLiteral("localapppath"), folderOf(path));
    emit pushAppUriToClient(path);
}

void AppPageWidget::dragEnterEvent(QDragEnterEvent *event)
{
    if (!droppedPackage(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void AppPageWidget::dropEvent(QDropEvent *event)
{
    const QString path = droppedPackage(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    emit pushAppUriToClient(path);
}
