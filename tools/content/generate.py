#!/usr/bin/env python3
"""Builds the level designs and the server's default catalogues from the hand-written content.

Reads content/missiles.json and content/enemies.json (the masters) and writes:
  content/levels.json            built-in designs of both level stores (12 levels)
  content/server/levels.json     the server's level designs (60 levels)
  content/server/missiles.json   the server's missile catalogue
  content/server/enemies.json    the server's enemy catalogue
  content/server/manifest.json   which files the server serves, and the level designs' version

Run from anywhere: python3 tools/content/generate.py [--check] [CONTENT_DIR]. The output is
deterministic, so a rerun without changes leaves the files as they are. With --check nothing is
written: the exit status is 1 when a committed file differs from what the masters give.
"""
import json
import pathlib
import sys

LEVEL_COUNT = 60
PAGE = 6
LEVELS_VERSION = 1

NORMAL, COMMANDER, SCORE, SPECIAL, NIGHT, SEA, VICTORY, NOEND = range(8)

# First level at which a kind may appear. A kind is announced (key_new_enemy) on the first
# level of a mode that spawns it, at or after this level.
INTRO = {
    "jeep": 0, "truck": 1, "buggy": 2, "tank": 4, "uav": 6, "heli": 7, "ambulance": 8,
    "apc": 9, "tanker": 10, "jet": 11, "repair_tank": 12, "shield_tank": 14, "healer": 16,
    "splitter": 17, "antiair": 18, "cloner": 19, "tesla": 21, "laser": 22, "radar": 23,
    "grabber": 25, "joker": 26,
    "boat": 3, "hovercraft": 13, "frigate": 20, "submarine": 27, "destroyer": 33,
}

# The first two pages show every mode but the closing one; later pages mix them so that each
# page has two mode levels and a hard last level.
FIRST_PAGES = [NORMAL, NORMAL, NORMAL, SEA, NORMAL, COMMANDER,
               SCORE, NIGHT, SPECIAL, NORMAL, NOEND, NORMAL]
ROTATION = [SCORE, NIGHT, SPECIAL]
MARKED = ["tank", "heli", "apc", "repair_tank", "jet"]

LAND_GROUNDS = [1, 0, 2, 3]
SEA_GROUNDS = [4, 5]


def mode_of(n):
    if n == LEVEL_COUNT - 1:
        return VICTORY
    if n < len(FIRST_PAGES):
        return FIRST_PAGES[n]
    page, pos = divmod(n, PAGE)
    if pos == 1:
        return SEA
    if pos == 3:
        return ROTATION[page % 3]
    if pos == 4 and page % 2 == 1:
        return NOEND
    if pos == 5 and page % 2 == 0:
        return COMMANDER
    return NORMAL


def weighted(kinds, n, newest_weight=3, recent=3):
    """A spawn list: the kinds available at level n, recent ones repeated so they come more
    often, older and easier ones once. Once every kind is out, the late game leans on the
    toughest three: one more copy of each per quarter of the campaign."""
    avail = sorted((k for k in kinds if INTRO[k] <= n), key=lambda k: INTRO[k])
    out = []
    for i, k in enumerate(avail):
        age = len(avail) - 1 - i
        w = newest_weight if age == 0 else (2 if age < recent else 1)
        out += [k] * w
    if len(avail) == len(kinds):
        extra = int(4 * n / LEVEL_COUNT)
        for k in avail[-3:]:
            out += [k] * extra
    return out


