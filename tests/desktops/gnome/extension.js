// For Dialmera's desktop tests only: tells what the shell itself knows (its windows in stacking order,
// where the tray icons lie) and drives a virtual pointer and keyboard of the shell's own seat, so that
// clicks and keys reach the windows as a user's do. On the session bus as org.dialmera.DesktopTest.
'use strict';

const { Clutter, Gio, GLib, Shell } = imports.gi;
const Main = imports.ui.main;

const Interface = `<node>
  <interface name="org.dialmera.DesktopTest">
    <method name="Windows"><arg type="s" direction="out"/></method>
    <method name="TrayIcons"><arg type="s" direction="out"/></method>
    <method name="Move"><arg type="d" direction="in"/><arg type="d" direction="in"/></method>
    <method name="Button"><arg type="b" direction="in"/></method>
    <method name="Key"><arg type="u" direction="in"/></method>
    <method name="PointerAt"><arg type="s" direction="out"/></method>
    <method name="Screenshot"><arg type="s" direction="in"/></method>
  </interface>
</node>`;

class DesktopTest {
    constructor() {
        const seat = Clutter.get_default_backend().get_default_seat();
        this._pointer = seat.create_virtual_device(Clutter.InputDeviceType.POINTER_DEVICE);
        this._keyboard = seat.create_virtual_device(Clutter.InputDeviceType.KEYBOARD_DEVICE);
    }

    // Every window, bottom to top, as the shell stacks them: one JSON object each.
    Windows() {
        const display = global.display;
        const windows = display.sort_windows_by_stacking(display.list_all_windows());
        return JSON.stringify(windows.map(w => {
            const r = w.get_frame_rect();
            return {
                title: w.get_title(), wmClass: w.get_wm_class(), focused: w.has_focus(),
                x: r.x, y: r.y, width: r.width, height: r.height,
                minimized: w.minimized, hidden: w.is_hidden(), x11: w.get_client_type() === 1,
            };
        }));
    }

    // The AppIndicator icons in the top bar: their ids and places on the screen.
    TrayIcons() {
        const icons = [];
        for (const [role, icon] of Object.entries(Main.panel.statusArea)) {
            if (!role.startsWith('appindicator-') || !icon || !icon.mapped)
                continue;
            const [x, y] = icon.get_transformed_position();
            const [width, height] = icon.get_transformed_size();
            icons.push({ id: role.substring('appindicator-'.length), x, y, width, height });
        }
        return JSON.stringify(icons);
    }

    Move(x, y) {
        this._pointer.notify_absolute_motion(GLib.get_monotonic_time(), x, y);
    }

    Button(pressed) {
        this._pointer.notify_button(GLib.get_monotonic_time(), Clutter.BUTTON_PRIMARY,
            pressed ? Clutter.ButtonState.PRESSED : Clutter.ButtonState.RELEASED);
    }

    PointerAt() {
        const [x, y] = global.get_pointer();
        return `${x} ${y}`;
    }

    // The screen as the shell draws it, into a PNG file.
    ScreenshotAsync([path], invocation) {
        const stream = Gio.File.new_for_path(path).replace(null, false, Gio.FileCreateFlags.NONE, null);
        const shooter = new Shell.Screenshot();
        shooter.screenshot(false, stream, (_, result) => {
            try {
                shooter.screenshot_finish(result);
                stream.close(null);
                invocation.return_value(null);
            } catch (e) {
                invocation.return_error_literal(Gio.DBusError, Gio.DBusError.FAILED, e.message);
            }
        });
    }

    // One press and release of an evdev key code.
    Key(code) {
        const now = GLib.get_monotonic_time();
        this._keyboard.notify_key(now, code, Clutter.KeyState.PRESSED);
        this._keyboard.notify_key(now + 1000, code, Clutter.KeyState.RELEASED);
    }
}

class Extension {
    enable() {
        this._test = new DesktopTest();
        this._object = Gio.DBusExportedObject.wrapJSObject(Interface, this._test);
        this._object.export(Gio.DBus.session, '/org/dialmera/DesktopTest');
        this._name = Gio.bus_own_name_on_connection(Gio.DBus.session, 'org.dialmera.DesktopTest',
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._name);
        this._object.unexport();
        this._object = null;
        this._test = null;
    }
}

function init() {
    return new Extension();
}
