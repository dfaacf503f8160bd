// The main window's chrome and panel menus: titles, drop-down, submenu, caption buttons, moving caption.
// A panel's bevel is its state: flat at rest, raised under the mouse, lowered while pressed or open.

#include "gui/Interfase/Form2.h"

#include "core/common/Paths.h"
#include "gui/About/Form3.h"
#include "gui/Option/Form1.h"
#include "gui/controls/Accessible.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"

#include <QKeyEvent>
#include <algorithm>
#include <array>
#include <vector>

namespace dialmera {

namespace {
bool Lowered(const TPanel* p) {
    return p->Bevel() == TBevel::Lowered;
}
} // namespace

void TForm2::OpenMenu(TPanel* title) {
    CurrentMenu = title;
    title->SetBevel(TBevel::Lowered);
    N1->move(title->x(), title->y() + 33);
    N1->show();
    N1->raise();
}

void TForm2::PressItem(TPanel* item, TPanel*& ref) {
    ref = item;
    item->SetBevel(TBevel::Lowered);
}

void TForm2::ReleaseItem(TPanel* p) {
    if (p != CurrentItem)
        N1->hide();
    if (p == CurrentSubItem)
        N1->show();
    if (p != CurrentSubItem)
        N4->hide();
    p->SetBevel(TBevel::None);
    // The upper item stays lowered while the submenu it opened is open; any release clears it.
    N2->SetBevel(TBevel::None);
}

void TForm2::HoverItem(TPanel* panel) {
    if (HoverPanel && !Lowered(HoverPanel) && HoverPanel != panel)
        HoverPanel->SetBevel(TBevel::None);
    HoverPanel = panel;
    if (!Lowered(panel))
        panel->SetBevel(TBevel::Raised);
    // The item under the mouse is where the arrows go on from.
    if (panel == N2 || panel == N3)
        KeyItem = panel;
    else if (panel == N6 || panel == N7 || panel == N5 || panel == N8)
        KeySubItem = panel;
}

void TForm2::CloseMenus() {
    ReleaseItem(CurrentMenu);
    N1->hide();
    N4->hide();
}

void TForm2::TitleMouseDown(TPanel* title, const QString& upper, std::uint8_t upperCode, const QString& lower,
                            std::uint8_t lowerCode) {
    ReleaseItem(CurrentMenu);
    OpenMenu(title);
    Label3->SetText(upper);
    Label2->SetText(lower);
    // From now on the items are named by their texts.
    Label3->setAccessibleName({});
    Label2->setAccessibleName({});
    // Both items span the drop-down, as wide as the wider text, so that the raised look of either reaches
    // its right edge and the whole item answers the mouse; the drop-down holds both, plus its bevel.
    const int wider = std::max(Label3->width(), Label2->width());
    for (TLabel* label : {Label3, Label2})
        label->resize(wider, label->height());
    N2->resize(Label3->size());
    N3->resize(Label2->size());
    N1->resize(std::max(N2->geometry().right(), N3->geometry().right()) + 2, N3->geometry().bottom() + 2);
    TopItemCommand = upperCode;
    BottomItemCommand = lowerCode;
    KeyItem = nullptr;
    KeySubItem = nullptr;
    SetOpensMenu(N2, upperCode == 2);
    AnnounceNameChange(N2);
    AnnounceNameChange(N3);
}

void TForm2::RunCommand(std::uint8_t code) {
    switch (code) {
    case 1:
        N10Click();
        break;
    case 2:
        N4->move(136, 35);
        N4->show();
        N4->raise();
        break;
    case 3:
        N9Click();
        break;
    case 4:
        HideMainWindow();
        break;
    case 5:
        if (Form1)
            Form1->ShowModal(this);
        break;
    case 6:
        if (Form3)
            Form3->ShowModal(this);
        break;
    default:
        break;
    }
}

void TForm2::MFileMouseDown() {
    TitleMouseDown(MFile, FileUpperItem, 1, FileLowerItem, 4);
}
void TForm2::MEditMouseDown() {
    TitleMouseDown(MEdit, QStringLiteral("  Удалить     >>"), 2, QStringLiteral("  Настройка     "), 5);
}
void TForm2::MInformMouseDown() {
    TitleMouseDown(MInform, QStringLiteral("  Помощь [F1]   "), 3, QStringLiteral("  О программе  "), 6);
}
void TForm2::MFileMouseMove() {
    HoverItem(MFile);
}
void TForm2::MEditMouseMove() {
    HoverItem(MEdit);
}
void TForm2::MInformMouseMove() {
    HoverItem(MInform);
}

void TForm2::Label3MouseDown() {
    ReleaseItem(CurrentItem);
    PressItem(N2, CurrentItem);
}
void TForm2::Label2MouseDown() {
    ReleaseItem(CurrentItem);
    PressItem(N3, CurrentItem);
}
void TForm2::Label3MouseMove() {
    HoverItem(N2);
}
void TForm2::Label2MouseMove() {
    HoverItem(N3);
}

void TForm2::Label3MouseUp() {
    if (TopItemCommand == 2) {
        RunCommand(2);
        return;
    }
    ReleaseItem(CurrentItem);
    ReleaseItem(CurrentMenu);
    if (TopItemCommand == 1 || TopItemCommand == 3)
        RunCommand(TopItemCommand);
}

void TForm2::Label2MouseUp() {
    ReleaseItem(CurrentItem);
    ReleaseItem(CurrentMenu);
    if (BottomItemCommand >= 4 && BottomItemCommand <= 6)
        RunCommand(BottomItemCommand);
}

void TForm2::N6MouseDown() {
    ReleaseItem(CurrentSubItem);
    PressItem(N6, CurrentSubItem);
}
void TForm2::N7MouseDown() {
    ReleaseItem(CurrentSubItem);
    PressItem(N7, CurrentSubItem);
}
void TForm2::N5MouseDown() {
    ReleaseItem(CurrentSubItem);
    PressItem(N5, CurrentSubItem);
}
void TForm2::N8MouseDown() {
    ReleaseItem(CurrentSubItem);
    PressItem(N8, CurrentSubItem);
}
void TForm2::N6MouseMove() {
    HoverItem(N6);
}
void TForm2::N7MouseMove() {
    HoverItem(N7);
}
void TForm2::N5MouseMove() {
    HoverItem(N5);
}
void TForm2::N8MouseMove() {
    HoverItem(N8);
}

// Moving the mouse off the menus flattens the panel it left, unless that one is in use.
void TForm2::FlattenHover() {
    if (HoverPanel && !Lowered(HoverPanel))
        HoverPanel->SetBevel(TBevel::None);
}
void TForm2::CaptMouseMove() {
    FlattenHover();
}
void TForm2::SisMenuMouseMove() {
    FlattenHover();
}
void TForm2::Panel1MouseMove() {
    FlattenHover();
}
void TForm2::TableMouseMove() {
    FlattenHover();
}

void TForm2::SisMenuMouseDown() {
    CloseMenus();
}
void TForm2::Panel1MouseDown() {
    CloseMenus();
}
void TForm2::TableMouseDown() {
    CloseMenus();
}
void TForm2::ResultMouseDown() {
    CloseMenus();
}
void TForm2::Label1MouseDown() {
    CloseMenus();
}
void TForm2::DateTimeClick() {
    CloseMenus();
}

void TForm2::ZakrMouseDown(Qt::MouseButton button) {
    if (button != Qt::LeftButton)
        return;
    CloseMenus();
    PressLook(Zakr, button, true);
}

void TForm2::ZakrMouseUp(Qt::MouseButton button) {
    if (PressLook(Zakr, button, false))
        HideMainWindow();
}

void TForm2::SvernutMouseDown(Qt::MouseButton button) {
    if (button != Qt::LeftButton)
        return;
    CloseMenus();
    PressLook(Svernut, button, true);
}

void TForm2::SvernutMouseUp(Qt::MouseButton button) {
    if (PressLook(Svernut, button, false))
        showMinimized();
}

bool TForm2::MenusOpen() const {
    return !N1->isHidden();
}

bool TForm2::SubmenuOpen() const {
    return !N4->isHidden();
}

bool TForm2::MenuKey(QKeyEvent* event) {
    const int key = event->key();
    const bool press = event->type() == QEvent::KeyPress;
    if (key == Qt::Key_Alt) {
        if (event->isAutoRepeat())
            return false;
        if (press) {
            AltAlone = true;
            return false;
        }
        if (event->type() != QEvent::KeyRelease || !AltAlone)
            return false;
        AltAlone = false;
        ToggleMenusByKey();
        return true;
    }
    if (!press)
        return false;
    AltAlone = false;
    // A held key repeats its press: the arrows go on moving, a command runs once.
    const bool repeat = event->isAutoRepeat();
    const bool plain =
        !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (key == Qt::Key_F10 && plain) {
        if (!repeat)
            ToggleMenusByKey();
        return true;
    }
    if (!MenusOpen())
        return false;
    switch (key) {
    case Qt::Key_Left:
        if (SubmenuOpen())
            CloseSubmenuByKey();
        else
            StepTitle(-1);
        return true;
    case Qt::Key_Right:
        if (!SubmenuOpen() && KeyItem == N2 && TopItemCommand == 2)
            EnterItem();
        else
            StepTitle(1);
        return true;
    case Qt::Key_Up:
        StepItem(-1);
        return true;
    case Qt::Key_Down:
        StepItem(1);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!repeat)
            EnterItem();
        return true;
    case Qt::Key_Escape:
        if (repeat)
            return true;
        if (SubmenuOpen()) {
            CloseSubmenuByKey();
        } else {
            CloseMenus();
            FlattenHover();
        }
        return true;
    default:
        return false;
    }
}

