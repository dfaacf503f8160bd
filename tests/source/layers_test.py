#!/usr/bin/env python3
# layers_test.py SOURCE_FOLDER: the repository's folder, the one that holds src/
# The layers of src/ as its includes show them. Every include of our own names its layer from src/
# ("core/Interfase/Journal.h") and reaches only what lies below it:
#   base                        nothing of ours
#   rasapi32                    base (it links nothing of the program)
#   core                        base, and rasapi32/RasApi.h, the enumeration's contract; no platform, no gui
#   platform (its interfaces)   core, base
#   platform/linux, /fake       the interfaces, core, base; neither the other
#   gui                         the platform's interfaces, core, base; never platform/linux or platform/fake
#   Dialmera (the entry)        everything but the fakes: it joins the windows to the Linux implementations
# Before it looks at the tree, it looks at a few planted includes, one for each rule, so that a rule that
# could not fail fails here. Prints every include that breaks a rule; exit status 1 when there is one.
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
CONTRACT = "rasapi32/RasApi.h"
LAYERS = ["base", "rasapi32", "core", "platform", "platform/linux", "platform/fake", "gui", "Dialmera"]
BELOW = {
    "base": {"base"},
    "rasapi32": {"rasapi32", "base"},
    "core": {"core", "base"},
    "platform": {"platform", "core", "base"},
    "platform/linux": {"platform/linux", "platform", "core", "base"},
    "platform/fake": {"platform/fake", "platform", "core", "base"},
    "gui": {"gui", "platform", "core", "base"},
    "Dialmera": {"Dialmera", "gui", "platform", "platform/linux", "core", "base"},
}
WHY = {
    "base": "the bottom layer includes nothing of ours",
    "rasapi32": "the connection library sees only base",
    "core": "the core never includes the platform, the windows or the connection library (its contract aside)",
    "platform": "the platform's interfaces rest on the core alone",
    "platform/linux": "an implementation of the platform rests on its interfaces and the core",
    "platform/fake": "a fake rests on the platform's interfaces and the core",
    "gui": "the windows reach the platform only through its interfaces (platform/*.h)",
    "Dialmera": "the program entry never includes the tests' fakes",
}


def layer_of(relative):
    """The layer of a path relative to src/, or None when it lies in none."""
    parts = relative.split("/")
    if parts[0] == "platform" and len(parts) > 2 and parts[1] in ("linux", "fake"):
        return "platform/" + parts[1]
    return parts[0] if parts[0] in LAYERS and len(parts) > 1 else None


def problems(src):
    found = []
    for folder, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp", ".c")):
                continue
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, src).replace(os.sep, "/")
            here = layer_of(relative)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                line = text.count("\n", 0, match.start()) + 1
                included = match.group(1)
                where = f"src/{relative}:{line}"
                there = layer_of(included)
                if there is None or not os.path.isfile(os.path.join(src, included)):
                    found.append(f'{where}: "{included}" names no file of a layer under src/')
                elif here is None:
                    found.append(f"{where}: the file lies in no layer ({', '.join(LAYERS)})")
                elif there not in BELOW[here] and not (included == CONTRACT and here not in ("base",)):
                    found.append(f'{where}: {here} includes "{included}" ({there}): {WHY[here]}')
    return found


def planted():
    """Each rule broken once in a tree of its own: every one must be found."""
    cases = [
        ("base/A.h", "core/B.h"),
        ("rasapi32/A.cpp", "core/B.h"),
        ("core/A.cpp", "platform/B.h"),
        ("core/A.cpp", "gui/B.h"),
        ("core/A.cpp", "rasapi32/Links.h"),
        ("platform/A.h", "platform/linux/B.h"),
        ("platform/linux/A.cpp", "platform/fake/B.h"),
        ("platform/linux/A.cpp", "gui/B.h"),
        ("gui/A.cpp", "platform/linux/B.h"),
        ("gui/A.cpp", "platform/fake/B.h"),
        ("gui/A.cpp", "Dialmera/B.h"),
        ("Dialmera/A.cpp", "platform/fake/B.h"),
        ("gui/A.cpp", "A.h"),
    ]
    failures = []
    for source, target in cases:
        with tempfile.TemporaryDirectory() as tree:
            for path, text in ((source, f'#include "{target}"\n'), (target, ""), ("rasapi32/Links.h", "")):
                full = os.path.join(tree, path)
                os.makedirs(os.path.dirname(full), exist_ok=True)
                if not os.path.exists(full):
                    with open(full, "w", encoding="utf-8") as f:
                        f.write(text)
            if not problems(tree):
                failures.append(f'a planted include of "{target}" in src/{source} went unseen')
    # And what the rules allow passes.
    with tempfile.TemporaryDirectory() as tree:
        for path, text in (("core/A.cpp", f'#include "base/B.h"\n#include "{CONTRACT}"\n'), ("base/B.h", ""),
                           (CONTRACT, ""), ("gui/C.cpp", '#include "platform/D.h"\n'), ("platform/D.h", ""),
                           ("Dialmera/E.cpp", '#include "platform/linux/F.h"\n'), ("platform/linux/F.h", "")):
            full = os.path.join(tree, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        failures += [f"an allowed include was refused: {p}" for p in problems(tree)]
    return failures


def main():
    if len(sys.argv) != 2:
        print("usage: layers_test.py SOURCE_FOLDER", file=sys.stderr)
        return 2
    failures = planted()
    if failures:
        print("\n".join(["the check itself is broken:"] + failures), file=sys.stderr)
        return 1
    src = os.path.join(sys.argv[1], "src")
    # A folder without sources would pass with nothing looked at.
    if not any(name.endswith((".h", ".cpp", ".c")) for _, _, files in os.walk(src) for name in files):
        print(f"{src} holds no C or C++ file: give the folder that holds src/", file=sys.stderr)
        return 2
    found = problems(src)
    for p in found:
        print(p, file=sys.stderr)
    if found:
        print(f"{len(found)} include(s) against the layers", file=sys.stderr)
        return 1
    print("every include of src/ keeps to its layer")
    return 0


if __name__ == "__main__":
    sys.exit(main())
