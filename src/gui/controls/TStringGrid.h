#pragma once

#include <QTableWidget>

namespace dialmera {

// A table of text cells addressed by column and row, with fixed (header) rows and columns drawn in
// their own colour. Row 0 of a grid with one fixed row is its header row. The fixed rows stay at the top
// while the rows below them scroll.
class TStringGrid : public QTableWidget {
    Q_OBJECT
public:
    TStringGrid(QWidget* parent, const QString& name, const QRect& geometry, const QList<int>& colWidths, int rowCount,
                int rowHeight);

    int ColCount() const { return columnCount(); }
    int RowCount() const { return rowCount(); }
    void SetRowCount(int rows);

    QString Cell(int col, int row) const;
    void SetCell(int col, int row, const QString& text);
    // A cell that cannot be edited is also passed over by Tab.
    void SetEditable(int col, int row, bool editable);

    void SetFixed(int fixedRows, int fixedCols, const QColor& fixedColor);
    void SetFixedColor(const QColor& color);
    QColor FixedColor() const { return FixedBackground; }
    int FixedRowCount() const { return FixedRows; }

    // Where a cell is drawn now, in the grid's own coordinates (fixed rows included); empty when the cell
    // is scrolled out of sight.
    QRect CellRect(int col, int row) const;

    // Puts the text of a cell being edited into the cell.
    void CommitEdit();

    // The selected row, never a fixed one; -1 only while the grid has no row that is not fixed.
    int Row() const { return currentRow(); }

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseMove(QPoint pos);

protected:
    // Fixed cells are headings: neither a click nor a key makes one of them current. Tab and Shift+Tab go
    // through the cells that take input in reading order, from the end of a row to the next one.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // Past the last cell that takes input Tab goes on to the next control, and Shift+Tab before the first
    // one to the control before, from a cell as from its editor.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TFixedRows;
    // The Tab or Shift+Tab of this key event that has no cell to go to in the grid.
    bool TabLeaves(const QKeyEvent* event);
    QTableWidgetItem* ItemAt(int col, int row);
    void StyleItem(QTableWidgetItem* item, int col, int row) const;
    bool Fixed(int col, int row) const { return row < FixedRows || col < FixedCols; }
    // A cell that Tab stops at.
    bool TakesInput(int col, int row) const;
    // Makes the first cell that is not fixed current when the current cell is fixed or gone.
    void KeepCurrentOffFixed();
    // The fixed rows are drawn by the band above the scrolling rows; the rows themselves are hidden there.
    void PlaceFixedRows();
    // Draws the fixed rows into the band, cell by cell as the grid draws its other cells.
    void PaintFixedRows(QPainter& painter, const QRect& exposed) const;

    int FixedRows = 0;
    int FixedCols = 0;
    int RowHeight;
    QColor FixedBackground;
};

} // namespace dialmera
