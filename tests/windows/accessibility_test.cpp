// What assistive tools read of the three windows: every control that acts as a button, a menu, a menu
// item, a check box or a page tab has a name and that role; texts and the status bar show their texts.
// Read through Qt's accessibility interfaces, as the AT-SPI bridge reads them.

#include "GuiFixture.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"
#include "gui/controls/TSpinEdit.h"
#include "gui/controls/TStringGrid.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <functional>

using namespace dialmera;

namespace {

// One row of the table below. The control is a path for Find(), and the name and role are what its
// accessibility interface must give. A null name, as in the rows of SisMenu and N1, leaves the
// name unchecked; the role and the place in the tree are still compared.
struct Expected {
    const char* control;
    QString name;
    QAccessible::Role role;
};

// SetUp() makes the windows before each test. A test that depends on a window being on screen
// shows that window itself and waits until it is exposed.
class AccessibilityTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        CreateWindows();
    }

    // Turns a path of the table into a widget. The path needs its dot, and a prefix other than
    // Form1 and Form2 means Form3. The result is null when the window has no control of that name,
    // so the caller must check it.
    QWidget* Find(const std::string& path) {
        // "Form2.MFile": a window and a control of it by its layout name.
        const std::size_t dot = path.find('.');
        const std::string window = path.substr(0, dot);
        QWidget* w = window == "Form1"   ? static_cast<QWidget*>(Form1.get())
                     : window == "Form2" ? static_cast<QWidget*>(Form2.get())
                                         : static_cast<QWidget*>(Form3.get());
        // For "Form2." the dot is at 5 and the size is 6, so nothing follows the dot and the path
        // means the window.
        if (dot + 1 == path.size()) // the window itself
            return w;
        // The search goes through all levels below the window, so a control inside a panel or a
        // tab page needs no longer path.
        return w->findChild<QWidget*>(QString::fromStdString(path.substr(dot + 1)));
    }

    // Every interface below the window's, as a tool walks the tree.
    static void Walk(QAccessibleInterface* at, const std::function<void(QAccessibleInterface*)>& visit) {
        // The starting interface is visited too, before its children. The rows of the windows
        // themselves rely on this, as their widget is the root of the walk.
        visit(at);
        // An index may give a null child; it is passed over and the walk goes on with the next
        // one.
        for (int i = 0; i < at->childCount(); ++i)
            if (QAccessibleInterface* child = at->child(i))
                Walk(child, visit);
    }
    // Compares the objects behind the interfaces. A widget can have an interface of its own when
    // queried directly and still not be reachable from its window through childCount() and
    // child(), which is how a tool finds it. The walk runs to its end even after a match.
    static bool InTree(QWidget* window, QObject* object) {
        bool found = false;
        Walk(QAccessible::queryAccessibleInterface(window),
             [&](QAccessibleInterface* i) { found = found || i->object() == object; });
        return found;
    }
};

