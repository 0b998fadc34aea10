#!/usr/bin/env bash
# Fails when a C++ file of the tree differs from what .clang-format asks for.
# Pinned to Debian 12's clang-format 14: another version formats some constructs differently,
# and the check must give the same answer on every machine.
# Usage: scripts/format-check.sh [--fix]   exit 0 formatted, 1 files differ, 2 no clang-format-14
set -euo pipefail
cd "$(dirname "$0")/.."
tool=clang-format-14
if ! command -v "$tool" >/dev/null; then
  echo "format-check: $tool not found (Debian package clang-format-14; scripts/setup.sh installs it)" >&2
  exit 2
fi
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$tool" -i "${files[@]}"
  exit 0
fi
# One run over every file; its complaints name the files that differ.
mapfile -t differ < <("$tool" --dry-run --Werror "${files[@]}" 2>&1 | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ ${#differ[@]} -ne 0 ]; then
  echo "format-check: ${#differ[@]} file(s) differ from .clang-format (fix: bash scripts/format-check.sh --fix):" >&2
  printf '  %s\n' "${differ[@]}" >&2
  exit 1
fi
echo "format-check: ${#files[@]} files formatted"
