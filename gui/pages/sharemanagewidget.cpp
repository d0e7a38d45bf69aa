/*
 * Shows the shared folders as table rows kept in the same order as the ShareList, so a row index
 * is also a share index. Every edit changes the table and m_shares together, then calls changed(),
 * which tells the session. Folders arrive through the folder chooser or a single dropped folder,
 * and both paths end in addFolder. Ticks and delete buttons find their row through the cell widget
 * they carry. A separate hint widget laid over the table replaces it while the list is empty, and
 * the DLNA switch writes straight to the session.
 */
#include "gui/pages/sharemanagewidget.h"

#include "core/session/tvsession.h"
#include "gui/dialogs/prompt.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"
#include "gui/widgets/imagebutton.h"
#include "gui/widgets/textbutton.h"

#include <QCheckBox>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Fixed height of every row, also used as the minimum section size.
const int RowHeight = 20;
// Property under which each tick and delete button keeps a pointer to its own cell container,
// which rowOf compares against.
const char *const RowProperty = "shareRowWidget";

// The folder a drag carries, or an empty string unless it is exactly one folder.
QString droppedFolder(const QMimeData *data)
{
    // Empty when there is no mime data, or when the drag carries zero or several URLs. A non-local
    // URL gives an empty path and is refused too.
    if (!data || data->urls().size() != 1)
        return QString();
    const QString path = data->urls().first().toLocalFile();
    return !path.isEmpty() && QFileInfo(path).isDir() ? path : QString();
}

TextButton *pageButton(QWidget *parent, const char *name, const QString &text)
{
    auto *button = new TextButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setFixedSize(96, 32);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}
} // namespace

