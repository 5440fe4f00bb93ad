#!/usr/bin/env bash
# The installer of the distribution disk as shipped, on a real X server
# (Xvfb), driven with xdotool: its main window has the installer's caption and
# a fixed size (no sizing border), typing a directory and Return installs,
# and Escape answers the two questions that follow, after which it ends.
#   install_x11_test.sh DISK_DIR
set -euo pipefail
disk=$1
scratch=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "${installer:-}" ] && kill "$installer" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "install_x11_test: $*" >&2; exit 1; }

# A display of our own: Xvfb picks a free number and writes it to fd 3.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
exec 3>&-
[ -s "$scratch/display" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=":$(cat "$scratch/display")"

mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cwd"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
(cd "$scratch/cwd" && exec "$disk/INSTALL") >"$scratch/installer.log" 2>&1 &
installer=$!

window=
for _ in $(seq 200); do
  window=$(xdotool search --name '^Kavrin for Windows 1\.1 - Installation$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.05
done
[ -n "$window" ] || fail "no installer window: $(cat "$scratch/installer.log")"

hints=$(xprop -id "$window" WM_NORMAL_HINTS)
min=$(sed -n 's/.*minimum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
max=$(sed -n 's/.*maximum size: \([0-9]* by [0-9]*\).*/\1/p' <<<"$hints")
[ -n "$min" ] && [ "$min" = "$max" ] || fail "the window can be resized: $hints"

target="$scratch/home/from x11"
xdotool windowfocus --sync "$window"
xdotool key --window "$window" Tab ctrl+a
xdotool type --window "$window" --delay 5 "$target"
xdotool key --window "$window" Return

# The group and read-me questions: Escape answers No.
for question in 1 2; do
  box=
  for _ in $(seq 200); do
    box=$(xdotool search --name '^Attention$' 2>/dev/null | head -n 1) && [ -n "$box" ] && break
    sleep 0.05
  done
  [ -n "$box" ] || fail "question $question did not come: $(cat "$scratch/installer.log")"
  xdotool windowfocus --sync "$box" key Escape
  for _ in $(seq 100); do xdotool search --name '^Attention$' >/dev/null 2>&1 || break; sleep 0.05; done
done

for _ in $(seq 200); do kill -0 "$installer" 2>/dev/null || break; sleep 0.05; done
kill -0 "$installer" 2>/dev/null && fail "the installer did not end"
wait "$installer" || fail "the installer ended with status $?"
installer=
installed=$(cd "$target" && LC_ALL=C ls | tr '\n' ' ')
[ "$installed" = "INFOSLCT.TXT PARADOX.TXT README.WRI libkavrinw.so.1 wkavrin wkavrin.hlp " ] ||
  fail "installed: $installed"
[ -x "$target/wkavrin" ] || fail "wkavrin is not executable"
echo "install_x11_test: 1 passed, 0 failed"
