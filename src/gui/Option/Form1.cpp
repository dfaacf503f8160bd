/*
 * Builds the settings window in code and handles its input: three tab pages of options above a
 * hint panel and a row of buttons made of panels. The constructor creates the controls first and
 * binds the handlers after, since binding uses the control pointers. Attach then supplies the
 * other windows and the services; without them an opening loads nothing and a save reports
 * failure. A new opening goes through FormShow to Apply, while "ОК", "Применить" and Enter go
 * through Save to SaveFromWindow. Mouse moves over the controls end in one label that shows the
 * hint, and keys typed into the tariff grid pass a filter that rewrites or drops them.
 */
#include "gui/Option/Form1.h"

#include "core/common/Errors.h"
#include "gui/Interfase/Form2.h"
#include "gui/controls/Accessible.h"
#include "gui/controls/Colors.h"
#include "gui/controls/EventHook.h"
#include "gui/controls/TGroupBox.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"
#include "platform/Services.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QTabBar>
#include <QTabWidget>

namespace dialmera {

namespace {

QGroupBox* GroupBox(QWidget* parent, const QString& name, const QRect& r) {
    return new TGroupBox(parent, name, r);
}

QCheckBox* CheckBox(QWidget* parent, const QString& name, const QRect& r, const QString& text, bool checked) {
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(name);
    c->setGeometry(r);
    c->setChecked(checked);
    // Without tracking Qt sends move events only while a mouse button is held, and the hint would
    // not appear on merely pointing at the box.
    c->setMouseTracking(true);
    return c;
}

QWidget* TabSheet(QTabWidget* pages, const QString& name, const QString& caption) {
    // Made without a parent: addTab puts the page into the tab widget, which owns it from then on.
    auto* page = new QWidget;
    page->setObjectName(name);
    // A page in the window's colour, as the opaque labels on it are.
    page->setAutoFillBackground(true);
    pages->addTab(page, caption);
    return page;
}

// A panel that stands in for a push button: it can take the focus and tells screen readers that it
// is a button. There is no click to connect to; callers pair its MouseDown and MouseUp and let
// PressLook decide whether the release counts.
TPanel* Button(QWidget* parent, const QString& name, const QRect& r, const QString& caption) {
    auto* button = new TPanel(parent, name, r, caption);
    button->SetTakesFocus(true);
    SetAccessibleRole(button, QAccessible::Button);
    return button;
}

// Runs the handler on mouse moves over the widget and drops the event, so a handler knows neither
// position nor buttons. It is called again and again while the mouse moves and has to be cheap and
// repeatable. The closure keeps the handler for as long as the hook lives, so what it captures
// must live as long; the callers here capture the window that holds the widgets.
void OnMouseMove(QWidget* w, std::function<void()> handler) {
    OnEvent(w, QEvent::MouseMove, [h = std::move(handler)](QEvent*) { h(); });
}

// Every character typed into a cell of the tariff grid, in place or in its editor, goes through the
// window's key filter first.
class TTariffKeys : public QObject {
public:
    // The form is both the parent, which deletes the filter, and the object asked about each
    // character, so the pointer needs no owner of its own.
    explicit TTariffKeys(TForm1* form) : QObject(form), Form(form) {}

protected:
    // Returning false lets the event go on to the grid or editor, returning true swallows it. A
    // digit goes on untouched, a letter is swallowed, and a "." is swallowed and sent again as
    // ",".
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys that type nothing (arrows, Tab, Delete, function keys) move and act as they always do; Tab
        // and Shift+Tab carry a tab character, yet move from cell to cell and on to the next control.
        if (key->text().size() != 1 || key->key() == Qt::Key_Delete || key->key() == Qt::Key_Tab ||
            key->key() == Qt::Key_Backtab)
            return false;
        // A copy, because TableKeyPress answers by changing its argument: a null character means
        // refused, another character means replace, the same one means let it through.
        QChar c = key->text().front();
        Form->TableKeyPress(c);
        if (c.isNull())
            return true;
        if (c == key->text().front())
            return false;
        // The new event keeps the key code and modifiers, and only its text differs. It passes
        // this same filter again on its way to the widget; "," comes back from TableKeyPress
        // unchanged, so the second pass returns false and the nesting ends there. A replacement
        // that was itself replaced would send events without end. The event may live on the stack
        // since sendEvent returns after delivery.
        QKeyEvent replaced(QEvent::KeyPress, key->key(), key->modifiers(), QString(c));
        QCoreApplication::sendEvent(watched, &replaced);
        return true;
    }

private:
    TForm1* Form;
};

// An open cell editor is a widget of its own and receives the keys instead of the grid, so a
// filter on the grid alone would miss them. This delegate puts the shared filter on the editors as
// they are created; it borrows the filter and does not delete it.
class TTariffDelegate : public QStyledItemDelegate {
public:
    TTariffDelegate(QObject* parent, TTariffKeys* keys) : QStyledItemDelegate(parent), Keys(keys) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        editor->installEventFilter(Keys);
        return editor;
    }

private:
    TTariffKeys* Keys;
};

} // namespace

