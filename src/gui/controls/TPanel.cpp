/*
 * Draws a captioned, bevelled rectangle and turns mouse and Space presses into the same MouseDown
 * and MouseUp signals, so that one set of handlers serves both. An assistive press joins them
 * unless a press handler was given. The panel does not change its bevel on a press; that is left
 * to the connected handlers. SpaceDown pairs a Space press with its release, and losing the focus
 * clears it.
 */
#include "gui/controls/TPanel.h"

#include "gui/controls/Accessible.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace dialmera {

TPanel::TPanel(QWidget* parent, const QString& name, const QRect& geometry, const QString& caption)
    : QWidget(parent), CaptionText(caption) {
    setObjectName(name);
    setGeometry(geometry);
    setMouseTracking(true);
    InstallAccessibleControls();
}

void TPanel::SetCaption(const QString& caption) {
    // An unchanged caption ends here, so it causes neither a repaint nor an announcement.
    if (caption == CaptionText)
        return;
    CaptionText = caption;
    update();
    AnnounceNameChange(this);
}

void TPanel::SetTakesFocus(bool takes) {
    // By Tab only: a click leaves the focus where it was, so that a number being typed is not taken as
    // left when a button is clicked.
    setFocusPolicy(takes ? Qt::TabFocus : Qt::NoFocus);
}

void TPanel::Press() {
    if (PressHandler) {
        PressHandler();
        return;
    }
    const QPoint centre = rect().center();
    emit MouseDown(Qt::LeftButton, centre);
    emit MouseUp(Qt::LeftButton, centre);
}

void TPanel::SetBevel(TBevel bevel) {
    BevelState = bevel;
    update();
}

void TPanel::SetColor(const QColor& color) {
    // Kept out of the palette, so child controls do not inherit it; the font colour below goes
    // into the palette and does reach them.
    OwnColor = color;
    update();
}

void TPanel::SetFontColor(const QColor& color) {
    QPalette p = palette();
    p.setColor(QPalette::WindowText, color);
    setPalette(p);
}

void TPanel::SetLeftAligned(bool left) {
    AlignLeft = left;
    update();
}

void TPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    const QColor background = Color();
    p.fillRect(r, background);
    if (BevelState != TBevel::None) {
        const QColor light = background.lighter(150);
        const QColor dark = background.darker(160);
        const QColor topLeft = BevelState == TBevel::Raised ? light : dark;
        const QColor bottomRight = BevelState == TBevel::Raised ? dark : light;
        p.setPen(topLeft);
        p.drawLine(r.topLeft(), r.topRight());
        p.drawLine(r.topLeft(), r.bottomLeft());
        // Drawn second, so the two corners shared with the first pair of lines take this colour.
        p.setPen(bottomRight);
        p.drawLine(r.bottomLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomRight());
    }
    DrawCaption(p);
    if (hasFocus()) {
        QPen dotted(palette().color(QPalette::WindowText), 1, Qt::DotLine);
        p.setPen(dotted);
        // drawRect reaches one pixel past the rectangle's width and height, so 3 and -4 leave an
        // equal margin of three pixels on every side.
        p.drawRect(r.adjusted(3, 3, -4, -4));
    }
    if (auto* host = qobject_cast<const TPanel*>(parentWidget()); host && ShowsHostCaption) {
        // Moves the origin to the host's top left corner, so its caption falls on the same pixels
        // as in the host itself. On a panel at x 100, host text at x 110 is drawn at x 10.
        p.translate(-pos());
        host->DrawCaption(p);
    }
}

void TPanel::DrawCaption(QPainter& p) const {
    if (CaptionText.isEmpty())
        return;
    p.setPen(palette().color(QPalette::WindowText));
    p.setFont(font());
    const int flags = Qt::AlignVCenter | Qt::TextSingleLine | (AlignLeft ? Qt::AlignLeft : Qt::AlignHCenter);
    p.drawText(rect().adjusted(1, 0, -1, 0), flags, CaptionText);
}

void TPanel::mousePressEvent(QMouseEvent* event) {
    emit MouseDown(event->button(), event->position().toPoint());
    event->accept();
}

void TPanel::mouseMoveEvent(QMouseEvent* event) {
    emit MouseMove(event->position().toPoint());
    event->accept();
}

void TPanel::mouseReleaseEvent(QMouseEvent* event) {
    emit MouseUp(event->button(), event->position().toPoint());
    event->accept();
}

void TPanel::keyPressEvent(QKeyEvent* event) {
    // A key that a child control ignores travels up to its parent, so Space can arrive at a panel
    // that is no button; it is passed on.
    if (event->key() != Qt::Key_Space || focusPolicy() == Qt::NoFocus) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    // A held key repeats its press: the button goes down once.
    if (event->isAutoRepeat() || SpaceDown)
        return;
    // Set before the signal: a handler that moves the focus away clears it in focusOutEvent, and
    // setting it afterwards would leave it true.
    SpaceDown = true;
    emit MouseDown(Qt::LeftButton, rect().center());
}

void TPanel::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Space || focusPolicy() == Qt::NoFocus) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    // Only the release of a press this panel saw runs it.
    if (event->isAutoRepeat() || !SpaceDown)
        return;
    SpaceDown = false;
    emit MouseUp(Qt::LeftButton, rect().center());
}

void TPanel::focusOutEvent(QFocusEvent* event) {
    // The release will go elsewhere.
    SpaceDown = false;
    QWidget::focusOutEvent(event);
}

} // namespace dialmera
