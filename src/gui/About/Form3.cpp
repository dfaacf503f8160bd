#include "About/Form3.h"

#include "controls/AppIcon.h"
#include "controls/EventHook.h"
#include "controls/Look.h"
#include "controls/TLabel.h"
#include "controls/TPanel.h"
#include "platform/Desktop.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QUrl>

namespace dialmera {

namespace {

TLabel* TextLine(QWidget* parent, const QString& name, const QRect& r, const QString& text, const QFont& font,
                 quint32 color) {
    auto* l = new TLabel(parent, name, r.topLeft());
    l->setFont(font);
    l->SetFontColor(TColor(color));
    l->SetFixedGeometry(r);
    l->setWordWrap(true);
    l->SetText(text);
    return l;
}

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

// The picture: the program's dial on a panel of the window's colours, 81 x 97.
QPixmap Picture() {
    QPixmap pm(81, 97);
    pm.fill(TColor(Colors::Panel));
    QPainter p(&pm);
    p.setPen(TColor(Colors::WindowText));
    p.drawRect(0, 0, 80, 96);
    p.drawPixmap(8, 16, AppIcon().pixmap(64, 64));
    return pm;
}

} // namespace

TForm3::TForm3(Desktop& desktop)
    : TBorderlessWindow(QStringLiteral("Form3"), {275, 240}, TColor(Colors::AboutWindow)), Shell(desktop) {
    BuildLayout();
    BindHandlers();
}

void TForm3::BuildLayout() {
    setWindowTitle(QStringLiteral("О программе"));
    Capt = AddCaptionStrip(QStringLiteral("    О программе"));
    Zakr = AddStripButton(QStringLiteral("Zakr"), {261, 2, 12, 12}, QStringLiteral("x"));

    Panel2 = new TPanel(this, QStringLiteral("Panel2"), {96, 208, 73, 25}, QStringLiteral("ОК"));

    GroupBox1 = new QGroupBox(this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(0, 16, 275, 185);
    GroupBox1->setMouseTracking(true);
    Docks()->Dock(GroupBox1, TAlign::Top);

    Image1 = new TLabel(GroupBox1, QStringLiteral("Image1"), {8, 16});
    Image1->SetFixedGeometry({8, 16, 81, 97});
    Image1->setPixmap(Picture());

    Label6 = TextLine(GroupBox1, QStringLiteral("Label6"), {136, 16, 89, 33}, QStringLiteral("Dialmera. Version 2.0"),
                      WindowFont(), Colors::WindowText);
    Label6->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label1 = TextLine(GroupBox1, QStringLiteral("Label1"), {104, 48, 164, 26},
                      QStringLiteral("Автор: команда Dialmera"), WindowFont(), Colors::Maroon);
    Label2 = Link(GroupBox1, QStringLiteral("Label2"), {136, 80, 113, 13}, QString::fromLatin1(HomePageAddress));
    Label5 = Link(GroupBox1, QStringLiteral("Label5"), {136, 96, 127, 13}, QString::fromLatin1(MailAddress));
    Label3 = TextLine(GroupBox1, QStringLiteral("Label3"), {16, 120, 203, 26},
                      QStringLiteral("Написано на C++20 с библиотекой Qt 6"), WindowFont(), Colors::Teal);
    Label4 = TextLine(GroupBox1, QStringLiteral("Label4"), {104, 160, 165, 13}, QStringLiteral("2026"), WindowFont(),
                      Colors::Purple);
    Zakr->raise();
}

void TForm3::BindHandlers() {
    connect(Zakr, &TPanel::MouseDown, this, &TForm3::ZakrMouseDown);
    connect(Zakr, &TPanel::MouseUp, this, &TForm3::ZakrMouseUp);
    connect(Panel2, &TPanel::MouseDown, this, &TForm3::Panel2MouseDown);
    connect(Panel2, &TPanel::MouseUp, this, &TForm3::Panel2MouseUp);
    OnEvent(this, QEvent::KeyRelease, [this](QEvent* e) { FormKeyUp(static_cast<QKeyEvent*>(e)->key()); });
    connect(Label2, &TLabel::Click, this, &TForm3::Label2Click);
    connect(Label5, &TLabel::Click, this, &TForm3::Label5Click);
    connect(Label2, &TLabel::MouseMove, this, &TForm3::Label2MouseMove);
    connect(Label5, &TLabel::MouseMove, this, &TForm3::Label5MouseMove);
    OnEvent(GroupBox1, QEvent::MouseMove, [this](QEvent*) { GroupBox1MouseMove(); });
}

void TForm3::ZakrMouseDown(Qt::MouseButton button) {
    PressLook(Zakr, button, true);
}
void TForm3::ZakrMouseUp(Qt::MouseButton button) {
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
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape)
        close();
}

void TForm3::Label2Click() {
    Shell.Open(QUrl(QString::fromLatin1(HomePageAddress)));
}
void TForm3::Label5Click() {
    Shell.Open(QUrl(QStringLiteral("mailto:") + QString::fromLatin1(MailAddress)));
}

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
