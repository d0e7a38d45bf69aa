/*
 * Shows the TVs found on the network and lets the user add one by its address. updateTvList
 * throttles incoming lists with a 100 ms single-shot timer, and applyTvList edits the rows in
 * place. m_rows mirrors the list widget row for row, so a clicked row maps back to its listing.
 * The address field accepts an IPv4 address or an http URL, emits the request and reports in the
 * note. The later answer arrives through onAdded or onAddFailed and is shown only if the field
 * still holds the same text. Showing and hiding emit openChanged, and mouse events move the
 * frameless window.
 */
#include "gui/dialogs/tvlistdialog.h"

#include "core/base/peertext.h"
#include "core/link/linklog.h"
#include "gui/dialogs/tvlistlistitem.h"
#include "gui/widgets/controlname.h"
#include "gui/widgets/imagebutton.h"
#include "gui/widgets/textbutton.h"

#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

TvlistDialog::TvlistDialog(QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)),
      m_emptyHint(new QLabel(QObject::tr("There is no TV available!"), this)),
      m_closeButton(new ImageButton(this)), m_address(new QLineEdit(this)),
      m_addButton(new TextButton(this)), m_addressNote(new QLabel(this)),
      m_coalesce(new QTimer(this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setWindowTitle(QObject::tr("Connect device"));
    nameControl(m_list, QObject::tr("TVs found"),
                QObject::tr("The TVs that answered on this network"));
    // Closing the list never ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(420, 400);

    auto *back = new QWidget(this);
    back->setObjectName(QStringLiteral("backWidget"));
    back->setStyleSheet(QStringLiteral(
        "#backWidget{\nbackground-color:transparent; border: 1px solid #9F9FA0;\n}"));
    setStyleSheet(QStringLiteral("QDialog{background-color:#313541;} QLabel{color:#FFFFFF;} "
                                 "QListWidget{background-color:#313541; border:none;}"));
    QFont f = font();
    // The families are tried in order, and the first one installed is used.
    f.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                   QStringLiteral("WenQuanYi Micro Hei")});
    f.setPixelSize(14);
    setFont(f);

    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setImages(QStringLiteral(":/images/connect/close"),
                             QStringLiteral(":/images/connect/close"),
                             QStringLiteral(":/images/connect/close"));
    m_closeButton->setBackgroundColors(QColor(0x31, 0x35, 0x41), QColor(0xE8, 0x4F, 0x4F),
                                       QColor(0xE8, 0x4F, 0x4F));
    m_closeButton->describe(QObject::tr("Close"));
    m_closeButton->setFixedSize(30, 30);

    auto *title = new QLabel(QObject::tr("Connect device"), back);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 0, 0, 0);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(m_closeButton);

    // Rows can be neither selected nor focused; a TV is chosen only through the button in its own
    // row.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFocusPolicy(Qt::NoFocus);

    auto *backLayout = new QVBoxLayout(back);
    backLayout->setContentsMargins(1, 1, 1, 1);
    backLayout->addLayout(top);
    backLayout->addWidget(m_list, 1);
    // Until a TV answers, the list says so instead of standing empty.
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setStyleSheet(QStringLiteral("color:#9F9FA1;"));
    backLayout->addWidget(m_emptyHint, 1);
    // The list starts hidden, and the hint shows until applyTvList adds the first row.
    m_list->hide();

    // A TV by its address, where broadcasts and SSDP do not get through: an
    // IPv4 address asks both kinds, a description URL a DLNA TV.
    m_address->setObjectName(QStringLiteral("addressEdit"));
    m_address->setPlaceholderText(QObject::tr("TV's IP address, e.g. 192.168.1.20"));
    // Caps what a pasted text can carry; the error note quotes at most 64 characters of it anyway.
    m_address->setMaxLength(1024);
    nameControl(m_address, QObject::tr("TV's IP address"),
                QObject::tr("For networks that block the search: the TV's IP address, or the "
                            "http:// address of a DLNA TV's description."));
    m_address->setMinimumHeight(28);
    m_address->setStyleSheet(
        QStringLiteral("QLineEdit{background:#FFFFFF; color:#313541; border:1px solid #9F9FA1; "
                       "border-radius:4px; padding:0 6px; font-size:12px;}"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setText(QObject::tr("Add"));
    nameControl(m_addButton, QObject::tr("Add the TV at this address"),
                QObject::tr("Ask the TV at this address; it is listed when it answers"));
    TvlistListItem::styleButton(m_addButton);
    m_addressNote->setObjectName(QStringLiteral("addressNote"));
    // Plain text, since the note can quote what the user typed or a failure reason passed in from
    // elsewhere.
    m_addressNote->setTextFormat(Qt::PlainText);
    m_addressNote->setWordWrap(true);
    m_addressNote->hide();
    // Enter in the field (which passes it on) or on the button adds; no other
    // button of the dialog takes Enter, so it never connects a TV by surprise.
    m_closeButton->setAutoDefault(false);
    m_addButton->setDefault(true);
    auto *add = new QHBoxLayout;
    add->setContentsMargins(12, 6, 12, 0);
    add->addWidget(m_address, 1);
    add->addWidget(m_addButton);
    backLayout->addLayout(add);
    auto *note = new QHBoxLayout;
    note->setContentsMargins(12, 0, 12, 10);
    note->addWidget(m_addressNote);
    backLayout->addLayout(note);
    connect(m_addButton, &QPushButton::clicked, this, &TvlistDialog::requestAdd);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(back);

    connect(m_closeButton, &QPushButton::clicked, this, &TvlistDialog::on_closeButton_clicked);
    // One 100 ms quiet period per burst of lists; see updateTvList.
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(100);
    connect(m_coalesce, &QTimer::timeout, this, &TvlistDialog::flushPendingList);
}

void TvlistDialog::addRow(const TvListing &listing)
{
    qCDebug(lcLink).noquote() << "add -> " + PeerText::forLog(listing.locator);
    auto *item = new QListWidgetItem(m_list);
    // The locator is stored on the item, while onItemConnBtnClicked maps the clicked row's index
    // into m_rows.
    item->setData(Qt::UserRole, listing.locator);
    // With no flags the item itself cannot be selected or activated; only its row widget takes
    // clicks.
    item->setFlags(Qt::NoItemFlags);
    QString kind = listing.kindText();
    // Two TVs of one model tell apart by their address.
    if (listing.kind == Tv::Kind::DlnaRenderer)
        kind += QStringLiteral(" · ") + listing.address;
    const QString product =
        QStringList{listing.maker, listing.model}.join(QLatin1Char(' ')).simplified();
    // Worked: with maker and model both empty, the join gives " ", which simplified() turns into
    // "", so the row is 60 pixels; any product text makes it 72.
    item->setSizeHint(QSize(0, product.isEmpty() ? 60 : 72));
    auto *row = new TvlistListItem(listing.name, kind, product);
    connect(row, &TvlistListItem::signalConnReqest, this, &TvlistDialog::onItemConnBtnClicked);
    m_list->setItemWidget(item, row);
    // Each addRow appends to both the widget and m_rows, which keeps their indexes in step.
    m_rows.append(listing);
}

void TvlistDialog::updateTvList(const TvListings &list)
{
    // A burst of answers (anyone on the LAN may send them) changes the rows at
    // most once per quiet period, with the latest list; a single update shows
    // at once.
    if (m_coalesce->isActive()) {
        // Worked: lists arriving at 0, 30 and 60 ms. The first shows at once and starts the timer.
        // The third replaces the second as the pending list and shows at 100 ms.
        m_pendingList = list;
        m_hasPending = true;
        return;
    }
    applyTvList(list);
    m_coalesce->start();
}

void TvlistDialog::flushPendingList()
{
    if (!m_hasPending)
        return;
    m_hasPending = false;
    applyTvList(m_pendingList);
    m_pendingList.clear();
    // The restart keeps answers that are still arriving waiting for another 100 ms. With nothing
    // pending, the next timeout does nothing and the timer stays stopped.
    m_coalesce->start();
}

void TvlistDialog::applyTvList(const TvListings &list)
{
    // Rows change one by one: a TV that answers again costs nothing, a new one
    // one row, a gone one one row. Only a list in another order is rebuilt.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        // Rows are removed from the back, so removing row i leaves the indexes of the rows still
        // to be checked unchanged.
        if (!list.contains(m_rows.at(i))) {
            // takeItem hands the item over to the caller, so it is deleted here.
            delete m_list->takeItem(i);
            m_rows.removeAt(i);
        }
    }
    // The remaining rows must be the new list's first rows, in the same order. Worked: rows A, C
    // against the list A, B, C fail at index 1, so everything is rebuilt. Rows A, B against the
    // same list stay, and only C is added.
    bool inOrder = m_rows.size() <= list.size();
    for (int i = 0; inOrder && i < m_rows.size(); ++i)
        inOrder = m_rows.at(i) == list.at(i);
    if (!inOrder) {
        m_list->clear();
        m_rows.clear();
    }
    for (int i = m_rows.size(); i < list.size(); ++i)
        addRow(list.at(i));
    // Exactly one of the list and the empty hint is visible.
    m_list->setVisible(m_list->count() > 0);
    m_emptyHint->setVisible(m_list->count() == 0);
}

