#!/usr/bin/env bash
# Sprylo at rest in the tray: the program runs on a private X server with a
# tray host (trayer), its main window is opened and closed once and its popup
# opened from the icon and closed as a user would, and then it is left alone
# for a minute on a quiet machine, and for another minute while a build's
# burst of short-lived processes runs beside it (about 100 a second, as a
# parallel build starts compilers and shells, each living up to two seconds).
# Prints its share of one processor core over each minute and its resident
# memory at the end, and fails when either share is over the budget.
#
#   bench/idle_tray.sh [path to sprylo] [seconds]
set -euo pipefail

SPRYLO=$(realpath "${1:-build/sprylo}")
IDLE=${2:-60}
for tool in xvfb-run trayer xdotool xwininfo; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/packages.txt lists it)" >&2; exit 1; }
done

HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/runtime" "$HOME_DIR/.config/Sprylo"
chmod 700 "$HOME_DIR/runtime"
# Someone who went through the guide before: its window, left open, would
# keep the program sampling as a shown window does, not as the tray does.
printf '[General]\nhasCompletedOnboarding=true\nhasLaunchedBefore=true\n' > "$HOME_DIR/.config/Sprylo/Sprylo.conf"

cat > "$HOME_DIR/session.sh" <<'SESSION'
set -eu
SPRYLO=$1 IDLE=$2
# Percent of one core, quiet and beside the burst alike.
BUDGET=0.3
trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false &
TRAY=$!
sleep 1
"$SPRYLO" 2>/dev/null &
P=$!
for i in $(seq 100); do xwininfo -root -tree | grep -q '("sprylo" "Sprylo")  22x' && break; sleep 0.2; done
# Open the main window (a second launch hands over), look at it, close it.
"$SPRYLO" --open-window memory 2>/dev/null
W=
for i in $(seq 50); do W=$(xdotool search --onlyvisible --name '^Sprylo$' 2>/dev/null | head -1) && [ -n "$W" ] && break; sleep 0.2; done
[ -n "$W" ] || echo "the main window did not open" >&2
sleep 3
xdotool windowfocus --sync "$W" key ctrl+w
sleep 2
# Open the popup from the icon, look at it, close it with Escape.
ICON=$(xwininfo -root -tree | grep '("sprylo" "Sprylo")  22x' | head -1 | sed -E 's/.*\+([0-9]+)\+([0-9]+)$/\1 \2/')
set -- $ICON
xdotool mousemove $(( $1 + 11 )) $(( $2 + 12 )) click 1
sleep 3
POPUP=$(xwininfo -root -tree | grep -c '("sprylo" "Sprylo")  360x' || true)
xdotool key Escape
sleep 5
ticks() { awk '{ print $14 + $15 }' "/proc/$P/stat"; }
HZ=$(getconf CLK_TCK)
START=$(ticks)
sleep "$IDLE"
QUIET=$(( $(ticks) - START ))
# The burst: 100 a second for the same window, each a shell that lives 0 to
# 1.9 s. The starts keep to the clock (those due are started together, so a
# slow fork on a busy machine does not lower the rate), and the pacing is a
# read that times out, so it starts no process itself.
exec 3<> <(:)
START=$(ticks)
STARTED=0
END_AT=$(( EPOCHSECONDS + IDLE ))
BEGIN=${EPOCHREALTIME//[^0-9]/}
while [ "$STARTED" -lt $(( IDLE * 100 )) ] && [ "$EPOCHSECONDS" -lt "$END_AT" ]; do
    DUE=$(( (${EPOCHREALTIME//[^0-9]/} - BEGIN) / 10000 + 1 ))
    while [ "$STARTED" -lt "$DUE" ] && [ "$STARTED" -lt $(( IDLE * 100 )) ]; do
        sh -c "sleep $(( RANDOM % 2 )).$(( RANDOM % 10 ))" &
        STARTED=$(( STARTED + 1 ))
    done
    read -t 0.01 -u 3 || true
done
while [ "$EPOCHSECONDS" -lt "$END_AT" ]; do read -t 0.2 -u 3 || true; done
BURST=$(( $(ticks) - START ))
RSS=$(awk '/^VmRSS:/ { print $2 }' "/proc/$P/status")
WINDOW=$(xdotool search --onlyvisible --name '^Sprylo$' 2>/dev/null | wc -l)
GUIDE=$(xdotool search --onlyvisible --name '^Welcome to Sprylo$' 2>/dev/null | wc -l)
awk -v q=$QUIET -v b=$BURST -v n=$STARTED -v hz="$HZ" -v s="$IDLE" -v rss="$RSS" -v w="$WINDOW" -v p="$POPUP" -v g="$GUIDE" -v budget="$BUDGET" 'BEGIN {
    quiet = 100 * q / hz / s; burst = 100 * b / hz / s
    printf "idle tray, %d s quiet: %.2f %% of one core; beside %d short-lived processes: %.2f %% (budget %.1f %% each); %.1f MB resident (main window %s, popup %s%s)\n",
           s, quiet, n, burst, budget, rss / 1024, (w > 0 ? "still open!" : "closed"), (p > 0 ? "opened and closed" : "never opened!"), (g > 0 ? ", the guide open!" : "")
    over = quiet > budget || burst > budget
    print over ? "OVER BUDGET" : "within budget"
    exit over ? 1 : 0
}' || STATUS=1
kill $P $TRAY
wait $P 2>/dev/null || true
exit ${STATUS:-0}
SESSION

env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
    XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_STATE_HOME="$HOME_DIR/.local/state" XDG_RUNTIME_DIR="$HOME_DIR/runtime" \
    xvfb-run -a -s "-screen 0 1400x900x24" bash "$HOME_DIR/session.sh" "$SPRYLO" "$IDLE"
