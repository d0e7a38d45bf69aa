#pragma once

#include <QItemDelegate>

// Paints a cell of the TV app grid from the AppItemInfo it carries: check
// box, icon, name and size; a click on the check box (or Space) toggles the
// record's check mark.
class AppItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit AppItemDelegate(QObject *parent = nullptr);

    // Where the check box of a cell lies: the style's indicator size, 12 px
    // from the cell's left edge, centred vertically.
    static QRect checkRect(const QStyleOptionViewItem &option);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
