#include "platform/linux/QtTrayIcon.h"

#include "platform/linux/SessionBusGate.h"
#include "platform/linux/StatusNotifierFollower.h"
#include "platform/linux/X11Pointer.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QCursor>
#include <QDBusConnection>
#include <QGuiApplication>
#include <QMenu>
#include <cstring>
#include <functional>
#include <xcb/xcb.h>

namespace dialmera {

namespace {
xcb_connection_t* X11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// An atom by its name, asked for once per name; none off X11.
xcb_atom_t Atom(const char* name, xcb_atom_t& cached) {
    xcb_connection_t* c = X11Connection();
    if (cached != XCB_ATOM_NONE || !c)
        return cached;
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    if (atom) {
        cached = atom->atom;
        free(atom);
    }
    return cached;
}

xcb_atom_t TraySelection() {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    return Atom("_NET_SYSTEM_TRAY_S0", atom);
}

xcb_atom_t ManagerAtom() {
    static xcb_atom_t atom = XCB_ATOM_NONE;
    return Atom("MANAGER", atom);
}

// The XEmbed tray manager's window (the owner of the screen's tray selection), or none; none off X11.
// A round trip: asked at the first look and when the X server says that the tray changed, never by a timer.
xcb_window_t XEmbedTrayOwner() {
    xcb_connection_t* c = X11Connection();
    const xcb_atom_t selection = TraySelection();
    if (!c || selection == XCB_ATOM_NONE)
        return XCB_NONE;
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    free(reply);
    return owner;
}

bool XEmbedTrayThere() {
    return XEmbedTrayOwner() != XCB_NONE;
}

// The bus connection Qt made for its StatusNotifierItem ("org.kde.StatusNotifierItem-PID-N"), holding the
// item's object; not connected when Qt made none.
QDBusConnection QtItemConnection() {
    // Constructing a connection from a name alone only finds one that exists already and opens
    // none, so trying 32 names costs no bus traffic.
    for (int n = 1; n <= 32; ++n) {
        QDBusConnection c(
            QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(n));
        if (c.isConnected() && c.objectRegisteredAt(QStringLiteral("/StatusNotifierItem")))
            return c;
    }
    return QDBusConnection(QString());
}
} // namespace

// Says at once when the XEmbed tray changes, from the X server's own events: a tray manager that takes the
// selection announces itself with a MANAGER message to the root window (Qt listens to the root window for
// it, and this filter sees every event), and the manager's window is destroyed when the tray ends. So an
// idle program asks the X server nothing.
class TTrayOwnerWatch : public QAbstractNativeEventFilter {
public:
    explicit TTrayOwnerWatch(std::function<void()> changed) : Changed(std::move(changed)) {}
    // Asks the X server for the destruction of OWNER's window.
    void Follow(xcb_window_t owner) {
        xcb_connection_t* c = X11Connection();
        if (owner == Owner || !c)
            return;
        Owner = owner;
        if (owner == XCB_NONE)
            return;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, owner, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(c);
    }
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        const auto* destroyed =
            static_cast<const xcb_destroy_notify_event_t*>(X11Pointer::EventOfKind(type, message, XCB_DESTROY_NOTIFY));
        if (Owner != XCB_NONE && destroyed && destroyed->window == Owner) {
            Owner = XCB_NONE;
            Changed();
            return false;
        }
        const auto* note =
            static_cast<const xcb_client_message_event_t*>(X11Pointer::EventOfKind(type, message, XCB_CLIENT_MESSAGE));
        if (note && note->format == 32 && note->type == ManagerAtom() && note->data.data32[1] == TraySelection())
            Changed();
        return false;
    }

private:
    std::function<void()> Changed;
    xcb_window_t Owner = XCB_NONE;
};

QtTrayIcon::QtTrayIcon(SessionBusGate& gate) : Gate(gate) {
    connect(&Gate, &SessionBusGate::Changed, this, &QtTrayIcon::GateChanged);
    if (Gate.Decided())
        QTimer::singleShot(0, this, &QtTrayIcon::GateChanged);
}

QtTrayIcon::~QtTrayIcon() {
    if (OwnerWatch && qGuiApp)
        qGuiApp->removeNativeEventFilter(OwnerWatch.get());
}

void QtTrayIcon::GateChanged() {
    if (!Gate.Decided() || Follower || Settled)
        return;
    // XEmbed trays (X11 only) are followed from now on, with or without a bus: the filter comes first, so
    // that a tray that comes up after the first look is seen.
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        ManagerAtom();
        OwnerWatch = std::make_unique<TTrayOwnerWatch>([this] { QTimer::singleShot(0, this, &QtTrayIcon::Look); });
        qGuiApp->installNativeEventFilter(OwnerWatch.get());
    }
    Look();
    if (!Gate.QtHasBus() || !QDBusConnection::sessionBus().isConnected()) {
        Settle();
        return;
    }
    Follower = new StatusNotifierFollower(QDBusConnection::sessionBus());
    connect(Follower, &StatusNotifierFollower::HostAppeared, this, [this] {
        if (!Icon)
            MakeIconOnceQtSeesTheHost();
        else if (IconKind == TKind::DBus)
            FollowItem();
    });
    connect(Follower, &StatusNotifierFollower::WatcherCountsHost, this, &QtTrayIcon::MakeIconOnceQtSeesTheHost);
    connect(Follower, &StatusNotifierFollower::ItemRegistered, this, [this] {
        // Listed by a watcher whose host is gone, the icon is drawn nowhere.
        if (IconKind != TKind::DBus || !Follower->HostThere())
            return;
        SetHolder(THolder::StatusNotifier);
        Settle();
    });
    connect(Follower, &StatusNotifierFollower::HostGone, this, [this] {
        if (IconKind == TKind::DBus)
            SetHolder(THolder::None);
    });
    connect(Follower, &StatusNotifierFollower::Looked, this, [this] {
        // With a host there, the first look ends when the item is registered (or at the limit).
        if (!(Follower->HostThere() && IconKind == TKind::DBus && Holder == THolder::None))
            QTimer::singleShot(0, this, &QtTrayIcon::Settle);
    });
    Follower->Start();
    QTimer::singleShot(SettleLimit, this, &QtTrayIcon::Settle);
}

