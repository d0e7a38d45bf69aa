#include "gui/dialogs/tvlistdialog.h"

#include "core/base/peertext.h"
#include "core/link/linklog.h"
#include "gui/dialogs/tvlistlistitem.h"
#include "gui/widgets/imagebutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

TvlistDialog::TvlistDialog(QWidget *parent)
    : QDialog(parent), m_list(new QListWidget(this)),
      m_emptyHint(new QLabel(QObject::tr("There is no TV available!"), this)),
      m_closeButton(new ImageButton(this)), m_coalesce(new QTimer(this))
{
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setWindowModality(Qt::ApplicationModal);
    setAttribute(Qt::WA_QuitOnClose, false);
    resize(420, 360);

    auto *back = new QWidget(this);
    back->setObjectName(QStringLiteral("backWidget"));
    back->setStyleSheet(QStringLiteral(
        "#backWidget{\nbackground-color:transparent; border: 1px solid #9F9FA0;\n}"));
    setStyleSheet(QStringLiteral("QDialog{background-color:#313541;} QLabel{color:#FFFFFF;} "
                                 "QListWidget{background-color:#313541; border:none;}"));
    QFont f = font();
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
    m_closeButton->setToolTip(QObject::tr("close"));
    m_closeButton->setFixedSize(30, 30);

    auto *title = new QLabel(QObject::tr("Connect device"), back);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(12, 0, 0, 0);
    top->addWidget(title);
    top->addStretch();
    top->addWidget(m_closeButton);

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
    m_list->hide();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(back);

    connect(m_closeButton, &QPushButton::clicked, this, &TvlistDialog::on_closeButton_clicked);
    m_coalesce->setSingleShot(true);
    m_coalesce->setInterval(100);
    connect(m_coalesce, &QTimer::timeout, this, &TvlistDialog::flushPendingList);
}

void TvlistDialog::addRow(const TvListing &listing)
{
    qCDebug(lcLink).noquote() << "add -> " + PeerText::forLog(listing.locator);
    auto *item = new QListWidgetItem(m_list);
    item->setData(Qt::UserRole, listing.locator);
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(QSize(0, 60));
    QString kind = listing.kindText();
    const QString product = QStringList{listing.maker, listing.model}.join(QLatin1Char(' '));
    if (!product.trimmed().isEmpty())
        kind += QStringLiteral(" · ") + product.trimmed();
    auto *row = new TvlistListItem(listing.name, kind);
    connect(row, &TvlistListItem::signalConnReqest, this, &TvlistDialog::onItemConnBtnClicked);
    m_list->setItemWidget(item, row);
    m_rows.append(listing);
}

void TvlistDialog::updateTvList(const TvListings &list)
{
    // A burst of answers (anyone on the LAN may send them) changes the rows at
    // most once per quiet period, with the latest list; a single update shows
    // at once.
    if (m_coalesce->isActive()) {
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
    m_coalesce->start();
}

void TvlistDialog::applyTvList(const TvListings &list)
{
    // Rows change one by one: a TV that answers again costs nothing, a new one
    // one row, a gone one one row. Only a list in another order is rebuilt.
    for (int i = m_rows.size() - 1; i >= 0; --i) {
        if (!list.contains(m_rows.at(i))) {
            delete m_list->takeItem(i);
            m_rows.removeAt(i);
        }
    }
    bool inOrder = m_rows.size() <= list.size();
    for (int i = 0; inOrder && i < m_rows.size(); ++i)
        inOrder = m_rows.at(i) == list.at(i);
    if (!inOrder) {
        m_list->clear();
        m_rows.clear();
    }
    for (int i = m_rows.size(); i < list.size(); ++i)
        addRow(list.at(i));
    m_list->setVisible(m_list->count() > 0);
    m_emptyHint->setVisible(m_list->count() == 0);
}

void TvlistDialog::on_closeButton_clicked()
{
    close();
}

void TvlistDialog::onItemConnBtnClicked(TvlistListItem *wgt)
{
    QListWidgetItem *item = m_list->itemAt(wgt->mapTo(m_list->viewport(), QPoint(1, 1)));
    if (!item)
        return;
    emit signalConnReqest(m_rows.value(m_list->row(item)));
}

void TvlistDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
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
