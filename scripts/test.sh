#!/usr/bin/env bash
# Sets up the machine, builds everything and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
# A difference from .clang-format fails the run before anything is built.
bash scripts/format-check.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build
# CTest starts a throw-away PostgreSQL cluster for the server tests and stops it after them; an
# interrupted run stops it here.
pg_dir=$(sed -n 's/^ORVEX_PG_DIR:STRING=//p' build/CMakeCache.txt)
[ -n "$pg_dir" ] && trap 'bash scripts/pg-cluster.sh stop "$pg_dir"' EXIT
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j2