def build_levels(enemies):
    families = {}
    for e in enemies:
        families.setdefault(e["family"], []).append(e["key"])
    vehicles = families["vehicle"]
    specials = [k for k in families["special"]]
    sea = families["sea"]

    announced = set()
    levels = []
    for n in range(LEVEL_COUNT):
        mode = mode_of(n)
        d = n / (LEVEL_COUNT - 1)
        page, pos = divmod(n, PAGE)
        design = {
            "name": "مرحله %d" % (n + 1),
            "mymode": mode,
            "spawn_in_sec": max(2, round(6 - 4 * d)),
            "game_time": int(round((90 + 150 * d) / 10.0) * 10),
            "list_normal_ai": [],
            "list_especial_ai": [],
            "list_sea_ai": [],
            "nm_must_kill": 3,
            "speed_vanet_commonder": 10.0,
            "key_especial_enemy_for_kill": None,
            "nm_ground": LAND_GROUNDS[(page + pos // 3) % 4],
            "nm_track_snd": 1 + n % 2,
            "key_new_enemy": None,
        }
        if mode == SEA:
            design["list_sea_ai"] = weighted(sea, n)
            design["nm_ground"] = SEA_GROUNDS[page % 2]
            design["nm_track_snd"] = 2
        elif mode == COMMANDER:
            kills = 1 + page // 2
            design["nm_must_kill"] = kills
            design["speed_vanet_commonder"] = round(8 + 6 * d, 1)
            design["game_time"] = 60 + 40 * kills
            design["nm_track_snd"] = 4
        else:
            design["list_normal_ai"] = weighted(vehicles, n)
            design["list_especial_ai"] = weighted(specials, n, newest_weight=2, recent=2)
            if mode == NIGHT:
                design["nm_track_snd"] = 3
                design["nm_ground"] = 2
            if mode in (NOEND, VICTORY) or pos == 5:
                design["nm_track_snd"] = 4
            if mode == SPECIAL:
                # The marked kind rotates among the sturdier plain vehicles on offer; it fills
                # half the normal list so the hunt has enough targets.
                offered = [k for k in MARKED if INTRO[k] <= n]
                marked = offered[page % len(offered)]
                design["key_especial_enemy_for_kill"] = marked
                design["list_normal_ai"] += [marked] * len(design["list_normal_ai"])
            if mode == VICTORY:
                design["spawn_in_sec"] = 3
                design["list_especial_ai"] = [k for k in design["list_especial_ai"] if k != "ambulance"]

        spawned = design["list_normal_ai"] + design["list_especial_ai"] + design["list_sea_ai"]
        if mode == COMMANDER and "commander" not in announced:
            spawned = ["commander"]
        for k in sorted(set(spawned), key=lambda k: INTRO.get(k, 0)):
            if k not in announced:
                design["key_new_enemy"] = k
                announced.add(k)
                break
        levels.append(design)
    missing = set(INTRO) - announced
    assert not missing, "kinds never announced: %s" % sorted(missing)
    return levels


def builtin_levels(levels):
    """The scenes' own designs: the first 11 server levels and a closing victory level, so
    every mode is playable before any download."""
    out = [dict(l) for l in levels[:11]]
    victory = dict(levels[LEVEL_COUNT - 1])
    avail = lambda k: INTRO[k] <= 10
    victory["name"] = "مرحله 12"
    victory["list_normal_ai"] = [k for k in victory["list_normal_ai"] if avail(k)]
    victory["list_especial_ai"] = [k for k in victory["list_especial_ai"] if avail(k)]
    victory["key_new_enemy"] = None
    out.append(victory)
    return out


def missile_catalogue(missiles):
    return [{
        "uniqe_name": m["uniq_key"],
        "eng_name": m["name"],
        "fa_name": m["displayname"],
        "must_buy_external": bool(m.get("must_externalbuy", False)),
        "first_count": m["first_count"],
        "diamond_need": m["nm_diamond_need"],
        "money_need": m["nm_money_need"],
        "give_count": m["give_count_missile"],
        "power_need": m["power_need"],
        "speed": m["speed"],
        "damage": m["damage"],
        "extera_damage": m["extera_damage"],
        "radius": m["radius"],
    } for m in missiles]


def enemy_catalogue(enemies):
    return [dict(uniqe_name=e["key"], **e["catalogue"]) for e in enemies]


def records_text(value):
    """One record per line: diffs stay small and the files stay readable."""
    lines = [json.dumps(v, ensure_ascii=False) for v in value]
    return "[\n  " + ",\n  ".join(lines) + "\n]\n"


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    root = pathlib.Path(args[0]) if args else \
        pathlib.Path(__file__).resolve().parents[2] / "content"
    stale = []

    def dump(path, value):
        write(path, records_text(value))

    def write(path, text):
        if check:
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                stale.append(str(path))
        else:
            path.write_text(text, encoding="utf-8")

    missiles = json.loads((root / "missiles.json").read_text(encoding="utf-8"))["missiles"]
    enemies = json.loads((root / "enemies.json").read_text(encoding="utf-8"))["enemies"]
    levels = build_levels(enemies)
    server = root / "server"
    if not check:
        server.mkdir(exist_ok=True)
    dump(server / "levels.json", levels)
    dump(root / "levels.json", builtin_levels(levels))
    dump(server / "missiles.json", missile_catalogue(missiles))
    dump(server / "enemies.json", enemy_catalogue(enemies))
    manifest = {
        "levels_version": LEVELS_VERSION,
        "levels": "levels.json",
        "missiles": "missiles.json",
        "enemies": "enemies.json",
    }
    write(server / "manifest.json", json.dumps(manifest, indent=2) + "\n")
    for path in stale:
        print("%s: differs from what tools/content/generate.py makes; run it" % path)
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main())
