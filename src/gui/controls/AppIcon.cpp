#include "gui/controls/AppIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <memory>

namespace dialmera {

namespace {

// Draws the SVG for each request; a tray over D-Bus takes every listed size up to 64 pixels.
class TSvgIconEngine : public QIconEngine {
public:
    explicit TSvgIconEngine(std::shared_ptr<QSvgRenderer> renderer) : Renderer(std::move(renderer)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        Renderer->render(painter, QRectF(rect));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode, QIcon::State) override {
        if (size.isEmpty())
            return {};
        QPixmap pm(size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        Renderer->render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
        return pm;
    }

    // QIcon asks in the screen's pixels already (the size times the ratio), and sets the ratio itself.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal) override {
        return pixmap(size, mode, state);
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        return {{16, 16}, {22, 22}, {24, 24}, {32, 32}, {48, 48}, {64, 64}, {128, 128}};
    }

    QString key() const override { return QStringLiteral("dialmera-svg"); }
    QIconEngine* clone() const override { return new TSvgIconEngine(Renderer); }

private:
    std::shared_ptr<QSvgRenderer> Renderer;
};

} // namespace

QIcon AppIcon() {
    static const auto renderer = std::make_shared<QSvgRenderer>(QStringLiteral(":/icons/dialmera.svg"));
    return QIcon(new TSvgIconEngine(renderer));
}

} // namespace dialmera
