#include "Option/Form1.h"

#include "controls/EventHook.h"
#include "controls/Look.h"
#include "controls/TLabel.h"
#include "controls/TPanel.h"
#include "controls/TStringGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QSpinBox>
#include <QTabWidget>

namespace dialmera {

namespace {

QGroupBox* GroupBox(QWidget* parent, const QString& name, const QRect& r) {
    auto* g = new QGroupBox(parent);
    g->setObjectName(name);
    g->setGeometry(r);
    g->setMouseTracking(true);
    return g;
}

QCheckBox* CheckBox(QWidget* parent, const QString& name, const QRect& r, const QString& text, bool checked) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setChecked(checked);
    c->setFocusPolicy(Qt::NoFocus);
    c->setMouseTracking(true);
    return c;
}

QWidget* TabSheet(QTabWidget* pages, const QString& name, const QString& caption) {
    auto* page = new QWidget;
    page->setObjectName(name);
    pages->addTab(page, caption);
    return page;
}

TPanel* Button(QWidget* parent, const QString& name, const QRect& r, const QString& caption) {
    return new TPanel(parent, name, r, caption);
}

void OnMouseMove(QWidget* w, std::function<void()> handler) {
    OnEvent(w, QEvent::MouseMove, [h = std::move(handler)](QEvent*) { h(); });
}

} // namespace

TForm1::TForm1() : TBorderlessWindow(QStringLiteral("Form1"), {317, 283}, TColor(Colors::Window)) {
    BuildLayout();
    BindHandlers();
}

