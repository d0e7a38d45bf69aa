/*
 * Shows one folder of the TV in a table and lets the user move between folders, filter the rows,
 * delete checked entries on the TV and export entries to a folder on this computer. Folder state
 * lives in TvFileBrowser, whose model the table shows directly. Listings go round a loop: the
 * browser's listRequest is re-emitted as refreshFileListRequest to TvFilesService, and its
 * signalGotFileList comes back into updateTableView, which hands the records to the browser. An
 * export starts a FolderWalk in the browser and opens an HttpDownDialog at once. m_walkDialog
 * holds that window until onWalkFinished reports what was left out and gives the window the
 * collected items.
 */
#include "gui/pages/tvfilepagewidget.h"
#include "ui_tvfilepagewidget.h"

#include "core/session/tvsession.h"
#include "core/tvfiles/tvfilebrowser.h"
#include "core/tvfiles/tvfilemodel.h"
#include "core/tvfiles/tvfileslog.h"
#include "core/tvfiles/tvfilesservice.h"
#include "core/tvfiles/tvpath.h"
#include "gui/dialogs/httpdowndialog.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/fileitemdelegate.h"
#include "gui/widgets/progressindicator.h"
#include "gui/widgets/searchbutton.h"

#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QStandardPaths>

// m_prompt starts as a Prompt owned by the page; setPrompt may swap in another. m_exportStart is
// where the export folder chooser opens: the user's download location.
TvFilePageWidget::TvFilePageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), ui(new Ui::TvFilePageWidget), m_session(session), m_prompt(new Prompt(this)),
      m_browser(new TvFileBrowser(this)),
      m_exportStart(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation))
{
    ui->setupUi(this);
    // nameControl sets the screen-reader name only when it is non-empty, and the tool tip falls
    // back to that name.
    nameControl(ui->searchEdit_2, QObject::tr("Search files"),
                QObject::tr("Find files in this folder of the TV by name"));
    nameControl(ui->allCheckBox, QString(), QObject::tr("Select every file in this folder"));
    nameControl(ui->exportBtn, QString(),
                QObject::tr("Copy the selected files from the TV to this computer"));
    nameControl(ui->delBtn, QString(), QObject::tr("Delete the selected files from the TV"));
    nameControl(ui->tableView, QObject::tr("Files on the TV"),
                QObject::tr("Double-click a folder to open it, a file to export it"));
    setAttribute(Qt::WA_StyledBackground);

    // The search button sits inside the search line edit. Return in the edit clicks it (connected
    // below), and its search signal filters the table.
    m_searchButton = new SearchButton(QObject::tr("Search files"), ui->searchEdit_2);
    m_searchButton->setImages(QStringLiteral(":/images/app/search_gray"),
                              QStringLiteral(":/images/app/search_red"),
                              QStringLiteral(":/images/app/search_gray"));
    ui->upBtn->setImages(QStringLiteral(":/images/file/up"),
                         QStringLiteral(":/images/file/up_dark"),
                         QStringLiteral(":/images/file/up"));
    ui->rightBtn_2->setImages(QStringLiteral(":/images/app/right"),
                              QStringLiteral(":/images/app/right_dark"),
                              QStringLiteral(":/images/app/right"));
    ui->refreshBtn_2->setImages(QStringLiteral(":/images/app/circle"),
                                QStringLiteral(":/images/app/circle_dark"),
                                QStringLiteral(":/images/app/circle"));
    ui->upBtn->describe(QObject::tr("Up one folder"));
    ui->rightBtn_2->describe(QObject::tr("Forward"));
    ui->refreshBtn_2->describe(QObject::tr("Refresh"));
    // The label shows the browser's folder from the start; directoryChanged keeps it current
    // afterwards.
    ui->tvFileMsgLabel->setText(m_browser->currentDirectory());

    QTableView *view = ui->tableView;
    // Rows of the view are rows of the browser's model with no proxy between them, so
    // itemDoubleClicked can use index.row() as a model row.
    view->setModel(m_browser->model());
    // Tab goes on to the next widget; arrows move within the table.
    view->setTabKeyNavigation(false);
    // The delegate draws and toggles the check box in the name column; eventFilter below hit-tests
    // the same checkRect.
    view->setItemDelegate(new FileItemDelegate(view));
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setShowGrid(false);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setSortIndicatorShown(false);
    view->horizontalHeader()->setFixedHeight(36);
    view->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
    // Fixed rows: ten thousand entries need no measuring.
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->verticalHeader()->setDefaultSectionSize(28);
    // Widths for columns 0 to 3; the last column also stretches to fill the view.
    const int widths[] = {530, 50, 200, 112};
    for (int c = 0; c < 4; ++c)
        view->setColumnWidth(c, widths[c]);
    QFont font = view->font();
    font.setPixelSize(14);
    view->setFont(font);
    view->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section{\n\tbackground-color:white;\n\tborder:0px solid "
                       "#E0DDDC;\n\tborder-bottom:1px solid #E0DDDC;\n\tborder-left:1px solid "
                       "#E0DDDC;\n\theight:20px;\n}"));

    // Listing loop: the browser asks for a folder, this page re-emits the request to the service,
    // and the service's answer comes back through updateTableView.
    connect(m_browser, &TvFileBrowser::listRequest, this,
            &TvFilePageWidget::refreshFileListRequest);
    connect(m_browser, &TvFileBrowser::directoryChanged, ui->tvFileMsgLabel, &QLabel::setText);
    connect(m_browser, &TvFileBrowser::walkFinished, this, &TvFilePageWidget::onWalkFinished);
    connect(ui->allCheckBox, &QCheckBox::stateChanged, this, &TvFilePageWidget::changeAllSelection);
    connect(view, &QAbstractItemView::doubleClicked, this, &TvFilePageWidget::itemDoubleClicked);
    // A filter on the viewport sees mouse events before the view handles them; see eventFilter.
    view->viewport()->installEventFilter(this);
    connect(m_searchButton, &SearchButton::search, this, &TvFilePageWidget::searchFilesWithKeyword);
    connect(ui->searchEdit_2, &QLineEdit::returnPressed, m_searchButton,
            &SearchButton::clickToSearch);

    TvFilesService *files = m_session->tvFiles();
    connect(this, &TvFilePageWidget::refreshFileListRequest, files,
            &TvFilesService::sendTvFileListReq);
    connect(files, &TvFilesService::signalGotFileList, this, &TvFilePageWidget::updateTableView);
    connect(this, &TvFilePageWidget::delFilesRequest, files, &TvFilesService::sendDelReq);
    // Note under the table, hidden until a listing has more entries than the browser took.
    m_cutNote = new QLabel(this);
    m_cutNote->setObjectName(QStringLiteral("cutNote"));
    m_cutNote->setStyleSheet(QStringLiteral("color:#9F9FA1;"));
    m_cutNote->hide();
    ui->listLayout->addWidget(m_cutNote);

    // Listings still owed when the link changes will never come.
    connect(m_session, &TvSession::linkChanged, this, &TvFilePageWidget::onLinkChanged);
}

