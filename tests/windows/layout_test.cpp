/*
 * Compares the main, settings and about windows with tables of where their controls should lie,
 * then checks looks, docking, scrolling and whether texts fit. A table entry goes through Check(),
 * which shows the window, finds the control by object name and compares its parent, rectangle and
 * text. ExpectNoTextCut() needs no table: it walks the visible children of a widget and measures
 * their texts with their own fonts. The windows come from CreateWindows(), so a test calls it
 * before touching Form1, Form2 or Form3. Data must be stored before the step that reads it: the
 * journal before the windows are created, saved settings before the window is shown.
 */
#include "GuiFixture.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"

#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QScrollBar>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace dialmera;

namespace {

// One control of a window as the layout designs it. A null rectangle means: placed by its container.
struct Control {
    // The Qt object name, which has to be unique within its window but may recur in another:
    // "Capt" and "Zakr" are in all three.
    const char* name;
    // The object name of the direct parent. The window's own name stands for its client area,
    // which is the real parent widget.
    const char* parent;
    // In pixels, relative to the parent. {} gives a null QRect, so only the parent, and the text
    // if there is one, is compared.
    QRect geometry;
    // Compared exactly, leading blanks included. "" differs from nullptr: it demands that the text
    // be empty.
    const char* text; // nullptr: the control has no text of its own to check
};

// Tries the control types in turn, since they share no common way to read a text.
QString TextOf(const QWidget* w) {
    if (auto* p = qobject_cast<const TPanel*>(w))
        return p->Caption();
    if (auto* l = qobject_cast<const TLabel*>(w))
        return l->text();
    if (auto* c = qobject_cast<const QCheckBox*>(w))
        return c->text();
    // A null QString compares equal to "", so a control of another type satisfies an entry with ""
    // and fails one with real text.
    return {};
}

// The strips on Form2 stack without gaps: 16 + 19 + 30 + 159 + 33 + 33 + 17 = 307, the client
// height the tests expect. Changing one height therefore moves each strip below it. The items of
// N4 stack likewise inside a one-pixel edge: they start at 1, 17, 33 and 49, the last ends at 65,
// and N4 is 66 high.
const Control MainWindow[] = {
    {"Capt", "Form2", {0, 0, 267, 16}, ""},
    {"SisMenu", "Form2", {0, 16, 267, 19}, ""},
    {"MFile", "SisMenu", {4, 1, 41, 17}, "Файл"},
    {"MEdit", "SisMenu", {45, 1, 52, 17}, "Правка"},
    {"MInform", "SisMenu", {97, 1, 61, 17}, "Справка"},
    {"Panel1", "Form2", {0, 35, 267, 30}, "  Выберите число:"},
    {"DateTime", "Panel1", {112, 3, 150, 21}, nullptr},
    {"Table", "Form2", {0, 65, 267, 159}, nullptr},
    {"Rashod", "Form2", {0, 224, 267, 33}, ""},
    {"Label5", "Rashod", {}, nullptr},
    {"Label6", "Rashod", {}, nullptr},
    {"Result", "Form2", {0, 257, 267, 33}, ""},
    {"Label1", "Result", {}, nullptr},
    {"Label4", "Result", {}, nullptr},
    {"StatusBar", "Form2", {0, 290, 267, 17}, " Подключения нет"},
    {"Panel2", "StatusBar", {140, 0, 2, 19}, ""},
    {"Svernut", "Form2", {238, 2, 12, 12}, "-"},
    {"Zakr", "Form2", {253, 2, 12, 12}, "x"},
    {"N1", "Form2", {}, ""},
    {"N2", "N1", {}, ""},
    {"Label3", "N2", {}, ""},
    {"N3", "N1", {}, ""},
    {"Label2", "N3", {}, ""},
    {"N4", "Form2", {112, 139, 129, 66}, ""},
    {"N6", "N4", {1, 1, 127, 16}, "  Строку [Del]"},
    {"N7", "N4", {1, 17, 127, 16}, "  Данные за день"},
    {"N5", "N4", {1, 33, 127, 16}, "  Данные за месяц"},
    {"N8", "N4", {1, 49, 127, 16}, "  Данные за год"},
};

// The controls that the traffic's column and panel move or bring, while the traffic is shown.
const Control MainWindowWithTraffic[] = {
    {"Capt", "Form2", {0, 0, 343, 16}, ""},
    {"SisMenu", "Form2", {0, 16, 343, 19}, ""},
    {"Panel1", "Form2", {0, 35, 343, 30}, "  Выберите число:"},
    {"DateTime", "Panel1", {188, 3, 150, 21}, nullptr},
    {"Table", "Form2", {0, 65, 343, 159}, nullptr},
    {"Rashod", "Form2", {0, 224, 343, 33}, ""},
    {"Result", "Form2", {0, 257, 343, 33}, ""},
    {"TrafficPanel", "Form2", {0, 290, 343, 33}, ""},
    {"Label7", "TrafficPanel", {}, nullptr},
    {"Label8", "TrafficPanel", {}, nullptr},
    {"StatusBar", "Form2", {0, 323, 343, 17}, " Подключения нет"},
    {"Panel2", "StatusBar", {140, 0, 2, 19}, ""},
    {"Svernut", "Form2", {314, 2, 12, 12}, "-"},
    {"Zakr", "Form2", {329, 2, 12, 12}, "x"},
};

// The strips add up to the client height: 16 + 143 + 83 + 41 = 283. Some controls overlap on
// purpose: CheckBox6 and CheckBox9 lie over the lower part of Table, and Spin, at x 200 to 235,
// sits in the run of blanks inside Label3's text, so those blanks are part of the layout.
const Control SettingsWindow[] = {
    {"Capt", "Form1", {0, 0, 317, 16}, "   Настройки"},
    {"Zakr", "Form1", {304, 2, 12, 12}, "x"},
    {"PageControl1", "Form1", {0, 16, 317, 143}, nullptr},
    {"Table", "GroupBox7", {8, 15, 289, 98}, nullptr},
    {"CheckBox6", "GroupBox7", {140, 80, 88, 15}, nullptr},
    {"CheckBox9", "GroupBox7", {140, 96, 88, 15}, nullptr},
    {"Label2", "GroupBox1", {16, 16, 102, 13}, "Цветовая схема:"},
    {"ComboBox1", "GroupBox1", {128, 14, 169, 19}, nullptr},
    {"CheckBox7", "GroupBox3", {8, 7, 209, 17}, "Отображать панель расходов"},
    {"CheckBox8", "GroupBox3", {8, 23, 201, 17}, "Отображать панель времени"},
    {"CheckBox1", "GroupBox3", {8, 39, 193, 17}, "Отображать панель статуса"},
    {"CheckBox2", "GroupBox3", {8, 54, 201, 17}, "Движущийся заголовок"},
    {"CheckBox10", "GroupBox3", {165, 54, 137, 17}, "Показывать трафик"},
    {"Label3", "GroupBox4", {16, 16, 266, 13}, "Запись в файл через каждые            секунд"},
    {"Spin", "GroupBox4", {200, 10, 35, 22}, nullptr},
    {"Panel8", "GroupBox4", {2, 37, 152, 16}, "Посекундная тарификац."},
    {"Panel7", "GroupBox4", {155, 37, 152, 16}, "Поминутная тарификац."},
    {"CheckBox3", "GroupBox2", {8, 8, 185, 17}, "Предупреждающие диалоги"},
    {"CheckBox4", "GroupBox2", {8, 24, 201, 17}, "Запускать вместе с Windows"},
    {"CheckBox5", "GroupBox2", {8, 40, 209, 17}, "Показывать окно при запуске"},
    {"Panel3", "Form1", {0, 159, 317, 83}, ""},
    {"Panel4", "Panel3", {5, 4, 308, 75}, ""},
    {"Label1", "Panel4", {8, 1, 297, 73}, ""},
    {"Panel1", "Form1", {0, 242, 317, 41}, ""},
    {"Panel2", "Panel1", {16, 8, 73, 25}, "ОК"},
    {"Panel5", "Panel1", {152, 8, 73, 25}, "Отмена"},
    {"Panel6", "Panel1", {232, 8, 81, 25}, "Применить"},
};

// The controls here do not fill the height: GroupBox1 ends at 16 + 185 = 201, the button covers
// 208 to 233, and the client area is 240 high.
const Control AboutWindow[] = {
    {"Capt", "Form3", {0, 0, 275, 16}, "    О программе"},
    {"Zakr", "Form3", {261, 2, 12, 12}, "x"},
    {"Panel2", "Form3", {96, 208, 73, 25}, "ОК"},
    {"GroupBox1", "Form3", {0, 16, 275, 185}, nullptr},
    {"Image1", "GroupBox1", {8, 16, 81, 97}, nullptr},
    {"Label6", "GroupBox1", {136, 16, 89, 33}, "Dialmera. Version 2.0"},
    {"Label1", "GroupBox1", {104, 48, 164, 26}, nullptr},
    {"Label3", "GroupBox1", {16, 120, 203, 26}, nullptr},
    {"Label4", "GroupBox1", {104, 160, 165, 13}, nullptr},
};

// Adds the table comparison to the fixture; tests that measure or grab pixels use only what the
// fixture gives them.
class LayoutTest : public GuiFixture {
protected:
    // Walks the half-open range from begin to end, so std::begin and std::end of a table fit. The
    // window is left hidden on return, which lets a later call show it afresh. A failed ASSERT
    // leaves this function only: the remaining entries go unchecked and the window stays shown,
    // while the calling test goes on.
    void Check(TBorderlessWindow* window, const Control* begin, const Control* end, QSize clientSize) {
        SCOPED_TRACE(window->objectName().toStdString());
        // Docking places the controls when the window is laid out, as it is at its first show.
        window->show();
        // The client area keeps the layout's size inside a one-pixel frame.
        EXPECT_EQ(window->ClientArea()->size(), clientSize);
        EXPECT_EQ(window->ClientArea()->pos(), QPoint(1, 1));
        // One frame pixel on each side: a client area of 267 x 307 makes a window of 269 x 309.
        EXPECT_EQ(window->size(), clientSize + QSize(2, 2));
        // The window list shows the program's titles, never the layout's "FormN".
        EXPECT_FALSE(window->windowTitle().startsWith(QStringLiteral("Form")));
        EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
        for (const Control* c = begin; c != end; ++c) {
            SCOPED_TRACE(c->name);
            // The search is recursive, so a control is found however deep it lies; whether it
            // hangs in the right place is checked separately below.
            const QList<QWidget*> found = window->findChildren<QWidget*>(QString::fromUtf8(c->name));
            // Must stop here on failure, because found[0] is read next. A count of 2 would mean
            // that a name is used twice in the window.
            ASSERT_EQ(found.size(), 1);
            QWidget* w = found[0];
            ASSERT_TRUE(w->parentWidget());
            // Controls of the window itself lie on its client area.
            if (QString::fromUtf8(c->parent) == window->objectName()) {
                // Geometry is thus relative to the client area: Capt at (0, 0) is at (1, 1) in the
                // window itself.
                EXPECT_EQ(w->parentWidget(), window->ClientArea());
            } else {
                EXPECT_EQ(w->parentWidget()->objectName(), QString::fromUtf8(c->parent));
            }
            if (!c->geometry.isNull()) {
                EXPECT_EQ(w->geometry(), c->geometry);
            }
            if (c->text) {
                EXPECT_EQ(TextOf(w), QString::fromUtf8(c->text));
            }
        }
        // Visibility is reset so that the next show() is a real showing, which the traffic test
        // relies on to have new settings applied.
        window->hide();
    }
};

} // namespace