// The hint texts are shown in Label1, which wraps them inside a fixed box of 297 by 73 pixels. A
// longer text does not make the box grow, so check the fit after changing one.
const QString TForm1::TableHint =
    QStringLiteral("В разное время суток подключение к интернету стоит по разному. Каждый тариф начинает действовать с "
                   "определённого времени, исправте это время в соответствующей колонке или введите новое. ");
const QString TForm1::SchemeHint =
    QStringLiteral("Выберите из списка цветовую схему интерфейса. Эта схема определяет внешний вид Dialmera.");
const QString TForm1::PanelsHint =
    QStringLiteral("Если эта опция включена, то главное окно Dialmera будет отображать панель, на которой выводится "
                   "длительность текущего подключения к Internet или сообщение, что в данный момент подключения нет.");
const QString TForm1::MovingCaptionHint =
    QStringLiteral("При включенной опции заголовок главного окна двигается. На медленных компьютерах это может "
                   "\"тормозить\" Windows, но зато красиво. Если ваш компьютер \"тормоз\", отключите эту опцию.");
const QString TForm1::ConfirmHint =
    QStringLiteral("Если вы что-то удаляете или делаете какие-нибудь другие сомнительные действия, Dialmera "
                   "спрашивает у вас подтверждение этих действий. Если вы ну оооочень в себе уверены, отключите эту "
                   "опцию.");
const QString TForm1::AutostartHint =
    QStringLiteral("Если опция включена, то при загрузке Windows Dialmera также запускается и помещает свою иконку в "
                   "правый нижний угол экрана (где часы). Таким образом он постоянно следит за подключением к "
                   "Internet.");
const QString TForm1::ShowAtStartHint =
    QStringLiteral("При включенной опции Dialmera не прячится в System Tray  при запуске Windows (ну, туда где часы), "
                   "а показывает своё главное окно.");
const QString TForm1::TrafficHint =
    QStringLiteral("При включенной опции Dialmera показывает, сколько данных принято и передано: в строке статуса, "
                   "в колонке \"Трафик\" таблицы и на панели под ней, за день и за месяц.");
const QString TForm1::IntervalHint =
    QStringLiteral("Когда вы подключены к интернету, Dialmera записывает все данные о длительности подключения в "
                   "файл, а потом показывает вам его содержимое в таблице. Чем меньше время тем точнее данные.");
const QString TForm1::PerMinuteHint =
    QStringLiteral("Dialmera округляет проведённое в интернете время до минут. Например, если вы провели в интернете "
                   "1:39:59, то результат будет 1:39:00. Нажмите, чтобы включить/отключить данную опцию. ");
const QString TForm1::PerSecondHint =
    QStringLiteral("Проведённое в интернете время не округляется, т.е. в резутьтат записывается каждая секунда. "
                   "Нажмите, чтобы включить/отключить данную опцию.");
const QString TForm1::OkHint =
    QStringLiteral("Нажмите, чтобы применить изменённые вами опции и закрыть окно настроек.");
