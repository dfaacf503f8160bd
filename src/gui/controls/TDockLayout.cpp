/*
 * Stacks docked widgets against the upper and lower edges of the parent and leaves the space
 * between them to client entries. Dock records a widget's height at that moment, and setGeometry
 * works from the recorded heights, skipping empty items such as hidden widgets.
 */
#include "gui/controls/TDockLayout.h"

#include <QWidget>
#include <algorithm>

namespace dialmera {

TDockLayout::TDockLayout(QWidget* parent) : QLayout(parent) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    setSizeConstraint(QLayout::SetNoConstraint);
}

TDockLayout::~TDockLayout() {
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void TDockLayout::Dock(QWidget* widget, TAlign align) {
    addChildWidget(widget);
    // Size the widget before docking it: a later change of its height is not read.
    Items.append({new QWidgetItem(widget), align, widget->height()});
    invalidate();
}

void TDockLayout::addItem(QLayoutItem* item) {
    Items.append({item, TAlign::Client, 0});
}

QLayoutItem* TDockLayout::itemAt(int index) const {
    return index >= 0 && index < Items.size() ? Items[index].item : nullptr;
}

QLayoutItem* TDockLayout::takeAt(int index) {
    if (index < 0 || index >= Items.size())
        return nullptr;
    return Items.takeAt(index).item;
}

QSize TDockLayout::sizeHint() const {
    return parentWidget() ? parentWidget()->size() : QSize();
}

void TDockLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    int top = rect.top();
    int bottom = rect.bottom() + 1;
    for (const Entry& e : Items) {
        if (e.item->isEmpty() || e.align != TAlign::Top)
            continue;
        const int h = e.height;
        e.item->setGeometry(QRect(rect.left(), top, rect.width(), h));
        top += h;
    }
    // Walked backwards, so the last one added lies lowest. In a rectangle 100 high from y 0, with
    // 16 taken at the top and bottoms of 20 and then 10, the 10 lands at y 90, the 20 at y 70, and
    // the client gets 54 from y 16.
    for (auto it = Items.crbegin(); it != Items.crend(); ++it) {
        if (it->item->isEmpty() || it->align != TAlign::Bottom)
            continue;
        const int h = it->height;
        bottom -= h;
        it->item->setGeometry(QRect(rect.left(), bottom, rect.width(), h));
    }
    for (const Entry& e : Items) {
        if (!e.item->isEmpty() && e.align == TAlign::Client)
            e.item->setGeometry(QRect(rect.left(), top, rect.width(), std::max(0, bottom - top)));
    }
}

} // namespace dialmera
