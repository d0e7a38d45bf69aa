#pragma once

#include <QPersistentModelIndex>
#include <QTableWidget>

// A grid of cell widgets that may grow to thousands of cells, such as the
// store's. Qt places and shows every cell widget of a grid whenever it lays
// out, and moves them all whenever it scrolls, so each page added to a long
// grid cost more than the one before. This grid shows only the cell widgets
// of the rows in view (and one row beyond each edge); the others stay hidden
// until scrolled to. Scrolling repaints the view instead of moving every
// widget.
class StoreGrid : public QTableWidget
{
    Q_OBJECT
public:
    explicit StoreGrid(QWidget *parent = nullptr);

    // setCellWidget() for a widget made with the viewport as its parent: one
    // away from the view stays hidden.
    void placeCell(int row, int column, QWidget *cell);

    void reset() override;

protected:
    void updateEditorGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeRows();
    QModelIndex focusedCell() const;
    bool inView(int row) const { return row >= m_first && row <= m_last; }
    static bool holdsFocus(const QWidget *cell);

    int m_first = 0; // the rows whose cell widgets are shown
    int m_last = -1;
    // A cell scrolled away while it holds the keyboard focus stays shown
    // (outside the view) until the focus leaves it: hiding it would hand the
    // focus on, and the grid would scroll back to wherever that went.
    QPersistentModelIndex m_focusCell;
    // The focused cell that keys last started from.
    QPersistentModelIndex m_keyCell;
};