TEST_F(LayoutTest, EveryWindowHoldsItsControlsWhereTheLayoutPutsThem) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    // The size is that of the client area, without the frame.
    Check(Form2.get(), std::begin(MainWindow), std::end(MainWindow), {267, 307});
    EXPECT_EQ(Form2->windowTitle(), QStringLiteral("Dialmera"));
    Check(Form1.get(), std::begin(SettingsWindow), std::end(SettingsWindow), {317, 283});
    Check(Form3.get(), std::begin(AboutWindow), std::end(AboutWindow), {275, 240});
}

// Shown, the traffic widens the window by its column and lengthens it by its panel, so that the table keeps
// its rows; hidden again, the window is as designed.
TEST_F(LayoutTest, TheTrafficsColumnAndPanelGrowTheWindowAndHiddenAgainItIsAsDesigned) {
    CreateWindows();
    // Showing the window applies the saved settings.
    TOption saved;
    saved.ShowWindowAtStart = 1;
    saved.SetShowTraffic(true);
    // Has to come before Check(), whose show() is what makes the window take up the saved
    // settings.
    saved.Save();
    // The width grows by 343 - 267 = 76 and the height by 340 - 307 = 33, the height of
    // TrafficPanel. Controls at the right edge move by the same 76: Svernut goes from 238 to 314,
    // and DateTime from 112 to 188.
    Check(Form2.get(), std::begin(MainWindowWithTraffic), std::end(MainWindowWithTraffic), {343, 340});
    // Column 5 is read next, so the test cannot go on without it.
    ASSERT_EQ(Form2->Table->ColCount(), 6);
    EXPECT_EQ(Form2->Table->columnWidth(5), TForm2::TrafficColumnWidth + 1);
    EXPECT_EQ(Form2->Table->Cell(5, 0), QStringLiteral("Трафик"));
    const int widths[] = {24, 58, 61, 61, 58};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Form2->Table->columnWidth(c), widths[c] + 1);
    saved.SetShowTraffic(false);
    saved.Save();
    // The previous Check() hid the window, so this one shows it again and the change just saved
    // takes effect.
    Check(Form2.get(), std::begin(MainWindow), std::end(MainWindow), {267, 307});
    EXPECT_EQ(Form2->Table->ColCount(), 5);
    // Check() has hidden the window, so isVisible() would be false whatever the panel's state;
    // isVisibleTo() tells whether the panel would appear along with the window.
    EXPECT_FALSE(Form2->TrafficPanel->isVisibleTo(Form2.get()));
}

