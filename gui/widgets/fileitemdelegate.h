#pragma once

#include <QItemDelegate>

// Paints the TV file listing: the first column by hand (check box, a folder
// icon for folders, the name), the others as usual; a selected row looks like
// any other. A click on the check box (or Space) toggles the row's check.
class FileItemDelegate : public QItemDelegate
{
    Q_OBJECT
public:
    explicit FileItemDelegate(QObject *parent = nullptr);

    // The check box of a first-column cell: the style's indicator size, 6 px
    // from the cell's left edge, centred vertically.
    static QRect checkRect(const QStyleOptionViewItem &option);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
