#!/usr/bin/env bash
# Installs the Debian packages the terminal needs to build, run and test; `setup.sh fuzz` adds
# what the fuzzers need (clang and its sanitizer runtime), `setup.sh pictures` what the window
# pictures need (a real X server and window manager). Idempotent and silent when everything is
# already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  # The tests and benchmarks link with lld (cmake/OrvexBuildSpeed.cmake).
  lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libgl-dev qt6-translations-l10n
  libqcustomplot-dev
  libhidapi-dev
  libbenchmark-dev
  clang-format-14
  fonts-dejavu-core fonts-liberation2
  sqlite3 libsqlite3-dev
  postgresql libqt6sql6-psql libpq-dev
  libssl-dev
  xxd
  poppler-utils dpkg-dev
  # The report tests write a base from outside the program, with Python's sqlite3.
  python3
  # The package: manual pages made at build time, and the checks its test runs.
  help2man lintian appstream desktop-file-utils
)
for group in "$@"; do
  case "$group" in
    fuzz) packages+=(clang libclang-rt-14-dev) ;;
    pictures) packages+=(xvfb xauth openbox xdotool imagemagick) ;;
    *) echo "setup: unknown group $group (fuzz, pictures)" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