// Covers what the Control tables do not hold: colours, bevels, fonts, hints, timers, grid columns
// and the pages and limits of the settings window.
TEST_F(LayoutTest, MainWindowLooksAsDesigned) {
    CreateWindows();
    EXPECT_EQ(Form2->palette().color(QPalette::Window), QColor(0xE2, 0xCF, 0xBC));
    EXPECT_EQ(Form2->Panel1->Color(), QColor(0xDA, 0xC1, 0xA9));
    EXPECT_EQ(Form2->Zakr->Color(), QColor(0xBD, 0xA0, 0x82));
    EXPECT_EQ(Form2->Zakr->toolTip(), QStringLiteral("Закрыть"));
    EXPECT_EQ(Form2->Svernut->toolTip(), QStringLiteral("Свернуть"));
    EXPECT_EQ(Form2->MFile->Bevel(), TBevel::None);
    EXPECT_EQ(Form2->Panel1->Bevel(), TBevel::Lowered);
    EXPECT_EQ(Form2->Zakr->Bevel(), TBevel::Raised);
    EXPECT_TRUE(Form2->font().bold());
    EXPECT_EQ(Form2->font().pixelSize(), 11);
    EXPECT_EQ(Form2->Capt->font().pixelSize(), 13);
    // The drop-down and its submenu start closed. isVisibleTo() leaves the window's own visibility
    // out of the answer.
    EXPECT_FALSE(Form2->N1->isVisibleTo(Form2.get()));
    EXPECT_FALSE(Form2->N4->isVisibleTo(Form2.get()));
    EXPECT_TRUE(Form2->Timer1->isActive());
    EXPECT_EQ(Form2->Timer1->interval(), 500);
    EXPECT_EQ(Form2->MainTimer->interval(), 500);
    EXPECT_EQ(Form2->Table->ColCount(), 5);
    const int widths[] = {24, 58, 61, 61, 58};
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(Form2->Table->columnWidth(c), widths[c] + 1) << "a column and the line after it";
    EXPECT_EQ(Form2->Table->rowHeight(1), 16);
    EXPECT_EQ(Form2->Table->CellRect(0, 0).height(), 15) << "the fixed row, drawn above the others";
    auto* tabs = Form1->PageControl1;
    // Stops the test before tabs that may not exist are read by index.
    ASSERT_EQ(tabs->count(), 3);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("Тарифы"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("Интерфейс"));
    EXPECT_EQ(tabs->tabText(2), QStringLiteral("Программа"));
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Form1->Spin->minimum(), 1);
    EXPECT_EQ(Form1->Spin->maximum(), 60);
}