// The page starts with its own Prompt as a child. setPrompt replaces it without deleting the first
// one.
ShareManageWidget::ShareManageWidget(TvSession *session, QWidget *parent)
    : QWidget(parent), m_session(session), m_shares(session->config()), m_prompt(new Prompt(this))
{
    setObjectName(QStringLiteral("ShareManageWidget"));
    setAcceptDrops(true);

    m_table = new QTableWidget(0, 3, this);
    nameControl(m_table, QObject::tr("Shared folders"),
                QObject::tr("The folders the TV may open: ticked ones are offered"));
    m_table->setObjectName(QStringLiteral("tableWidget"));
    m_table->horizontalHeader()->hide();
    m_table->verticalHeader()->hide();
    // The minimum is lowered to RowHeight as well, since no section can be smaller than the
    // minimum section size.
    m_table->verticalHeader()->setMinimumSectionSize(RowHeight);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(RowHeight);
    m_table->horizontalHeader()->setMinimumSectionSize(20);
    // Columns 0 and 1 hold the tick and the delete button at a fixed 20 pixels; column 2 holds the
    // path.
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Fixed);
    m_table->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    // No editing, selection or focus: the table only displays, and its cell widgets take the
    // clicks.
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    // Tab goes from a row's buttons on to the next widget.
    m_table->setTabKeyNavigation(false);
    m_table->setShowGrid(false);
    m_table->setColumnWidth(0, 20);
    m_table->setColumnWidth(1, 20);
    m_table->setColumnWidth(2, 800);
    m_table->setStyleSheet(
        QStringLiteral("QTableWidget{border:none; background:transparent; color:#313541;}"));
    // Refusing drops on the table lets a drag over it fall through to the page's own
    // dragEnterEvent and dropEvent.
    m_table->setAcceptDrops(false);

    m_localDirBtn = pageButton(this, "localDirBtn", QObject::tr("Add folder"));
    m_allButton = pageButton(this, "allButton", QObject::tr("Offer all"));
    m_noneButton = pageButton(this, "noneButton", QObject::tr("Offer none"));
    nameControl(m_localDirBtn, QString(), QObject::tr("Add a folder of this computer to share"));
    nameControl(m_allButton, QString(), QObject::tr("Offer every folder in the list to the TV"));
    nameControl(m_noneButton, QString(), QObject::tr("Offer no folder to the TV"));
    m_localDirBtn->setBackgroundColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                       QColor(0xC6, 0x41, 0x41));
    m_localDirBtn->setBorderColors(QColor(0xE8, 0x4F, 0x4F), QColor(0xF4, 0x79, 0x79),
                                   QColor(0xC6, 0x41, 0x41));
    m_localDirBtn->setTextSize(14, Qt::white, Qt::white, Qt::white);

    // Shown while no folder is listed: what the page is for and where to start.
    m_hint = new QWidget(this);
    // The hint is a sibling laid over the table, not part of the layout; resizeEvent keeps it on
    // the table's rectangle.
    m_hint->setObjectName(QStringLiteral("hintWidget"));
    auto *hintLayout = new QVBoxLayout(m_hint);
    auto *picture = new QLabel(m_hint);
    picture->setPixmap(hiDpiPixmap(QStringLiteral(":/images/shareing.png"), QSize(64, 64)));
    picture->setAlignment(Qt::AlignCenter);
    picture->setStyleSheet(QStringLiteral("background-color:#9F9FA1; border-radius:8px;"));
    picture->setFixedSize(88, 88);
    m_emptyLabel = new QLabel(QObject::tr("No shared folders yet"), m_hint);
    m_emptyLabel->setObjectName(QStringLiteral("emptyLabel"));
    m_emptyLabel->setAlignment(Qt::AlignCenter);
    m_emptyLabel->setStyleSheet(QStringLiteral("color:#313541; font-size:18px;"));
    auto *steps = new QWidget(m_hint);
    auto *stepsLayout = new QHBoxLayout(steps);
    stepsLayout->setContentsMargins(0, 0, 0, 0);
    stepsLayout->setSpacing(2);
    // The strings are only marked for translation here, in the QObject context. QObject::tr in the
    // loop translates them when the labels are made.
    const struct
    {
        const char *name;
        const char *text;
        const char *color;
    } hints[] = {
        {"label_2", QT_TRANSLATE_NOOP("QObject", "Click"), "#9F9FA1"},
        {"label_3", QT_TRANSLATE_NOOP("QObject", "the button at the bottom right"), "#E84F4F"},
        {"label_4", QT_TRANSLATE_NOOP("QObject", "to choose a local folder"), "#9F9FA1"}};
    stepsLayout->addStretch();
    for (const auto &h : hints) {
        auto *label = new QLabel(QObject::tr(h.text), steps);
        label->setObjectName(QLatin1String(h.name));
        label->setStyleSheet(QStringLiteral("color:%1; font-size:14px;").arg(h.color));
        stepsLayout->addWidget(label);
    }
    stepsLayout->addStretch();
    hintLayout->addStretch();
    hintLayout->addWidget(picture, 0, Qt::AlignHCenter);
    hintLayout->addSpacing(12);
    hintLayout->addWidget(m_emptyLabel);
    hintLayout->addWidget(steps);
    hintLayout->addStretch();

    // The ticked folders also go to every DLNA TV on the LAN (their own
    // media apps browse them), unless this is off.
    m_dlnaSwitch = new QCheckBox(tr("Share with DLNA TVs"), this);
    m_dlnaSwitch->setObjectName(QStringLiteral("dlnaSwitch"));
    m_dlnaSwitch->setCursor(Qt::PointingHandCursor);
    m_dlnaSwitch->setStyleSheet(QStringLiteral("QCheckBox{color:#313541; font-size:14px;}"));
    // The box starts from the session and writes each toggle back to it directly, not through
    // changed().
    m_dlnaSwitch->setChecked(session->dlnaSharing());
    nameControl(m_dlnaSwitch, QString(),
                tr("The ticked folders also appear in the media apps of the TVs on this network"));
    connect(m_dlnaSwitch, &QCheckBox::toggled, this,
            [this](bool on) { m_session->setDlnaSharing(on); });

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_allButton);
    buttons->addWidget(m_noneButton);
    buttons->addSpacing(16);
    buttons->addWidget(m_dlnaSwitch);
    buttons->addStretch();
    buttons->addWidget(m_localDirBtn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);

    // These slots are wired by hand because this constructor does not call connectSlotsByName.
    connect(m_localDirBtn, &QPushButton::clicked, this, &ShareManageWidget::on_localDirBtn_clicked);
    connect(m_allButton, &QPushButton::clicked, this, &ShareManageWidget::on_allButton_clicked);
    connect(m_noneButton, &QPushButton::clicked, this, &ShareManageWidget::on_noneButton_clicked);

    // One row per saved share, in the list's order, so row and share indices start out matching.
    for (const ShareList::Share &share : m_shares.shares())
        addFolderRow(share);
    updateHint();
}

bool ShareManageWidget::isHintShown() const
{
    // isHidden reads the hint's own flag, so the answer holds even while the page itself is not
    // shown.
    return !m_hint->isHidden();
}

void ShareManageWidget::updateHint()
{
    m_hint->setVisible(m_shares.count() == 0);
    m_hint->raise();
    // Offer all and Offer none have nothing to act on while no folder is listed.
    m_allButton->setEnabled(m_shares.count() > 0);
    m_noneButton->setEnabled(m_shares.count() > 0);
}

void ShareManageWidget::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Because the hint is outside the layout, it is moved here onto the table's current geometry.
    m_hint->setGeometry(m_table->geometry());
}

