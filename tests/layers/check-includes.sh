#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# check-includes.sh ARCHITECTURE.md SRC_DIR
#
# Checks every `#include "…"` (and every `#include <…>` naming a layer's folder) of the sources
# under SRC_DIR against the two tables of ARCHITECTURE.md:
#
# - the layer table (header "| layer (target) | folder | … | links | …"): a file in a layer's
#   folder includes only its own layer and the layers its "links" column names, and the ones
#   those use in turn ("each using only the ones above it in the table"); a link names a layer by
#   its folder or target, anything else (Qt Core, libmpv) is outside the tree and ignored here;
# - the rooms table (header "| room | folder | holds | includes |"): a file in a room includes only
#   its own room and the rooms and layers its "includes" column names, and the headers named in
#   backticks in the paragraph before the table that "every room" may use (core/logging.h). A
#   file belongs to the room with the longest folder holding it (the root's folder holds all).
#
# A missing table, or one that names a layer or room below its own row or a name that is neither,
# is an error of the document. A source outside every layer's folder is an error too; main.cpp may
# include anything. A quoted include names its path from SRC_DIR (generated *.moc files aside).
#
# Prints every violation as "path:line: …" and exits 1 when there is one; 0 otherwise; 2 on bad
# arguments. Plain bash and POSIX awk (Debian's mawk), so that it runs on a fresh system.
set -euo pipefail

if [[ $# -ne 2 || ! -f $1 || ! -d $2 ]]; then
    echo "usage: $0 ARCHITECTURE.md SRC_DIR" >&2
    exit 2
fi
doc=$1
src=${2%/}

mapfile -d '' files < <(find "$src" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \
    -o -name '*.cc' -o -name '*.cxx' -o -name '*.inl' \) -print0 | sort -z)

# The stream the rules read after the document: one "FILE<TAB>path" for every source, then
# grep's "path:line:text" for every include line (paths relative to SRC_DIR).
sources() {
    local f
    for f in "${files[@]}"; do
        printf 'FILE\t%s\n' "${f#"$src"/}"
    done
    if ((${#files[@]} > 0)); then
        (
            cd "$src"
            grep -HnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]' "${files[@]#"$src"/}" ||
                true # no include at all
        )
    fi
}

sources | awk -F '\t' -v doc="$doc" '
function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
function plain(s) { gsub(/`/, "", s); return trim(s) }
# "`src/core/names/`" -> "core/names"
function folderOf(cell) {
    cell = plain(cell)
    sub(/^src\//, "", cell)
    sub(/\/+$/, "", cell)
    return cell
}
function tableError(message) {
    print doc ": " message
    ++errors
}
# The column of each header cell, by its name.
function readHeader(line, columns,    cells, n, i) {
    n = split(line, cells, "|")
    for (i = 2; i < n; ++i)
        columns[plain(cells[i])] = i
}
function firstComponent(path,    slash) {
    slash = index(path, "/")
    return slash ? substr(path, 1, slash - 1) : ""
}
# The room of `path` in `layer` (the room whose folder is the longest that holds it), or "".
function roomOf(layer, path,    i, best, bestLength, f) {
    best = ""; bestLength = -1
    for (i = 1; i <= roomCount; ++i) {
        if (roomLayer[i] != layer)
            continue
        f = roomFolder[i]
        if (index(path, f "/") == 1 && length(f) > bestLength) {
            best = roomName[i]; bestLength = length(f)
        }
    }
    return best
}
function violation(where, message) {
    print where ": " message
    ++violations
}

# ---- the document ----
FNR == NR {
    if ($0 ~ /^[ \t]*$/) {
        if (paragraph != "")
            lastParagraph = paragraph
        paragraph = ""
    } else if ($0 !~ /^\|/) {
        paragraph = paragraph " " $0
    }
    if (table != "" && $0 !~ /^\|/)
        table = ""
    if (table == "" && $0 ~ /^\| *layer/ && $0 ~ /\| *links *\|/) {
        table = "layers"; split("", layerColumns); readHeader($0, layerColumns)
        if (!("folder" in layerColumns)) tableError("the layer table has no folder column")
        next
    }
    if (table == "" && $0 ~ /^\| *room *\|/ && $0 ~ /\| *includes *\|/) {
        table = "rooms"; split("", roomColumns); readHeader($0, roomColumns)
        if (!("folder" in roomColumns)) tableError("the rooms table has no folder column")
        # The headers that every room may use, named in the paragraph before the table.
        rest = paragraph != "" ? paragraph : lastParagraph
        if (rest ~ /every room/) {
            while (match(rest, /`[^`]*\.h`/)) {
                everyRoom[substr(rest, RSTART + 1, RLENGTH - 2)] = 1
                rest = substr(rest, RSTART + RLENGTH)
            }
        }
        next
    }
    if (table == "" || $0 ~ /^\|[ \t:|-]*$/)
        next
    n = split($0, cells, "|")
    if (table == "layers") {
        ++layerCount
        folder = folderOf(cells[layerColumns["folder"]])
        layerFolder[layerCount] = folder
        layerRow[folder] = layerCount
        target = plain(cells[2])
        layerAlias[target] = folder
        layerAlias[folder] = folder
        linksText[layerCount] = cells[layerColumns["links"]]
    } else {
        ++roomCount
        roomName[roomCount] = plain(cells[2])
        roomRow[roomName[roomCount]] = roomCount
        roomFolder[roomCount] = folderOf(cells[roomColumns["folder"]])
        includesText[roomCount] = cells[roomColumns["includes"]]
    }
    next
}

# ---- after the document: resolve the tables ----
function resolve(    i, j, k, n, text, items, name, dep, changed, layer) {
    resolved = 1
    if (layerCount == 0) tableError("no layer table (| layer (target) | folder | … | links | …)")
    if (roomCount == 0) tableError("no rooms table (| room | folder | holds | includes |)")
    for (i = 1; i <= layerCount; ++i) {
        text = linksText[i]
        gsub(/\([^)]*\)/, "", text)
        n = split(text, items, ",")
        for (k = 1; k <= n; ++k) {
            name = plain(items[k])
            if (!(name in layerAlias))
                continue # a library outside the tree
            dep = layerAlias[name]
            if (layerRow[dep] >= i)
                tableError("the layer " layerFolder[i] " links " dep ", which is not above it")
            else
                links[layerFolder[i], dep] = 1
        }
        allowed[layerFolder[i], layerFolder[i]] = 1
    }
    # Each layer may use what the layers it links may use.
    do {
        changed = 0
        for (i = 1; i <= layerCount; ++i)
            for (j = 1; j <= layerCount; ++j)
                if ((layerFolder[i], layerFolder[j]) in links)
                    for (k = 1; k <= layerCount; ++k)
                        if (((layerFolder[j], layerFolder[k]) in allowed) &&
                            !((layerFolder[i], layerFolder[k]) in allowed)) {
                            allowed[layerFolder[i], layerFolder[k]] = 1
                            changed = 1
                        }
    } while (changed)

    for (i = 1; i <= roomCount; ++i) {
        layer = firstComponent(roomFolder[i] "/")
        if (!(layer in layerRow))
            tableError("the room " roomName[i] " lies in no layer (" roomFolder[i] ")")
        roomLayer[i] = layer
        hasRooms[layer] = 1
        text = includesText[i]
        gsub(/\([^)]*\)/, "", text)
        n = split(text, items, ",")
        for (k = 1; k <= n; ++k) {
            name = plain(items[k])
            if (name == "" || name == "—" || name == "-")
                continue
            if (name in roomRow) {
                if (roomRow[name] >= i)
                    tableError("the room " roomName[i] " includes " name ", which is not above it")
                else
                    roomIncludes[roomName[i], name] = 1
            } else if (name in layerAlias) {
                roomIncludes[roomName[i], layerAlias[name]] = 1
            } else {
                tableError("the room " roomName[i] " names " name ", neither a room nor a layer")
            }
        }
    }
}
!resolved { resolve() }