TEST_F(AccessibilityTest, EveryControlHasItsNameAndRoleInItsWindowsTree) {
    // The names are those right after CreateWindows(), before a menu title is opened. N2 and N3
    // change their texts with the title: N2 is "Обновление и дополнение" here and "Удалить     >>"
    // once MEdit is pressed in a later test.
    const Expected table[] = {
        {"Form2.", QStringLiteral("Dialmera"), QAccessible::Window},
        {"Form1.", QStringLiteral("Настройки"), QAccessible::Dialog},
        {"Form3.", QStringLiteral("О программе"), QAccessible::Dialog},
        {"Form2.SisMenu", {}, QAccessible::MenuBar},
        {"Form2.MFile", QStringLiteral("Файл"), QAccessible::MenuItem},
        {"Form2.MEdit", QStringLiteral("Правка"), QAccessible::MenuItem},
        {"Form2.MInform", QStringLiteral("Справка"), QAccessible::MenuItem},
        {"Form2.N1", {}, QAccessible::PopupMenu},
        {"Form2.N2", QStringLiteral("Обновление и дополнение"), QAccessible::MenuItem},
        {"Form2.N3", QStringLiteral("Закрыть окно [Esc]"), QAccessible::MenuItem},
        {"Form2.N4", QStringLiteral("Удалить"), QAccessible::PopupMenu},
        {"Form2.N6", QStringLiteral("Строку [Del]"), QAccessible::MenuItem},
        {"Form2.N7", QStringLiteral("Данные за день"), QAccessible::MenuItem},
        {"Form2.N5", QStringLiteral("Данные за месяц"), QAccessible::MenuItem},
        {"Form2.N8", QStringLiteral("Данные за год"), QAccessible::MenuItem},
        {"Form2.Svernut", QStringLiteral("-"), QAccessible::Button},
        {"Form2.Zakr", QStringLiteral("x"), QAccessible::Button},
        {"Form2.StatusBar", QStringLiteral("Подключения нет"), QAccessible::StatusBar},
        {"Form2.Panel1", QStringLiteral("Выберите число:"), QAccessible::Grouping},
        {"Form2.DateTime", QStringLiteral("Дата"), QAccessible::SpinBox},
        {"Form2.Table", QStringLiteral("Подключения за день"), QAccessible::Table},
        {"Form1.Zakr", QStringLiteral("x"), QAccessible::Button},
        {"Form1.Panel2", QStringLiteral("ОК"), QAccessible::Button},
        {"Form1.Panel5", QStringLiteral("Отмена"), QAccessible::Button},
        {"Form1.Panel6", QStringLiteral("Применить"), QAccessible::Button},
        {"Form1.Panel8", QStringLiteral("Посекундная тарификац."), QAccessible::Button},
        {"Form1.Panel7", QStringLiteral("Поминутная тарификац."), QAccessible::Button},
        {"Form1.CheckBox6", QStringLiteral("Суббота"), QAccessible::CheckBox},
        {"Form1.CheckBox9", QStringLiteral("Воскресенье"), QAccessible::CheckBox},
        {"Form1.CheckBox7", QStringLiteral("Отображать панель расходов"), QAccessible::CheckBox},
        {"Form1.CheckBox2", QStringLiteral("Движущийся заголовок"), QAccessible::CheckBox},
        {"Form1.CheckBox5", QStringLiteral("Показывать окно при запуске"), QAccessible::CheckBox},
        {"Form1.ComboBox1", QStringLiteral("Цветовая схема"), QAccessible::ComboBox},
        {"Form1.Spin", QStringLiteral("Запись в файл через каждые, секунд"), QAccessible::SpinBox},
        {"Form1.Table", QStringLiteral("Тарифы"), QAccessible::Table},
        {"Form1.Label2", QStringLiteral("Цветовая схема:"), QAccessible::StaticText},
        {"Form3.Zakr", QStringLiteral("x"), QAccessible::Button},
        {"Form3.Panel2", QStringLiteral("ОК"), QAccessible::Button},
        {"Form3.Label2", QString::fromLatin1(TForm3::HomePageAddress), QAccessible::Link},
        {"Form3.Label5", QString::fromLatin1(TForm3::MailAddress), QAccessible::Link},
        {"Form3.Label6", QStringLiteral("Dialmera. Version 2.0"), QAccessible::StaticText},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.control);
        QWidget* w = Find(e.control);
        // A missing control ends the whole test here, as the lines below would use a null pointer;
        // the rows after it are then not checked.
        ASSERT_TRUE(w);
        QAccessibleInterface* at = QAccessible::queryAccessibleInterface(w);
        ASSERT_TRUE(at);
        if (!e.name.isNull()) {
            EXPECT_EQ(at->text(QAccessible::Name), e.name);
        }
        EXPECT_EQ(at->role(), e.role);
        // window() gives the widget itself when it is a window, so for "Form2." the walk starts at
        // the very object looked for.
        EXPECT_TRUE(InTree(w->window(), w)) << "a tool walking the window does not reach it";
    }
}

TEST_F(AccessibilityTest, ThePageTabsAreNamedAsTheirPages) {
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(Form1->PageControl1->tabBar());
    ASSERT_TRUE(bar);
    QStringList tabs;
    // Qt's interface of a tab bar also lists its scroll buttons as children, so the children are
    // picked by role and not taken by count.
    for (int i = 0; i < bar->childCount(); ++i)
        if (bar->child(i)->role() == QAccessible::PageTab)
            tabs << bar->child(i)->text(QAccessible::Name);
    // Comparing whole lists also checks the number of the tabs and their order.
    EXPECT_EQ(tabs, QStringList({QStringLiteral("Тарифы"), QStringLiteral("Интерфейс"), QStringLiteral("Программа")}));
}

TEST_F(AccessibilityTest, TheInformationLabelsShowTheirTexts) {
    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    // Form1 is not shown in this test, so the text of its Label1 must be readable without the
    // window on screen.
    for (TLabel* label : {Form2->Label1, Form2->Label4, Form2->Label5, Form2->Label6, Form1->Label1}) {
        SCOPED_TRACE(label->objectName().toStdString());
        // The label's own name is part of the text: a label named Label4 must read "Проба Label4".
        // A stale text, or one taken from a label of another name, would fail.
        label->SetText(QStringLiteral("Проба ") + label->objectName());
        QAccessibleInterface* at = QAccessible::queryAccessibleInterface(label);
        EXPECT_EQ(at->role(), QAccessible::StaticText);
        EXPECT_EQ(at->text(QAccessible::Name), QStringLiteral("Проба ") + label->objectName());
    }
}