TEST_F(LayoutTest, HiddenBottomPanelsGiveTheirHeightToTheTable) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    Form2->show();
    Form2->Rashod->hide();
    Form2->StatusBar->hide();
    // No event loop runs between hide() and the checks, so the layout is redone by hand before
    // geometries are read.
    Form2->Docks()->activate();
    // The table takes over both heights, 159 + 33 + 17 = 209, and ends at 65 + 209 = 274, where
    // Result begins. Result in turn ends at 274 + 33 = 307, the unchanged client height.
    EXPECT_EQ(Form2->Table->geometry(), QRect(0, 65, 267, 159 + 33 + 17));
    EXPECT_EQ(Form2->Result->geometry(), QRect(0, 274, 267, 33));
    Form2->Rashod->show();
    Form2->Docks()->activate();
    // Rashod comes back between the table and Result, at 274 - 33 = 241. Result stays put, since
    // the height is taken from the table and the status bar is still hidden.
    EXPECT_EQ(Form2->Rashod->geometry(), QRect(0, 241, 267, 33));
    EXPECT_EQ(Form2->Result->geometry(), QRect(0, 274, 267, 33));
}

namespace {

// Every text a user can see in the window, checked against the room its control gives it.
void ExpectNoTextCut(QWidget* window) {
    SCOPED_TRACE(window->objectName().toStdString());
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window))
            continue;
        const QString name = w->objectName();
        SCOPED_TRACE(name.toStdString());
        const QFontMetrics fm = w->fontMetrics();
        // Nothing sticks out of the control that holds it.
        // (The status bar's divider is 19 high in a bar of 17, as the layout draws it.)
        if (w->parentWidget() && !qobject_cast<QAbstractScrollArea*>(w->parentWidget()->parentWidget()) &&
            !name.isEmpty() && w->parentWidget()->objectName() != QStringLiteral("StatusBar")) {
            EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry())) << "outside its parent";
        }
        if (auto* p = qobject_cast<TPanel*>(w)) {
            // Two pixels are kept for the edges: a panel 12 wide, such as Zakr, has room for a
            // text of 10.
            EXPECT_LE(fm.horizontalAdvance(p->Caption()) + 2, p->width()) << p->Caption().toStdString();
        } else if (auto* l = qobject_cast<TLabel*>(w)) {
            // A label that shows a picture or nothing has no text to measure.
            if (l->text().isEmpty() || !l->pixmap().isNull())
                continue;
            if (l->wordWrap()) {
                // The text is wrapped at the label's width in a rectangle far higher than needed,
                // so the result gives the height the text wants, not the height it has.
                const QRect needed = fm.boundingRect(QRect(0, 0, l->width(), 1000), Qt::TextWordWrap, l->text());
                EXPECT_LE(needed.height(), l->height()) << l->text().toStdString();
            } else {
                EXPECT_LE(fm.horizontalAdvance(l->text()), l->width()) << l->text().toStdString();
            }
        } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
            // The size hint counts the box and its spacing along with the text, which the text's
            // width alone would miss.
            EXPECT_LE(c->sizeHint().width(), c->width()) << c->text().toStdString();
        } else if (auto* t = qobject_cast<QTabWidget*>(w)) {
            // A tab as wide as its text and the style's margins: the bar never elides it.
            for (int i = 0; i < t->count(); ++i)
                EXPECT_GE(t->tabBar()->tabRect(i).width(), fm.horizontalAdvance(t->tabText(i)) + 8) << i;
        } else if (auto* g = qobject_cast<TStringGrid*>(w)) {
            // The header row is measured too. The column width includes its line, hence the - 1,
            // and 6 pixels go to margins: a column of 59 leaves 59 - 1 - 6 = 52 for the text.
            for (int row = 0; row < g->RowCount(); ++row)
                for (int col = 0; col < g->ColCount(); ++col)
                    EXPECT_LE(fm.horizontalAdvance(g->Cell(col, row)) + 6, g->columnWidth(col) - 1)
                        << g->Cell(col, row).toStdString();
        }
    }
}

} // namespace

