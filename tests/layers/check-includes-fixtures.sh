#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-includes-fixtures.sh CHECK_SCRIPT ARCHITECTURE.md
#
# Runs check-includes.sh on small trees made here, against a copy of the real ARCHITECTURE.md:
# trees that keep the tables must pass, every tree with one wrong include (or a table edited
# wrong) must fail with the reason named.
set -uo pipefail

if [[ $# -ne 2 || ! -f $1 || ! -f $2 ]]; then
    echo "usage: $0 CHECK_SCRIPT ARCHITECTURE.md" >&2
    exit 2
fi
check=$1
architecture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# run NAME EXPECTED TABLE_EDIT [PATH CONTENT]...
# EXPECTED is "pass", or a line the check must print (and fail), @DOC@ standing for the copy
# of ARCHITECTURE.md. TABLE_EDIT is a sed expression
# applied to the copy of ARCHITECTURE.md ("" for none). Each PATH (under src/) is made with
# CONTENT.
run() {
    local name=$1 expected=$2 edit=$3
    shift 3
    local dir
    dir=$(mktemp -d "$work/case.XXXXXX")
    mkdir -p "$dir/src"
    sed -e "${edit:-p;d}" "$architecture" >"$dir/ARCHITECTURE.md"
    if [[ -n $edit ]] && cmp -s "$architecture" "$dir/ARCHITECTURE.md"; then
        echo "FAIL: $name: the edit of the table changed nothing"
        ((++failures))
        return
    fi
    while (($# >= 2)); do
        mkdir -p "$(dirname "$dir/src/$1")"
        printf '%s\n' "$2" >"$dir/src/$1"
        shift 2
    done
    expected=${expected//@DOC@/$dir/ARCHITECTURE.md}
    local output status
    output=$(bash "$check" "$dir/ARCHITECTURE.md" "$dir/src" 2>&1)
    status=$?
    if [[ $expected == pass ]]; then
        if ((status != 0)) || [[ -n $output ]]; then
            echo "FAIL: $name: expected to pass, got status $status:"
            printf '%s\n' "$output" | sed 's/^/    /'
            ((++failures))
            return
        fi
    elif ((status != 1)) || ! grep -qxF -- "$expected" <<<"$output"; then
        echo "FAIL: $name: expected status 1 and the line"
        echo "    $expected"
        echo "got status $status:"
        printf '%s\n' "$output" | sed 's/^/    /'
        ((++failures))
        return
    fi
    echo "ok: $name"
}

run "rooms in their order, logging in every room, layers through the ones they link" pass "" \
    core/names/a.h '#include "core/logging.h"' \
    core/files/b.h $'#include "core/names/a.h"\n#include "core/logging.h"' \
    core/recorder/r.h $'#include "core/files/b.h"\n#include "common/c.h"' \
    core/chooser.h $'#include "core/recorder/r.h"\n#include "common/c.h"' \
    core/logging.h '' \
    common/c.h '' \
    controls/l.h '#include "common/c.h"' \
    file_select/d.h $'#include "core/files/b.h"\n#include "common/c.h"\n#include <QWidget>' \
    playback/p.cpp $'#include "controls/l.h"\n#include "p.moc"' \
    replay/r.cpp $'#include "file_select/d.h"\n#include "playback/p.h"\n#  include "core/chooser.h"' \
    main.cpp '#include "replay/r.h"'

run "a room includes a higher room (one below it in the table)" \
    "core/names/a.h:1: includes core/files/b.h: the room names does not include the room files" "" \
    core/names/a.h '#include "core/files/b.h"' \
    core/files/b.h ''

run "a room includes the core's root" \
    "core/files/b.h:2: includes core/chooser.h: the room files does not include the room root" "" \
    core/files/b.h $'#pragma once\n#include "core/chooser.h"' \
    core/chooser.h ''

run "a room includes a layer its row does not name" \
    "core/names/a.h:1: includes common/c.h: the room names does not include the layer common" "" \
    core/names/a.h '#include "common/c.h"' \
    common/c.h ''

run "a room beside another, neither above" \
    "core/export/e.cpp:1: includes core/playback/p.h: the room export does not include the room playback" "" \
    core/export/e.cpp '#include "core/playback/p.h"' \
    core/playback/p.h ''

run "the core includes a higher layer" \
    "core/chooser.cpp:1: includes controls/l.h: the layer core does not use the layer controls" "" \
    core/chooser.cpp '#include "controls/l.h"' \
    controls/l.h ''

run "a layer includes a higher one, by angle brackets" \
    "controls/l.cpp:1: includes replay/replay.h: the layer controls does not use the layer replay" "" \
    controls/l.cpp '#include <replay/replay.h>' \
    replay/replay.h ''

run "a layer includes one it does not link" \
    "app/a.cpp:1: includes core/commandline.h: the layer app does not use the layer core" "" \
    app/a.cpp '#include "core/commandline.h"' \
    core/commandline.h ''

run "a source outside every layer" \
    "extra/x.h: lies in no layer of the layer table" "" \
    extra/x.h '' \
    main.cpp '#include "extra/x.h"'

run "a quoted include that names no layer" \
    "controls/l.cpp:1: includes \"l.h\", which names no layer (a quoted include names its path from src/)" "" \
    controls/l.cpp '#include "l.h"' \
    controls/l.h ''

# shellcheck disable=SC2016 # the backticks are the table's own
run "the table lets a layer link one below it" \
    "@DOC@: the layer controls links replay, which is not above it" \
    '/^| `replay_controls`/s/| core, Qt Widgets |/| core, replay, Qt Widgets |/' \
    controls/l.cpp '#include "core/c.h"' \
    core/c.h ''

run "the table lets a room include one below it" \
    "@DOC@: the room names includes files, which is not above it" \
    '/^| names /s/| — |$/| files |/' \
    core/names/a.h '' \
    core/files/b.h ''

run "the rooms table is gone" \
    "@DOC@: no rooms table (| room | folder | holds | includes |)" \
    '/^| room | folder | holds | includes |$/d' \
    core/names/a.h '#include "core/files/b.h"' \
    core/files/b.h ''

((failures == 0)) || exit 1
