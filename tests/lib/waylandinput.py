#!/usr/bin/env python3
"""A mouse and keyboard plugged into a Wayland compositor, for tests that click, drag and type as a user.

    waylandinput.py wlr WIDTH HEIGHT   wlroots compositors (sway): zwlr_virtual_pointer_manager_v1
    waylandinput.py kde WIDTH HEIGHT   KWin: org_kde_kwin_fake_input (version 4: absolute pointer, keys)

Speaks the Wayland wire protocol on its own socket (no bindings needed) and reads commands from its standard
input, one a line:
    move X Y        the pointer to X, Y of the output layout (WIDTH x HEIGHT)
    press / release the left button
    key CODE        a press and release of an evdev key code (kde only; sway takes keys from wtype)
    sleep SECONDS
    sync            waits until the compositor has taken in everything sent before; prints "ok"
It prints "ready" once the device is there; the device stays, as one plugged in, until standard input ends.
"""
import os
import socket
import struct
import sys
import time

BTN_LEFT = 0x110


class Connection:
    def __init__(self):
        name = os.environ.get("WAYLAND_DISPLAY", "wayland-0")
        path = name if name.startswith("/") else os.path.join(os.environ["XDG_RUNTIME_DIR"], name)
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.connect(path)
        self.next_id = 2  # 1 is wl_display
        self.buffer = b""
        self.done = set()  # wl_callback ids whose "done" came
        self.globals = {}  # interface -> (name, version)
        self.registry = None

    def new_id(self):
        i = self.next_id
        self.next_id += 1
        return i

    def send(self, obj, opcode, payload=b""):
        self.sock.sendall(struct.pack("=II", obj, ((8 + len(payload)) << 16) | opcode) + payload)

    @staticmethod
    def string(text):
        data = text.encode() + b"\0"
        return struct.pack("=I", len(data)) + data + b"\0" * (-len(data) % 4)

    def read_event(self):
        while len(self.buffer) < 8 or len(self.buffer) < (struct.unpack_from("=II", self.buffer)[1] >> 16):
            chunk = self.sock.recv(65536)
            if not chunk:
                sys.exit("waylandinput: the compositor closed the connection")
            self.buffer += chunk
        obj, word = struct.unpack_from("=II", self.buffer)
        size, opcode = word >> 16, word & 0xFFFF
        payload = self.buffer[8:size]
        self.buffer = self.buffer[size:]
        return obj, opcode, payload

    def roundtrip(self):
        callback = self.new_id()
        self.send(1, 0, struct.pack("=I", callback))  # wl_display.sync
        while callback not in self.done:
            obj, opcode, payload = self.read_event()
            if obj == 1 and opcode == 0:  # wl_display.error
                _, code, length = struct.unpack_from("=III", payload)
                sys.exit("waylandinput: protocol error %d: %s" % (code, payload[12:12 + length - 1].decode()))
            elif obj == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("=II", payload)
                interface = payload[8:8 + length - 1].decode()
                version, = struct.unpack_from("=I", payload, 8 + length + (-length % 4))
                self.globals[interface] = (name, version)
            elif obj == callback and opcode == 0:  # wl_callback.done
                self.done.add(obj)

    def bind(self, interface, version):
        if interface not in self.globals:
            sys.exit("waylandinput: the compositor offers no " + interface)
        name, offered = self.globals[interface]
        if offered < version:
            sys.exit("waylandinput: %s is version %d, %d is needed" % (interface, offered, version))
        obj = self.new_id()
        self.send(self.registry, 0, struct.pack("=I", name) + self.string(interface) + struct.pack("=II", version, obj))
        return obj


def now():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


def fixed(value):
    return int(round(value * 256))


class WlrDevice:
    """A virtual pointer of wlroots on the default seat."""

    def __init__(self, c, width, height):
        manager = c.bind("zwlr_virtual_pointer_manager_v1", 1)
        self.c, self.width, self.height = c, width, height
        self.pointer = c.new_id()
        c.send(manager, 0, struct.pack("=II", 0, self.pointer))  # create_virtual_pointer, default seat

    def move(self, x, y):
        self.c.send(self.pointer, 1, struct.pack("=IIIII", now(), x, y, self.width, self.height))  # motion_absolute
        self.c.send(self.pointer, 4)  # frame

    def button(self, pressed):
        self.c.send(self.pointer, 2, struct.pack("=III", now(), BTN_LEFT, 1 if pressed else 0))
        self.c.send(self.pointer, 4)

    def key(self, code):
        sys.exit("waylandinput: keys go through wtype on wlroots")

    def close(self):
        self.c.send(self.pointer, 8)  # destroy


class KdeDevice:
    """KWin's fake input device: absolute pointer motion, buttons and keys."""

    def __init__(self, c, width, height):
        self.c = c
        self.device = c.bind("org_kde_kwin_fake_input", 4)
        c.send(self.device, 0, c.string("Dialmera tests") + c.string("input of the desktop tests"))  # authenticate

    def move(self, x, y):
        self.c.send(self.device, 9, struct.pack("=ii", fixed(x), fixed(y)))  # pointer_motion_absolute

    def button(self, pressed):
        self.c.send(self.device, 2, struct.pack("=II", BTN_LEFT, 1 if pressed else 0))

    def key(self, code):
        self.c.send(self.device, 10, struct.pack("=II", code, 1))  # keyboard_key
        self.c.send(self.device, 10, struct.pack("=II", code, 0))

    def close(self):
        pass


def main():
    kind, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    c = Connection()
    c.registry = c.new_id()
    c.send(1, 1, struct.pack("=I", c.registry))  # wl_display.get_registry
    c.roundtrip()
    device = {"wlr": WlrDevice, "kde": KdeDevice}[kind](c, width, height)
    c.roundtrip()
    print("ready", flush=True)
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "move":
            device.move(int(words[1]), int(words[2]))
        elif words[0] in ("press", "release"):
            device.button(words[0] == "press")
        elif words[0] == "key":
            device.key(int(words[1]))
        elif words[0] == "sleep":
            time.sleep(float(words[1]))
        elif words[0] == "sync":
            c.roundtrip()
            print("ok", flush=True)
        else:
            sys.exit("waylandinput: unknown command " + words[0])
    device.close()
    c.roundtrip()


if __name__ == "__main__":
    main()
