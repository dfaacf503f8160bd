#pragma once

#include <QWidget>

namespace dialmera {

enum class TBevel { None, Raised, Lowered };

// A rectangle with a one-line caption and an outer bevel that shows its state: flat, raised, lowered.
// Its mouse events go to handlers connected to its signals; a press on a panel stays with the panel.
class TPanel : public QWidget {
    Q_OBJECT
public:
    TPanel(QWidget* parent, const QString& name, const QRect& geometry, const QString& caption = {});

    QString Caption() const { return CaptionText; }
    void SetCaption(const QString& caption);
    TBevel Bevel() const { return BevelState; }
    void SetBevel(TBevel bevel);
    void SetColor(const QColor& color);
    QColor Color() const { return Background; }
    void SetFontColor(const QColor& color);
    void SetLeftAligned(bool left);
    bool LeftAligned() const { return AlignLeft; }

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseMove(QPoint pos);
    void MouseUp(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString CaptionText;
    TBevel BevelState = TBevel::Raised;
    QColor Background;
    bool AlignLeft = false;
};

} // namespace dialmera
