#!/usr/bin/env bash
# make-manpage.sh PROGRAM VERSION NAME OUT INCLUDE: the manual page of PROGRAM made from its
# --help by help2man with the sections of the help2man include file INCLUDE, compressed as
# Debian wants (gzip -9n: no name or time stamp), written to OUT.
# The program runs from PATH so that its usage line names it, not the build folder.
set -euo pipefail
program=$1 version=$2 name=$3 out=$4 include=$5
export PATH="$(dirname "$program"):$PATH" QT_QPA_PLATFORM=offscreen
tmp=$(mktemp)
trap 'rm -f "$tmp"' EXIT
# UTF-8, or help2man writes the Russian lines as question marks.
help2man --locale=C.UTF-8 --no-info --version-string="$version" \
    --name="$name" --source="Orvex $version" --manual="Orvex Terminal" --include="$include" \
    --output="$tmp" "$(basename "$program")"
gzip -9n -c "$tmp" >"$out.part"
mv "$out.part" "$out"