# ---- the sources ----
$1 == "FILE" {
    path = $2
    if (path == "main.cpp")
        next
    layer = firstComponent(path)
    if (!(layer in layerRow))
        violation(path, "lies in no layer of the layer table")
    else if ((layer in hasRooms) && roomOf(layer, path) == "")
        violation(path, "lies in no room of the rooms table")
    next
}

{
    # path:line:text
    first = index($0, ":")
    path = substr($0, 1, first - 1)
    rest = substr($0, first + 1)
    second = index(rest, ":")
    where = path ":" substr(rest, 1, second - 1)
    text = substr(rest, second + 1)
    if (!match(text, /["<][^">]*[">]/))
        next
    quote = substr(text, RSTART, 1)
    target = substr(text, RSTART + 1, RLENGTH - 2)
    if (path == "main.cpp")
        next
    layer = firstComponent(path)
    if (!(layer in layerRow))
        next # reported above
    tlayer = firstComponent(target)
    if (!(tlayer in layerRow)) {
        if (quote == "\"" && target !~ /\.moc$/ && target !~ /^moc_/)
            violation(where, "includes \"" target "\", which names no layer (a quoted include names its path from src/)")
        next
    }
    if (!((layer, tlayer) in allowed)) {
        violation(where, "includes " target ": the layer " layer " does not use the layer " tlayer)
        next
    }
    if (!(layer in hasRooms))
        next
    room = roomOf(layer, path)
    if (room == "")
        next # reported above
    if (tlayer != layer) {
        if (!((room, tlayer) in roomIncludes))
            violation(where, "includes " target ": the room " room " does not include the layer " tlayer)
        next
    }
    troom = roomOf(tlayer, target)
    if (troom == room || (target in everyRoom) || ((room, troom) in roomIncludes))
        next
    if (troom == "")
        violation(where, "includes " target ", which lies in no room")
    else
        violation(where, "includes " target ": the room " room " does not include the room " troom)
}

END {
    if (!resolved)
        resolve()
    if (errors + violations > 0) {
        print errors + violations " problem(s) with the includes of the layers and rooms"
        exit 1
    }
}
' "$doc" -
