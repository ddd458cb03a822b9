#!/usr/bin/env python3
"""The game's floors, checked over the include lines of src/.

The game stands in layers, lowest first (LAYERS below). A file under src/game/<area>/ may include
its own area, any area of a lower layer, and the public/ folder of any other area; a header in
an area's public/ folder may include only public/ folders and lower layers, so that a change inside
an area rebuilds nothing below it. The packages, the physics SDK and the host never include the
game or the program. The tests, the tools and the benchmarks are outside the rule.

    tools/check_layers.py [ROOT]      check the tree at ROOT (default: this checkout)
    tools/check_layers.py --self-test check the checker on small planted trees

It prints each offending include as FILE:LINE: the include and the rule it breaks, and exits 1
when there is any.
"""
import os
import re
import sys
import tempfile

# Lowest first; the areas on one line share a layer (and still reach each other through public/).
LAYERS = [
    ["core"],
    ["engine"],
    ["data", "physics"],
    ["input", "world"],
    ["shell"],
    ["render"],
    ["script", "audio", "damage", "camera"],
    ["speech"],
    ["gameplay", "vehicle"],
    ["online", "ai", "ads"],
    ["frontend"],
]
LEVEL = {area: i for i, layer in enumerate(LAYERS) for area in layer}
SELF_CONTAINED = ["packages", "physics", "host"]
SOURCE = (".h", ".hpp", ".cpp", ".cc", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')


def area_of(path):
    """(area, inside public/) of a game path "game/<area>/...", or None."""
    parts = path.split("/")
    if len(parts) < 3 or parts[0] != "game":
        return None
    return parts[1], len(parts) > 3 and parts[2] == "public"


def rule_broken(src_rel, target):
    """Why the include of `target` from src/`src_rel` breaks the floors, or None."""
    top = src_rel.split("/")[0]
    if top in SELF_CONTAINED:
        if target.startswith("game/") or target.startswith("app/"):
            return f"src/{top}/ is self-contained: it never includes the game or the program"
        return None
    if top != "game":
        return None
    here = area_of(src_rel)
    there = area_of(target)
    if here is None or there is None:
        return None
    (area, in_public), (target_area, target_public) = here, there
    if area not in LEVEL:
        return f"the area '{area}' has no layer: name it in LAYERS"
    if target_area not in LEVEL:
        return f"the area '{target_area}' has no layer: name it in LAYERS"
    if target_public:
        return None
    if target_area == area:
        if in_public:
            return (f"a public header of '{area}' includes the inside of its own area; "
                    f"move what it needs into game/{area}/public/")
        return None
    if LEVEL[target_area] < LEVEL[area]:
        return None
    kind = "a higher" if LEVEL[target_area] > LEVEL[area] else "a same-layer"
    return (f"'{area}' includes the inside of {kind} area '{target_area}'; "
            f"include game/{target_area}/public/ or ask through its seam")


def check(root):
    faults = []
    src = os.path.join(root, "src")
    for folder, _, files in sorted(os.walk(src)):
        for name in sorted(files):
            if not name.endswith(SOURCE):
                continue
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    why = rule_broken(rel, m.group(1))
                    if why:
                        faults.append(f"src/{rel}:{number}: #include \"{m.group(1)}\": {why}")
    return faults


def self_test():
    cases = [
        # (file, include, breaks?)
        ("game/engine/Loop.cpp", "game/core/math/bVector.h", False),
        ("game/engine/Loop.cpp", "game/engine/sim/Sim.h", False),
        ("game/engine/Loop.cpp", "game/ai/public/IAISystem.h", False),
        ("game/engine/Loop.cpp", "game/ai/AIPursuit.h", True),
        ("game/gameplay/G.cpp", "game/vehicle/Engine.h", True),
        ("game/gameplay/G.cpp", "game/vehicle/public/IEngine.h", False),
        ("game/frontend/FE.cpp", "game/ai/AIPursuit.h", False),
        ("game/ai/public/IAISystem.h", "game/ai/AIFramework.h", True),
        ("game/ai/public/IAISystem.h", "game/ai/public/AISkill.h", False),
        ("game/ai/public/IAISystem.h", "game/engine/Seam.h", False),
        ("game/ai/public/IAISystem.h", "game/frontend/FEStateManager.h", True),
        ("packages/mox/M.cpp", "game/core/UCrc32.h", True),
        ("host/Window.cpp", "app/Main.h", True),
        ("host/Window.cpp", "host/d3d9/Device.h", False),
        ("game/nowhere/N.cpp", "game/core/UCrc32.h", True),
    ]
    failed = 0
    for src_rel, target, breaks in cases:
        with tempfile.TemporaryDirectory() as root:
            path = os.path.join(root, "src", src_rel)
            os.makedirs(os.path.dirname(path))
            with open(path, "w") as f:
                f.write(f"// planted\n#include \"{target}\"\n")
            faults = check(root)
            if bool(faults) != breaks or (faults and f"src/{src_rel}:2:" not in faults[0]):
                failed += 1
                print(f"check_layers self-test: {src_rel} including {target}: expected "
                      f"{'a fault' if breaks else 'no fault'}, got {faults}")
    print(f"check_layers self-test: {len(cases) - failed} of {len(cases)} cases right")
    return 1 if failed else 0


def main(argv):
    if len(argv) > 1 and argv[1] == "--self-test":
        return self_test()
    root = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    faults = check(root)
    for fault in faults:
        print(fault)
    if faults:
        print(f"check_layers: {len(faults)} include(s) break the floors")
        return 1
    print("check_layers: every include keeps to the floors")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