void TForm1::BuildLayout() {
    setWindowTitle(QStringLiteral("Настройки"));

    Capt = AddCaptionStrip(QStringLiteral("   Настройки"));
    Zakr = AddStripButton(QStringLiteral("Zakr"), {304, 2, 12, 12}, QStringLiteral("x"));

    // Bottom panels first in the dock order of the layout: the hint panel above the button row.
    Panel3 = new TPanel(this, QStringLiteral("Panel3"), {0, 159, 317, 83});
    Panel4 = new TPanel(Panel3, QStringLiteral("Panel4"), {5, 4, 308, 75});
    Panel4->SetBevel(TBevel::Lowered);
    Panel4->SetColor(TColor(Colors::Panel));
    Label1 = new TLabel(Panel4, QStringLiteral("Label1"), {8, 1});
    Label1->SetFixedGeometry({8, 1, 297, 73});
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Panel1 = new TPanel(this, QStringLiteral("Panel1"), {0, 242, 317, 41});
    Panel1->SetBevel(TBevel::None);
    Panel2 = Button(Panel1, QStringLiteral("Panel2"), {16, 8, 73, 25}, QStringLiteral("ОК"));
    Panel5 = Button(Panel1, QStringLiteral("Panel5"), {152, 8, 73, 25}, QStringLiteral("Отмена"));
    Panel6 = Button(Panel1, QStringLiteral("Panel6"), {232, 8, 81, 25}, QStringLiteral("Применить"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 16, 317, 143);
    PageControl1->setFocusPolicy(Qt::NoFocus);
    PageControl1->setMouseTracking(true);
    Docks()->Dock(PageControl1, TAlign::Client);
    Docks()->Dock(Panel3, TAlign::Bottom);
    Docks()->Dock(Panel1, TAlign::Bottom);

    // "Тарифы"
    TabSheet3 = TabSheet(PageControl1, QStringLiteral("TabSheet3"), QStringLiteral("Тарифы"));
    auto* docks3 = new TDockLayout(TabSheet3);
    GroupBox7 = GroupBox(TabSheet3, QStringLiteral("GroupBox7"), {0, 0, 309, 115});
    docks3->Dock(GroupBox7, TAlign::Client);
    Table = new TStringGrid(GroupBox7, QStringLiteral("Table"), {8, 15, 289, 98}, {130, 88, 67}, 6, 15);
    Table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Table->SetFixed(1, 1, TColor(Colors::Button));
    Table->SetCellColor(TColor(Colors::Window));
    Table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Table->setTabKeyNavigation(true);
    CheckBox6 = CheckBox(GroupBox7, QStringLiteral("CheckBox6"), {140, 80, 88, 15}, {}, false);
    CheckBox9 = CheckBox(GroupBox7, QStringLiteral("CheckBox9"), {140, 96, 88, 15}, {}, false);
    CheckBox6->setFocusPolicy(Qt::StrongFocus);
    CheckBox9->setFocusPolicy(Qt::StrongFocus);

    // "Интерфейс"
    TabSheet1 = TabSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("Интерфейс"));
    auto* docks1 = new TDockLayout(TabSheet1);
    GroupBox1 = GroupBox(TabSheet1, QStringLiteral("GroupBox1"), {0, 0, 309, 41});
    docks1->Dock(GroupBox1, TAlign::Top);
    Label2 = new TLabel(GroupBox1, QStringLiteral("Label2"), {16, 16});
    Label2->SetFixedGeometry({16, 16, 102, 13});
    Label2->SetOpaque(TColor(Colors::Window));
    Label2->SetText(QStringLiteral("Цветовая схема:"));
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(128, 14, 169, 19);
    ComboBox1->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = ComboBox1->palette();
        p.setColor(QPalette::Base, TColor(Colors::Panel));
        p.setColor(QPalette::Button, TColor(Colors::Panel));
        ComboBox1->setPalette(p);
    }
    GroupBox3 = GroupBox(TabSheet1, QStringLiteral("GroupBox3"), {0, 41, 309, 74});
    docks1->Dock(GroupBox3, TAlign::Client);
    CheckBox7 = CheckBox(GroupBox3, QStringLiteral("CheckBox7"), {8, 7, 209, 17},
                         QStringLiteral("Отображать панель расходов"), true);
    CheckBox8 = CheckBox(GroupBox3, QStringLiteral("CheckBox8"), {8, 23, 201, 17},
                         QStringLiteral("Отображать панель времени"), true);
    CheckBox1 = CheckBox(GroupBox3, QStringLiteral("CheckBox1"), {8, 39, 193, 17},
                         QStringLiteral("Отображать панель статуса"), true);
    CheckBox2 = CheckBox(GroupBox3, QStringLiteral("CheckBox2"), {8, 54, 201, 17},
                         QStringLiteral("Движущийся заголовок"), true);

    // "Программа"
    TabSheet2 = TabSheet(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("Программа"));
    auto* docks2 = new TDockLayout(TabSheet2);
    GroupBox4 = GroupBox(TabSheet2, QStringLiteral("GroupBox4"), {0, 0, 309, 56});
    GroupBox2 = GroupBox(TabSheet2, QStringLiteral("GroupBox2"), {0, 56, 309, 59});
    docks2->Dock(GroupBox4, TAlign::Client);
    docks2->Dock(GroupBox2, TAlign::Bottom);
    Label3 = new TLabel(GroupBox4, QStringLiteral("Label3"), {16, 16});
    Label3->SetFixedGeometry({16, 16, 266, 13});
    Label3->SetText(QStringLiteral("Запись в файл через каждые            секунд"));
    Spin = new QSpinBox(GroupBox4);
    Spin->setObjectName(QStringLiteral("Spin"));
    Spin->setGeometry(200, 10, 35, 22);
    Spin->setRange(1, 60);
    Spin->setValue(2);
    Spin->setSingleStep(1);
    Spin->setFrame(false);
    Spin->setFocusPolicy(Qt::NoFocus);
    {
        QPalette p = Spin->palette();
        p.setColor(QPalette::Base, TColor(Colors::Button));
        Spin->setPalette(p);
    }
    Panel8 = Button(GroupBox4, QStringLiteral("Panel8"), {2, 37, 152, 16}, QStringLiteral("Посекундная тарификац."));
    Panel7 = Button(GroupBox4, QStringLiteral("Panel7"), {155, 37, 152, 16}, QStringLiteral("Поминутная тарификац."));
    CheckBox3 = CheckBox(GroupBox2, QStringLiteral("CheckBox3"), {8, 8, 185, 17},
                         QStringLiteral("Предупреждающие диалоги"), true);
    CheckBox4 = CheckBox(GroupBox2, QStringLiteral("CheckBox4"), {8, 24, 201, 17},
                         QStringLiteral("Запускать вместе с Windows"), true);
    CheckBox5 = CheckBox(GroupBox2, QStringLiteral("CheckBox5"), {8, 40, 209, 17},
                         QStringLiteral("Показывать окно при запуске"), false);

    PageControl1->setCurrentIndex(0);
    Zakr->raise();
}

