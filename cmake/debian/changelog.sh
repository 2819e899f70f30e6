#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Writes the Debian package's changelog.gz from the project's CHANGELOG.md (Keep a Changelog).
# Usage: changelog.sh CHANGELOG.md PACKAGE MAINTAINER OUTPUT.gz
#
# A native package's changelog.gz is a Debian changelog, so every "## [VERSION] - YYYY-MM-DD"
# section becomes an entry for VERSION released to unstable on that day, and "## [Unreleased]"
# one for "<newest version>+unreleased" in UNRELEASED, dated like the newest release (the file
# holds no other date, and the output depends on nothing but the input), or none while it lists
# nothing. Each "### Kind" becomes
# a "* Kind:" item holding the section's "- " items; item lines keep their wrapping. Anything else
# in a section (a blank line, a link definition) is left out. A heading of another form, a
# release that lists nothing and an item outside a kind are errors. gzip -9n: no name or time in
# the output, so the same CHANGELOG.md always gives the same bytes.
set -eu
[ $# -eq 4 ] || { echo "usage: $0 CHANGELOG.md PACKAGE MAINTAINER OUTPUT.gz" >&2; exit 2; }
input=$1 package=$2 maintainer=$3 output=$4
trap 'rm -f "$output.tmp"' EXIT

# Every release date as "YYYY-MM-DD=<the date of a Debian changelog's trailer>;", for awk, which
# cannot format dates; and the newest release, which names the unreleased entry.
release='^## \[\([0-9][0-9A-Za-z.+~]*\)\] - \([0-9]\{4\}-[0-9]\{2\}-[0-9]\{2\}\)[[:blank:]]*$'
dates=
for day in $(sed -n "s/$release/\\2/p" "$input"); do
    dates="$dates$day=$(LC_ALL=C date -u -d "$day" '+%a, %d %b %Y %H:%M:%S +0000');"
done
newest=$(sed -n "s/$release/\\1 \\2/p" "$input" | head -n 1)
[ -n "$newest" ] || { echo "$input: no released version" >&2; exit 1; }

awk -v package="$package" -v maintainer="$maintainer" -v dates="$dates" -v newest="$newest" '
    function fail(message) {
        printf "%s:%d: %s\n", FILENAME, NR, message > "/dev/stderr"
        failed = 1
        exit 1
    }
    function close_entry() {
        if (!open) return
        open = 0
        if (items == 0 && dist == "UNRELEASED") return
        if (items == 0) fail("the section of " version " lists nothing")
        if (entries++) print ""
        printf "%s (%s) %s; urgency=medium\n\n%s\n -- %s  %s\n", package, version, dist, entry,
               maintainer, trailer
    }
    BEGIN {
        n = split(dates, pairs, ";")
        for (i = 1; i <= n; i++) {
            eq = index(pairs[i], "=")
            if (eq > 0) debian[substr(pairs[i], 1, eq - 1)] = substr(pairs[i], eq + 1)
        }
        split(newest, parts, " ")
        newest_version = parts[1]; newest_date = debian[parts[2]]
    }
    /^## / {
        close_entry()
        if ($0 ~ /^## \[Unreleased\][[:blank:]]*$/) {
            version = newest_version "+unreleased"; dist = "UNRELEASED"; trailer = newest_date
        } else if (NF == 4 && $3 == "-" && ($4 in debian) && $2 ~ /^\[[0-9][0-9A-Za-z.+~]*\]$/) {
            version = substr($2, 2, length($2) - 2); dist = "unstable"; trailer = debian[$4]
        } else {
            fail("expected \"## [VERSION] - YYYY-MM-DD\" or \"## [Unreleased]\"")
        }
        open = 1; entry = ""; items = 0; kind = ""; printed_kind = ""; in_item = 0
        next
    }
    !open { next }
    /^### / { kind = substr($0, 5); sub(/[[:blank:]]+$/, "", kind); in_item = 0; next }
    /^- / {
        if (kind == "") fail("an item outside a \"### \" kind")
        if (kind != printed_kind) { entry = entry "  * " kind ":\n"; printed_kind = kind }
        entry = entry "    - " substr($0, 3) "\n"
        items++; in_item = 1
        next
    }
    /^  [^ ]/ && in_item { entry = entry "      " substr($0, 3) "\n"; next }
    { in_item = 0 }
    END { if (!failed) close_entry() }
' "$input" > "$output.tmp"

gzip -9n < "$output.tmp" > "$output"
