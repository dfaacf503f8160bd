// The main window's controls: names, places, sizes, docking, texts and colours.

#include "gui/Interfase/Form2.h"

#include "gui/controls/Accessible.h"
#include "gui/controls/Colors.h"
#include "gui/controls/EventHook.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TStringGrid.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QLocale>
#include <QMenu>
#include <QTextCharFormat>
#include <QTimer>

namespace dialmera {

namespace {

// Starts with no bevel, the resting look that ReleaseItem and HoverItem put back, so titles and
// menu items begin in that state. The caption stays empty for N2 and N3, whose text comes from the
// label inside them.
TPanel* FlatPanel(QWidget* parent, const QString& name, const QRect& r, const QString& caption = {}) {
    auto* p = new TPanel(parent, name, r, caption);
    p->SetBevel(TBevel::None);
    return p;
}

// Here the sunken bevel is only a look. On the menu panels the same bevel means pressed or open,
// and HoverItem leaves such a panel alone.
TPanel* LoweredPanel(QWidget* parent, const QString& name, const QRect& r, quint32 color) {
    auto* p = new TPanel(parent, name, r);
    p->SetBevel(TBevel::Lowered);
    p->SetColor(TColor(color));
    return p;
}

} // namespace

// Creates every control the other methods use through member pointers, so it has to run before
// BindHandlers and before any menu method. DescribeControls comes after all the builders because
// it touches panels, labels and the picker from each of them.
void TForm2::BuildLayout() {
    // The title the taskbar and the window list show: the program's.
    setWindowTitle(QStringLiteral("Dialmera"));
    // Qt shows tooltips only in the active window by default; with this set, the caption buttons
    // explain themselves in an inactive one too.
    setAttribute(Qt::WA_AlwaysShowToolTips);
    // From the top down, in the order the controls dock.
    BuildMenuBar();
    BuildDayTable();
    BuildTotals();
    BuildStatusBar();
    BuildDropDowns();
    BuildTimers();
    BuildTrayMenu();
    DescribeControls();
    Table->setFocus();
}

// The titles lie edge to edge: 4 + 41 = 45, 45 + 52 = 97. OpenMenu places the drop-down from these
// numbers: a title's y of 1 plus 33 gives 34 in the client area, just where the title ends (16 + 1
// + 17). Moving the bar or resizing the titles means changing that 33 as well.
void TForm2::BuildMenuBar() {
    Capt = AddCaptionStrip({});
    SisMenu = FlatPanel(ClientArea(), QStringLiteral("SisMenu"), {0, 16, 267, 19});
    Docks()->Dock(SisMenu, TAlign::Top);
    MFile = FlatPanel(SisMenu, QStringLiteral("MFile"), {4, 1, 41, 17}, QStringLiteral("Файл"));
    MEdit = FlatPanel(SisMenu, QStringLiteral("MEdit"), {45, 1, 52, 17}, QStringLiteral("Правка"));
    MInform = FlatPanel(SisMenu, QStringLiteral("MInform"), {97, 1, 61, 17}, QStringLiteral("Справка"));
}

// The starting rectangles stack without gaps: the date panel ends at 35 + 30 = 65, where the table
// begins, and the table ends at 65 + 159 = 224, where the first totals panel begins.
void TForm2::BuildDayTable() {
    Panel1 = LoweredPanel(ClientArea(), QStringLiteral("Panel1"), {0, 35, 267, 30}, Colors::Panel);
    Panel1->SetCaption(QStringLiteral("  Выберите число:"));
    Panel1->SetLeftAligned(true);
    Docks()->Dock(Panel1, TAlign::Top);

    DateTime = new QDateEdit(Panel1);
    DateTime->setObjectName(QStringLiteral("DateTime"));
    DateTime->setGeometry(112, 3, 150, 21);
    DateTime->setLocale(QLocale(QLocale::Russian, QLocale::Russia));
    DateTime->setDisplayFormat(QStringLiteral("d MMMM yyyy 'г.'"));
    // StyleCalendar uses calendarWidget() without a check, and Qt returns null there unless the
    // popup is on and the format shows a date. Both settings must therefore come before that call.
    DateTime->setCalendarPopup(true);
    DateTime->setFont(font());
    StyleCalendar();

    // DeleteSelectedRow depends on the column order: an empty column 0 means nothing to delete,
    // and columns 1, 2 and 3 are parsed as start, end and duration to find the journal records.
    // Reordering columns here without changing it would match the wrong records or none.
    Table = new TStringGrid(ClientArea(), QStringLiteral("Table"), {0, 65, 267, 159}, {24, 58, 61, 61, 58}, 10, 15);
    Table->setSelectionBehavior(QAbstractItemView::SelectRows);
    Table->setSelectionMode(QAbstractItemView::SingleSelection);
    Table->SetFixed(1, 0, TColor(Colors::Button));
    // The cell texts are read back when a row is deleted, so an edited cell would change which
    // records match.
    Table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The columns take 24 + 58 + 61 + 61 + 58 = 262 of the 267 pixels, so a vertical bar would
    // cover part of the last one. Rows out of sight are still reached with the arrow keys.
    Table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Table->setFrameShape(QFrame::NoFrame);
    // A table to read: Tab goes on to the next control, the arrows go from row to row.
    Table->setTabKeyNavigation(false);
    Docks()->Dock(Table, TAlign::Client);
}

// Each panel is 33 high and holds two lines of text, at 1 and at 17. The first two panels continue
// the stack: 224 + 33 = 257, 257 + 33 = 290.
void TForm2::BuildTotals() {
    Rashod = LoweredPanel(ClientArea(), QStringLiteral("Rashod"), {0, 224, 267, 33}, Colors::Panel);
    Docks()->Dock(Rashod, TAlign::Bottom);
    Label5 = new TLabel(Rashod, QStringLiteral("Label5"), {8, 1});
    Label6 = new TLabel(Rashod, QStringLiteral("Label6"), {8, 17});

    Result = LoweredPanel(ClientArea(), QStringLiteral("Result"), {0, 257, 267, 33}, Colors::Panel);
    Docks()->Dock(Result, TAlign::Bottom);
    Label1 = new TLabel(Result, QStringLiteral("Label1"), {8, 1});
    Label4 = new TLabel(Result, QStringLiteral("Label4"), {8, 17});

    // Below the time panel while the traffic is shown (ShowTraffic), which makes room for it.
    TrafficPanel = LoweredPanel(ClientArea(), QStringLiteral("TrafficPanel"), {0, 290, 267, 33}, Colors::Panel);
    Docks()->Dock(TrafficPanel, TAlign::Bottom);
    // Its starting top, 290, is also that of the status bar, so the two would overlap at the built
    // size if it were visible from the start.
    TrafficPanel->hide();
    Label7 = new TLabel(TrafficPanel, QStringLiteral("Label7"), {8, 1});
    Label8 = new TLabel(TrafficPanel, QStringLiteral("Label8"), {8, 17});
}

void TForm2::BuildStatusBar() {
    StatusBar =
        new TPanel(ClientArea(), QStringLiteral("StatusBar"), {0, 290, 267, 17}, QStringLiteral(" Подключения нет"));
    StatusBar->SetBevel(TBevel::Lowered);
    StatusBar->SetLeftAligned(true);
    Docks()->Dock(StatusBar, TAlign::Bottom);
    // A strip two pixels wide across the status bar. Its height of 19 exceeds the bar's 17, but Qt
    // clips a child to its parent, so it simply runs the full height.
    Panel2 = new TPanel(StatusBar, QStringLiteral("Panel2"), {140, 0, 2, 19});
    Panel2->SetShowsHostCaption(true);
    // The caption strip's buttons, over the strip.
    Svernut = AddStripButton(QStringLiteral("Svernut"), {238, 2, 12, 12}, QStringLiteral("-"));
    Svernut->setToolTip(QStringLiteral("Свернуть"));
    // Closing here means hiding: ZakrMouseUp calls HideMainWindow and does not end the program.
    Zakr = AddStripButton(QStringLiteral("Zakr"), {253, 2, 12, 12}, QStringLiteral("x"));
    Zakr->setToolTip(QStringLiteral("Закрыть"));
}

// Both menus are children of the client area, not popup windows, so nothing closes them by itself;
// the mouse and key handlers call CloseMenus for that. The sizes of N1, N2 and N3 last only until
// a title opens, when TitleMouseDown fits them to the texts.
void TForm2::BuildDropDowns() {
    // The drop-down and the submenu float above everything else and open on demand.
    N1 = new TPanel(ClientArea(), QStringLiteral("N1"), {72, 152, 7, 31});
    // MenusOpen and SubmenuOpen ask only whether N1 and N4 are hidden. Left visible, they would
    // make MenuKey take the arrows and Enter from the table.
    N1->hide();
    N2 = FlatPanel(N1, QStringLiteral("N2"), {1, 1, 5, 16});
    Label3 = new TLabel(N2, QStringLiteral("Label3"), {0, 0});
    N3 = FlatPanel(N1, QStringLiteral("N3"), {1, 17, 5, 16});
    Label2 = new TLabel(N3, QStringLiteral("Label2"), {0, 0});

    // Four items of 16 plus a one-pixel edge above and below make 66, and 127 plus two edges make
    // 129. The position is replaced when command 2 moves the submenu to 136, 35.
    N4 = new TPanel(ClientArea(), QStringLiteral("N4"), {112, 139, 129, 66});
    N4->hide();
    N6 = FlatPanel(N4, QStringLiteral("N6"), {1, 1, 127, 16}, QStringLiteral("  Строку [Del]"));
    N7 = FlatPanel(N4, QStringLiteral("N7"), {1, 17, 127, 16}, QStringLiteral("  Данные за день"));
    // N5 stands between N7 and N8 on screen. StepItem lists the items in this same order, so a
    // change here must be made there too, or the arrows will jump about.
    N5 = FlatPanel(N4, QStringLiteral("N5"), {1, 33, 127, 16}, QStringLiteral("  Данные за месяц"));
    N8 = FlatPanel(N4, QStringLiteral("N8"), {1, 49, 127, 16}, QStringLiteral("  Данные за год"));
    for (TPanel* item : {N6, N7, N5, N8})
        item->SetLeftAligned(true);
    N1->raise();
    N4->raise();
}

// The timers are only set up here, not started. The window is their parent and deletes them with
// itself.
void TForm2::BuildTimers() {
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1Timer shifts the moving caption by one character a tick, so this gives two characters
    // a second.
    Timer1->setInterval(500);
    MainTimer = new QTimer(this);
    MainTimer->setObjectName(QStringLiteral("MainTimer"));
    MainTimer->setInterval(500);
    TrayGrace = new QTimer(this);
    TrayGrace->setObjectName(QStringLiteral("TrayGrace"));
    // Fires once per start; starting it again while it runs begins the whole interval anew.
    TrayGrace->setSingleShot(true);
    TrayGrace->setInterval(TrayGoneGrace);
}

// N10 and N9 end in the same slots as commands 1 and 3 of RunCommand, so a change to either slot
// shows in both the tray menu and the window's own menus.
void TForm2::BuildTrayMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N21 = PopupMenu1->addAction(QStringLiteral("Открыть Dialmera"));
    N21->setObjectName(QStringLiteral("N21"));
    // This is a copy of the action's font, so the bold takes effect only when it is set back.
    QFont bold = N21->font();
    bold.setBold(true);
    N21->setFont(bold);
    PopupMenu1->setDefaultAction(N21);
    N10 = PopupMenu1->addAction(QStringLiteral("Обновление и дополнение"));
    N10->setObjectName(QStringLiteral("N10"));
    N9 = PopupMenu1->addAction(QStringLiteral("Справка"));
    N9->setObjectName(QStringLiteral("N9"));
    N31 = PopupMenu1->addAction(QStringLiteral("Выход"));
    N31->setObjectName(QStringLiteral("N31"));
}

