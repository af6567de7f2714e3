# The steps of tst_DesktopSession's scripts, which source this file first and
# run under xvfb-run with the program, the folder for their files and the
# run's name as arguments.
#
# A wait looks again every tenth of a second for up to LIMIT seconds (two
# minutes: a busy machine is slow) and, when its state never comes, fails the
# run with its sentence, which also lands in "$OUT/$NAME-failure.txt". An X
# client never waits longer than 30 s on a server that stopped answering.
# What a script starts in the background it names to `started`, and that is
# ended when the script ends, however that comes about.
set -u
SPRYLO="$1"
OUT="$2"
NAME="$3"
LIMIT=120
STARTED=

started() { STARTED="$STARTED $1"; }

# Still running: a child that ended is reaped by the shell at once.
alive() { kill -0 "$1" 2>/dev/null; }

finish() {
  local status=$? pid i
  for pid in $STARTED; do kill "$pid" 2>/dev/null; done
  for pid in $STARTED; do
    for i in $(seq 100); do alive "$pid" || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  exit "$status"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

fail() {
  echo "$*" > "$OUT/$NAME-failure.txt"
  echo "$*" >&2
  exit 1
}

# In the script's own process group, like everything it starts.
x() { timeout --foreground 30 "$@"; }

waitFor() {
  local what=$1 until=$(( $(date +%s) + LIMIT ))
  shift
  until "$@"; do
    [ "$(date +%s)" -lt "$until" ] || fail "$what within ${LIMIT}s"
    sleep 0.1
  done
}

serverAnswers() { x xdpyinfo >/dev/null 2>&1; }
trayUp() { x xwininfo -root -tree | grep -q '("panel" "trayer")'; }
# The icon's line in a tree listing once it lies inside the tray's panel (the
# largest window of trayer's class): until trayer has embedded it, the icon
# is a window of its own at 0,0, where a click finds nothing once it docks.
dockedIconLine() {
  awk '
    function geometry(  size, at) {
      split($(NF - 1), size, /[x+]/)
      split($NF, at, /[+]/)
      W = size[1]; H = size[2]; X = at[2]; Y = at[3]
    }
    /\("panel" "trayer"\)/ { geometry(); if (W * H > PW * PH) { PX = X; PY = Y; PW = W; PH = H } }
    /\("sprylo" "Sprylo"\)  22x/ { geometry(); n++; line[n] = $0; IX[n] = X; IY[n] = Y; IW[n] = W; IH[n] = H }
    END {
      for (i = 1; i <= n; i++)
        if (PW && IX[i] >= PX && IY[i] >= PY && IX[i] + IW[i] <= PX + PW && IY[i] + IH[i] <= PY + PH) { print line[i]; exit }
    }' "$1"
}
iconDocked() {
  x xwininfo -root -tree > "$OUT/tray-tree.txt" && [ -n "$(dockedIconLine "$OUT/tray-tree.txt")" ]
}
mainWindowShown() { x xwininfo -root -tree | grep -Eq '"Sprylo": \("sprylo" "Sprylo"\)  ([89][0-9]{2}|[1-9][0-9]{3})x'; }

# The window is mapped. An id that is not there is never asked about:
# xwininfo would wait for a click to pick a window.
shown() { [ -n "$1" ] && x xwininfo -id "$1" | grep -q IsViewable; }

# The icon once drawn: the gauge's dark outline inside its frame, in the
# listing and the screenshot the test reads.
iconDrawn() {
  x xwininfo -root -tree > "$OUT/tray-tree.txt"
  x import -window root "$OUT/tray.png"
  local frame
  frame=$(dockedIconLine "$OUT/tray-tree.txt" \
          | sed -E 's/.*  ([0-9]+)x([0-9]+)\+-?[0-9]+\+-?[0-9]+ +\+([0-9]+)\+([0-9]+)$/\1x\2+\3+\4/')
  [ -n "$frame" ] && [ "$(convert "$OUT/tray.png" -crop "$frame" +repage -colorspace Gray -fx 'u < 90/255' \
                          -format '%[fx:int(mean * w * h + 0.5)]' info:)" -gt 20 ]
}

popupLine() { x xwininfo -root -tree | grep '("sprylo" "Sprylo")  360x' | head -1; }
popupShown() { shown "$(popupLine | awk '{print $1}')"; }

# A tray up, the program ($P) started, its icon docked and drawn at ICON_X,
# ICON_Y.
startTrayAndProgram() {
  trayer --edge top --align right --widthtype pixel --width 120 --height 32 --transparent false &
  started $!
  waitFor "The tray did not come up" trayUp
  "$SPRYLO" 2>"$OUT/$NAME.err" &
  P=$!
  started $P
  waitFor "The program's icon did not dock in the tray" iconDocked
  waitFor "The program's icon was not drawn" iconDrawn
  read -r ICON_X ICON_Y <<< "$(dockedIconLine "$OUT/tray-tree.txt" \
                               | sed -E 's/.*\+([0-9]+)\+([0-9]+)$/\1 \2/')"
}

# Ctrl+Q in the program's window, as its user quits it: the program ($P)
# ends, and with status 0 (a sanitizer's report ends it with another).
quitWithCtrlQ() {
  local id status until=$(( $(date +%s) + LIMIT ))
  id=$(x xdotool search --onlyvisible --pid "$P" | head -1)
  [ -n "$id" ] || fail "The program showed no window to quit from"
  x xdotool windowfocus --sync "$id" key ctrl+q
  while alive "$P"; do
    [ "$(date +%s)" -lt "$until" ] || fail "The program did not end within ${LIMIT}s of Ctrl+Q"
    sleep 0.1
  done
  wait "$P"
  status=$?
  [ "$status" = 0 ] || fail "The program ended with status $status after Ctrl+Q"
}

clickIcon() { x xdotool mousemove $(( ICON_X + 11 )) $(( ICON_Y + 12 )) click 1; }

openPopup() {
  clickIcon
  waitFor "The popup did not open after a click on the icon" popupShown
}

waitFor "The X server did not answer" serverAnswers
