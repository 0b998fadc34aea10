#!/usr/bin/env bash
# Sets up the machine, builds the terminal and starts it; extra arguments go to the terminal.
# With no arguments it runs against the simulated stand.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target orvex-terminal
[ $# -eq 0 ] && set -- --simulator
# The data folder, created empty on the first run.
[ -d base ] || build/src/app/orvex-terminal --create-base
exec build/src/app/orvex-terminal "$@"