// Gives the hand-made panels the roles and names a screen reader needs, and press handlers that
// follow the keyboard's path.
void TForm2::DescribeControls() {
    SetAccessibleRole(SisMenu, QAccessible::MenuBar);
    for (TPanel* title : {MFile, MEdit, MInform}) {
        SetAccessibleRole(title, QAccessible::MenuItem);
        SetOpensMenu(title, true);
    }
    // The drop-down's items are named by the texts of the title opened last; before the first, by those of
    // "Файл", which F10 opens.
    SetAccessibleRole(N1, QAccessible::PopupMenu);
    // The menu texts carry blanks for padding, as in "  Настройка     ", which do not belong in a
    // spoken name. TitleMouseDown clears both names once a title has been opened.
    Label3->setAccessibleName(FileUpperItem.trimmed());
    Label2->setAccessibleName(FileLowerItem.trimmed());
    SetAccessibleRole(N4, QAccessible::PopupMenu);
    N4->setAccessibleName(QStringLiteral("Удалить"));
    for (TPanel* item : {N2, N3, N6, N7, N5, N8})
        SetAccessibleRole(item, QAccessible::MenuItem);
    // Each item runs as the keyboard runs it.
    N2->SetPressHandler([this] {
        // EnterItem takes no argument and, with the submenu closed, acts on KeyItem, so the item
        // is set first. It then replays the label's mouse down and up.
        KeyItem = N2;
        EnterItem();
    });
    N3->SetPressHandler([this] {
        KeyItem = N3;
        EnterItem();
    });
    for (TPanel* item : {N6, N7, N5, N8})
        item->SetPressHandler([this, item] {
            // The item is captured by value because the loop variable is gone by the time the
            // handler runs. For N7, EnterItem calls N7MouseDown and then N7MouseUp, which asks
            // before deleting the day.
            KeySubItem = item;
            EnterItem();
        });
    for (TPanel* title : {MFile, MEdit, MInform})
        title->SetPressHandler([this, title] { OpenTitleByKey(title); });

    SetAccessibleRole(Svernut, QAccessible::Button);
    SetAccessibleRole(Zakr, QAccessible::Button);
    SetAccessibleRole(StatusBar, QAccessible::StatusBar);
    SetAccessibleRole(Panel1, QAccessible::Grouping);
    SetAccessibleRole(Rashod, QAccessible::Grouping);
    SetAccessibleRole(Result, QAccessible::Grouping);
    SetAccessibleRole(TrafficPanel, QAccessible::Grouping);
    DateTime->setAccessibleName(QStringLiteral("Дата"));
    Table->setAccessibleName(QStringLiteral("Подключения за день"));
    setAccessibleName(QStringLiteral("Dialmera"));
    // The menus are reached by F10 and Alt; Tab goes between the picker and the table.
    setTabOrder(DateTime, Table);
}

