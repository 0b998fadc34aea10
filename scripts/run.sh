#!/usr/bin/env bash
# Sets up the machine, builds the terminal and starts it; extra arguments go to the terminal.
# With no arguments it runs against the simulated stand.
# The terminal runs in a data folder of its own outside the checkout ($ORVEX_RUN_DIR, default
# ~/.local/share/orvex-terminal-run): its base, its station settings and its daily copies stay
# there, and the checkout stays clean. ORVEX_BUILD_DIR names another build folder (default build).
set -euo pipefail
caller=$PWD
cd "$(dirname "$0")/.."
build=${ORVEX_BUILD_DIR:-build}
data=${ORVEX_RUN_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/orvex-terminal-run}
bash scripts/setup.sh
[ -f "$build/CMakeCache.txt" ] ||
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target orvex-terminal
terminal=$(cd "$build" && pwd)/src/app/orvex-terminal
[ $# -eq 0 ] && set -- --simulator
# Files named on the command line are where the caller meant them, not in the data folder.
args=() path_next=0 own_base=${ORVEX_BASE:+1}
for a in "$@"; do
    if [ $path_next -eq 1 ] && [[ $a != /* && $a != postgres* ]]; then
        a=$caller/$a
    fi
    path_next=0
    case $a in
        --base | --capture) path_next=1 ;;
        --base=[!/]* | --capture=[!/]*)
            [[ ${a#*=} == postgres* ]] || a=${a%%=*}=$caller/${a#*=} ;;
    esac
    case $a in --base | --base=*) own_base=1 ;; esac
    args+=("$a")
done
[ -d base ] && [ ! -e "$data/base" ] &&
    echo "run: the base is now kept in $data (move ./base there to keep using it)" >&2
mkdir -p "$data"
cd "$data"
# The data folder's base, created empty on the first run.
[ -n "$own_base" ] || [ -d base ] || "$terminal" --create-base
exec "$terminal" "${args[@]}"
