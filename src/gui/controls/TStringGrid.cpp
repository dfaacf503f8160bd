/*
 * Adds fixed rows and columns to a table widget, with cells named column first, the reverse of
 * Qt's order. Fixed rows stay in the model, but the table hides them and a band in the header's
 * place paints them, so row numbers still count them. After the row count or the fixed counts
 * change, PlaceFixedRows matches the hidden rows and the band to them, and KeepCurrentOffFixed
 * then moves the current cell if needed. Tab walks the cells that TakesInput accepts; when none is
 * left in its direction, the focus leaves the grid.
 */
#include "gui/controls/TStringGrid.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace dialmera {

// The band of fixed rows above the scrolling ones. It takes the place of the grid's column heading, so
// that it lies above the rows, follows the columns' widths and the sideways scrolling, and never scrolls
// down with the rows; what it shows are the grid's own fixed rows.
class TFixedRows : public QHeaderView {
public:
    explicit TFixedRows(TStringGrid* grid) : QHeaderView(Qt::Horizontal, grid), Grid(grid) {
        setSectionsClickable(false);
        setSectionResizeMode(QHeaderView::Fixed);
        setMouseTracking(true);
    }

    QSize sizeHint() const override {
        // Uses the same row pitch as PaintFixedRows: two fixed rows of 18 pixels make a band 38
        // high.
        return {QHeaderView::sizeHint().width(), Grid->FixedRows * (Grid->RowHeight + 1)};
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(viewport());
        Grid->PaintFixedRows(p, event->rect());
    }
    // A press or a move here is one on the grid, as it is on any of its cells.
    void mousePressEvent(QMouseEvent* event) override {
        emit Grid->MouseDown(event->button(), InCells(event));
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        emit Grid->MouseMove(InCells(event));
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }

private:
    // Where the mouse is, as the grid's cells place it (above them here).
    QPoint InCells(const QMouseEvent* event) const {
        return Grid->viewport()->mapFromGlobal(event->globalPosition().toPoint());
    }

    TStringGrid* Grid;
};

TStringGrid::TStringGrid(QWidget* parent, const QString& name, const QRect& geometry, const QList<int>& colWidths,
                         int rowCount, int rowHeight)
    : QTableWidget(rowCount, static_cast<int>(colWidths.size()), parent), RowHeight(rowHeight) {
    setObjectName(name);
    setGeometry(geometry);
    setMouseTracking(true);
    // Installed before any column is sized, because the header itself holds the section sizes.
    setHorizontalHeader(new TFixedRows(this));
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Each section holds its cell and the one-pixel line after it.
    verticalHeader()->setMinimumSectionSize(1);
    // With the style's own minimum, a narrower column would be widened to it.
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight + 1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < colWidths.size(); ++c)
        setColumnWidth(c, colWidths[c] + 1);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
    // The band shows what the fixed rows hold.
    connect(model(), &QAbstractItemModel::dataChanged, this, [this](const QModelIndex& topLeft) {
        // The first row of the range is enough: a range that touches a fixed row also begins in
        // one.
        if (topLeft.row() < FixedRows)
            horizontalHeader()->viewport()->update();
    });
}

void TStringGrid::SetRowCount(int rows) {
    setRowCount(rows);
    PlaceFixedRows();
    KeepCurrentOffFixed();
}

void TStringGrid::PlaceFixedRows() {
    for (int r = 0; r < rowCount(); ++r)
        setRowHidden(r, r < FixedRows);
    horizontalHeader()->setVisible(FixedRows > 0);
    horizontalHeader()->updateGeometry();
    // Lays out the header from its size hint and moves the viewport below it, so the band's
    // visibility must be settled first.
    updateGeometries();
    horizontalHeader()->viewport()->update();
}

