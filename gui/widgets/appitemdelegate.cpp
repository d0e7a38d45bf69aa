/*
 * Paints each cell of the app grid from the AppItemInfo in its DisplayRole data: check box, icon,
 * name and size. editorEvent toggles the check mark by writing a whole changed AppItemInfo back
 * through setData with EditRole. paint and editorEvent both use checkRect, so a click is taken
 * only where the box is drawn.
 */
#include "gui/widgets/appitemdelegate.h"

#include "core/base/formatsize.h"
#include "core/tvapps/appiteminfo.h"
#include "gui/widgets/hidpipixmap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

AppItemDelegate::AppItemDelegate(QObject *parent) : QItemDelegate(parent) {}

QRect AppItemDelegate::checkRect(const QStyleOptionViewItem &option)
{
    // The view's style where there is one, so the indicator size matches that widget.
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    // Example: a cell at y 100 that is 60 high with a 13-pixel indicator gives a box at y 100 +
    // (60 - 13) / 2 = 123.
    return QRect(option.rect.x() + 12, option.rect.y() + (option.rect.height() - h) / 2, w, h);
}

void AppItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const
{
    const QVariant data = index.data(Qt::DisplayRole);
    // Cells without an AppItemInfo paint nothing and, in editorEvent, take no events.
    if (!data.canConvert<AppItemInfo>())
        return;
    const AppItemInfo info = data.value<AppItemInfo>();
    const QRect r = option.rect;
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(checkRect(option),
                        hiDpiPixmap(info.checked
                                        ? QStringLiteral(":/images/manage/rect_check.png")
                                        : QStringLiteral(":/images/manage/rect_idle.png")));
    // With no icon of its own, a resource icon is loaded through hiDpiPixmap; an item's own icon
    // is loaded as a plain QPixmap from its path.
    const QString icon = info.icon.isEmpty() ? QStringLiteral(":/images/app/apk_b.png") : info.icon;
    // The icon is a square half the cell height, a quarter down. For h 80 it is 40 by 40 at y +
    // 20.
    painter->drawPixmap(QRect(x + 28, y + h / 4, h / 2, h / 2),
                        info.icon.isEmpty() ? hiDpiPixmap(icon) : QPixmap(icon));

    // Text starts at x + 80. For w 200 it is 106 wide; for w 150, 56 is under 70, so it becomes
    // 70.
    int textWidth = w - 94;
    if (textWidth < 70)
        textWidth = w - 80;
    QFont font = painter->font();
    font.setPointSize(9);
    painter->setFont(font);
    painter->setPen(option.palette.color(QPalette::Text));
    const int flags = Qt::AlignLeft | Qt::AlignVCenter;
    // Name on a 14-pixel line just above the middle, elided on the right; size on the line just
    // below.
    painter->drawText(QRect(x + 80, y + h / 2 - 14, textWidth, 14), flags,
                      painter->fontMetrics().elidedText(info.name, Qt::ElideRight, textWidth));
    painter->drawText(QRect(x + 80, y + h / 2, textWidth, 14), flags,
                      formatSize(quint64(info.size)));
    painter->restore();
}

bool AppItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                  const QStyleOptionViewItem &option, const QModelIndex &index)
{
    const QVariant data = index.data(Qt::DisplayRole);
    if (!data.canConvert<AppItemInfo>())
        return false;
    bool toggle = false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons, and clicks outside the box, go on to the view.
        if (mouse->button() != Qt::LeftButton || !checkRect(option).contains(mouse->pos()))
            return false;
        // The release that ends each click toggles; the double click itself does not.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        toggle = true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Space or Select toggles the check mark from the keyboard.
        toggle = key == Qt::Key_Space || key == Qt::Key_Select;
        break;
    }
    default:
        break;
    }
    if (!toggle)
        return false;
    AppItemInfo info = data.value<AppItemInfo>();
    info.checked = !info.checked;
    // The event counts as handled only if the model accepted the new record.
    return model->setData(index, QVariant::fromValue(info), Qt::EditRole);
}
