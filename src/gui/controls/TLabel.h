#pragma once

#include <QLabel>

namespace dialmera {

// Windowless text: opaque (painting its colour) or transparent, sizing itself to its text unless fixed.
// A press that no handler takes goes on to the control below, as it would through a windowless control.
class TLabel : public QLabel {
    Q_OBJECT
public:
    TLabel(QWidget* parent, const QString& name, QPoint place, const QString& text = {});

    // Fixed size: the label keeps this size whatever its text.
    void SetFixedGeometry(const QRect& geometry);
    // Opaque, in a colour of its own, or without one in its window's colour.
    void SetOpaque(const QColor& color);
    void SetOpaque();
    void SetFontColor(const QColor& color);
    void SetText(const QString& text);
    // The blanks in the text stand for a control lying on the label: the text after them begins at x.
    void SetGapEnd(int x);
    // What a press by an assistive tool does: a left click on the label.
    void Press();

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseMove(QPoint pos);
    void MouseUp(Qt::MouseButton button, QPoint pos);
    void Click();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    bool AutoSize = true;
    int GapEnd = -1;
};

} // namespace dialmera