TEST_F(AccessibilityTest, NamesAndStatesFollowTheWindow) {
    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    // The status bar says what it shows now; its divider is no part of what a tool reads.
    Form2->StatusBar->SetCaption(QStringLiteral(" Подключено 0:00:05"));
    QAccessibleInterface* status = QAccessible::queryAccessibleInterface(Form2->StatusBar);
    // The caption was set with a space in front, and the name is expected without it.
    EXPECT_EQ(status->text(QAccessible::Name), QStringLiteral("Подключено 0:00:05"));
    EXPECT_EQ(status->childCount(), 0);

    // The drop-down's items are those of the title opened; "Удалить" opens a menu of its own.
    QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(Form2->MEdit);
    // Both interfaces are kept through the test. Each state() call asks for the state anew, so the
    // same pointers show the menu opening and closing.
    QAccessibleInterface* upper = QAccessible::queryAccessibleInterface(Form2->N2);
    EXPECT_TRUE(edit->state().hasPopup);
    EXPECT_FALSE(edit->state().expanded);
    EXPECT_TRUE(upper->state().invisible) << "the closed drop-down's items are hidden";
    // Only the press is sent: the drop-down must open without waiting for the release.
    QTest::mousePress(Form2->MEdit, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(edit->state().expanded);
    EXPECT_FALSE(upper->state().invisible);
    EXPECT_EQ(upper->text(QAccessible::Name), QStringLiteral("Удалить     >>"));
    EXPECT_TRUE(upper->state().hasPopup);
    // The same widget was "Закрыть окно [Esc]" before the title was opened, so the name has to be
    // read from the present text.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Form2->N3)->text(QAccessible::Name), QStringLiteral("Настройка"));
    // Opening by the mouse leaves the first item unselected, so the selection seen after the Down
    // key comes from that key.
    EXPECT_FALSE(upper->state().selected);
    // The keys are sent to the table and not to the menu, yet they must steer the open drop-down.
    QTest::keyClick(Form2->Table, Qt::Key_Down);
    EXPECT_TRUE(upper->state().selected) << "the item the keyboard picked";
    // Right enters the menu that N2 opens and selects N6 in it at once.
    QTest::keyClick(Form2->Table, Qt::Key_Right);
    EXPECT_TRUE(QAccessible::queryAccessibleInterface(Form2->N6)->state().selected);
    // Two presses, as the menu of N2 is open besides the drop-down; the title is checked only
    // after both.
    QTest::keyClick(Form2->Table, Qt::Key_Escape);
    QTest::keyClick(Form2->Table, Qt::Key_Escape);
    EXPECT_FALSE(edit->state().expanded);
    EXPECT_FALSE(QAccessible::queryAccessibleInterface(Form2->N3)->text(QAccessible::Name).isEmpty());
}

TEST_F(AccessibilityTest, ATitleAndAButtonPressedByAToolActAsClicked) {
    Form2->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form2.get()));
    QAccessibleInterface* title = QAccessible::queryAccessibleInterface(Form2->MInform);
    // Checked first because the next lines call through this pointer, which is null for an
    // interface without actions.
    ASSERT_TRUE(title->actionInterface());
    ASSERT_TRUE(title->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    title->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(Form2->N1->isHidden());
    // The drop-down is shared by the titles, so its being shown is not enough: this text tells
    // that it was filled for MInform.
    EXPECT_EQ(Form2->Label3->text(), QStringLiteral("  Помощь [F1]   "));
    QAccessible::queryAccessibleInterface(Form2->N2)->actionInterface()->doAction(
        QAccessibleActionInterface::pressAction());
    EXPECT_EQ(Desktop.Opened.size(), 1) << "the help was asked for";
    EXPECT_TRUE(Form2->N1->isHidden());

    Form1->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Form1.get()));
    // Reads the settings file as raw bytes. A file that cannot be opened gives an empty array, so
    // a file absent both before and after counts as unchanged.
    const auto saved = [&] {
        QFile f(DataFile(QStringLiteral("Option.opt")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    // Taken before the first press, so the comparison at the end covers a write by Panel8 as well
    // as one by Panel5.
    const QByteArray before = saved();
    QAccessible::queryAccessibleInterface(Form1->Panel8)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    // Shows that the tool's press reached the button's handler, which puts 1 into the field.
    EXPECT_EQ(Form1->Spin->value(), 1);
    QAccessible::queryAccessibleInterface(Form1->Panel5)
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_FALSE(Form1->isVisible());
    EXPECT_EQ(saved(), before) << "\"Отмена\" saved the settings";
}

} // namespace