void TForm1::BindHandlers() {
    connect(Zakr, &TPanel::MouseDown, this, &TForm1::ZakrMouseDown);
    connect(Zakr, &TPanel::MouseUp, this, &TForm1::ZakrMouseUp);
    OnEvent(this, QEvent::KeyRelease, [this](QEvent* e) { FormKeyUp(static_cast<QKeyEvent*>(e)->key()); });
    for (QWidget* w :
         {static_cast<QWidget*>(this), static_cast<QWidget*>(PageControl1), static_cast<QWidget*>(GroupBox7),
          static_cast<QWidget*>(GroupBox3), static_cast<QWidget*>(GroupBox2), static_cast<QWidget*>(Panel3),
          static_cast<QWidget*>(Label1), static_cast<QWidget*>(Panel1)})
        OnMouseMove(w, [this] { PageControl1MouseMove(); });
    OnEvent(Table, QEvent::KeyPress, [this](QEvent* e) { TableKeyPress(static_cast<QKeyEvent*>(e)->key()); });
    connect(Table, &TStringGrid::MouseMove, this, &TForm1::TableMouseMove);
    connect(CheckBox6, &QCheckBox::clicked, this, &TForm1::CheckBox6Click);
    connect(CheckBox9, &QCheckBox::clicked, this, &TForm1::CheckBox9Click);
    OnMouseMove(GroupBox1, [this] { Label2MouseMove(); });
    connect(Label2, &TLabel::MouseMove, this, &TForm1::Label2MouseMove);
    for (QCheckBox* c : {CheckBox7, CheckBox8, CheckBox1})
        OnMouseMove(c, [this] { CheckBox1MouseMove(); });
    OnMouseMove(CheckBox2, [this] { CheckBox2MouseMove(); });
    OnMouseMove(CheckBox3, [this] { CheckBox3MouseMove(); });
    OnMouseMove(CheckBox4, [this] { CheckBox4MouseMove(); });
    OnMouseMove(CheckBox5, [this] { CheckBox5MouseMove(); });
    OnMouseMove(GroupBox4, [this] { GroupBox4MouseMove(); });
    connect(Label3, &TLabel::MouseMove, this, &TForm1::GroupBox4MouseMove);
    OnMouseMove(Spin, [this] { GroupBox4MouseMove(); });
    connect(Panel8, &TPanel::MouseDown, this, &TForm1::Panel8MouseDown);
    connect(Panel8, &TPanel::MouseMove, this, &TForm1::Panel8MouseMove);
    connect(Panel8, &TPanel::MouseUp, this, &TForm1::Panel8MouseUp);
    connect(Panel7, &TPanel::MouseDown, this, &TForm1::Panel7MouseDown);
    connect(Panel7, &TPanel::MouseMove, this, &TForm1::Panel7MouseMove);
    connect(Panel7, &TPanel::MouseUp, this, &TForm1::Panel7MouseUp);
    connect(Panel2, &TPanel::MouseDown, this, &TForm1::Panel2MouseDown);
    connect(Panel2, &TPanel::MouseMove, this, &TForm1::Panel2MouseMove);
    connect(Panel2, &TPanel::MouseUp, this, &TForm1::Panel2MouseUp);
    connect(Panel5, &TPanel::MouseDown, this, &TForm1::Panel5MouseDown);
    connect(Panel5, &TPanel::MouseMove, this, &TForm1::Panel5MouseMove);
    connect(Panel5, &TPanel::MouseUp, this, &TForm1::Panel5MouseUp);
    connect(Panel6, &TPanel::MouseDown, this, &TForm1::Panel6MouseDown);
    connect(Panel6, &TPanel::MouseMove, this, &TForm1::Panel6MouseMove);
    connect(Panel6, &TPanel::MouseUp, this, &TForm1::Panel6MouseUp);
}

void TForm1::showEvent(QShowEvent* event) {
    TBorderlessWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TForm1::ZakrMouseDown(Qt::MouseButton button) {
    PressLook(Zakr, button, true);
}

void TForm1::ZakrMouseUp(Qt::MouseButton button) {
    if (PressLook(Zakr, button, false))
        close();
}

void TForm1::FormShow() {}
void TForm1::FormKeyUp(int) {}
void TForm1::PageControl1MouseMove() {}
void TForm1::TableKeyPress(int) {}
void TForm1::TableMouseMove() {}
void TForm1::CheckBox6Click() {}
void TForm1::CheckBox9Click() {}
void TForm1::Label2MouseMove() {}
void TForm1::CheckBox1MouseMove() {}
void TForm1::CheckBox2MouseMove() {}
void TForm1::CheckBox3MouseMove() {}
void TForm1::CheckBox4MouseMove() {}
void TForm1::CheckBox5MouseMove() {}
void TForm1::GroupBox4MouseMove() {}
void TForm1::Panel8MouseDown(Qt::MouseButton) {}
void TForm1::Panel8MouseMove() {}
void TForm1::Panel8MouseUp(Qt::MouseButton) {}
void TForm1::Panel7MouseDown(Qt::MouseButton) {}
void TForm1::Panel7MouseMove() {}
void TForm1::Panel7MouseUp(Qt::MouseButton) {}
void TForm1::Panel2MouseDown(Qt::MouseButton) {}
void TForm1::Panel2MouseMove() {}
void TForm1::Panel2MouseUp(Qt::MouseButton) {}
void TForm1::Panel5MouseDown(Qt::MouseButton) {}
void TForm1::Panel5MouseMove() {}
void TForm1::Panel5MouseUp(Qt::MouseButton) {}
void TForm1::Panel6MouseDown(Qt::MouseButton) {}
void TForm1::Panel6MouseMove() {}
void TForm1::Panel6MouseUp(Qt::MouseButton) {}

} // namespace dialmera