void QtTrayIcon::Settle() {
    if (Settled)
        return;
    Settled = true;
    emit SettledDown();
}

void QtTrayIcon::Look() {
    // Qt's D-Bus item never docks in an XEmbed tray.
    if (IconKind == TKind::DBus)
        return;
    const xcb_window_t owner = XEmbedTrayOwner();
    const bool there = owner != XCB_NONE;
    if (OwnerWatch)
        OwnerWatch->Follow(owner);
    if (there && !Icon)
        MakeIcon();
    // Qt docks its XEmbed icon again by itself when a tray manager comes back.
    if (IconKind == TKind::XEmbed)
        SetHolder(there ? THolder::XEmbed : THolder::None);
}

void QtTrayIcon::MakeIconOnceQtSeesTheHost() {
    // Qt decides once, as it makes the icon, by the watcher's own answer: a host's name may come before the
    // host has registered with the watcher.
    if (!Icon && Follower && Follower->HostThere() && Follower->WatcherSaysHost())
        MakeIcon();
}

void QtTrayIcon::MakeIcon() {
    Icon = std::make_unique<QSystemTrayIcon>();
    connect(Icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        switch (reason) {
        case QSystemTrayIcon::Trigger:
            emit MouseMessage(Activate);
            break;
        case QSystemTrayIcon::DoubleClick:
            emit MouseMessage(DoubleClick);
            break;
        case QSystemTrayIcon::Context:
            emit MouseMessage(RightButtonUp);
            break;
        // Other reasons, such as a middle click, are dropped.
        default:
            break;
        }
    });
    if (!Image.isNull())
        Icon->setIcon(Image);
    Icon->setToolTip(Tip);
    // The pointer turns null when the menu is deleted, so a menu that died before the icon was
    // made is skipped.
    if (Menu)
        Icon->setContextMenu(Menu);
    if (Wanted)
        Icon->show();
    // The kind Qt chose is read from its effect: a connection holding the item means D-Bus, and
    // anything else counts as XEmbed.
    IconKind = QtItemConnection().isConnected() ? TKind::DBus : TKind::XEmbed;
    if (IconKind == TKind::DBus)
        FollowItem();
    else
        SetHolder(XEmbedTrayThere() ? THolder::XEmbed : THolder::None);
}

void QtTrayIcon::FollowItem() {
    if (!Follower)
        return;
    const QDBusConnection item = QtItemConnection();
    // Its unique name (which we register) and the name Qt registered it by, which is the connection's.
    if (item.isConnected())
        Follower->Follow({item.baseService(), item.name()}, item);
}

// Signals only the steps between no tray and some tray: None to XEmbed emits Appeared, XEmbed to
// StatusNotifier emits nothing. The new holder is stored first, so a slot that asks Available sees
// the new state.
void QtTrayIcon::SetHolder(THolder holder) {
    if (Holder == holder)
        return;
    const bool had = Holder != THolder::None;
    Holder = holder;
    if (!had && holder != THolder::None)
        emit Appeared();
    else if (had && holder == THolder::None)
        emit Disappeared();
}

// Appeared depends on the holder alone, so this can still be false after it, until Add is called.
bool QtTrayIcon::Available() const {
    return Holder != THolder::None && Wanted;
}

QString QtTrayIcon::Kind() const {
    switch (IconKind) {
    case TKind::DBus:
        return QStringLiteral("dbus");
    case TKind::XEmbed:
        return QStringLiteral("xembed");
    case TKind::None:
        break;
    }
    return {};
}

void QtTrayIcon::Add(const QIcon& icon, const QString& tip) {
    Image = icon;
    Tip = tip;
    Wanted = true;
    // Where the session bus has answered already, the trays are looked at now rather than from the event
    // loop: an XEmbed tray gets the icon before the windows are built.
    if (Gate.Decided())
        GateChanged();
    if (!Icon)
        return;
    Icon->setIcon(icon);
    Icon->setToolTip(tip);
    Icon->show();
    if (IconKind == TKind::DBus)
        FollowItem();
    // The request to dock leaves now, not when the event loop next runs.
    if (xcb_connection_t* c = X11Connection())
        xcb_flush(c);
}

void QtTrayIcon::SetMenu(QMenu* menu) {
    Menu = menu;
    if (Icon)
        Icon->setContextMenu(menu);
}

// The icon object and the holder stay, so a later Add shows the same icon again without a new
// search.
void QtTrayIcon::Remove() {
    Wanted = false;
    if (Icon)
        Icon->hide();
}

bool QtTrayIcon::IsAdded() const {
    return Wanted && Icon && Icon->isVisible();
}

QPoint QtTrayIcon::CursorPos() const {
    return QCursor::pos();
}

void QtTrayIcon::Popup(QMenu* menu, const QPoint& at) {
    menu->popup(at);
}

// The ten seconds asked for here match the longest hold in BalloonQueue, so change the two
// together.
void QtTrayIcon::ShowMessage(const QString& title, const QString& text) {
    // Without a tray the message has nowhere to go.
    if (Icon && Holder != THolder::None)
        Icon->showMessage(title, text, QSystemTrayIcon::Information, 10000);
}

} // namespace dialmera