void ShareManageWidget::addFolderRow(const ShareList::Share &share)
{
    const int row = m_table->rowCount();
    m_table->insertRow(row);

    // The tick sits in a plain container so a layout can centre it. The container, not the tick,
    // is the cell widget.
    auto *tickCell = new QWidget;
    auto *tickLayout = new QHBoxLayout(tickCell);
    tickLayout->setContentsMargins(0, 0, 0, 0);
    tickLayout->setAlignment(Qt::AlignCenter);
    auto *tick = new QCheckBox(tickCell);
    tick->setChecked(share.enabled);
    tick->setFocusPolicy(Qt::TabFocus);
    tick->setAccessibleName(QObject::tr("Offer %1 to the TV").arg(share.path));
    tick->setToolTip(tick->accessibleName());
    tick->setCursor(Qt::PointingHandCursor);
    tickLayout->addWidget(tick);
    // The tick records its container rather than a row number, which would go stale once an
    // earlier row is deleted.
    tick->setProperty(RowProperty, QVariant::fromValue<QObject *>(tickCell));
    // Connected to toggled, so programmatic changes also arrive here unless signals are blocked,
    // as setAllTicks does.
    connect(tick, &QCheckBox::toggled, this, &ShareManageWidget::OnBtnTableCheckboxClicked);
    m_table->setCellWidget(row, 0, tickCell);

    auto *deleteCell = new QWidget;
    auto *deleteLayout = new QHBoxLayout(deleteCell);
    deleteLayout->setContentsMargins(2, 2, 2, 2);
    auto *remove = new ImageButton(deleteCell);
    remove->setFixedSize(16, 16);
    remove->setCursor(Qt::PointingHandCursor);
    const QString close = QStringLiteral(":/images/connect/close.png");
    remove->setImages(close, close, close);
    // The white cross on a grey tile, red under the pointer.
    remove->setBackgroundColors(QColor(0xB4, 0xB4, 0xB8), QColor(0xE8, 0x4F, 0x4F),
                                QColor(0xC6, 0x41, 0x41));
    remove->describe(QObject::tr("Remove"), QObject::tr("Remove %1 from the list").arg(share.path));
    remove->setProperty(RowProperty, QVariant::fromValue<QObject *>(deleteCell));
    deleteLayout->addWidget(remove);
    connect(remove, &QPushButton::clicked, this, &ShareManageWidget::OnBtnTableDeleteClicked);
    m_table->setCellWidget(row, 1, deleteCell);

    auto *path = new QTableWidgetItem(share.path);
    path->setToolTip(share.path);
    m_table->setItem(row, 2, path);
    m_table->resizeColumnToContents(2);
}

// Scans every row for the sender's container. Example: with rows A, B, C, deleting A moves C's
// container to row 1, where the scan finds it. Answers -1 for a null sender or a container no
// longer in the table.
int ShareManageWidget::rowOf(QObject *cellChild) const
{
    QObject *cell = cellChild ? cellChild->property(RowProperty).value<QObject *>() : nullptr;
    for (int row = 0; row < m_table->rowCount(); ++row) {
        if (m_table->cellWidget(row, 0) == cell || m_table->cellWidget(row, 1) == cell)
            return row;
    }
    return -1;
}

int ShareManageWidget::addFolder(const QString &path)
{
    ShareList::AddResult result = ShareList::Added;
    const int row = m_shares.add(path, false, &result);
    // The full-table warning shows before the -1 check. Other refusals, such as an empty or
    // already listed path, return -1 with no message.
    if (result == ShareList::Full) {
        m_prompt->warning(this, QObject::tr("failed."),
                          QObject::tr("Unable to add more shared directories.Try to cancel "
                                      "some shared directories that are no longer in use!"));
    }
    if (row < 0)
        return -1;
    // The row is built from the stored share, which starts unticked because add was called with
    // false.
    addFolderRow(m_shares.at(row));
    updateHint();
    changed();
    return row;
}

void ShareManageWidget::on_localDirBtn_clicked()
{
    const QString folder =
        m_prompt->existingDirectory(this, QObject::tr("Add shared directory."), QDir::homePath());
    if (!folder.isEmpty())
        addFolder(folder);
}

void ShareManageWidget::on_allButton_clicked()
{
    setAllTicks(true);
}

void ShareManageWidget::on_noneButton_clicked()
{
    setAllTicks(false);
}

void ShareManageWidget::setAllTicks(bool checked)
{
    for (int row = 0; row < m_table->rowCount(); ++row) {
        auto *tick = m_table->cellWidget(row, 0)->findChild<QCheckBox *>();
        // Blocking each tick keeps setChecked from calling OnBtnTableCheckboxClicked once per row.
        const QSignalBlocker quiet(tick);
        tick->setChecked(checked);
    }
    // One write for all rows.
    m_shares.setAllEnabled(checked);
    changed();
}

void ShareManageWidget::OnBtnTableCheckboxClicked(bool checked)
{
    const int row = rowOf(sender());
    // An unknown sender writes nothing, yet the session is still told of a change.
    if (row >= 0)
        m_shares.setEnabled(row, checked);
    changed();
}

void ShareManageWidget::OnBtnTableDeleteClicked()
{
    const int row = rowOf(sender());
    if (row < 0)
        return;
    // The table row and the share are removed at the same index, so the two stay aligned for later
    // rowOf lookups.
    m_table->removeRow(row);
    m_shares.remove(row);
    if (m_table->rowCount() > 0)
        m_table->resizeColumnToContents(2);
    updateHint();
    changed();
}

void ShareManageWidget::changed()
{
    m_session->sharesChanged();
}

void ShareManageWidget::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag of exactly one local folder is accepted; anything else is refused here.
    if (!droppedFolder(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void ShareManageWidget::dropEvent(QDropEvent *event)
{
    // The folder is checked again at drop time, where isDir is tested anew.
    const QString folder = droppedFolder(event->mimeData());
    if (folder.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // addFolder applies the same rules as the chooser, including the full-table warning.
    addFolder(folder);
}