QString TvlistDialog::addressNote() const
{
    // Empty while the note is hidden, even if the label still holds older text.
    return m_addressNote->isHidden() ? QString() : m_addressNote->text();
}

void TvlistDialog::requestAdd()
{
    // Trimmed here, and onAdded and onAddFailed compare against the same trimmed text.
    const QString text = m_address->text().trimmed();
    if (text.isEmpty())
        return;
    QHostAddress address;
    // setAddress also accepts IPv6, which falls through to the URL check; that check refuses
    // anything but http with a host.
    if (address.setAddress(text) && address.protocol() == QAbstractSocket::IPv4Protocol) {
        // A broadcast or multicast address is what the scans already ask.
        if (address.isMulticast() || address.isBroadcast() ||
            address == QHostAddress(QHostAddress::AnyIPv4)) {
            setAddressNote(notAnAddress(text), true);
            return;
        }
        setAddressNote(QObject::tr("Asked %1: the TV is listed above when it answers.")
                           .arg(address.toString()),
                       false);
        // An IPv4 address goes out both as an address and as text; onAdded and onAddFailed later
        // match the answer against that text.
        emit addressEntered(address);
        emit addByAddress(text);
        return;
    }
    // StrictMode makes a text invalid if it has characters that QUrl would otherwise tolerate.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("http") || url.host().isEmpty()) {
        setAddressNote(notAnAddress(text), true);
        return;
    }
    setAddressNote(QObject::tr("Looking for a DLNA TV at %1…").arg(text), false);
    emit addByAddress(text);
}

