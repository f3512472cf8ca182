#!/usr/bin/env python3
"""Builds the level designs and the server's default catalogues from the hand-written content.

Reads content/missiles.json and content/enemies.json (the masters) and writes:
  content/levels.json            built-in designs of both level stores (12 levels)
  content/server/levels.json     the server's level designs (60 levels)
  content/server/missiles.json   the server's missile catalogue
  content/server/enemies.json    the server's enemy catalogue
  content/server/manifest.json   which files the server serves, and the level designs' version

Run from anywhere: python3 tools/content/generate.py [--check] [--curve] [CONTENT_DIR]. --curve
prints each level's pressure (below) as a Markdown table instead of writing. The output is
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


# The pressure a level puts on the player: the health points per second its spawners send,
# over the fuel per second the HUD gives (0.5, and 0.6 from level 12 on, offline). That is the
# damage each unit of fuel must do to hold the line. It starts where the first missiles manage
# with room to spare and rises with the missiles the stars open, with no step between levels;
# docs/balance.md holds what the bot measured against it.
PRESSURE_START, PRESSURE_END = 19.0, 34.0
# Modes where the targets hide, or where jokers and cloners turn into more of the marked kind
# than the lists show, ask for less.
PRESSURE_SCALE = {NIGHT: 0.8, SEA: 0.9, SPECIAL: 0.65}
# The first page is where a new player learns to aim, slower to react and less exact than the
# curve's figures assume: its pressure starts at this share of the curve and climbs to the
# whole of it by the second page.
FIRST_PAGE_SHARE = 0.6
SLOWEST_SPAWN = 24


def fuel_rate(n):
    return 0.5 if n < 12 else 0.6


def mean_health(keys, health):
    return sum(health[k] for k in keys) / len(keys) if keys else 0.0


def spawn_pressure(design, spawn, health):
    """Health points per second of fuel-limited demand at spawn period `spawn`, counting the
    rampage's doubled rate over the last third and the special spawner's longer period. In the
    hunt only the marked kind needs killing; ambulances never do."""
    marked = design["key_especial_enemy_for_kill"]
    def needed(keys):
        keys = [k for k in keys if k != "ambulance" and (marked is None or k == marked)]
        return keys, len(keys)
    normal = design["list_normal_ai"] or design["list_sea_ai"]
    nk, _ = needed(normal)
    sk, _ = needed(design["list_especial_ai"])
    share_n = len(nk) / len(normal) if normal else 0.0
    share_s = len(sk) / len(design["list_especial_ai"]) if design["list_especial_ai"] else 0.0
    rate = share_n * mean_health(nk, health) * (4.0 / 3.0) / spawn
    if design["list_especial_ai"]:
        rate += share_s * mean_health(sk, health) * (1.0 / (spawn + 2) + 1.0 / (3.0 * spawn))
    return rate


def pressure_target(n, mode):
    """The curve at level n: even from start to end, scaled for the mode, gentler on page one."""
    d = n / (LEVEL_COUNT - 1)
    target = (PRESSURE_START + (PRESSURE_END - PRESSURE_START) * d) * PRESSURE_SCALE.get(mode, 1.0)
    if n < PAGE:
        target *= FIRST_PAGE_SHARE + (1.0 - FIRST_PAGE_SHARE) * n / PAGE
    return target


def pick_spawn(design, n, health):
    """The quickest whole-second spawn period whose pressure stays within the curve."""
    target = pressure_target(n, design["mymode"])
    for spawn in range(2, SLOWEST_SPAWN + 1):
        if spawn_pressure(design, spawn, health) / fuel_rate(n) <= target:
            return spawn
    return SLOWEST_SPAWN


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
    health = {e["key"]: e["catalogue"]["maxhealth"] for e in enemies}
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
            # Only the first launcher is given for the hunt, so its length follows what that
            # launcher can do against a commander that turns as it roams.
            kills = 1 + page // 4
            design["nm_must_kill"] = kills
            design["speed_vanet_commonder"] = round(5 + 1.5 * d, 1)
            design["game_time"] = 80 + 60 * kills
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

        if mode not in (COMMANDER, VICTORY, SCORE):
            design["spawn_in_sec"] = pick_spawn(design, n, health)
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
    curve = "--curve" in args
    args = [a for a in args if a not in ("--check", "--curve")]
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
    if curve:
        health = {e["key"]: e["catalogue"]["maxhealth"] for e in enemies}
        print("| level | mode | spawn every | time | health per fuel |\n|---:|---|---:|---:|---:|")
        names = ["normal", "commander", "score", "special", "night", "sea", "victory", "noend"]
        for n, l in enumerate(levels):
            p = spawn_pressure(l, l["spawn_in_sec"], health) / fuel_rate(n) if l["mymode"] not in (COMMANDER, VICTORY) else 0
            print("| %d | %s | %d s | %d s | %s |" % (n, names[l["mymode"]], l["spawn_in_sec"], l["game_time"],
                                                    ("%.1f" % p) if p else "-"))
        return 0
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