TEST_F(LayoutTest, NoTextOfAnyWindowIsCutAtItsLongest) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    Form2->show();
    Form1->show();
    Form3->show();
    // The longest texts the program itself puts into its controls.
    Form2->DateTime->setDate(QDate(2026, 9, 30));
    // The widest values are put in by hand, as waiting for real connections to reach them is no
    // option.
    Form2->StatusBar->SetCaption(QStringLiteral(" Подключено: 23:59:59    Расход: 99999,99"));
    Form2->Label1->SetText(QStringLiteral("Общее время за день:     23:59:59"));
    // 744 hours is a month of 31 full days: 31 * 24.
    Form2->Label4->SetText(QStringLiteral("Общее время за месяц:   744:00:00"));
    Form2->Label5->SetText(QStringLiteral("Расходы за день:   9999,99 единиц"));
    Form2->Label6->SetText(QStringLiteral("Расходы за месяц: 99999,99 единиц"));
    // Row 0 holds the headings, so row 1 is the first that can take a record.
    Form2->Table->SetCell(0, 1, QStringLiteral("99"));
    for (int col = 1; col <= 3; ++col)
        Form2->Table->SetCell(col, 1, QStringLiteral("23:59:59"));
    Form2->Table->SetCell(4, 1, QStringLiteral("99999,99"));
    ExpectNoTextCut(Form2.get());
    // The date picker shows its longest date whole, left of its arrow.
    const QFontMetrics fm = Form2->DateTime->fontMetrics();
    // The 28 pixels are kept for the arrow and the edges: in a picker 150 wide, the date may take
    // 122.
    EXPECT_LE(fm.horizontalAdvance(Form2->DateTime->text()) + 28, Form2->DateTime->width())
        << Form2->DateTime->text().toStdString();

    // Only the current page is visible to the window, so the check is repeated for each page.
    for (int page = 0; page < Form1->PageControl1->count(); ++page) {
        Form1->PageControl1->setCurrentIndex(page);
        ExpectNoTextCut(Form1.get());
    }
    // Every hint fits the hint panel.
    for (const QString* hint :
         {&TForm1::TableHint, &TForm1::SchemeHint, &TForm1::PanelsHint, &TForm1::MovingCaptionHint,
          &TForm1::ConfirmHint, &TForm1::AutostartHint, &TForm1::ShowAtStartHint, &TForm1::TrafficHint,
          &TForm1::IntervalHint, &TForm1::PerMinuteHint, &TForm1::PerSecondHint, &TForm1::OkHint, &TForm1::CancelHint,
          &TForm1::ApplyHint}) {
        // The hints share one label of 297 x 73, so each is put into it and measured there.
        // Passing Panel4 limits the check to that label and works whichever page is open.
        Form1->Label1->SetText(*hint);
        ExpectNoTextCut(Form1->Panel4);
    }
    ExpectNoTextCut(Form3.get());
}

