#include "gui/pages/appgridlistwidget.h"
#include "ui_appgridlistwidget.h"

#include "core/tvapps/tvappslog.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/appitemdelegate.h"
#include "gui/widgets/controlname.h"

#include <QHeaderView>
#include <QStandardItemModel>

AppGridListWidget::AppGridListWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::AppGridListWidget), m_prompt(new Prompt(this)),
      m_model(new QStandardItemModel(0, Columns, this))
{
    qRegisterMetaType<AppItemInfo>("AppItemInfo");
    ui->setupUi(this);
    nameControl(ui->checkBox, QString(), QObject::tr("Select every app in the list"));
    nameControl(ui->updateButton, QString(), QObject::tr("Update the selected apps"));
    nameControl(ui->uninstallButton, QString(),
                QObject::tr("Remove the selected apps from the TV"));
    nameControl(ui->tableView, QObject::tr("Apps on the TV"),
                QObject::tr("Tick apps to update or remove them"));
    QTableView *view = ui->tableView;
    // Tab goes on to the next widget; arrows move within the table.
    view->setTabKeyNavigation(false);
    view->setModel(m_model);
    view->horizontalHeader()->hide();
    view->verticalHeader()->hide();
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setItemDelegate(new AppItemDelegate(view));
    view->horizontalHeader()->setDefaultSectionSize(quint16(width() / Columns));
    // Three equal cells fill the width, whatever the window's size.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    view->verticalHeader()->setDefaultSectionSize(80);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(ui->checkBox, &QCheckBox::toggled, this, &AppGridListWidget::switchItemsCheckstate);
}

AppGridListWidget::~AppGridListWidget()
{
    delete ui;
}

void AppGridListWidget::setPrompt(Prompt *prompt)
{
    m_prompt = prompt;
}

QTableView *AppGridListWidget::tableView() const
{
    return ui->tableView;
}

AppItemInfo AppGridListWidget::cellRecord(int i) const
{
    const QStandardItem *item = m_model->item(i / Columns, i % Columns);
    return item ? item->data(Qt::DisplayRole).value<AppItemInfo>() : AppItemInfo();
}

void AppGridListWidget::layOut()
{
    m_model->removeRows(0, m_model->rowCount());
    for (int i = 0; i < m_records.size(); ++i) {
        auto *item = new QStandardItem;
        item->setCheckable(true);
        item->setCheckState(Qt::Unchecked);
        item->setEditable(false);
        AppItemInfo info = m_records.at(i);
        info.checked = false;
        item->setData(QVariant::fromValue(info), Qt::DisplayRole);
        m_model->setItem(i / Columns, i % Columns, item);
    }
}

void AppGridListWidget::updateTableView(const RecordList &list)
{
    m_records.clear();
    for (const QMap<QString, QString> &record : list)
        m_records.append(AppItemInfo::fromRecord(record));
    layOut();
}

void AppGridListWidget::searchFilesWithKeyword(QString keyword)
{
    for (int i = m_records.size() - 1; i >= 0; --i) {
        if (!m_records.at(i).name.contains(keyword, Qt::CaseSensitive))
            m_records.removeAt(i);
    }
    layOut();
}

void AppGridListWidget::switchItemsCheckstate(bool checked)
{
    for (int i = 0; i < m_records.size(); ++i) {
        QStandardItem *item = m_model->item(i / Columns, i % Columns);
        if (!item)
            continue;
        AppItemInfo info = item->data(Qt::DisplayRole).value<AppItemInfo>();
        info.checked = checked;
        item->setData(QVariant::fromValue(info), Qt::DisplayRole);
    }
}

void AppGridListWidget::on_uninstallButton_clicked()
{
    if (!m_prompt->question(this, QObject::tr("confirm"),
                            QObject::tr("All selected applications will be uninstalled!")))
        return;
    QStringList packages;
    for (int i = 0; i < m_records.size(); ++i) {
        const AppItemInfo info = cellRecord(i);
        if (!info.checked)
            continue;
        qCDebug(lcTvApps).noquote() << "req uninstall : " + info.package;
        packages.append(info.package);
    }
    if (!packages.isEmpty())
        emit signalUninstall(packages);
}