void TForm2::StyleCalendar() {
    QCalendarWidget* calendar = DateTime->calendarWidget();
    calendar->setLocale(DateTime->locale());
    calendar->setFirstDayOfWeek(Qt::Monday);
    PaintDatePicker(TColor(Colors::WindowText), TColor(Colors::CaptionText), TColor(Colors::Button),
                    TColor(Colors::Window));
    // The drop-down opens under the picker, aligned to its right edge, and stays on the screen.
    QWidget* popup = calendar->window();
    // The place is worked out at each opening, since the window may have moved since the last one.
    OnEvent(popup, QEvent::Show, [this, popup](QEvent*) {
        const QRect picker(DateTime->mapToGlobal(QPoint(0, 0)), DateTime->size());
        const QRect screen = ScreenArea(DateTime);
        // QRect's right and bottom are the last pixels inside, hence the + 1. A picker at x 112,
        // 150 wide, has right() 261; a popup 200 wide then starts at 262 - 200 = 62 and ends level
        // with it.
        QPoint at(picker.right() + 1 - popup->width(), picker.bottom() + 1);
        // With no room below, the popup goes above. For a picker at y 700, 21 high, and a popup of
        // 200 on a screen 768 high, 721 + 200 = 921 is too far, so it opens at 500.
        if (at.y() + popup->height() > screen.bottom() + 1)
            at.setY(picker.top() - popup->height());
        popup->move(CentredOn(QRect(at, popup->size()), popup->size(), screen));
    });
}