TvFilePageWidget::~TvFilePageWidget()
{
    delete ui;
}

bool TvFilePageWidget::eventFilter(QObject *watched, QEvent *event)
{
    // Two quick clicks on a check box are two toggles, not an open or an export.
    if (watched == ui->tableView->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        const QPoint at = static_cast<QMouseEvent *>(event)->pos();
        const QModelIndex index = ui->tableView->indexAt(at);
        // Only the name column has a check box. The rect is built from visualRect and the view's
        // style, as the delegate's paint gets it, so the hit area matches the drawn box.
        if (index.isValid() && index.column() == TvFileModel::NameColumn) {
            QStyleOptionViewItem option;
            option.initFrom(ui->tableView);
            option.widget = ui->tableView;
            option.rect = ui->tableView->visualRect(index);
            if (FileItemDelegate::checkRect(option).contains(at))
                return true;
        }
    }
    // Returning true above swallows the double click, so the view never emits doubleClicked for
    // it; everything else passes on.
    return QWidget::eventFilter(watched, event);
}

void TvFilePageWidget::setPrompt(Prompt *prompt)
{
    // The new prompt is not owned; the Prompt made in the constructor stays a child of the page.
    m_prompt = prompt;
}

TvFileModel *TvFilePageWidget::model() const
{
    return m_browser->model();
}