TEST_F(LayoutTest, NoTextIsCutWithTheTrafficShownAtItsLongest) {
    CreateWindows();
    TOption saved;
    saved.ShowWindowAtStart = 1;
    saved.SetShowTraffic(true);
    saved.Save();
    Form2->show();
    // Without the traffic there is no sixth column to fill, and the check would pass without
    // having measured it.
    ASSERT_TRUE(Form2->TrafficShown());
    Form2->StatusBar->SetCaption(QStringLiteral(" Подключено: 23:59:59    Расход: 99999,99    Трафик: 1023,9 МБ"));
    Form2->Label7->SetText(DayTrafficText(QStringLiteral("1023,9 ГБ")));
    Form2->Label8->SetText(MonthTrafficText(QStringLiteral("10239,9 ГБ")));
    Form2->Table->SetCell(0, 1, QStringLiteral("99"));
    for (int col = 1; col <= 3; ++col)
        Form2->Table->SetCell(col, 1, QStringLiteral("23:59:59"));
    Form2->Table->SetCell(4, 1, QStringLiteral("99999,99"));
    // A connection's traffic below 1 ГБ at its widest, and one above.
    Form2->Table->SetCell(5, 1, QStringLiteral("1023,9 МБ"));
    // Rows 0 to 2 must exist before row 2 is written: the headings and two records.
    Form2->Table->SetRowCount(3);
    Form2->Table->SetCell(5, 2, QStringLiteral("999,9 ГБ"));
    ExpectNoTextCut(Form2.get());
}

