#!/usr/bin/env bash
# Plays the whole default catalogue with the bot, as quick and exact as it can be and with a new
# player's hand, and rewrites docs/balance.md with the table of both.
# Usage: tools/bot/balance.sh [BUILD_DIR] [SEEDS]   (default: build, 5)
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
seeds="${2:-5}"
cmake --build "$build" --target separ-bot > /dev/null
table="$(mktemp)"
trap 'rm -f "$table"' EXIT
start=$(date +%s)
"$build/tools/bot/separ-bot" --levels 0-59 --seeds "$seeds" --handicap none,player --out "$table" 2> /dev/null
took=$(( $(date +%s) - start ))
{
  echo "# Balance table"
  echo
  echo "Written by \`tools/bot/balance.sh\` ($(date -u +%Y-%m-%d), commit $(git -C "$here" rev-parse --short HEAD)):"
  echo "\`separ-bot --levels 0-59 --seeds $seeds --handicap none,player\`, $seeds campaigns from a fresh profile for"
  echo "each hand, up to three tries a level, offline fuel rate; ${took} s of wall time on $(nproc) cores"
  echo "($(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | xargs))."
  echo "How the bot plays and what the columns mean: docs/bot.md; the curve the levels are built on:"
  echo "docs/content.md."
  echo
  echo "Columns: tries over all seeds; win rate over the tries; first-try wins per seed; the level's stars"
  echo "after the campaign passed it (mean over seeds, and the lowest); mean crossings used up (a destroyed"
  echo "ambulance, and in the hunt a destroyed unmarked unit, counts as one), match"
  echo "money and missiles launched per try; time left on the timer at a win (0 where the win comes"
  echo "after the timer, as in every mode with a border); the star total and the money in hand after the level."
  echo "A level passes when some seed won it with at least one star (the closing level: its stars written)."
  echo "Up to the verdict the columns are the bot's own play, as quick and exact as it can be. The last"
  echo "two are the same campaigns played with a new player's hand (\`--handicap player\`: 0.6 s of"
  echo "reaction before each drag, the finger within 1.5 world units of the point meant, a drag at a"
  echo "finger's pace): its first-try wins and its stars. Page one is tuned for that hand: every seed"
  echo "should win it at the first try with two stars or more."
  echo
  cat "$table"
} > "$here/docs/balance.md"
echo "docs/balance.md written in ${took} s"
