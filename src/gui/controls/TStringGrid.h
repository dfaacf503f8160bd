#pragma once

#include <QTableWidget>

namespace dialmera {

// A table of text cells addressed by column and row, with fixed (header) rows and columns drawn in
// their own colour. Row 0 of a grid with one fixed row is its header row.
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

    void SetFixed(int fixedRows, int fixedCols, const QColor& fixedColor);
    void SetFixedColor(const QColor& color);
    QColor FixedColor() const { return FixedBackground; }

    // Puts the text of a cell being edited into the cell.
    void CommitEdit();

    // The selected row, never a fixed one; -1 only while the grid has no row that is not fixed.
    int Row() const { return currentRow(); }

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseMove(QPoint pos);

protected:
    // Fixed cells are headings: neither a click nor a key makes one of them current.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QTableWidgetItem* ItemAt(int col, int row);
    void StyleItem(QTableWidgetItem* item, int col, int row) const;
    bool Fixed(int col, int row) const { return row < FixedRows || col < FixedCols; }
    // Makes the first cell that is not fixed current when the current cell is fixed or gone.
    void KeepCurrentOffFixed();

    int FixedRows = 0;
    int FixedCols = 0;
    int RowHeight;
    QColor FixedBackground;
};

} // namespace dialmera