void TStringGrid::PaintFixedRows(QPainter& p, const QRect& exposed) const {
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // The option describes the grid as a whole; a fixed cell shows no selection, focus or hover.
    option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus | QStyle::State_MouseOver);
    const QColor lines =
        QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
    for (int row = 0; row < std::min(FixedRows, rowCount()); ++row) {
        const int top = row * (RowHeight + 1);
        for (int col = 0; col < columnCount(); ++col) {
            if (isColumnHidden(col))
                continue;
            // As the grid draws a cell: the cell, then the lines after it and under it.
            const QRect cell(columnViewportPosition(col), top, columnWidth(col) - 1, RowHeight);
            // The test includes the lines after and under the cell, so that they are redrawn even
            // when only they are exposed.
            if (!cell.adjusted(0, 0, 1, 1).intersects(exposed))
                continue;
            option.rect = cell;
            itemDelegate()->paint(&p, option, model()->index(row, col, rootIndex()));
            p.setPen(lines);
            p.drawLine(cell.topRight() + QPoint(1, 0), cell.bottomRight() + QPoint(1, 1));
            p.drawLine(cell.bottomLeft() + QPoint(0, 1), cell.bottomRight() + QPoint(1, 1));
        }
    }
}

// Gives the visible part of a cell in the grid widget's own coordinates, not the viewport's. A
// fixed row is looked up in the band, any other through visualRect, which knows nothing of hidden
// rows. A cell scrolled wholly out of sight gives an empty rectangle.
QRect TStringGrid::CellRect(int col, int row) const {
    if (row < FixedRows) {
        const QHeaderView* band = horizontalHeader();
        if (band->isHidden())
            return {};
        const QRect cell(columnViewportPosition(col), row * (RowHeight + 1), columnWidth(col) - 1, RowHeight);
        return QRect(band->viewport()->mapTo(this, cell.topLeft()), cell.size()).intersected(band->geometry());
    }
    const QRect cell = visualRect(model()->index(row, col, rootIndex()));
    if (!cell.isValid())
        return {};
    return QRect(viewport()->mapTo(this, cell.topLeft()), cell.size()).intersected(viewport()->geometry());
}

void TStringGrid::KeepCurrentOffFixed() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && !Fixed(current.column(), current.row()))
        return;
    // Goes to the first free row and keeps the column where it is free. With two fixed rows and
    // one fixed column, a current cell at column 3, row 0 moves to column 3, row 2, and one at
    // column 0 moves to column 1. With no free cell, the current one stays.
    if (rowCount() > FixedRows && columnCount() > FixedCols)
        setCurrentCell(FixedRows, std::max(FixedCols, current.isValid() ? current.column() : 0));
}

void TStringGrid::CommitEdit() {
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        // Stores the typed text before the editor closes, since closing alone would drop it;
        // NoHint keeps the current cell where it is.
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

bool TStringGrid::TakesInput(int col, int row) const {
    if (Fixed(col, row) || isRowHidden(row) || isColumnHidden(col))
        return false;
    const Qt::ItemFlags flags = model()->flags(model()->index(row, col, rootIndex()));
    if (!(flags & Qt::ItemIsEnabled))
        return false;
    // A grid without edit triggers is only navigated, so an enabled cell is enough; otherwise the
    // cell must be editable too.
    return editTriggers() == QAbstractItemView::NoEditTriggers || (flags & Qt::ItemIsEditable);
}

QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action == MoveNext || action == MovePrevious) {
        const QModelIndex from = currentIndex();
        if (!from.isValid())
            return {};
        const int step = action == MoveNext ? 1 : -1;
        const int cols = columnCount();
        // Counts cells in reading order, so a step past a row's end enters the next row: with 4
        // columns, column 3 of row 2 is 11, and the step to 12 gives column 0 of row 3. It does
        // not wrap at either end; the invalid index returned then is what TabLeaves and
        // closeEditor test for.
        for (int i = from.row() * cols + from.column() + step; i >= 0 && i < rowCount() * cols; i += step)
            if (TakesInput(i % cols, i / cols))
                return model()->index(i / cols, i % cols, rootIndex());
        return {};
    }
    const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    if (!next.isValid() || !Fixed(next.column(), next.row()))
        return next;
    // A move that would land on a fixed cell, such as Left from the first free column, stays where
    // it is.
    return currentIndex().isValid() && !Fixed(currentIndex().column(), currentIndex().row()) ? currentIndex()
                                                                                             : QModelIndex();
}