QTableView *TvFilePageWidget::tableView() const
{
    return ui->tableView;
}

QString TvFilePageWidget::currentDirectory() const
{
    return m_browser->currentDirectory();
}

QString TvFilePageWidget::shownDirectory() const
{
    return ui->tvFileMsgLabel->text();
}

void TvFilePageWidget::changeDirectory(QString dir)
{
    m_browser->changeDirectory(dir);
}

void TvFilePageWidget::refreshCurrentDirectory()
{
    m_browser->refresh();
}

void TvFilePageWidget::on_refreshBtn_2_clicked()
{
    m_browser->refresh();
}

void TvFilePageWidget::on_upBtn_clicked()
{
    m_browser->up();
}

void TvFilePageWidget::updateTableView(const RecordList &list, bool listed, int total)
{
    // Example: the TV reports 1500 entries and the browser took 1000; the note then reads "Only
    // the first 1,000 of the 1,500 entries", since %L groups digits by locale. Otherwise the note
    // is hidden.
    m_browser->listed(list, listed, total);
    const bool cut = m_browser->listedTotal() > m_browser->listedTaken();
    if (cut)
        m_cutNote->setText(QObject::tr("Only the first %L1 of the %L2 entries in this folder "
                                       "are shown.")
                               .arg(m_browser->listedTaken())
                               .arg(m_browser->listedTotal()));
    m_cutNote->setVisible(cut);
}

QString TvFilePageWidget::cutNote() const
{
    // A hidden note reads as empty even though it may still hold the text of an older cut listing.
    return m_cutNote->isHidden() ? QString() : m_cutNote->text();
}

void TvFilePageWidget::onLinkChanged(bool)
{
    // The browser drops what it still waits for; the export window is closed only while it is
    // collecting, not while it downloads.
    m_browser->linkChanged();
    // A walk ended by the link leaves its window with nothing to fetch.
    if (m_walkDialog && m_walkDialog->isCollecting())
        m_walkDialog->close();
}

void TvFilePageWidget::addTableRow(QStringList list)
{
    m_browser->model()->addRow(list);
}

void TvFilePageWidget::changeAllSelection(int state)
{
    // A PartiallyChecked state leaves the selection as it is but is still handed to the model.
    if (state == Qt::Unchecked)
        ui->tableView->clearSelection();
    else if (state == Qt::Checked)
        ui->tableView->selectAll();
    m_browser->model()->setAllChecked(Qt::CheckState(state));
}

void TvFilePageWidget::searchFilesWithKeyword(QString keyword)
{
    // Rows without the keyword are removed from the model, not hidden.
    m_browser->model()->removeRowsWithout(keyword);
}

void TvFilePageWidget::itemDoubleClicked(QModelIndex index)
{
    if (!index.isValid())
        return;
    const TvFileModel::Entry &entry = m_browser->model()->entry(index.row());
    // The TV path of the entry is the current folder joined with its name.
    const QString path = TvPath::join(m_browser->currentDirectory(), entry.name);
    if (entry.folder) {
        m_browser->changeDirectory(path);
        return;
    }
    // A single file goes through the same export path as checked entries.
    exportRoots({{path, entry.name, false}});
}

void TvFilePageWidget::on_delBtn_clicked()
{
    if (!m_prompt->question(this, QObject::tr("confirm"),
                            QObject::tr("All selected files will be deleted!")))
        return;
    // A current folder of one character or less, such as "/", counts as the TV's root, and nothing
    // is deleted there.
    if (m_browser->currentDirectory().size() <= 1) {
        m_prompt->warning(this, QObject::tr("failed"),
                          QObject::tr("Cannot delete the device root directory!"));
        return;
    }
    // The indicator lives on the stack and is shown only around sending the request.
    ProgressIndicator busy(this);
    busy.show();
    // With no paths, the request is still emitted, but no refresh follows.
    const QStringList paths = m_browser->deletePaths();
    emit delFilesRequest(paths);
    busy.hide();
    // The TV deletes in order, so the listing asked for next shows the result.
    if (!paths.isEmpty())
        m_browser->refresh();
}

