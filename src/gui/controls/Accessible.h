#pragma once

#include <QAccessible>
#include <QString>

class QWidget;

namespace dialmera {

// What assistive tools (screen readers) learn of the controls that the program draws itself: the panels
// and labels that act as buttons, menus, menu items, links and the status bar say so. A control's name is
// its accessible name when it has one, else its text without the blanks that pad it; a panel without a
// text of its own takes the text of the label lying on it (the drop-down's items).
void SetAccessibleRole(QWidget* control, QAccessible::Role role);
// A menu item that opens a menu of its own (the titles, "Удалить").
void SetOpensMenu(QWidget* control, bool opens);
// The name a tool reads for a panel or label of the program.
QString AccessibleText(const QWidget* control);
// Tells the tools that the keyboard has moved to this control (a menu item picked by the arrows).
void AnnounceFocus(QWidget* control);
// Tells the tools that the control's name changed (a caption set anew).
void AnnounceNameChange(QWidget* control);

// Makes the program's panels and labels known to the tools; every panel and label calls it, the first
// one installs it.
void InstallAccessibleControls();

} // namespace dialmera
