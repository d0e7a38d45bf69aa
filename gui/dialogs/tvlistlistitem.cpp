/*
 * Builds one row of the TV chooser and keeps each of its three texts in full in m_texts. The
 * labels get their text only from elide, which every resizeEvent runs, so the shown text always
 * matches the current label widths. A click on the row's button goes through connReqest, which
 * emits signalConnReqest with the row itself so the listener can tell which TV was chosen.
 * styleButton is static so that other small buttons of the chooser can share the row button's
 * look.
 */
#include "gui/dialogs/tvlistlistitem.h"

#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"
#include "gui/widgets/textbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

// The labels are created empty; the first resize fills them through elide.
TvlistListItem::TvlistListItem(const QString &shownText, const QString &kindText,
                               const QString &productText, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_name(new QLabel(this)), m_kind(new QLabel(this)),
      m_product(new QLabel(this)), m_texts{shownText, kindText, productText},
      m_button(new TextButton(this))
{
    // Decoded and scaled once for all rows: a busy LAN can bring many.
    static const QString iconKey = QStringLiteral("lumavane/chooser-tv-40");
    QPixmap icon;
    // The cache may drop the entry under memory pressure, so a miss decodes and scales the picture
    // again and puts it back.
    if (!QPixmapCache::find(iconKey, &icon)) {
        icon = hiDpiPixmap(QStringLiteral(":/images/connect/tv.png"), QSize(40, 40));
        QPixmapCache::insert(iconKey, icon);
    }
    m_icon->setPixmap(icon);
    m_icon->setFixedSize(44, 44);
    // Names come from the LAN: shown as they are, never as markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("font-size:14px; color:#FFFFFF;"));
    for (QLabel *l : {m_kind, m_product}) {
        l->setTextFormat(Qt::PlainText);
        l->setStyleSheet(QStringLiteral("font-size:11px; color:#9F9FA1;"));
    }
    // A TV that names no maker or model gets no third line at all, not an empty one.
    m_product->setVisible(!productText.isEmpty());
    // The labels get what fits; the layout must not widen the row for the rest.
    for (QLabel *l : {m_name, m_kind, m_product})
        l->setMinimumWidth(1);

    m_button->setText(QObject::tr("Connect"));
    // Every row's visible text is the same "Connect", so the TV's name goes into both texts passed
    // to nameControl to tell the rows apart.
    nameControl(m_button, QObject::tr("Connect to %1").arg(shownText),
                QObject::tr("Connect to %1").arg(shownText));
    styleButton(m_button);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->addWidget(m_icon);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(m_name);
    texts->addWidget(m_kind);
    texts->addWidget(m_product);
    layout->addLayout(texts, 1);
    layout->addWidget(m_button);

    // The plain clicked signal carries no row, so it is routed through connReqest, which adds one.
    connect(m_button, &QPushButton::clicked, this, &TvlistListItem::connReqest);
}

void TvlistListItem::styleButton(TextButton *button)
{
    button->setBackgroundColors(QColor(0xFF, 0xFF, 0xFF), QColor(0xF3, 0xA7, 0xA7),
                                QColor(0xFF, 0xFF, 0xFF));
    button->setBorderColors(QColor(0x9F, 0x9F, 0xA1), QColor(0x9F, 0x9F, 0xA1),
                            QColor(0xE8, 0x4F, 0x4F));
    button->setTextSize(12, QColor(0x31, 0x35, 0x41), QColor(0x31, 0x35, 0x41),
                        QColor(0xE8, 0x4F, 0x4F));
    button->setFixedSize(72, 28);
    button->setCursor(Qt::PointingHandCursor);
    // A dialog makes its first such button the default when it opens: Enter
    // in the address field would connect the first TV.
    button->setAutoDefault(false);
}

void TvlistListItem::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elide();
}

void TvlistListItem::elide()
{
    // Each label's text is cut to the label's current width. For example, if only the product text
    // is too long and ends in "…", cut becomes true and the tool tip lists name, kind and product
    // in full, one per line, leaving out any empty text.
    QLabel *labels[] = {m_name, m_kind, m_product};
    bool cut = false;
    QStringList whole;
    for (int i = 0; i < 3; ++i) {
        const QString shown =
            labels[i]->fontMetrics().elidedText(m_texts[i], Qt::ElideRight, labels[i]->width());
        labels[i]->setText(shown);
        // Once one label is cut, cut stays true for the rest of the loop.
        cut = cut || shown != m_texts[i];
        if (!m_texts[i].isEmpty())
            whole << m_texts[i];
    }
    // When nothing is cut, the tool tip is cleared, so a row that was widened loses the one it had
    // while narrow.
    setToolTip(cut ? whole.join(QLatin1Char('\n')) : QString());
}

void TvlistListItem::connReqest()
{
    // The listener gets the row itself and reads its texts or position from it.
    emit signalConnReqest(this);
}