void TForm2::ToggleMenusByKey() {
    if (MenusOpen()) {
        CloseMenus();
        FlattenHover();
    } else {
        OpenTitleByKey(MFile);
    }
}

void TForm2::OpenTitleByKey(TPanel* title) {
    if (title == MFile)
        MFileMouseDown();
    else if (title == MEdit)
        MEditMouseDown();
    else
        MInformMouseDown();
    // Whatever the mouse or the keyboard raised last goes flat; the open title stays lowered.
    HoverItem(title);
    AnnounceFocus(title);
}

void TForm2::StepTitle(int step) {
    const std::array<TPanel*, 3> titles{MFile, MEdit, MInform};
    const auto at = std::find(titles.begin(), titles.end(), CurrentMenu);
    const int from = at == titles.end() ? 0 : static_cast<int>(at - titles.begin());
    OpenTitleByKey(titles[(from + step + 3) % 3]);
}

void TForm2::StepItem(int step) {
    const bool sub = SubmenuOpen();
    const std::vector<TPanel*> items = sub ? std::vector<TPanel*>{N6, N7, N5, N8} : std::vector<TPanel*>{N2, N3};
    const int count = static_cast<int>(items.size());
    const auto at = std::find(items.begin(), items.end(), sub ? KeySubItem : KeyItem);
    // From no item, Down picks the first and Up the last.
    const int next =
        at == items.end() ? (step > 0 ? 0 : count - 1) : (static_cast<int>(at - items.begin()) + step + count) % count;
    PickItem(items[next]);
}

