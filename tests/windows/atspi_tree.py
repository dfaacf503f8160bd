#!/usr/bin/env python3
"""atspi_tree.py PID: reads the AT-SPI tree of the program with that process id (its main window and the
open settings window) and checks that the controls a screen reader needs are there with their names and
roles. Prints what is missing, and the tree it read, and exits 1 then."""
import sys
import time

import pyatspi

EXPECTED = [
    ("Dialmera", "frame"),
    ("Настройки", "dialog"),
    ("Файл", "menu item"),
    ("Правка", "menu item"),
    ("Справка", "menu item"),
    ("-", "push button"),
    ("x", "push button"),
    ("Подключения нет", "status bar"),
    ("Выберите число:", "panel"),
    ("Дата", "spin button"),
    ("ОК", "push button"),
    ("Отмена", "push button"),
    ("Применить", "push button"),
    ("Посекундная тарификац.", "push button"),
    ("Суббота", "check box"),
    ("Воскресенье", "check box"),
    ("Тарифы", "page tab"),
    ("Интерфейс", "page tab"),
    ("Программа", "page tab"),
    ("Запись в файл через каждые, секунд", "spin button"),
]


def walk(node, depth, seen, lines):
    try:
        name, role = node.name, node.getRoleName()
    except Exception:  # a node that went away while it was read
        return
    seen.add((name, role))
    lines.append("  " * depth + f"{role}: {name!r}")
    if role in ("table", "list", "combo box"):  # their cells and entries say nothing of the controls
        return
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, seen, lines)


def read(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is not None and app.get_process_id() == pid:
            seen, lines = set(), []
            walk(app, 0, seen, lines)
            return seen, lines
    return set(), []


def main():
    pid = int(sys.argv[1])
    missing, lines = EXPECTED, []
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        seen, lines = read(pid)
        missing = [e for e in EXPECTED if e not in seen]
        if not missing:
            print(f"all {len(EXPECTED)} controls read with their names and roles")
            return 0
        time.sleep(1)
    print("missing:", missing)
    print("\n".join(lines))
    return 1


if __name__ == "__main__":
    sys.exit(main())