const QString TForm1::CancelHint = QStringLiteral("Нажмите эту кнопку, чтобы закрыть окно настроек.");
const QString TForm1::ApplyHint = QStringLiteral("Нажмите, чтобы применить изменённые вами опции.");

TForm1::TForm1(WindowSystem& windowSystem)
    : TBorderlessWindow(windowSystem, QStringLiteral("Form1"), {317, 283}, TColor(Colors::Window), Qt::Dialog) {
    BuildLayout();
    BindHandlers();
}

// Has to be called before the first opening. The set of windows is copied, but of the services
// only the address is kept, so they must outlive the use of this window.
void TForm1::Attach(const TWindows& windows, Services& services) {
    Windows = windows;
    Svc = &services;
}

// The order matters: BuildHintAndButtons creates the tab control that the three page builders add
// to, and DescribeControls uses pointers from all the pages.
void TForm1::BuildLayout() {
    setWindowTitle(QStringLiteral("Настройки"));
    Capt = AddCaptionStrip(QStringLiteral("   Настройки"));
    Zakr = AddStripButton(QStringLiteral("Zakr"), {304, 2, 12, 12}, QStringLiteral("x"));
    BuildHintAndButtons();
    BuildTariffsPage();
    BuildInterfacePage();
    BuildProgramPage();
    PageControl1->setCurrentIndex(0);
    // Widgets made later lie above their earlier siblings; raising the close button keeps it on
    // top and clickable.
    Zakr->raise();
    DescribeControls();

    // A mouse move reaches the control under the mouse only, never the controls that hold it, so that
    // each shows its own hint. Labels alone pass what they do not handle to the control below.
    // The client area passes a press on to the window, which drags it by the caption strip.
    setMouseTracking(true);
    // The search goes down through all levels, so it also finds the tab bar and the inner parts of
    // the spin edit. It sees only what exists by now: a control created after this loop would have
    // to be set up separately.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->setMouseTracking(true);
        if (!qobject_cast<TLabel*>(w) && w != ClientArea())
            w->setAttribute(Qt::WA_NoMousePropagation);
    }
}

// Besides the hint panel and the buttons this makes the tab control, so it runs before the pages
// are built. The heights add up to the window's 283: 16 above the tabs, 143 for the pages, 83 for
// the hint and 41 for the buttons. A change to one of them has to be made good in another.
void TForm1::BuildHintAndButtons() {
    // Bottom panels first in the dock order of the layout: the hint panel above the button row.
    Panel3 = new TPanel(ClientArea(), QStringLiteral("Panel3"), {0, 159, 317, 83});
    Panel4 = new TPanel(Panel3, QStringLiteral("Panel4"), {5, 4, 308, 75});
    Panel4->SetBevel(TBevel::Lowered);
    Panel4->SetColor(TColor(Colors::Panel));
    Label1 = new TLabel(Panel4, QStringLiteral("Label1"), {8, 1});
    Label1->SetFixedGeometry({8, 1, 297, 73});
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Panel1 = new TPanel(ClientArea(), QStringLiteral("Panel1"), {0, 242, 317, 41});
    Panel1->SetBevel(TBevel::None);
    Panel2 = Button(Panel1, QStringLiteral("Panel2"), {16, 8, 73, 25}, QStringLiteral("ОК"));
    Panel5 = Button(Panel1, QStringLiteral("Panel5"), {152, 8, 73, 25}, QStringLiteral("Отмена"));
    Panel6 = Button(Panel1, QStringLiteral("Panel6"), {232, 8, 81, 25}, QStringLiteral("Применить"));

    PageControl1 = new QTabWidget(ClientArea());
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setGeometry(0, 16, 317, 143);
    PageControl1->setMouseTracking(true);
    Docks()->Dock(PageControl1, TAlign::Client);
    Docks()->Dock(Panel3, TAlign::Bottom);
    Docks()->Dock(Panel1, TAlign::Bottom);
}

