#pragma once

#include <QPersistentModelIndex>
#include <QTableWidget>

#include <functional>

// A grid of cell widgets that may grow to thousands of cells, such as the
// store's. Qt places and shows every cell widget of a grid whenever it lays
// out, and moves them all whenever it scrolls, so each page added to a long
// grid cost more than the one before. This grid makes a cell widget only when
// its row first comes into view (or one row beyond each edge), and shows only
// the cell widgets of the rows in view; the others stay hidden until scrolled
// to. Scrolling repaints the view instead of moving every widget. Rows have
// one fixed height (the header's default section size).
class StoreGrid : public QTableWidget
{
    Q_OBJECT
public:
    // The cell widget of a grid position, made with the viewport as its
    // parent; null for a position that has none.
    using CellMaker = std::function<QWidget *(int row, int column)>;

    explicit StoreGrid(QWidget *parent = nullptr);

    void setCellMaker(CellMaker maker) { m_maker = std::move(maker); }
    // How many cell widgets have been made.
    int madeCells() const;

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

    CellMaker m_maker;
    int m_first = 0; // the rows whose cell widgets are shown
    int m_last = -1;
    // A cell scrolled away while it holds the keyboard focus stays shown
    // (outside the view) until the focus leaves it: hiding it would hand the
    // focus on, and the grid would scroll back to wherever that went.
    QPersistentModelIndex m_focusCell;
    // The focused cell that keys last started from.
    QPersistentModelIndex m_keyCell;
};