// True when Tab or Shift+Tab finds no further cell that takes input. Combinations with Ctrl or Alt
// are left to the table's own handling.
bool TStringGrid::TabLeaves(const QKeyEvent* event) {
    if (!tabKeyNavigation() || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    const bool back =
        event->key() == Qt::Key_Backtab || (event->key() == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier));
    if (event->key() != Qt::Key_Tab && event->key() != Qt::Key_Backtab)
        return false;
    return !moveCursor(back ? MovePrevious : MoveNext, event->modifiers()).isValid();
}

void TStringGrid::keyPressEvent(QKeyEvent* event) {
    // Ignored, the key goes to the focus chain instead of opening the cell's editor.
    if (TabLeaves(event)) {
        event->ignore();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void TStringGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    const bool next = hint == QAbstractItemDelegate::EditNextItem;
    if ((next || hint == QAbstractItemDelegate::EditPreviousItem) &&
        !moveCursor(next ? MoveNext : MovePrevious, Qt::NoModifier).isValid()) {
        // With no cell left to edit, the editor closes without a move and the focus goes on in the
        // same direction. The scroll area's function is named because the item view's own would
        // offer Tab to the cells again.
        QTableWidget::closeEditor(editor, QAbstractItemDelegate::NoHint);
        QAbstractScrollArea::focusNextPrevChild(next);
        return;
    }
    QTableWidget::closeEditor(editor, hint);
}

QTableWidgetItem* TStringGrid::ItemAt(int col, int row) {
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
        // Styled before it joins the table, so the styling itself sends no change signals; setItem
        // then hands the item over to the table.
        StyleItem(it, col, row);
        setItem(row, col, it);
    }
    return it;
}

void TStringGrid::StyleItem(QTableWidgetItem* item, int col, int row) const {
    if (row < FixedRows || col < FixedCols) {
        item->setBackground(FixedBackground);
        item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEditable));
    }
}

QString TStringGrid::Cell(int col, int row) const {
    const QTableWidgetItem* it = item(row, col);
    // Reading does not create the item, unlike SetCell and SetEditable, which go through ItemAt.
    return it ? it->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
    ItemAt(col, row)->setText(text);
}

void TStringGrid::SetEditable(int col, int row, bool editable) {
    QTableWidgetItem* it = ItemAt(col, row);
    it->setFlags(editable ? it->flags() | Qt::ItemIsEditable : it->flags() & ~Qt::ItemIsEditable);
}

void TStringGrid::SetFixed(int fixedRows, int fixedCols, const QColor& fixedColor) {
    // The counts and the colour come first, because StyleItem and the band's size hint read them.
    // The loop creates missing items too, so that an empty fixed cell also gets its background.
    FixedRows = fixedRows;
    FixedCols = fixedCols;
    FixedBackground = fixedColor;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (r < FixedRows || c < FixedCols)
                StyleItem(ItemAt(c, r), c, r);
    PlaceFixedRows();
    KeepCurrentOffFixed();
}

void TStringGrid::SetFixedColor(const QColor& color) {
    SetFixed(FixedRows, FixedCols, color);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->position().toPoint());
    // Looked up after the signal, so it reflects whatever a handler changed. A press on a fixed
    // column ends here and neither selects nor moves the current cell; presses on fixed rows come
    // through the band.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid() && Fixed(at.column(), at.row())) {
        event->accept();
        return;
    }
    QTableWidget::mousePressEvent(event);
}

void TStringGrid::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event->position().toPoint());
    QTableWidget::mouseMoveEvent(event);
}

} // namespace dialmera
