#pragma once

#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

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
    // A panel without a colour of its own takes its window's.
    void SetColor(const QColor& color);
    QColor Color() const { return OwnColor.value_or(palette().color(QPalette::Window)); }
    void SetFontColor(const QColor& color);
    void SetLeftAligned(bool left);
    bool LeftAligned() const { return AlignLeft; }
    // A panel lying on the caption of the panel that holds it (a divider of a status bar) lets that
    // caption show through, so that no part of the text is hidden under it.
    void SetShowsHostCaption(bool shows) { ShowsHostCaption = shows; }
    // A panel that acts as a button: Tab (not a click) gives it the focus, a dotted frame shows the focus, and Space
    // pressed and released there is a press and release of the left button on it.
    void SetTakesFocus(bool takes);
    // What a press by an assistive tool does: the handler given, or else a left click on the panel.
    void SetPressHandler(std::function<void()> handler) { PressHandler = std::move(handler); }
    void Press();

signals:
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseMove(QPoint pos);
    void MouseUp(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void DrawCaption(QPainter& p) const;

    QString CaptionText;
    TBevel BevelState = TBevel::Raised;
    std::optional<QColor> OwnColor;
    bool AlignLeft = false;
    bool ShowsHostCaption = false;
    bool SpaceDown = false; // Space was pressed on the panel and is not yet released
    std::function<void()> PressHandler;
};

} // namespace dialmera