TEST_F(LayoutTest, EveryWindowHasAOnePixelFrameInItsTextColourAroundItsClientArea) {
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    Form2->show();
    // The casts give the list one element type, which a braced list in a range-for needs.
    for (TBorderlessWindow* window :
         {static_cast<TBorderlessWindow*>(Form2.get()), static_cast<TBorderlessWindow*>(Form1.get()),
          static_cast<TBorderlessWindow*>(Form3.get())}) {
        SCOPED_TRACE(window->objectName().toStdString());
        // grab() renders a widget even when it is not on screen, so Form1 and Form3 need no
        // show().
        const QImage shot = window->grab().toImage();
        const QColor frame = window->palette().color(QPalette::WindowText);
        // Pixel positions below are computed from this size, so a mismatch ends the test. It also
        // confirms that one image pixel is one widget pixel.
        ASSERT_EQ(shot.size(), window->ClientArea()->size() + QSize(2, 2));
        const int w = shot.width(), h = shot.height();
        // Two opposite corners and the middle of each side. For Form2, 269 x 309, the middles are
        // at x 134 and y 154.
        for (const QPoint at : {QPoint(0, 0), QPoint(w / 2, 0), QPoint(w - 1, h / 2), QPoint(w / 2, h - 1),
                                QPoint(0, h / 2), QPoint(w - 1, h - 1)})
            EXPECT_EQ(shot.pixelColor(at), frame) << at.x() << "," << at.y();
        // Inside the frame the client area begins: the caption strip's first row.
        EXPECT_EQ(shot.pixelColor(w / 2, 1),
                  window->findChild<QWidget*>(QStringLiteral("Capt"))->palette().color(QPalette::Window));
    }
}

TEST_F(LayoutTest, TheDayTablesHeaderRowStaysWhileTheRowsBelowItScroll) {
    std::vector<TConnectionRec> day;
    const TDateTime today = EncodeDate(2026, 12, 15);
    // Fourteen half-hour connections, enough to overflow the table: at 16 pixels a row they need
    // 224, and the table is 159 high.
    for (int i = 0; i < 14; ++i)
        day.push_back({today, EncodeTime(i, 0, 0), EncodeTime(i, 30, 0), EncodeTime(0, 30, 0), 1});
    // Written before the windows are created, since the test does not reload the table later.
    WriteJournal(day);
    CreateWindows();
    Settings->ShowWindowAtStart = 1;
    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    TStringGrid* table = Form2->Table;
    // The header row, 14 records and an empty last row, numbered 0 to 15.
    ASSERT_EQ(table->RowCount(), 16);
    table->setFocus();
    table->setCurrentCell(1, 0);
    // Down from the first row to the empty last one: the rows scroll.
    for (int i = 0; i < 14; ++i)
        QTest::keyClick(table, Qt::Key_Down);
    // Fourteen steps down from row 1 end at row 15.
    ASSERT_EQ(table->Row(), 15);
    // If nothing had scrolled, the header would be at the top anyway and the pixel checks would
    // prove nothing.
    ASSERT_GT(table->verticalScrollBar()->value(), 0);
    // The top strip of the table is still the header row: its colour and its texts' row.
    const QImage shot = table->grab().toImage();
    const QColor header = table->FixedColor();
    int x = 0;
    // x is the right end of the column after its width is added. Column 0, 25 wide with its line,
    // is probed at x 23 and 1; column 1, 59 wide, ends at 84 and is probed at 82 and 26.
    for (int col = 0; col < table->ColCount(); ++col) {
        // The top and the right end of each heading cell, clear of its text and of the lines.
        x += table->columnWidth(col);
        for (const QPoint at : {QPoint(x - 2, 0), QPoint(x - 2, 7), QPoint(x - table->columnWidth(col) + 1, 0)})
            EXPECT_EQ(shot.pixelColor(at), header) << "column " << col << " at " << at.x() << "," << at.y();
    }
    // The first record's row has gone from sight under it; the last rows are in sight.
    const int firstRecordTop = table->rowViewportPosition(1);
    // A negative position means that the row lies above the visible part of the viewport.
    EXPECT_LT(firstRecordTop, 0);
    EXPECT_GE(table->rowViewportPosition(15), 0);
    EXPECT_EQ(table->Cell(0, 0), QStringLiteral("№"));
}
