#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The real program started with a parameter file on a virtual X display, as a file manager or a
# terminal starts it:
# - a valid file given by a relative name: the main window opens with the loaded caption (the
#   absolute path) and carries the program's icon; a close request ends the program with status 0;
# - files that cannot be read (too short, missing, a folder, a FIFO): the message box "Replay"
#   comes before the main window, which then shows the caption marked " 不正確參數檔";
# - a file whose name is not valid UTF-8, given by a relative name inside a folder whose name is
#   not valid UTF-8 either: it is read (no message, no mark) and the caption shows both names
#   with replacement characters.
# Windows are closed only by WM_DELETE_WINDOW requests (wm_close), as a window manager does.
# Usage: check-window.sh REPLAY WM_CLOSE
set -euo pipefail
replay=$1 wmclose=$2

if [ "${1:-}" != --inside ]; then
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    unset QT_QPA_PLATFORM
    xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" --inside "$replay" "$wmclose" "$work"
    exit $?
fi
replay=$2 wmclose=$3 work=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

loaded="事件錄影資料查詢："
suffix=" 不正確參數檔"

# A recording folder with one recording of today and parameter files naming it.
mkdir -p "$work/rec" "$work/folder.vxp"
: > "$work/rec/$(date +%y%m%d)-093012AR.hgd"
parameters() { # parameters COUNT
    for n in $(seq 1 "$1"); do
        if [ "$n" = 22 ]; then printf '"%s"\r\n' "$work/rec"; else printf '%s\r\n' "$n"; fi
    done
}
parameters 35 > "$work/good.vxp"
parameters 34 > "$work/short.vxp"
mkfifo "$work/fifo.vxp"

# Prints the id of the program's visible window titled exactly $2; waits up to a minute.
window_titled() { # window_titled PID TITLE
    local pid=$1 title=$2 id
    for _ in $(seq 1 600); do
        kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for '$title'"
        for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
            if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$title" ]; then
                echo "$id"
                return 0
            fi
        done
        sleep 0.1
    done
    fail "no window titled '$title'; visible: $(for id in $(xdotool search --onlyvisible --pid "$pid"); do xdotool getwindowname "$id"; done | tr '\n' '|')"
}

# Asks the window to close and expects the program to end with status 0.
close_and_expect_exit() { # close_and_expect_exit PID WINDOW
    "$wmclose" "$2" || fail "close request refused"
    local rc=0
    wait "$1" || rc=$?
    [ "$rc" = 0 ] || fail "the program ended with status $rc"
}

echo "== a valid file, by a relative name"
(cd "$work" && exec "$replay" good.vxp) &
pid=$!
main=$(window_titled "$pid" "$loaded$work/good.vxp")
icons=$(xprop -id "$main" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort -u | tr '\n' ' ')
echo "window icons: $icons"
for size in "16 x 16" "32 x 32" "48 x 48"; do
    grep -qF "Icon ($size)" <<<"$icons" || fail "no $size window icon"
done
xprop -id "$main" WM_CLASS | grep -qF '"replay", "Replay"' || fail "WM_CLASS: $(xprop -id "$main" WM_CLASS)"
close_and_expect_exit "$pid" "$main"

for bad in short.vxp missing.vxp folder.vxp fifo.vxp; do
    echo "== $bad"
    "$replay" "$work/$bad" &
    pid=$!
    box=$(window_titled "$pid" "Replay")
    if xdotool search --all --onlyvisible --pid "$pid" --name "$loaded" >/dev/null 2>&1; then
        fail "the main window shows before the message is answered"
    fi
    "$wmclose" "$box" || fail "close request refused by the message box"
    main=$(window_titled "$pid" "$loaded$work/$bad$suffix")
    close_and_expect_exit "$pid" "$main"
done
echo "== names that are not valid UTF-8"
odd=$(printf '\377\376')
shown=$(printf '\357\277\275\357\277\275') # U+FFFD twice
mkdir "$work/$odd-start"
parameters 35 > "$work/$odd-start/${odd}_p19.vxp"
(cd "$work/$odd-start" && exec "$replay" "${odd}_p19.vxp") &
pid=$!
main=$(window_titled "$pid" "$loaded$work/$shown-start/${shown}_p19.vxp")
close_and_expect_exit "$pid" "$main"
echo "window: all checks passed"