void TForm1::BuildTariffsPage() {
    TabSheet3 = TabSheet(PageControl1, QStringLiteral("TabSheet3"), QStringLiteral("Тарифы"));
    auto* docks3 = new TDockLayout(TabSheet3);
    GroupBox7 = GroupBox(TabSheet3, QStringLiteral("GroupBox7"), {0, 0, 309, 115});
    docks3->Dock(GroupBox7, TAlign::Client);
    Table = new TStringGrid(GroupBox7, QStringLiteral("Table"), {8, 15, 289, 98}, {130, 88, 67}, 6, 15);
    Table->setSelectionMode(QAbstractItemView::ContiguousSelection);
    Table->SetFixed(1, 1, TColor(Colors::Button));
    // A typed key is among the triggers that open an editor. That first key goes to the grid and
    // the following ones to the editor, which is why the key filter sits on both.
    Table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    Table->setTabKeyNavigation(true);
    // The start cells of the Saturday and Sunday rows lie under their switches and hold nothing: no
    // editor opens there, and Tab passes them by.
    Table->SetEditable(1, 4, false);
    Table->SetEditable(1, 5, false);
    // A flat single-line border; the border itself is the line after the last column, so that all three
    // columns and six rows fit without scroll bars.
    Table->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The width of 289 is used up exactly, with one-pixel lines: 1 + 130 + 1 + 88 + 1 + 67 + 1. A
    // thicker frame or a wider column would no longer fit.
    Table->setLineWidth(1);
    Table->setColumnWidth(2, 67);
    CheckBox6 = CheckBox(GroupBox7, QStringLiteral("CheckBox6"), {140, 80, 88, 15}, {}, false);
    CheckBox9 = CheckBox(GroupBox7, QStringLiteral("CheckBox9"), {140, 96, 88, 15}, {}, false);
}

void TForm1::BuildInterfacePage() {
    TabSheet1 = TabSheet(PageControl1, QStringLiteral("TabSheet1"), QStringLiteral("Интерфейс"));
    auto* docks1 = new TDockLayout(TabSheet1);
    // The two groups share the page's height of 115: 41 here and 74 for the switches below.
    GroupBox1 = GroupBox(TabSheet1, QStringLiteral("GroupBox1"), {0, 0, 309, 41});
    docks1->Dock(GroupBox1, TAlign::Top);
    Label2 = new TLabel(GroupBox1, QStringLiteral("Label2"), {16, 16});
    Label2->SetFixedGeometry({16, 16, 102, 13});
    Label2->SetOpaque();
    Label2->SetText(QStringLiteral("Цветовая схема:"));
    ComboBox1 = new QComboBox(GroupBox1);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setGeometry(128, 14, 169, 19);
    {
        // The palette is copied, changed in two roles and set back, so the combo box keeps its
        // other colours, such as those of the text.
        QPalette p = ComboBox1->palette();
        p.setColor(QPalette::Base, TColor(Colors::Panel));
        p.setColor(QPalette::Button, TColor(Colors::Panel));
        ComboBox1->setPalette(p);
    }
    GroupBox3 = GroupBox(TabSheet1, QStringLiteral("GroupBox3"), {0, 41, 309, 74});
    docks1->Dock(GroupBox3, TAlign::Client);
    // The rows of switches start at 7, 23, 39 and 54 and are 17 high, so the last one ends at 71
    // of the group's 74.
    CheckBox7 = CheckBox(GroupBox3, QStringLiteral("CheckBox7"), {8, 7, 209, 17},
                         QStringLiteral("Отображать панель расходов"), true);
    CheckBox8 = CheckBox(GroupBox3, QStringLiteral("CheckBox8"), {8, 23, 201, 17},
                         QStringLiteral("Отображать панель времени"), true);
    CheckBox1 = CheckBox(GroupBox3, QStringLiteral("CheckBox1"), {8, 39, 193, 17},
                         QStringLiteral("Отображать панель статуса"), true);
    // This box reaches from 8 to 209 and so runs under CheckBox10, which starts at 165 on the same
    // row. CheckBox10 is created later, lies above and gets the mouse there; created in the other
    // order, this box would take those clicks.
    CheckBox2 = CheckBox(GroupBox3, QStringLiteral("CheckBox2"), {8, 54, 201, 17},
                         QStringLiteral("Движущийся заголовок"), true);
    // Beside the shortest caption, at the group's right edge: the page holds no fifth row.
    CheckBox10 = CheckBox(GroupBox3, QStringLiteral("CheckBox10"), {165, 54, 137, 17},
                          QStringLiteral("Показывать трафик"), false);
}

