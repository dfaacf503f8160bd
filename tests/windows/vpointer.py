#!/usr/bin/env python3
"""A virtual pointer for a wlroots compositor (sway), for tests that click and drag as a user would.

Speaks the Wayland wire protocol on its own socket (no bindings needed): binds the compositor's
zwlr_virtual_pointer_manager_v1, makes one pointer on the default seat, and then reads commands from
its standard input, one a line:
    move X Y        the pointer to X, Y of the output layout (WIDTH x HEIGHT, given as arguments)
    press / release the left button
    sleep SECONDS
    sync            waits until the compositor has taken in everything sent before; prints "ok"
The pointer stays, as a mouse plugged in, until standard input ends.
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
                sys.exit("vpointer: the compositor closed the connection")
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
                sys.exit("vpointer: protocol error %d: %s" % (code, payload[12:12 + length - 1].decode()))
            elif obj == self.registry and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("=II", payload)
                interface = payload[8:8 + length - 1].decode()
                version, = struct.unpack_from("=I", payload, 8 + length + (-length % 4))
                self.globals[interface] = (name, version)
            elif obj in (callback,) and opcode == 0:  # wl_callback.done
                self.done.add(obj)


def main():
    width, height = int(sys.argv[1]), int(sys.argv[2])
    c = Connection()
    c.registry = c.new_id()
    c.send(1, 1, struct.pack("=I", c.registry))  # wl_display.get_registry
    c.roundtrip()
    interface = "zwlr_virtual_pointer_manager_v1"
    if interface not in c.globals:
        sys.exit("vpointer: the compositor offers no " + interface)
    name, _ = c.globals[interface]
    manager = c.new_id()
    c.send(c.registry, 0, struct.pack("=I", name) + c.string(interface) + struct.pack("=II", 1, manager))
    pointer = c.new_id()
    c.send(manager, 0, struct.pack("=II", 0, pointer))  # create_virtual_pointer on the default seat
    c.roundtrip()
    print("ready", flush=True)

    def now():
        return int(time.monotonic() * 1000) & 0xFFFFFFFF

    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "move":
            x, y = int(words[1]), int(words[2])
            c.send(pointer, 1, struct.pack("=IIIII", now(), x, y, width, height))  # motion_absolute
            c.send(pointer, 4)  # frame
        elif words[0] in ("press", "release"):
            c.send(pointer, 2, struct.pack("=III", now(), BTN_LEFT, 1 if words[0] == "press" else 0))
            c.send(pointer, 4)
        elif words[0] == "sleep":
            time.sleep(float(words[1]))
        elif words[0] == "sync":
            c.roundtrip()
            print("ok", flush=True)
        else:
            sys.exit("vpointer: unknown command " + words[0])
    c.send(pointer, 8)  # destroy
    c.roundtrip()


if __name__ == "__main__":
    main()
