/*
 * Shows the TV's apps in a table view over a TvAppModel, each cell drawn by AppItemDelegate in
 * equal stretched columns and fixed-height rows. Check marks live in the model's records: the
 * check box above the grid sets them all, and the uninstall button collects the checked packages
 * into signalUninstall once the prompt confirms. A list pushed in through updateTableView replaces
 * the records, and a note under the grid appears only when the given total is larger than the
 * list.
 */
#include "gui/pages/appgridlistwidget.h"

#include "core/base/peertext.h"
#include "ui_appgridlistwidget.h"

#include "core/tvapps/tvappmodel.h"
#include "core/tvapps/tvappslog.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/appitemdelegate.h"
#include "gui/widgets/controlname.h"

#include <QHeaderView>
#include <QLabel>

AppGridListWidget::AppGridListWidget(QWidget *parent)
    : QWidget(parent), ui(new Ui::AppGridListWidget), m_prompt(new Prompt(this)),
      m_model(new TvAppModel(this))
{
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
    // Starts each column at the widget's construction width divided by Columns, for example 600 /
    // 3 = 200 pixels; the stretch mode below then keeps resizing them.
    view->horizontalHeader()->setDefaultSectionSize(quint16(width() / Columns));
    // Three equal cells fill the width, whatever the window's size.
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Rows keep a fixed height of 80 pixels, with no resizing by the user.
    view->verticalHeader()->setDefaultSectionSize(80);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    connect(ui->checkBox, &QCheckBox::toggled, this, &AppGridListWidget::switchItemsCheckstate);

    // The cut note stays hidden until updateTableView gets a list shorter than its total.
    m_cutNote = new QLabel(this);
    m_cutNote->setObjectName(QStringLiteral("cutNote"));
    m_cutNote->setStyleSheet(QStringLiteral("color:#9F9FA1;"));
    m_cutNote->hide();
    ui->gridLayout->addWidget(m_cutNote);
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

QVector<AppItemInfo> AppGridListWidget::records() const
{
    return m_model->apps();
}

AppItemInfo AppGridListWidget::cellRecord(int i) const
{
    return m_model->record(i);
}

QString AppGridListWidget::cutNote() const
{
    // A hidden note reads as empty, even though the text from an earlier cut list is still set on
    // the label.
    return m_cutNote->isHidden() ? QString() : m_cutNote->text();
}

void AppGridListWidget::updateTableView(const RecordList &list, int total)
{
    m_model->setRecords(list);
    // The default total of -1 is never larger than a list size, so a call without a total always
    // hides the note; 200 sent with 100 listed shows the first 100 of 200.
    const bool cut = total > list.size();
    if (cut)
        m_cutNote->setText(QObject::tr("Only the first %L1 of the TV's %L2 apps are shown.")
                               .arg(list.size())
                               .arg(total));
    m_cutNote->setVisible(cut);
}

void AppGridListWidget::clear()
{
    m_model->clear();
    // The note goes with the records, so an old cut message never outlives its list.
    m_cutNote->hide();
}

void AppGridListWidget::searchFilesWithKeyword(QString keyword)
{
    m_model->keepMatching(keyword);
}

void AppGridListWidget::switchItemsCheckstate(bool checked)
{
    m_model->setAllChecked(checked);
}

void AppGridListWidget::on_uninstallButton_clicked()
{
    // Declining the question ends here and nothing is sent.
    if (!m_prompt->question(this, QObject::tr("confirm"),
                            QObject::tr("All selected applications will be uninstalled!")))
        return;
    QStringList packages;
    // Only checked records are taken, in grid order.
    const QVector<AppItemInfo> apps = m_model->apps();
    for (const AppItemInfo &info : apps) {
        if (!info.checked)
            continue;
        qCDebug(lcTvApps).noquote() << "req uninstall : " + PeerText::forLog(info.package);
        packages.append(info.package);
    }
    // An empty selection sends no signal.
    if (!packages.isEmpty())
        emit signalUninstall(packages);
}