void TForm1::BuildProgramPage() {
    TabSheet2 = TabSheet(PageControl1, QStringLiteral("TabSheet2"), QStringLiteral("Программа"));
    auto* docks2 = new TDockLayout(TabSheet2);
    GroupBox4 = GroupBox(TabSheet2, QStringLiteral("GroupBox4"), {0, 0, 309, 56});
    GroupBox2 = GroupBox(TabSheet2, QStringLiteral("GroupBox2"), {0, 56, 309, 59});
    docks2->Dock(GroupBox4, TAlign::Client);
    docks2->Dock(GroupBox2, TAlign::Bottom);
    Label3 = new TLabel(GroupBox4, QStringLiteral("Label3"), {16, 16});
    Label3->SetFixedGeometry({16, 16, 266, 13});
    Label3->SetText(QStringLiteral("Запись в файл через каждые            секунд"));
    // The range of 1 to 60 seconds includes both values that the tariff buttons below set.
    Spin = new TSpinEdit(GroupBox4, QStringLiteral("Spin"), {200, 10, 35, 22}, 1, 60);
    // Needs the label and the spin edit already in place, because it measures from their
    // positions.
    KeepBlanksUnderTheSpin();
    Spin->setValue(2);
    Spin->setSingleStep(1);
    Spin->setFrame(false);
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
}

