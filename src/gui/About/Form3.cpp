#include "gui/About/Form3.h"

#include "gui/controls/Accessible.h"
#include "gui/controls/Colors.h"
#include "gui/controls/EventHook.h"
#include "gui/controls/TGroupBox.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/WindowFont.h"
#include "platform/Desktop.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <cmath>
#include <optional>

namespace dialmera {

namespace {

// A line of text; without a colour of its own it is in the window's text colour.
TLabel* TextLine(QWidget* parent, const QString& name, const QRect& r, const QString& text, const QFont& font,
                 std::optional<quint32> color = std::nullopt) {
    auto* l = new TLabel(parent, name, r.topLeft());
    l->setFont(font);
    if (color)
        l->SetFontColor(TColor(*color));
    l->SetFixedGeometry(r);
    // Text wider than the fixed box breaks into further lines instead of being cut off at the
    // right, so a box needs the height for them: Label1 and Label3 get 26, twice the 13 of Label4.
    l->setWordWrap(true);
    l->SetText(text);
    return l;
}

// Only the top left corner of r is used: {136, 80, 113, 13} puts the link at 136, 80, and the 113
// x 13 has no effect.
TLabel* Link(QWidget* parent, const QString& name, const QRect& r, const QString& text) {
    QFont f = WindowFont(11, false);
    f.setUnderline(true);
    // A link sizes itself to the address it shows.
    auto* l = new TLabel(parent, name, r.topLeft());
    l->setFont(f);
    l->SetFontColor(TColor(Colors::Blue));
    l->SetText(text);
    l->setCursor(Qt::PointingHandCursor);
    return l;
}

// The picture, 81 x 97, drawn at its own size in the screen's pixels (ratio of them to one of the layout):
// a telephone finger wheel around a clock face, the cord running down from it.
QPixmap Picture(qreal ratio) {
    QPixmap pm(QSize(81, 97) * ratio);
    // With the ratio set, all drawing below stays in layout units: at ratio 2 the pixmap holds 162
    // x 194 pixels, yet the coordinates still run to 81 x 97.
    pm.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents, so it is filled before anything is painted.
    pm.fill(TColor(Colors::Panel));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = TColor(Colors::WindowText);
    p.setPen(QPen(ink, 1));
    // The half-unit offset centres the 1-wide pen on whole pixels at ratio 1, so the frame is
    // sharp and ends exactly at 81 and 97.
    p.drawRect(QRectF(0.5, 0.5, 80, 96));

    const QPointF centre(40.5, 38.5);
    p.setBrush(TColor(Colors::Button));
    p.setPen(QPen(ink, 2));
    p.drawEllipse(centre, 31, 31);
    // Ten finger holes from one o'clock round to the finger stop at four.
    p.setBrush(TColor(Colors::Window));
    p.setPen(QPen(ink, 1));
    for (int i = 0; i < 10; ++i) {
        // Angles run counter-clockwise from 60 to 60 + 28 * 9 = 312 degrees, which leaves a gap of
        // 108 degrees at the lower right for the finger stop. The sine is negated below because y
        // grows downwards. Neighbouring centres lie about 11.1 apart, so holes of radius 5 do not
        // overlap.
        const double angle = (60 + 28 * i) * M_PI / 180;
        p.drawEllipse(centre + QPointF(23 * std::cos(angle), -23 * std::sin(angle)), 5, 5);
    }
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre + QPointF(26, 14), centre + QPointF(33, 19)); // the finger stop
    // The clock face and its hands.
    p.setBrush(TColor(Colors::CaptionText));
    p.setPen(QPen(ink, 1.5));
    p.drawEllipse(centre, 13, 13);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre, centre + QPointF(0, -9));
    p.drawLine(centre, centre + QPointF(7, 3));
    // The cord.
    QPainterPath cord(QPointF(40.5, 70));
    cord.cubicTo(QPointF(20, 78), QPointF(61, 84), QPointF(40.5, 92));
    // Without this the path would be filled with the clock face's brush.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawPath(cord);
    return pm;
}

} // namespace

TForm3::TForm3(Desktop& desktop, WindowSystem& windowSystem)
    : TBorderlessWindow(windowSystem, QStringLiteral("Form3"), {275, 240}, TColor(Colors::AboutWindow), Qt::Dialog),
      Shell(desktop) {
    BuildLayout();
    BindHandlers();
}

