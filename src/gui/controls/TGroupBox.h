#pragma once

#include <QGroupBox>

namespace dialmera {

// A framed container without a caption, in the colour of what holds it: an etched line round its
// edge and nothing filled, so that the opaque labels on it (in the window's colour) show no box.
class TGroupBox : public QGroupBox {
    Q_OBJECT
public:
    TGroupBox(QWidget* parent, const QString& name, const QRect& geometry);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace dialmera
