/*
 * The TV app page links a grid of the TV's apps to the session's app service. Refresh requests go
 * out from the page, app lists come back through the page's signalGotAppList into the grid, and
 * uninstall requests travel from the grid through the page to the service. A search button inside
 * the line edit filters the grid by keyword. The type list holds a single "All apps" row. When the
 * link drops, the grid is cleared.
 */
#include "gui/pages/managepagewidget.h"
#include "ui_managepagewidget.h"

#include "core/session/tvsession.h"
#include "core/tvapps/tvappslog.h"
#include "core/tvapps/tvappsservice.h"
#include "gui/pages/appgridlistwidget.h"
#include "gui/widgets/apptypelistitem.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/searchbutton.h"

#include <QListWidget>

// The session is used only for wiring here and is not kept.
ManagePageWidget::ManagePageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::ManagePageWidget)
{
    ui->setupUi(this);
    nameControl(ui->typeListWgt, QObject::tr("Kinds of apps"),
                QObject::tr("Show the TV's apps of one kind"));
    nameControl(ui->searchEdit, QObject::tr("Search apps"),
                QObject::tr("Find the TV's apps by name"));
    setAttribute(Qt::WA_StyledBackground);

    // The search button is a child of the line edit, and Return in the edit triggers the same
    // search as a click.
    m_searchButton = new SearchButton(QObject::tr("Search apps"), ui->searchEdit);
    m_searchButton->setImages(QStringLiteral(":/images/app/search_gray"),
                              QStringLiteral(":/images/app/search_red"),
                              QStringLiteral(":/images/app/search_gray"));
    ui->refreshBtn->describe(QObject::tr("Refresh"));
    ui->leftBtn->hide();
    ui->rightBtn->hide();
    ui->refreshBtn->setImages(QStringLiteral(":/images/app/circle"),
                              QStringLiteral(":/images/app/circle_dark"),
                              QStringLiteral(":/images/app/circle"));

    // The list gets its one row, sized to the list's minimum width less 4 and 36 high, and
    // highlighted from the start because no other row exists.
    auto *item = new QListWidgetItem(ui->typeListWgt);
    item->setSizeHint(QSize(ui->typeListWgt->minimumWidth() - 4, 36));
    auto *row = new AppTypeListItem(QObject::tr("All apps"), ui->typeListWgt);
    row->setHighlighted(true);
    ui->typeListWgt->setItemWidget(item, row);

    // Signal-to-signal connections: the page relays lists to the grid and uninstall requests from
    // the grid, so the service never talks to the grid directly.
    connect(this, &ManagePageWidget::signalGotAppList, ui->gridListWidget,
            &AppGridListWidget::updateTableView);
    connect(ui->gridListWidget, &AppGridListWidget::signalUninstall, this,
            &ManagePageWidget::signalUninstall);
    connect(m_searchButton, &SearchButton::search, ui->gridListWidget,
            &AppGridListWidget::searchFilesWithKeyword);
    connect(ui->searchEdit, &QLineEdit::returnPressed, m_searchButton,
            &SearchButton::clickToSearch);
    connect(ui->typeListWgt, &QListWidget::clicked, this,
            &ManagePageWidget::refreshTypeListHighlight);

    TvAppsService *apps = session->tvApps();
    connect(apps, &TvAppsService::signalGotAppList, this, &ManagePageWidget::signalGotAppList);
    connect(this, &ManagePageWidget::refreshAppListRequest, apps, &TvAppsService::sendTvAppListReq);
    connect(this, &ManagePageWidget::signalUninstall, apps, &TvAppsService::sendUninstallReq);
    // The apps of a TV that has gone are no use, and their memory goes with them.
    connect(session, &TvSession::linkChanged, this, [this](bool linked) {
        if (!linked)
            ui->gridListWidget->clear();
    });
}

ManagePageWidget::~ManagePageWidget()
{
    delete ui;
}

void ManagePageWidget::setPrompt(Prompt *prompt)
{
    ui->gridListWidget->setPrompt(prompt);
}

AppGridListWidget *ManagePageWidget::grid() const
{
    return ui->gridListWidget;
}

void ManagePageWidget::refreshGridView()
{
    // The answer arrives later, through signalGotAppList, not from this call.
    emit refreshAppListRequest();
}

void ManagePageWidget::on_refreshBtn_clicked()
{
    emit refreshAppListRequest();
}

void ManagePageWidget::refreshTypeListHighlight(QModelIndex index)
{
    // Only the clicked row's widget ends up highlighted; rows whose widget is not an
    // AppTypeListItem are skipped.
    ui->typeListWgt->setCurrentIndex(index);
    qCDebug(lcTvApps) << "clicked row " << index.row();
    for (int i = 0; i < ui->typeListWgt->count(); ++i) {
        if (auto *row = qobject_cast<AppTypeListItem *>(
                ui->typeListWgt->itemWidget(ui->typeListWgt->item(i))))
            row->setHighlighted(i == index.row());
    }
}