void TForm3::BuildLayout() {
    setWindowTitle(QStringLiteral("О программе"));
    Capt = AddCaptionStrip(QStringLiteral("    О программе"));
    Zakr = AddStripButton(QStringLiteral("Zakr"), {261, 2, 12, 12}, QStringLiteral("x"));

    Panel2 = new TPanel(ClientArea(), QStringLiteral("Panel2"), {96, 208, 73, 25}, QStringLiteral("ОК"));

    GroupBox1 = new TGroupBox(ClientArea(), QStringLiteral("GroupBox1"), {0, 16, 275, 185});
    Docks()->Dock(GroupBox1, TAlign::Top);

    Image1 = new TLabel(GroupBox1, QStringLiteral("Image1"), {8, 16});
    Image1->SetFixedGeometry({8, 16, 81, 97});
    DrawPicture();

    Label6 = TextLine(GroupBox1, QStringLiteral("Label6"), {136, 16, 89, 33}, QStringLiteral("Dialmera. Version 2.0"),
                      WindowFont());
    Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1 = TextLine(GroupBox1, QStringLiteral("Label1"), {104, 48, 164, 26},
                      QStringLiteral("Автор: команда Dialmera"), WindowFont(), Colors::Maroon);
    Label2 = Link(GroupBox1, QStringLiteral("Label2"), {136, 80, 113, 13}, QString::fromLatin1(HomePageAddress));
    Label5 = Link(GroupBox1, QStringLiteral("Label5"), {136, 96, 127, 13}, QString::fromLatin1(MailAddress));
    Label3 = TextLine(GroupBox1, QStringLiteral("Label3"), {16, 120, 203, 26},
                      QStringLiteral("Написано на языке C++20 с библиотекой Qt 6"), WindowFont(), Colors::Teal);
    Label4 = TextLine(GroupBox1, QStringLiteral("Label4"), {104, 160, 165, 13}, QStringLiteral("Разработка: 2026 год"),
                      WindowFont(), Colors::Purple);
    // Puts the button above its sibling widgets, whatever order they were created in.
    Zakr->raise();

    SetAccessibleRole(Zakr, QAccessible::Button);
    Zakr->setAccessibleDescription(QStringLiteral("Закрыть"));
    SetAccessibleRole(Panel2, QAccessible::Button);
    Panel2->SetTakesFocus(true);
    // The window is not shown yet; Qt remembers the choice and gives the panel the focus when the
    // window becomes active.
    Panel2->setFocus();
    SetAccessibleRole(Label2, QAccessible::Link);
    SetAccessibleRole(Label5, QAccessible::Link);
    SetAccessibleRole(Image1, QAccessible::Graphic);
    Image1->setAccessibleName(QStringLiteral("Диск телефона вокруг часов"));
    // Reads the title back, so it has to come after setWindowTitle.
    setAccessibleName(windowTitle());
    SetAccessibleRole(this, QAccessible::Dialog);
}

void TForm3::BindHandlers() {
    connect(Zakr, &TPanel::MouseDown, this, &TForm3::ZakrMouseDown);
    connect(Zakr, &TPanel::MouseUp, this, &TForm3::ZakrMouseUp);
    connect(Panel2, &TPanel::MouseDown, this, &TForm3::Panel2MouseDown);
    connect(Panel2, &TPanel::MouseUp, this, &TForm3::Panel2MouseUp);
    connect(Label2, &TLabel::Click, this, &TForm3::Label2Click);
    connect(Label5, &TLabel::Click, this, &TForm3::Label5Click);
    connect(Label2, &TLabel::MouseMove, this, &TForm3::Label2MouseMove);
    connect(Label5, &TLabel::MouseMove, this, &TForm3::Label5MouseMove);
    // Moving off a link onto the group box is what turns it blue again.
    OnEvent(GroupBox1, QEvent::MouseMove, [this](QEvent*) { GroupBox1MouseMove(); });
    // Drawn again for the screen the window opens on, and when it moves to another.
    OnEvent(this, QEvent::Show, [this](QEvent*) { DrawPicture(); });
    OnEvent(this, QEvent::ScreenChangeInternal, [this](QEvent*) { DrawPicture(); });
}

void TForm3::DrawPicture() {
    const qreal ratio = devicePixelRatioF();
    // Painting is skipped while the ratio stays the same, so repeated shows cost nothing; the null
    // test lets the first call, from BuildLayout, draw.
    if (Image1->pixmap().isNull() || Image1->pixmap().devicePixelRatio() != ratio)
        Image1->setPixmap(Picture(ratio));
}

void TForm3::ZakrMouseDown(Qt::MouseButton button) {
    PressLook(Zakr, button, true);
}
void TForm3::ZakrMouseUp(Qt::MouseButton button) {
    // The press only changes the look; closing waits for the release and for PressLook to return
    // true.
    if (PressLook(Zakr, button, false))
        close();
}
void TForm3::Panel2MouseDown(Qt::MouseButton button) {
    PressLook(Panel2, button, true);
}
void TForm3::Panel2MouseUp(Qt::MouseButton button) {
    if (PressLook(Panel2, button, false))
        close();
}

void TForm3::FormKeyUp(int key) {
    // Return is the main keyboard's key and Enter the keypad's, so both are tested.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        close();
}

void TForm3::Label2Click() {
    // The constant has no scheme; without the prefix QUrl would read it as a relative path.
    Shell.Open(QUrl(QStringLiteral("https://") + QString::fromLatin1(HomePageAddress)));
}
void TForm3::Label5Click() {
    Shell.Open(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(MailAddress)));
}

// Each link's handler also resets the other one, since a fast pointer can cross the 3-pixel gap
// between them without a move event on the group box. So at most one link is red.
void TForm3::Label2MouseMove() {
    Label2->SetFontColor(TColor(Colors::Red));
    Label5->SetFontColor(TColor(Colors::Blue));
}
void TForm3::Label5MouseMove() {
    Label5->SetFontColor(TColor(Colors::Red));
    Label2->SetFontColor(TColor(Colors::Blue));
}
void TForm3::GroupBox1MouseMove() {
    Label2->SetFontColor(TColor(Colors::Blue));
    Label5->SetFontColor(TColor(Colors::Blue));
}

} // namespace dialmera
