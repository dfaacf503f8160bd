#include "controls/TStringGrid.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>

namespace dialmera {

TStringGrid::TStringGrid(QWidget* parent, const QString& name, const QRect& geometry, const QList<int>& colWidths,
                         int rowCount, int rowHeight)
    : QTableWidget(rowCount, static_cast<int>(colWidths.size()), parent), RowHeight(rowHeight) {
    setObjectName(name);
    setGeometry(geometry);
    setMouseTracking(true);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    // Each section holds its cell and the one-pixel line after it.
    verticalHeader()->setMinimumSectionSize(1);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setDefaultSectionSize(rowHeight + 1);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < colWidths.size(); ++c)
        setColumnWidth(c, colWidths[c] + 1);
    setWordWrap(false);
    setTextElideMode(Qt::ElideNone);
}

void TStringGrid::SetRowCount(int rows) {
    setRowCount(rows);
    KeepCurrentOffFixed();
}

void TStringGrid::KeepCurrentOffFixed() {
    const QModelIndex current = currentIndex();
    if (current.isValid() && !Fixed(current.column(), current.row()))
        return;
    if (rowCount() > FixedRows && columnCount() > FixedCols)
        setCurrentCell(FixedRows, std::max(FixedCols, current.isValid() ? current.column() : 0));
}

void TStringGrid::CommitEdit() {
    if (state() != QAbstractItemView::EditingState)
        return;
    if (QWidget* editor = indexWidget(currentIndex())) {
        commitData(editor);
        closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
}

QModelIndex TStringGrid::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    const QModelIndex next = QTableWidget::moveCursor(action, modifiers);
    if (!next.isValid() || !Fixed(next.column(), next.row()))
        return next;
    return currentIndex().isValid() && !Fixed(currentIndex().column(), currentIndex().row()) ? currentIndex()
                                                                                             : QModelIndex();
}

QTableWidgetItem* TStringGrid::ItemAt(int col, int row) {
    QTableWidgetItem* it = item(row, col);
    if (!it) {
        it = new QTableWidgetItem;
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
    return it ? it->text() : QString();
}

void TStringGrid::SetCell(int col, int row, const QString& text) {
    ItemAt(col, row)->setText(text);
}

void TStringGrid::SetFixed(int fixedRows, int fixedCols, const QColor& fixedColor) {
    FixedRows = fixedRows;
    FixedCols = fixedCols;
    FixedBackground = fixedColor;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (r < FixedRows || c < FixedCols)
                StyleItem(ItemAt(c, r), c, r);
    KeepCurrentOffFixed();
}

void TStringGrid::SetFixedColor(const QColor& color) {
    SetFixed(FixedRows, FixedCols, color);
}

void TStringGrid::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->position().toPoint());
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