void TvFilePageWidget::on_exportBtn_clicked()
{
    if (m_browser->model()->rowCount() == 0)
        return;
    const QList<FolderWalk::Root> roots = m_browser->checkedRoots();
    if (roots.isEmpty())
        return;
    exportRoots(roots);
}

void TvFilePageWidget::exportRoots(const QList<FolderWalk::Root> &roots)
{
    // Only one walk runs at a time; a second export is ignored until the first has collected its
    // files.
    if (m_browser->isWalking()) {
        qCDebug(lcTvFiles, "an export is still collecting its files.");
        return;
    }
    const QString dir =
        m_prompt->existingDirectory(this, QObject::tr("Select directory"), m_exportStart);
    // An empty result means the user cancelled the chooser.
    if (dir.isEmpty())
        return;
    // The export window opens at once: it shows the folders as they are
    // listed, and cancels the listing when the user closes it.
    QPointer<HttpDownDialog> dialog = new HttpDownDialog(
        {}, dir, m_session->CurrentTv().ip, m_session->ports().tvExport, m_prompt, this);
    // onWalkFinished clears m_walkDialog. That is how the check at the end of this method tells
    // that the walk has already ended.
    m_walkDialog = dialog;
    // Closing the window while it collects cancels the walk in the browser.
    connect(dialog, &HttpDownDialog::collectCancelled, m_browser, &TvFileBrowser::cancelWalk);
    m_browser->startWalk(roots);
    // Only a walk that still exists is handed to the window, which shows its folders as they are
    // listed.
    if (FolderWalk *walk = m_browser->walk())
        dialog->collect(walk);
    dialog->show();
    // If startWalk ended the walk at once, onWalkFinished has already cleared m_walkDialog and
    // called begin while the window was hidden, so it did not start it. The check below starts it
    // now that it is shown.
    emit exportStarted(dialog);
    // Without a folder to list the walk has ended already.
    if (!m_walkDialog && dialog)
        dialog->start();
}

void TvFilePageWidget::onWalkFinished(FolderWalk *walk)
{
    // The walk is owned here and deleted when this method returns, after its items have been
    // handed over.
    QScopedPointer<FolderWalk> owned(walk);
    QPointer<HttpDownDialog> dialog = m_walkDialog;
    // Cleared before anything else, so a window closed or a walk started later no longer points at
    // this walk.
    m_walkDialog = nullptr;
    // If the window was closed and deleted, the walk is simply dropped.
    if (!dialog)
        return;
    // Every cut or refusal becomes one line, and all of them go into a single information prompt.
    QStringList notes;
    if (!walk->refusedNames().isEmpty())
        notes << QObject::tr("These names cannot be saved on this computer and were not "
                             "exported: %1")
                     .arg(walk->refusedNames().join(QStringLiteral(", ")));
    if (!walk->unlistedFolders().isEmpty())
        notes << QObject::tr("Folders the TV could not list were not exported: %1")
                     .arg(walk->unlistedFolders().join(QStringLiteral(", ")));
    if (walk->depthCut())
        notes << QObject::tr("Folders deeper than %1 levels were not exported.")
                     .arg(FolderWalk::MaxDepth);
    if (walk->foldersCut())
        notes << QObject::tr("Only the first %1 folders are exported.").arg(FolderWalk::MaxFolders);
    if (walk->filesCut())
        notes << QObject::tr("Only the first %1 files are exported.").arg(FolderWalk::MaxFiles);
    if (!notes.isEmpty())
        m_prompt->information(this, QObject::tr("export"), notes.join(QLatin1Char('\n')));
    // dialog is a QPointer, so if the window was deleted while the prompt was up it is null here
    // and nothing is handed over.
    if (!dialog)
        return;
    // The window gets the files and folders the walk collected.
    dialog->begin(walk->items(), walk->folders());
    // Nothing to fetch: start() ends at once and closes the window.
    if (dialog->isVisible())
        dialog->start();
}
