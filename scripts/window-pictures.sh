#!/usr/bin/env bash
# Pictures of the terminal, client and report tabs in a maximised window on a 1920 x 1080 screen,
# under a real X server and window manager, with the simulated stand and a demo base. The window
# is maximised the way a station would remember it: maximized=true in orvex-station.ini.
# Exit codes: 0 done, 1 a failure part-way, 2 refused input.
set -euo pipefail

usage() {
  cat <<'EOF'
Использование: bash scripts/window-pictures.sh [ПАПКА]
  снимки вкладок «Терминал», «Клиенты» и «Отчет» в окне, развернутом на экране 1920 x 1080:
  window-terminal.png, window-clients.png, window-report.png в ПАПКЕ (по умолчанию docs).
  Имитатор стенда, демонстрационная база. Сначала: bash scripts/test.sh (сборка) и
  bash scripts/setup.sh pictures (Xvfb, openbox, xdotool, imagemagick).
  Коды выхода: 0 готово, 1 сбой по ходу, 2 неверные аргументы.
Usage: bash scripts/window-pictures.sh [DIR]   (default DIR: docs)
  The three tabs of a maximised window on a 1920 x 1080 screen, simulated stand, demo base.
  Exit codes: 0 done, 1 a failure part-way, 2 refused arguments.
EOF
}

case "${1:-}" in
  -h | --help) usage; exit 0 ;;
  -*) usage >&2; exit 2 ;;
esac
[ $# -le 1 ] || { usage >&2; exit 2; }

root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)
terminal=$root/build/src/app/orvex-terminal
demo=$root/build/tools/make-demo-base/make-demo-base
for f in "$terminal" "$demo"; do
  [ -x "$f" ] || { echo "window-pictures: нет $f: сначала соберите (build first)" >&2; exit 1; }
done
bash "$root/scripts/setup.sh" pictures
for c in xvfb-run openbox xdotool import identify; do
  command -v "$c" >/dev/null || {
    echo "window-pictures: нет $c: bash scripts/setup.sh pictures (missing $c)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$demo" "$work" 300 12 >/dev/null
printf '[MainWindow]\nmaximized=true\n' >"$work/orvex-station.ini"
cp "$root/OrvexTerminal.html" "$work/"
# A terminal of its own: another one running on this PC does not stop the pictures.
mkdir -p "$work/tmp"

# Inside the X server: the positions are those of a maximised window at 1920 x 1080 (the
# display at the bottom left, the tabs at the top left under openbox's title bar).
cat >"$work/shots.sh" <<EOF
set -u
openbox >/dev/null 2>&1 &
sleep 0.7
cd "$work"
TMPDIR="$work/tmp" "$terminal" --simulator >"$work/program.log" 2>&1 &
pid=\$!
sleep 4
kill -0 \$pid || exit 1
# The mode menu on the display: its second item, "Bремя реакции, ms".
xdotool mousemove 220 930 click 3
sleep 0.5
xdotool key Down Down Return
sleep 20
xdotool mousemove 960 500
sleep 0.3
import -window root "$work/window-terminal.png"
xdotool mousemove 121 33 click 1
sleep 1.5
import -window root "$work/window-clients.png"
xdotool mousemove 190 33 click 1
sleep 1.5
import -window root "$work/window-report.png"
kill \$pid
EOF
if ! xvfb-run -a -s '-screen 0 1920x1080x24' bash "$work/shots.sh"; then
  echo "window-pictures: терминал не запустился (the terminal did not start):" >&2
  cat "$work/program.log" >&2
  exit 1
fi
for name in window-terminal window-clients window-report; do
  # A picture of an empty screen has a handful of colours.
  colours=$(identify -format '%k' "$work/$name.png" 2>/dev/null || echo 0)
  if [ "$colours" -lt 50 ]; then
    echo "window-pictures: $name.png пуст (empty picture)" >&2
    exit 1
  fi
  cp "$work/$name.png" "$out/$name.png"
  echo "$out/$name.png"
done