void TForm1::DescribeControls() {
    // The button shows a bare "x", so assistive tools are given a word that says what it does.
    SetAccessibleRole(Zakr, QAccessible::Button);
    Zakr->setAccessibleDescription(QStringLiteral("Закрыть"));
    // The switches show "Включено" or "Отключено"; their names say which day they are for.
    CheckBox6->setAccessibleName(QStringLiteral("Суббота"));
    CheckBox9->setAccessibleName(QStringLiteral("Воскресенье"));
    Table->setAccessibleName(QStringLiteral("Тарифы"));
    ComboBox1->setAccessibleName(QStringLiteral("Цветовая схема"));
    Spin->setAccessibleName(QStringLiteral("Запись в файл через каждые, секунд"));
    SetAccessibleRole(Panel4, QAccessible::Grouping);
    Panel4->setAccessibleName(QStringLiteral("Подсказка"));
    setAccessibleName(windowTitle());
    SetAccessibleRole(this, QAccessible::Dialog);
    // Tab goes from the page tabs through the controls of the page shown (those of the hidden pages are
    // passed by) to the buttons, and from the last button back to the tabs.
    const QList<QWidget*> order = {PageControl1->tabBar(),
                                   Table,
                                   CheckBox6,
                                   CheckBox9,
                                   ComboBox1,
                                   CheckBox7,
                                   CheckBox8,
                                   CheckBox1,
                                   CheckBox2,
                                   CheckBox10,
                                   Spin,
                                   Panel8,
                                   Panel7,
                                   CheckBox3,
                                   CheckBox4,
                                   CheckBox5,
                                   Panel2,
                                   Panel5,
                                   Panel6};
    // Each call places the second widget right after the first, so the pairs have to be linked
    // from front to back. StepPage walks the same chain to find a page's first control; a new
    // control that takes the focus belongs in the list above at its place on the page.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// Ctrl+Tab and Ctrl+PageDown turn to the next page, Ctrl+Shift+Tab and Ctrl+PageUp to the previous
// one. Keys that turn no page, and events other than a press, are left to the base window.
bool TForm1::PreviewKey(QKeyEvent* event) {
    if (event->type() == QEvent::KeyPress && (event->modifiers() & Qt::ControlModifier)) {
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        int step = 0;
        switch (event->key()) {
        case Qt::Key_Tab:
            // Tab with Shift can arrive as Key_Tab with the modifier or as Key_Backtab; both lead
            // one page back.
            step = shift ? -1 : 1;
            break;
        case Qt::Key_Backtab:
            step = -1;
            break;
        case Qt::Key_PageDown:
            step = 1;
            break;
        case Qt::Key_PageUp:
            step = -1;
            break;
        default:
            break;
        }
        if (step != 0) {
            StepPage(step);
            return true;
        }
    }
    return TBorderlessWindow::PreviewKey(event);
}

// Turns the pages in a ring. Adding the count keeps the remainder from going negative: with three
// pages, going back from page 0 gives (0 - 1 + 3) % 3 = 2, and going on from page 2 gives (2 + 1 +
// 3) % 3 = 0.
void TForm1::StepPage(int step) {
    const int count = PageControl1->count();
    QWidget* focus = QApplication::focusWidget();
    // Asked before the page changes, since hiding the old page takes the focus off its controls. A
    // focus that was outside the page, on the tabs or on a button, stays where it is.
    const bool inPage = focus && PageControl1->currentWidget()->isAncestorOf(focus);
    PageControl1->setCurrentIndex((PageControl1->currentIndex() + step + count) % count);
    // The focus that was on the page left goes to the first control of the page shown.
    if (inPage) {
        // Follows the focus chain from the tab bar to the first control of the new page that is
        // visible, enabled and reachable by Tab; on the interface page that is ComboBox1. The page
        // must already be shown, or the visibility test would fail for its controls. If none fits,
        // the walk comes round to the tab bar and the focus goes there, so the loop ends in either
        // case.
        QWidget* first = PageControl1->tabBar();
        do
            first = first->nextInFocusChain();
        while (first != PageControl1->tabBar() &&
               !(PageControl1->currentWidget()->isAncestorOf(first) && first->isVisible() && first->isEnabled() &&
                 (first->focusPolicy() & Qt::TabFocus)));
        first->setFocus(Qt::TabFocusReason);
    }
}

// The result is in the label's own coordinates. The spin edit starts at 200 and is 35 wide, so its
// last pixel is 234; three more make 237, and less the label's 16 the gap ends at 221. Both
// controls sit in the same group box, which is what makes the subtraction valid.
void TForm1::KeepBlanksUnderTheSpin() {
    // The twelve blanks of "Запись в файл через каждые            секунд" are where the spin lies. The
    // window's face is narrower than the one the layout was drawn with: "секунд" is drawn past the spin.
    Label3->SetGapEnd(Spin->geometry().right() + 3 - Label3->x());
}

// Meant to run once, after the layout is built: a second run would connect the handlers twice, and
// one release of a button would then act twice.
void TForm1::BindHandlers() {
    connect(Zakr, &TPanel::MouseDown, this, &TForm1::ZakrMouseDown);
    connect(Zakr, &TPanel::MouseUp, this, &TForm1::ZakrMouseUp);
    // The page control's own part is its tab strip, which holds no hint of its own.
    for (QWidget* w : {static_cast<QWidget*>(this), ClientArea(), static_cast<QWidget*>(PageControl1),
                       static_cast<QWidget*>(PageControl1->tabBar()), static_cast<QWidget*>(GroupBox7),
                       static_cast<QWidget*>(GroupBox3), static_cast<QWidget*>(GroupBox2),
                       static_cast<QWidget*>(Panel3), static_cast<QWidget*>(Label1), static_cast<QWidget*>(Panel1)})
        OnMouseMove(w, [this] { PageControl1MouseMove(); });
    // One filter object serves the grid and its editors, so both follow the same rules for
    // characters.
    auto* keys = new TTariffKeys(this);
    Table->installEventFilter(keys);
    // A view does not take ownership of its delegate; making the grid its parent is what gets it
    // deleted.
    Table->setItemDelegate(new TTariffDelegate(Table, keys));
    connect(Table, &TStringGrid::MouseMove, this, &TForm1::TableMouseMove);
    connect(CheckBox6, &QCheckBox::clicked, this, &TForm1::CheckBox6Click);
    connect(CheckBox9, &QCheckBox::clicked, this, &TForm1::CheckBox9Click);
    OnMouseMove(GroupBox1, [this] { Label2MouseMove(); });
    connect(Label2, &TLabel::MouseMove, this, &TForm1::Label2MouseMove);
    // These three switches share one hint, so its text has to suit each of them.
    for (QCheckBox* c : {CheckBox7, CheckBox8, CheckBox1})
        OnMouseMove(c, [this] { CheckBox1MouseMove(); });
    OnMouseMove(CheckBox2, [this] { CheckBox2MouseMove(); });
    OnMouseMove(CheckBox3, [this] { CheckBox3MouseMove(); });
    OnMouseMove(CheckBox4, [this] { CheckBox4MouseMove(); });
    OnMouseMove(CheckBox5, [this] { CheckBox5MouseMove(); });
    OnMouseMove(CheckBox10, [this] { CheckBox10MouseMove(); });
    OnMouseMove(GroupBox4, [this] { GroupBox4MouseMove(); });
    connect(Label3, &TLabel::MouseMove, this, &TForm1::GroupBox4MouseMove);
    // The whole spin edit, its number field as well as its arrows.
    OnMouseMove(Spin, [this] { GroupBox4MouseMove(); });
    for (QWidget* part : Spin->findChildren<QWidget*>())
        OnMouseMove(part, [this] { GroupBox4MouseMove(); });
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

// A spontaneous show event comes from the window system, for instance when a minimised window is
// restored. Loading the settings then would overwrite what has been typed, so only a show made by
// the program starts afresh.
void TForm1::showEvent(QShowEvent* event) {
    TBorderlessWindow::showEvent(event);
    // Shown anew over the main window (ModalFront), it keeps what the user has typed.
    if (!event->spontaneous() && !ShowingAgain()) {
        // Each opening begins at the page tabs, from which Tab goes into the page shown.
        PageControl1->tabBar()->setFocus(Qt::OtherFocusReason);
        FormShow();
    }
}

// The pattern of the panel buttons: the press changes only the look, and the action waits for the
// release, where PressLook's result says whether to carry it out.
void TForm1::ZakrMouseDown(Qt::MouseButton button) {
    PressLook(Zakr, button, true);
}

void TForm1::ZakrMouseUp(Qt::MouseButton button) {
    if (PressLook(Zakr, button, false))
        close();
}

// Does nothing until Attach has supplied the main window and the services. An EDialmeraError from
// Apply ends in a dialog here instead of escaping from the show event; other exceptions are not
// caught.
void TForm1::FormShow() {
    if (!Windows.Form2 || !Svc)
        return;
    // An error is reported; the window opens all the same.
    try {
        Apply(Windows, Svc->autostart);
    } catch (const EDialmeraError& e) {
        Svc->dialogs.Error(this, e.Message());
    }
}

// Callers test only for Failed, which keeps the window open; other results let "ОК" and Enter
// close it. Before Attach the answer is Failed too, so the window does not close as if something
// had been saved.
TSaveResult TForm1::Save() {
    if (!Windows.Form2 || !Svc)
        return TSaveResult::Failed;
    return SaveFromWindow(Windows, Svc->autostart, Svc->dialogs, Svc->instanceGuard);
}

// Escape closes without saving, as "Отмена" does, and Enter acts like "ОК". The save is part of
// the condition: it runs only when the key is one of the two Enter keys, and a failure leaves the
// window open.
void TForm1::FormKeyUp(int key) {
    if (key == Qt::Key_Escape)
        close();
    else if ((key == Qt::Key_Return || key == Qt::Key_Enter) && Save() != TSaveResult::Failed)
        close();
}

// Called on every mouse move over a control with a hint, mostly with the text already shown. An
// empty text clears the panel.
void TForm1::Hint(const QString& text) {
    Label1->SetText(text);
}

// Bound to the window's background, the tab strip and several group boxes, so that a control's
// hint does not stay behind once the mouse has moved off it onto one of these.
void TForm1::PageControl1MouseMove() {
    Hint({});
}
void TForm1::TableMouseMove() {
    Hint(TableHint);
}
void TForm1::Label2MouseMove() {
    Hint(SchemeHint);
}
void TForm1::CheckBox1MouseMove() {
    Hint(PanelsHint);
}
void TForm1::CheckBox2MouseMove() {
    Hint(MovingCaptionHint);
}
void TForm1::CheckBox3MouseMove() {
    Hint(ConfirmHint);
}
void TForm1::CheckBox4MouseMove() {
    Hint(AutostartHint);
}
void TForm1::CheckBox5MouseMove() {
    Hint(ShowAtStartHint);
}
void TForm1::CheckBox10MouseMove() {
    Hint(TrafficHint);
}
// Shared by the group box, its label and all parts of the spin edit. The parts do not pass mouse
// moves up to the group, so each is bound separately.
void TForm1::GroupBox4MouseMove() {
    Hint(IntervalHint);
}
void TForm1::Panel8MouseMove() {
    Hint(PerSecondHint);
}
void TForm1::Panel7MouseMove() {
    Hint(PerMinuteHint);
}
void TForm1::Panel2MouseMove() {
    Hint(OkHint);
}
void TForm1::Panel5MouseMove() {
    Hint(CancelHint);
}
void TForm1::Panel6MouseMove() {
    Hint(ApplyHint);
}

// Answers through its argument: a null character means the key is refused. The point becomes a
// comma before the test, because the point itself is not on the list: "." leaves as ",", "7" and
// ":" stay as they are, and "a" or "-" becomes null.
void TForm1::TableKeyPress(QChar& key) {
    if (key == QLatin1Char('.'))
        key = QLatin1Char(',');
    // Character 8 is Backspace, which carries text like a typed character; without it here the
    // filter would swallow it and nothing could be erased with that key.
    const bool passes = key == QChar(8) || key == QLatin1Char(',') || key == QLatin1Char(':') ||
                        (key >= QLatin1Char('0') && key <= QLatin1Char('9'));
    if (!passes)
        key = QChar();
}

// Only sets the word beside the box to match its state. The clicked signal it is bound to is not
// sent by setChecked, so code that changes the box has to update the word itself, for example by
// calling this.
void TForm1::CheckBox6Click() {
    CheckBox6->setText(CheckBox6->isChecked() ? QStringLiteral("Включено") : QStringLiteral("Отключено"));
}
void TForm1::CheckBox9Click() {
    CheckBox9->setText(CheckBox9->isChecked() ? QStringLiteral("Включено") : QStringLiteral("Отключено"));
}

void TForm1::Panel8MouseDown(Qt::MouseButton button) {
    PressLook(Panel8, button, true);
}
void TForm1::Panel8MouseUp(Qt::MouseButton button) {
    // Charging by the second is no setting of its own here: the button puts 1 into the save
    // interval. The value takes effect only once it is saved, like one typed by hand.
    if (PressLook(Panel8, button, false))
        Spin->setValue(1);
}
void TForm1::Panel7MouseDown(Qt::MouseButton button) {
    PressLook(Panel7, button, true);
}
void TForm1::Panel7MouseUp(Qt::MouseButton button) {
    // The counterpart of the button beside it: an interval of 60 seconds, the upper end of the
    // spin edit's range.
    if (PressLook(Panel7, button, false))
        Spin->setValue(60);
}
void TForm1::Panel2MouseDown(Qt::MouseButton button) {
    PressLook(Panel2, button, true);
}
void TForm1::Panel2MouseUp(Qt::MouseButton button) {
    // "ОК" closes also after a refusal; a failed write or apply leaves the window open.
    if (PressLook(Panel2, button, false) && Save() != TSaveResult::Failed)
        close();
}
void TForm1::Panel5MouseDown(Qt::MouseButton button) {
    PressLook(Panel5, button, true);
}
void TForm1::Panel5MouseUp(Qt::MouseButton button) {
    // Closes without calling Save. What "Применить" has already saved stays as it is; nothing is
    // rolled back.
    if (PressLook(Panel5, button, false))
        close();
}
void TForm1::Panel6MouseDown(Qt::MouseButton button) {
    PressLook(Panel6, button, true);
}
void TForm1::Panel6MouseUp(Qt::MouseButton button) {
    // The result is not looked at, since the window stays open whether the save succeeds or not.
    if (PressLook(Panel6, button, false))
        Save();
}

} // namespace dialmera