QString TvlistDialog::notAnAddress(const QString &text)
{
    // Only the first 64 characters are quoted, so a long paste cannot flood the note.
    return QObject::tr("“%1” is not an IPv4 address such as 192.168.1.20, nor the http:// "
                       "address of a DLNA TV's description.")
        .arg(text.left(64));
}

void TvlistDialog::onAdded(const QString &text, const TvListing &listing)
{
    // An answer for text the user has since changed is dropped, so it never overwrites the note
    // for newer input.
    if (text != m_address->text().trimmed())
        return;
    // The field is cleared only on success; after a failure the text stays so it can be edited.
    m_address->clear();
    setAddressNote(QObject::tr("“%1” is in the list.").arg(listing.name), false);
}

void TvlistDialog::onAddFailed(const QString &text, const QString &why)
{
    if (text != m_address->text().trimmed())
        return;
    setAddressNote(why, true);
}

void TvlistDialog::setAddressNote(const QString &text, bool failed)
{
    m_addressNote->setStyleSheet(failed ? QStringLiteral("color:#F3A7A7; font-size:12px;")
                                        : QStringLiteral("color:#9F9FA1; font-size:12px;"));
    m_addressNote->setText(text);
    // Empty text hides the note, and addressNote() then reports nothing.
    m_addressNote->setVisible(!text.isEmpty());
}

void TvlistDialog::focusAddress()
{
    m_address->setFocus(Qt::OtherFocusReason);
    m_address->selectAll();
}

void TvlistDialog::on_closeButton_clicked()
{
    close();
}

void TvlistDialog::onItemConnBtnClicked(TvlistListItem *wgt)
{
    // Maps a point one pixel inside the row widget's corner into the viewport to find its item.
    // When no item is there, the click is ignored.
    QListWidgetItem *item = m_list->itemAt(wgt->mapTo(m_list->viewport(), QPoint(1, 1)));
    if (!item)
        return;
    // The row index selects from m_rows, which matches the widget row for row. value() gives a
    // default listing for an index out of range.
    emit signalConnReqest(m_rows.value(m_list->row(item)));
}

void TvlistDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // openChanged follows the base class's own show and hide handling, so listeners see the dialog
    // already shown or hidden.
    emit openChanged(true);
}

void TvlistDialog::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    emit openChanged(false);
}

void TvlistDialog::mousePressEvent(QMouseEvent *event)
{
    m_dragger.press(event->globalPos());
    QDialog::mousePressEvent(event);
}

void TvlistDialog::mouseMoveEvent(QMouseEvent *event)
{
    m_dragger.move(this, event->globalPos());
}

void TvlistDialog::mouseReleaseEvent(QMouseEvent *event)
{
    m_dragger.release(this, event->globalPos());
    QDialog::mouseReleaseEvent(event);
}
