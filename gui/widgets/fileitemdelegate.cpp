/*
 * Paints the TV file table. Columns other than the name go to QItemDelegate with a changed
 * palette. The name column is drawn here: check box, a folder icon for folders and the
 * middle-elided name. editorEvent toggles CheckStateRole on a click in the box or on Space.
 * checkRect is static, so the page's double-click filter hit-tests the same box.
 */
#include "gui/widgets/fileitemdelegate.h"

#include "core/tvfiles/tvfilemodel.h"
#include "gui/widgets/hidpipixmap.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

FileItemDelegate::FileItemDelegate(QObject *parent) : QItemDelegate(parent) {}

QRect FileItemDelegate::checkRect(const QStyleOptionViewItem &option)
{
    const QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, option.widget);
    const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, option.widget);
    // The box sits 6 px from the cell's left edge and is centred vertically.
    return QRect(option.rect.x() + 6, option.rect.y() + (option.rect.height() - h) / 2, w, h);
}

void FileItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    // Selection paints white, and selected text keeps the item's own foreground colour (or the
    // normal text colour), so a selected row is not recoloured.
    opt.palette.setColor(QPalette::Highlight, Qt::white);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    opt.palette.setColor(QPalette::HighlightedText, foreground.canConvert<QBrush>()
                                                        ? foreground.value<QBrush>().color()
                                                        : opt.palette.color(QPalette::Text));
    if (index.column() != TvFileModel::NameColumn) {
        QItemDelegate::paint(painter, opt, index);
        return;
    }

    const QRect r = opt.rect;
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The name column fills its own selection background, since it is not painted by
    // QItemDelegate.
    if (opt.state & QStyle::State_Selected)
        painter->fillRect(r, opt.palette.color(QPalette::Highlight));
    // Any state but Unchecked, PartiallyChecked included, draws as checked.
    const bool checked = index.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
    painter->drawPixmap(checkRect(opt),
                        hiDpiPixmap(checked ? QStringLiteral(":/images/manage/rect_check.png")
                                            : QStringLiteral(":/images/manage/rect_idle.png")));
    // The folder icon is 16 by 16 at x + 22, between the box and the text.
    if (index.data(TvFileModel::IsFolderRole).toBool())
        painter->drawPixmap(QRect(r.x() + 22, r.y() + (r.height() - 16) / 2, 16, 16),
                            hiDpiPixmap(QStringLiteral(":/images/capture/folder")));
    // Text starts at x + 40. For a 530-pixel cell it is 477 wide; for 100, 47 is under 70, so it
    // becomes 61.
    int width = r.width() - 53;
    if (width < 70)
        width = r.width() - 39;
    QFont font = painter->font();
    font.setPointSize(9);
    painter->setFont(font);
    painter->setPen(opt.palette.color(QPalette::Text));
    const QRect text(r.x() + 40, r.y() + (r.height() - 13) / 2, width, 13);
    const QString name = index.data(Qt::DisplayRole).toString();
    // Taller than the box's 13 px: descenders of a 9-point font stay whole.
    painter->drawText(text.adjusted(0, -3, 0, 3), Qt::AlignLeft | Qt::AlignVCenter,
                      painter->fontMetrics().elidedText(name, Qt::ElideMiddle, width));
    painter->restore();
}

bool FileItemDelegate::editorEvent(QEvent *event, QAbstractItemModel *model,
                                   const QStyleOptionViewItem &option, const QModelIndex &index)
{
    // Only checkable items take clicks or keys; the rest go to the view.
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // Other buttons, and clicks outside the box, go on to the view, so a row can still be
        // selected or double-clicked.
        if (mouse->button() != Qt::LeftButton || !checkRect(option).contains(mouse->pos()))
            return false;
        // The release that ends each click toggles; the double click itself does not.
        if (event->type() == QEvent::MouseButtonDblClick)
            return true;
        break;
    }
    case QEvent::KeyPress: {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key != Qt::Key_Space && key != Qt::Key_Select)
            return false;
        break;
    }
    default:
        // Every other event passes on without toggling.
        return false;
    }
    const bool checked = index.data(Qt::CheckStateRole).toInt() != Qt::Unchecked;
    // Checked and PartiallyChecked both turn Unchecked; Unchecked turns Checked. The event counts
    // as handled only if the model accepts it.
    return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}
