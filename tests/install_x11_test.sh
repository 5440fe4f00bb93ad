#!/usr/bin/env bash
# The installer of the distribution disk as shipped, on a real X server
# (Xvfb), driven with xdotool: its main window has the installer's caption and
# a fixed size (no sizing border), typing a directory and Return installs, and
# Return (Yes, the default) answers the questions that follow: the program
# group is made, the read-me goes to the desktop's opener, and it ends.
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
# The first window whose name matches, waited for up to 10 s; empty if none.
wait_window() {
  local found
  for _ in $(seq 200); do
    found=$(xdotool search --name "$1" 2>/dev/null | head -n 1) && [ -n "$found" ] && { echo "$found"; return; }
    sleep 0.05
  done
}

# A display of our own: Xvfb picks a free number and writes it to fd 3.
exec 3>"$scratch/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
exec 3>&-
[ -s "$scratch/display" ] || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=":$(cat "$scratch/display")"

mkdir -p "$scratch/home" "$scratch/data" "$scratch/config" "$scratch/cwd" "$scratch/bin"
export HOME=$scratch/home XDG_DATA_HOME=$scratch/data XDG_CONFIG_HOME=$scratch/config
# The desktop's opener: records what it is asked to open.
printf '#!/bin/sh\nprintf "%%s\\n" "$@" > "%s"\n' "$scratch/opened" >"$scratch/bin/xdg-open"
chmod +x "$scratch/bin/xdg-open"
export PATH=$scratch/bin:$PATH
export QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0
(cd "$scratch/cwd" && exec "$disk/INSTALL") >"$scratch/installer.log" 2>&1 &
installer=$!

window=$(wait_window '^Kavrin for Windows 1\.1 - Installation$')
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

# The questions, until the installer ends: the group, the read-me, and the
# loaded-library question when some other program on the machine has the
# library mapped.
questions=0
for _ in $(seq 400); do
  kill -0 "$installer" 2>/dev/null || break
  box=$(xdotool search --onlyvisible --name '^Attention$' 2>/dev/null | head -n 1) || true
  if [ -n "$box" ]; then
    questions=$((questions + 1))
    xdotool windowfocus --sync "$box" key Return 2>/dev/null || true
  fi
  sleep 0.1
done
if kill -0 "$installer" 2>/dev/null; then
  for w in $(xdotool search --name '.*' 2>/dev/null); do
    echo "window $w: $(xdotool getwindowname "$w" 2>/dev/null) $(xwininfo -id "$w" 2>/dev/null | grep 'Map State')" >&2
  done
  fail "the installer did not end after $questions questions: $(cat "$scratch/installer.log")"
fi
[ "$questions" -ge 1 ] || fail "no question was asked"
wait "$installer" || fail "the installer ended with status $?"
installer=
installed=$(cd "$target" && LC_ALL=C ls | tr '\n' ' ')
[ "$installed" = "INFOSLCT.TXT PARADOX.TXT README.WRI libkavrinw.so.1 wkavrin wkavrin.hlp " ] ||
  fail "installed: $installed"
[ -x "$target/wkavrin" ] || fail "wkavrin is not executable"
entries=$(LC_ALL=C ls "$scratch/data/applications/kavrin-for-windows" | tr '\n' ' ')
[ "$entries" = "info-select-note.desktop kavrin-for-windows-help.desktop kavrin-for-windows.desktop paradox-import-script.desktop read-me-first.desktop " ] ||
  fail "group entries: $entries"
for _ in $(seq 100); do [ -s "$scratch/opened" ] && break; sleep 0.05; done
[ "$(cat "$scratch/opened" 2>/dev/null)" = "$target/README.WRI" ] || fail "the opener got: $(cat "$scratch/opened" 2>/dev/null)"
echo "install_x11_test: 1 passed, 0 failed"
