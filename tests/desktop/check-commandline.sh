#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The command line of the real program, without any display: help and version answer, a wrong
# command line prints the usage to standard error and exits 2 (no window could open here), and so
# does a display that cannot start; a file named after "--" is read whatever it looks like.
# Usage: check-commandline.sh REPLAY VERSION
set -euo pipefail
replay=$1 version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

run() { # run ARGS... -> $rc, $work/out, $work/err
    set +e
    "$replay" "$@" >"$work/out" 2>"$work/err" </dev/null
    rc=$?
    set -e
}

for opt in --help -h; do
    run "$opt"
    [ "$rc" = 0 ] || fail "$opt exits $rc"
    [ ! -s "$work/err" ] || fail "$opt writes to standard error"
    for text in "用法" "--help" "--version" "file.vxp" "顯示這份說明" "Show this help" \
                "Server parameter file"; do
        grep -qF -- "$text" "$work/out" || fail "$opt: no '$text' in the help"
    done
done
cp "$work/out" "$work/help"

for opt in --version -v; do
    run "$opt"
    [ "$rc" = 0 ] || fail "$opt exits $rc"
    [ "$(cat "$work/out")" = "Replay $version" ] || fail "$opt prints '$(cat "$work/out")'"
done

# --verify re-reads an export folder against its manifest, without a display.
mkdir "$work/export"
printf 'first' >"$work/export/a.hgd"
printf 'second' >"$work/export/b.hgd"
(cd "$work/export" && sha256sum a.hgd b.hgd >SHA256SUMS)
run --verify "$work/export"
[ "$rc" = 0 ] || fail "--verify of a fresh export exits $rc"
grep -qx "a.hgd: OK" "$work/out" || fail "--verify: no 'a.hgd: OK' in '$(cat "$work/out")'"
printf 'Second' >"$work/export/b.hgd"
printf 'extra' >"$work/export/c.hgd"
run --verify "$work/export"
[ "$rc" = 1 ] || fail "--verify of a changed file exits $rc"
grep -qx "b.hgd: 已變更" "$work/out" || fail "--verify does not name the changed file"
grep -qx "c.hgd: 未列出" "$work/out" || fail "--verify does not name the extra file"
grep -q "用法" "$work/help" && grep -qF -- "--verify" "$work/help" || fail "--verify not in the help"

# Wrong command lines. The last one holds a Qt option, so it is read after the offscreen platform
# has started; it too ends before any window.
check_usage_error() { # check_usage_error WHAT ARGS...
    local what=$1
    shift
    run "$@"
    [ "$rc" = 2 ] || fail "$what: exits $rc"
    [ ! -s "$work/out" ] || fail "$what: writes to standard output"
    grep -qF -- "$what" "$work/err" || fail "$what: the error does not say so"
    grep -qF "用法" "$work/err" || fail "$what: no usage on standard error"
}
check_usage_error "bogus" --bogus
check_usage_error "x" -x a.vxp
check_usage_error "Only one parameter file" a.vxp b.vxp
check_usage_error "empty" ""
check_usage_error "bogus" -platform offscreen --bogus
# A display that cannot start is answered the same way, never with a core dump.
check_usage_error "nosuch" -platform nosuch
check_usage_error ":97" -display :97

# A parameter file named like one of Qt's options, given after "--", is read: Qt never sees it.
mkdir "$work/rec"
for n in $(seq 1 35); do
    if [ "$n" = 22 ]; then printf '"%s"\r\n' "$work/rec"; else printf '%s\r\n' "$n"; fi
done > "$work/params"
for name in -reverse -qwindowtitle; do
    cp "$work/params" "$work/$name"
    (cd "$work" && QT_LOGGING_RULES="replay.para.debug=true" \
        exec "$replay" -platform offscreen -- "$name") >/dev/null 2>"$work/err" </dev/null &
    pid=$!
    read=no
    for _ in $(seq 1 300); do
        if grep -qF -- "read the parameter file $work/$name;" "$work/err"; then read=yes; break; fi
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    [ "$read" = yes ] || fail "-- $name: the file was not read: $(cat "$work/err")"
done
echo "command line: all checks passed"
