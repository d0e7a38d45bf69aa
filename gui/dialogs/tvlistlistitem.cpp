#include "gui/dialogs/tvlistlistitem.h"

#include "gui/widgets/controlname.h"
#include "gui/widgets/hidpipixmap.h"
#include "gui/widgets/textbutton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPixmapCache>
#include <QVBoxLayout>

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
}

TvlistListItem::TvlistListItem(const QString &shownText, const QString &kindText, QWidget *parent)
    : QWidget(parent), m_icon(new QLabel(this)), m_name(new QLabel(shownText, this)),
      m_kind(new QLabel(kindText, this)), m_button(new TextButton(this))
{
    // Decoded and scaled once for all rows: a busy LAN can bring many.
    static const QString iconKey = QStringLiteral("lumavane/chooser-tv-40");
    QPixmap icon;
    if (!QPixmapCache::find(iconKey, &icon)) {
        icon = hiDpiPixmap(QStringLiteral(":/images/connect/tv.png"), QSize(40, 40));
        QPixmapCache::insert(iconKey, icon);
    }
    m_icon->setPixmap(icon);
    m_icon->setFixedSize(44, 44);
    // Names come from the LAN: shown as they are, never as markup.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setStyleSheet(QStringLiteral("font-size:14px; color:#FFFFFF;"));
    m_kind->setTextFormat(Qt::PlainText);
    m_kind->setStyleSheet(QStringLiteral("font-size:11px; color:#9F9FA1;"));

    m_button->setText(QObject::tr("Connect"));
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
    layout->addLayout(texts, 1);
    layout->addWidget(m_button);

    connect(m_button, &QPushButton::clicked, this, &TvlistListItem::connReqest);
}

QString TvlistListItem::shownText() const
{
    return m_name->text();
}

QString TvlistListItem::kindText() const
{
    return m_kind->text();
}

void TvlistListItem::connReqest()
{
    emit signalConnReqest(this);
}
