#include "gui/controls/Accessible.h"

#include "gui/controls/TBorderlessWindow.h"
#include "gui/controls/TLabel.h"
#include "gui/controls/TPanel.h"

#include <QAccessibleWidget>
#include <QVariant>

namespace dialmera {

namespace {

const char* const RoleProperty = "dialmeraAccessibleRole";
const char* const OpensMenuProperty = "dialmeraOpensMenu";

// A role whose control holds nothing a tool should walk into: its name says everything.
bool Leaf(QAccessible::Role role) {
    switch (role) {
    case QAccessible::Button:
    case QAccessible::MenuItem:
    case QAccessible::Link:
    case QAccessible::StaticText:
    case QAccessible::StatusBar:
        return true;
    default:
        return false;
    }
}

// A property that was never set gives an invalid QVariant, which is how "no role given" differs
// from a role whose number is 0.
QAccessible::Role RoleOf(const QWidget* w, QAccessible::Role fallback) {
    const QVariant v = w->property(RoleProperty);
    return v.isValid() ? static_cast<QAccessible::Role>(v.toInt()) : fallback;
}

class TControlAccessible : public QAccessibleWidget {
public:
    TControlAccessible(QWidget* w, QAccessible::Role fallback) : QAccessibleWidget(w, fallback), Fallback(fallback) {}

    QAccessible::Role role() const override { return RoleOf(widget(), Fallback); }

    // Only the name of a panel or label is replaced; windows, and other kinds of text such as the
    // description, keep Qt's answer.
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name && (qobject_cast<const TPanel*>(widget()) || qobject_cast<const TLabel*>(widget())))
            return AccessibleText(widget());
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        const auto* panel = qobject_cast<const TPanel*>(widget());
        if (!panel)
            return s;
        const bool opensMenu = widget()->property(OpensMenuProperty).toBool();
        switch (role()) {
        case QAccessible::Button:
            s.pressed = panel->Bevel() == TBevel::Lowered;
            break;
        case QAccessible::MenuItem:
            // Raised under the mouse or picked by the keyboard, lowered while pressed or open.
            s.selected = s.focused = s.hotTracked = panel->Bevel() != TBevel::None;
            s.hasPopup = opensMenu;
            // With a menu, Lowered gives expanded and any other bevel gives collapsed. Without one
            // both stay false, so a lowered plain item is not reported as open.
            s.expanded = opensMenu && panel->Bevel() == TBevel::Lowered;
            s.collapsed = opensMenu && !s.expanded;
            break;
        default:
            break;
        }
        return s;
    }

    // This and the next two methods must agree: for a leaf they answer 0, null and -1, so that a
    // tool never reaches a child its parent denies.
    int childCount() const override { return Leaf(role()) ? 0 : QAccessibleWidget::childCount(); }
    QAccessibleInterface* child(int index) const override {
        return Leaf(role()) ? nullptr : QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        return Leaf(role()) ? -1 : QAccessibleWidget::indexOfChild(child);
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Pressable())
            names.prepend(pressAction());
        return names;
    }
    void doAction(const QString& name) override {
        // The role is checked again here, since it may have changed after the action names were
        // read. Other actions, and a press on a control that is not pressable, go to Qt.
        if (name == pressAction() && Pressable()) {
            if (auto* panel = qobject_cast<TPanel*>(widget()))
                panel->Press();
            else if (auto* label = qobject_cast<TLabel*>(widget()))
                label->Press();
            return;
        }
        QAccessibleWidget::doAction(name);
    }

private:
    // Narrower than Leaf: static text and the status bar have no children to walk, yet cannot be
    // pressed.
    bool Pressable() const {
        const QAccessible::Role r = role();
        return r == QAccessible::Button || r == QAccessible::MenuItem || r == QAccessible::Link;
    }

    QAccessible::Role Fallback;
};

// Null tells Qt that this factory does not handle the object, so Qt goes on looking elsewhere. Qt
// owns the interfaces returned here.
QAccessibleInterface* Factory(const QString&, QObject* object) {
    // A window is a window (the main one) or a dialog (given that role), named by its title.
    if (auto* window = qobject_cast<TBorderlessWindow*>(object))
        return new TControlAccessible(window, QAccessible::Window);
    // The caption is looked at once, when the interface is made; a role set on the panel still
    // overrides this fallback.
    if (auto* panel = qobject_cast<TPanel*>(object))
        return new TControlAccessible(panel, panel->Caption().isEmpty() ? QAccessible::Pane : QAccessible::StaticText);
    // A label is a text unless it is given a role; its interface is made as it is built (setting its
    // text tells the tools), before any role could be given, so the role is read whenever it is asked.
    if (auto* label = qobject_cast<TLabel*>(object))
        return new TControlAccessible(label, QAccessible::StaticText);
    return nullptr;
}

} // namespace

void SetAccessibleRole(QWidget* control, QAccessible::Role role) {
    control->setProperty(RoleProperty, static_cast<int>(role));
}

void SetOpensMenu(QWidget* control, bool opens) {
    control->setProperty(OpensMenuProperty, opens);
}

// The first source that applies wins: accessible name, label text, panel caption, then a lone
// child label. "   Dialmera" on a label is read as "Dialmera".
QString AccessibleText(const QWidget* control) {
    if (!control->accessibleName().isEmpty())
        return control->accessibleName();
    if (const auto* label = qobject_cast<const TLabel*>(control))
        return label->text().trimmed();
    const auto* panel = qobject_cast<const TPanel*>(control);
    if (!panel)
        return {};
    if (!panel->Caption().isEmpty())
        return panel->Caption().trimmed();
    // With two or more direct labels none is clearly the name, so the result is empty, as it is
    // with none. The recursion goes one level deep, because a label returns at once.
    const QList<TLabel*> labels = panel->findChildren<TLabel*>(Qt::FindDirectChildrenOnly);
    return labels.size() == 1 ? AccessibleText(labels.front()) : QString();
}

void AnnounceFocus(QWidget* control) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::Focus);
    QAccessible::updateAccessibility(&event);
}

void AnnounceNameChange(QWidget* control) {
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(control, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
}

void InstallAccessibleControls() {
    // The static's initializer runs on the first call only, so calling this from every constructor
    // costs little.
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace dialmera
