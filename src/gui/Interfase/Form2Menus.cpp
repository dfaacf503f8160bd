// The main window's chrome and panel menus: titles, drop-down, submenu, caption buttons, moving caption.
// A panel's bevel is its state: flat at rest, raised under the mouse, lowered while pressed or open.

#include "Interfase/Form2.h"

#include "About/Form3.h"
#include "Option/Form1.h"
#include "common/Paths.h"
#include "controls/TLabel.h"
#include "controls/TPanel.h"

#include <algorithm>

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
    TitleMouseDown(MFile, QStringLiteral("  Обновление и дополнение  "), 1,
                   QStringLiteral("  Закрыть окно [Esc]            "), 4);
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
