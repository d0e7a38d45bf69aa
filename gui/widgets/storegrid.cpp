#include "gui/widgets/storegrid.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollBar>

StoreGrid::StoreGrid(QWidget *parent) : QTableWidget(parent)
{
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Tab goes from a cell's install button to the next one, not to a cell.
    setTabKeyNavigation(false);
}

int StoreGrid::madeCells() const
{
    int n = 0;
    for (int row = 0; row < rowCount(); ++row) {
        for (int column = 0; column < columnCount(); ++column)
            n += cellWidget(row, column) ? 1 : 0;
    }
    return n;
}

void StoreGrid::reset()
{
    QTableWidget::reset();
    m_first = 0;
    m_last = -1;
    m_focusCell = QPersistentModelIndex();
    m_keyCell = QPersistentModelIndex();
}

void StoreGrid::updateEditorGeometries()
{
    placeRows();
}

void StoreGrid::scrollContentsBy(int dx, int dy)
{
    if (dx != 0 || verticalScrollMode() != ScrollPerPixel) {
        QTableWidget::scrollContentsBy(dx, dy);
        placeRows();
        return;
    }
    // Scrolling the viewport would move every cell widget, hidden or not;
    // only the shown ones need a new place.
    verticalHeader()->setOffset(verticalScrollBar()->value());
    placeRows();
    viewport()->update();
}

void StoreGrid::keyPressEvent(QKeyEvent *event)
{
    // Keys come up from a cell's focused button. The first key after the
    // focus came to a cell moves from that cell, not from the grid's first
    // one (Qt would spend it on making the top left cell current); the keys
    // after it go on from where the one before left the current cell.
    const QModelIndex focused = focusedCell();
    if (focused.isValid() && focused != m_keyCell) {
        m_keyCell = focused;
        selectionModel()->setCurrentIndex(focused, QItemSelectionModel::NoUpdate);
    }
    QTableWidget::keyPressEvent(event);
}

QModelIndex StoreGrid::focusedCell() const
{
    // The cell widget is the focus widget's ancestor that sits on the viewport;
    // it covers its cell, also when it is kept shown outside the view.
    const QWidget *cell = QApplication::focusWidget();
    while (cell && cell->parentWidget() != viewport())
        cell = cell->parentWidget();
    return cell ? indexAt(cell->geometry().center()) : QModelIndex();
}

bool StoreGrid::holdsFocus(const QWidget *cell)
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == cell || cell->isAncestorOf(focus));
}

void StoreGrid::placeRows()
{
    const int rows = rowCount();
    int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first < 0)
        first = 0;
    if (last < 0)
        last = rows - 1;
    first = qMax(0, first - 1);
    last = qMin(rows - 1, last + 1);

    if (m_focusCell.isValid()) {
        QWidget *cell = indexWidget(m_focusCell);
        const int row = m_focusCell.row();
        if (cell && holdsFocus(cell) && (row < first || row > last)) {
            cell->setGeometry(visualRect(m_focusCell));
        } else {
            if (cell && (row < first || row > last))
                cell->hide();
            m_focusCell = QPersistentModelIndex();
        }
    }
    for (int row = m_first; row <= m_last && row < rows; ++row) {
        if (row >= first && row <= last)
            continue;
        for (int column = 0; column < columnCount(); ++column) {
            QWidget *cell = cellWidget(row, column);
            if (!cell)
                continue;
            if (holdsFocus(cell)) {
                m_focusCell = model()->index(row, column);
                cell->setGeometry(visualRect(m_focusCell));
            } else {
                cell->hide();
            }
        }
    }
    m_first = first;
    m_last = last;
    for (int row = first; row <= last; ++row) {
        for (int column = 0; column < columnCount(); ++column) {
            QWidget *cell = cellWidget(row, column);
            if (!cell && m_maker && (cell = m_maker(row, column)))
                setCellWidget(row, column, cell);
            if (cell) {
                cell->setGeometry(visualRect(model()->index(row, column)));
                cell->show();
            }
        }
    }
}