// Each palette is copied, changed and set back, so roles not named here keep their colours. It can
// be called again with other colours.
void TForm2::PaintDatePicker(const QColor& text, const QColor& captionText, const QColor& button,
                             const QColor& window) {
    // The field: its own colour, and the window's text.
    QPalette field = DateTime->palette();
    field.setColor(QPalette::Base, button);
    field.setColor(QPalette::Button, button);
    DateTime->setPalette(field);

    // The drop-down: the text, the title's background and the month's background as the layout gives
    // them, and the days of the neighbouring months in red, which the calendar draws in its disabled text
    // colour. The picked day is drawn as the caption strip is, in a text that stands out from it.
    QCalendarWidget* calendar = DateTime->calendarWidget();
    QPalette c = calendar->palette();
    c.setColor(QPalette::Text, text);
    c.setColor(QPalette::WindowText, text);
    c.setColor(QPalette::ButtonText, text);
    c.setColor(QPalette::Highlight, text);
    // The picked day's background is the text colour itself, so digits in that colour would
    // vanish.
    c.setColor(QPalette::HighlightedText, ReadableOn(text, captionText));
    c.setColor(QPalette::Base, window);
    c.setColor(QPalette::Window, window);
    c.setColor(QPalette::AlternateBase, button);
    // Must follow the general Text colour above: setColor without a group writes all groups, the
    // disabled one included, and would wipe out the red.
    c.setColor(QPalette::Disabled, QPalette::Text, TColor(Colors::Red));
    calendar->setPalette(c);
    // The name is internal to Qt. If it is not found, the title keeps the calendar's colours and
    // nothing else is affected.
    if (auto* title = calendar->findChild<QWidget*>(QStringLiteral("qt_calendar_navigationbar"))) {
        QPalette t = title->palette();
        // Qt draws this bar with the highlight roles, so they are set too; otherwise it would take
        // the picked day's colours.
        for (QPalette::ColorRole role : {QPalette::Window, QPalette::Highlight, QPalette::Button})
            t.setColor(role, button);
        for (QPalette::ColorRole role :
             {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
            t.setColor(role, text);
        title->setPalette(t);
        // Colours set on a child directly are not replaced by its parent's palette, so each part
        // gets its own copy.
        for (QWidget* part : title->findChildren<QWidget*>())
            part->setPalette(t);
    }
    // Weekends look as every other day.
    QTextCharFormat weekend;
    // Qt gives weekends a red of its own through this format, which overrides the palette, so it
    // has to be renewed whenever the text colour changes.
    weekend.setForeground(text);
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
}

// Call once, after BuildLayout. Qt does not merge repeated connections, so a second call would run
// each slot twice, and one click on a deletion item would delete, and ask, twice.
void TForm2::BindHandlers() {
    connect(Capt, &TLabel::MouseMove, this, &TForm2::CaptMouseMove);
    connect(SisMenu, &TPanel::MouseDown, this, &TForm2::SisMenuMouseDown);
    connect(SisMenu, &TPanel::MouseMove, this, &TForm2::SisMenuMouseMove);
    connect(MFile, &TPanel::MouseDown, this, &TForm2::MFileMouseDown);
    connect(MFile, &TPanel::MouseMove, this, &TForm2::MFileMouseMove);
    connect(MEdit, &TPanel::MouseDown, this, &TForm2::MEditMouseDown);
    connect(MEdit, &TPanel::MouseMove, this, &TForm2::MEditMouseMove);
    connect(MInform, &TPanel::MouseDown, this, &TForm2::MInformMouseDown);
    connect(MInform, &TPanel::MouseMove, this, &TForm2::MInformMouseMove);
    connect(Panel1, &TPanel::MouseDown, this, &TForm2::Panel1MouseDown);
    connect(Panel1, &TPanel::MouseMove, this, &TForm2::Panel1MouseMove);
    // A click anywhere on the picker, its text field included, closes the menus.
    DateTime->installEventFilter(this);
    // Only the children that exist at this moment are watched; one created later would not close
    // the menus.
    for (QWidget* part : DateTime->findChildren<QWidget*>())
        part->installEventFilter(this);
    // Qt also sends this when code sets a different date, not only when the user picks one.
    connect(DateTime, &QDateEdit::dateChanged, this, &TForm2::DateTimeChange);
    connect(Table, &TStringGrid::MouseDown, this, &TForm2::TableMouseDown);
    connect(Table, &TStringGrid::MouseMove, this, &TForm2::TableMouseMove);
    connect(Rashod, &TPanel::MouseDown, this, &TForm2::ResultMouseDown);
    connect(Result, &TPanel::MouseDown, this, &TForm2::ResultMouseDown);
    connect(TrafficPanel, &TPanel::MouseDown, this, &TForm2::ResultMouseDown);
    // The labels lie over the panels and get the press first, so they need their own connection to
    // close the menus.
    for (TLabel* l : {Label1, Label4, Label5, Label6, Label7, Label8})
        connect(l, &TLabel::MouseDown, this, &TForm2::Label1MouseDown);
    // Pressing only changes the look; the action waits for the release, and runs only if PressLook
    // accepts it.
    connect(Svernut, &TPanel::MouseDown, this, &TForm2::SvernutMouseDown);
    connect(Svernut, &TPanel::MouseUp, this, &TForm2::SvernutMouseUp);
    connect(Zakr, &TPanel::MouseDown, this, &TForm2::ZakrMouseDown);
    connect(Zakr, &TPanel::MouseUp, this, &TForm2::ZakrMouseUp);
    // TitleMouseDown makes N2 and N3 exactly as large as their labels, so the labels receive the
    // mouse for them. The submenu items carry their text as a caption and are connected directly.
    connect(Label3, &TLabel::MouseDown, this, &TForm2::Label3MouseDown);
    connect(Label3, &TLabel::MouseMove, this, &TForm2::Label3MouseMove);
    connect(Label3, &TLabel::MouseUp, this, &TForm2::Label3MouseUp);
    connect(Label2, &TLabel::MouseDown, this, &TForm2::Label2MouseDown);
    connect(Label2, &TLabel::MouseMove, this, &TForm2::Label2MouseMove);
    connect(Label2, &TLabel::MouseUp, this, &TForm2::Label2MouseUp);
    connect(N6, &TPanel::MouseDown, this, &TForm2::N6MouseDown);
    connect(N6, &TPanel::MouseMove, this, &TForm2::N6MouseMove);
    // The deletion starts on release, after the press has recorded the item in CurrentSubItem,
    // which CloseDeletionMenus then releases.
    connect(N6, &TPanel::MouseUp, this, &TForm2::N6MouseUp);
    connect(N7, &TPanel::MouseDown, this, &TForm2::N7MouseDown);
    connect(N7, &TPanel::MouseMove, this, &TForm2::N7MouseMove);
    connect(N7, &TPanel::MouseUp, this, &TForm2::N7MouseUp);
    connect(N5, &TPanel::MouseDown, this, &TForm2::N5MouseDown);
    connect(N5, &TPanel::MouseMove, this, &TForm2::N5MouseMove);
    connect(N5, &TPanel::MouseUp, this, &TForm2::N5MouseUp);
    connect(N8, &TPanel::MouseDown, this, &TForm2::N8MouseDown);
    connect(N8, &TPanel::MouseMove, this, &TForm2::N8MouseMove);
    connect(N8, &TPanel::MouseUp, this, &TForm2::N8MouseUp);
    connect(Timer1, &QTimer::timeout, this, &TForm2::Timer1Timer);
    connect(MainTimer, &QTimer::timeout, this, &TForm2::MainTimerTimer);
    connect(N21, &QAction::triggered, this, &TForm2::N21Click);
    connect(N10, &QAction::triggered, this, &TForm2::N10Click);
    connect(N9, &QAction::triggered, this, &TForm2::N9Click);
    connect(N31, &QAction::triggered, this, &TForm2::N31Click);
    // The tray icon belongs to S, not to this window; Qt drops the connection when either of the
    // two is destroyed.
    connect(&S.tray, &TrayIcon::MouseMessage, this, &TForm2::WMTrayIcon);
}

} // namespace dialmera
