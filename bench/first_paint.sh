#!/usr/bin/env bash
# Sprylo's start to its main window's first paint: the program, a process of
# its own on a private X server, started with --open-window in a home where
# the guide was gone through before, and timed from its start until its
# window was first drawn and handed to the X server. The program marks that
# moment on its standard error when SPRYLO_MARK_FIRST_PAINT is set (the wall
# clock, to the microsecond; nothing else reads that variable). Five starts,
# each a new process ended after its mark; prints each time and their median.
# No budget: it only measures. A Sprylo of the user's already running takes
# the start over (the lock is the user's, whatever HOME says): quit it first.
#
#   bench/first_paint.sh [path to sprylo] [starts]
set -euo pipefail

SPRYLO=$(realpath "${1:-build/sprylo}")
STARTS=${2:-5}
for tool in xvfb-run; do
    command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/packages.txt lists it)" >&2; exit 1; }
done

HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/runtime" "$HOME_DIR/.config/Sprylo"
chmod 700 "$HOME_DIR/runtime"
# Someone who went through the guide before: the window opens, not the guide.
printf '[General]\nhasCompletedOnboarding=true\nhasLaunchedBefore=true\n' > "$HOME_DIR/.config/Sprylo/Sprylo.conf"

cat > "$HOME_DIR/session.sh" <<'SESSION'
set -eu
SPRYLO=$1 STARTS=$2 LOG=$3
times=()
for run in $(seq "$STARTS"); do
    : > "$LOG"
    START=$EPOCHREALTIME
    "$SPRYLO" --open-window 2>"$LOG" &
    P=$!
    MARK=
    for i in $(seq 6000); do
        MARK=$(sed -n 's/^first paint \([0-9.]*\)$/\1/p' "$LOG")
        [ -n "$MARK" ] && break
        kill -0 "$P" 2>/dev/null || break
        sleep 0.01
    done
    kill "$P" 2>/dev/null || true
    wait "$P" 2>/dev/null || true
    if [ -z "$MARK" ]; then
        echo "start $run: the window did not paint within a minute" >&2
        cat "$LOG" >&2
        exit 1
    fi
    times+=("$(awk -v a="$START" -v b="$MARK" 'BEGIN { printf "%.0f", (b - a) * 1000 }')")
    echo "start $run: first paint after ${times[-1]} ms"
done
MEDIAN=$(printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { print (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2 }')
echo "start to the main window's first paint: median ${MEDIAN} ms of $STARTS starts; measured"
SESSION

env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS \
    HOME="$HOME_DIR" XDG_CONFIG_HOME="$HOME_DIR/.config" XDG_DATA_HOME="$HOME_DIR/.local/share" \
    XDG_CACHE_HOME="$HOME_DIR/.cache" XDG_STATE_HOME="$HOME_DIR/.local/state" XDG_RUNTIME_DIR="$HOME_DIR/runtime" \
    SPRYLO_MARK_FIRST_PAINT=1 \
    xvfb-run -a -s "-screen 0 1400x900x24" bash "$HOME_DIR/session.sh" "$SPRYLO" "$STARTS" "$HOME_DIR/stderr"