void TForm2::PickItem(TPanel* item) {
    HoverItem(item);
    AnnounceFocus(item);
}

void TForm2::EnterItem() {
    if (SubmenuOpen()) {
        if (KeySubItem == N6) {
            N6MouseDown();
            N6MouseUp();
        } else if (KeySubItem == N7) {
            N7MouseDown();
            N7MouseUp();
        } else if (KeySubItem == N5) {
            N5MouseDown();
            N5MouseUp();
        } else if (KeySubItem == N8) {
            N8MouseDown();
            N8MouseUp();
        } else {
            StepItem(1);
        }
        return;
    }
    if (KeyItem == N2) {
        Label3MouseDown();
        Label3MouseUp();
        // "Удалить" opened its submenu: the keyboard goes on in it.
        if (SubmenuOpen())
            StepItem(1);
    } else if (KeyItem == N3) {
        Label2MouseDown();
        Label2MouseUp();
    } else {
        StepItem(1);
    }
}

void TForm2::CloseSubmenuByKey() {
    // As a release of the item that opened it: the drop-down stays, the submenu goes.
    ReleaseItem(CurrentItem);
    KeySubItem = nullptr;
    PickItem(N2);
}

void TForm2::Timer1Timer() {
    // A minimised window shows no caption; a hidden one stops the timer altogether.
    if (isMinimized())
        return;
    // Three blanks and the text, at most 23 characters; compared in place, built only when it changes.
    const QStringView moving = QStringView(MovingText).left(20);
    const QString shown = Capt->text();
    if (shown.size() != 3 + moving.size() || !shown.startsWith(QLatin1String("   ")) ||
        QStringView(shown).mid(3) != moving)
        Capt->SetText(QStringLiteral("   ") + moving.toString());
    if (MovingText.size() > 1)
        std::rotate(MovingText.begin(), MovingText.begin() + 1, MovingText.end());
}

} // namespace dialmera
