#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks that every source file of a checkout states the project's licence on its first line, or
# on its second after a "#!" line: "// SPDX-License-Identifier: GPL-3.0-or-later" in C++,
# "# SPDX-License-Identifier: GPL-3.0-or-later" in the others.
#
# The files are those that git tracks, and those it would add (untracked, not ignored), that are:
#   *.cpp, *.h                 the program, the tests, the benchmarks and the fuzz targets
#   CMakeLists.txt, *.cmake    the build and its CMake scripts
#   *.sh, scripts/*, .ci/*     shell scripts, and the rest of those folders (scripts/lsan.supp)
#   *.dict                     fuzz dictionaries
# Left out: data (desktop entry, XML, icons), documentation (Markdown, the manual page), the fuzz
# corpus (its inputs are bytes a target reads), LICENSE and dot files such as .clang-format.
# Usage: check-spdx.sh CHECKOUT. Outside a git checkout it has no list of files: status 77
# (skipped).
set -euo pipefail
cd "$1"
top=$(git rev-parse --show-toplevel 2>&1) || true
if [ "$top" != "$(pwd -P)" ]; then
    echo "not the top of a git checkout ($top): skipped"
    exit 77
fi
spdx='SPDX-License-Identifier: GPL-3.0-or-later'

checked=0 missing=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] && [ ! -L "$file" ] || continue # removed, or a link to another file
    case $file in
        fuzz/corpus/*) continue ;;
        *.cpp | *.h) comment='//' ;;
        CMakeLists.txt | */CMakeLists.txt | *.cmake | *.sh | *.dict | scripts/* | .ci/*) comment='#' ;;
        *) continue ;;
    esac
    line=1
    [ "$(head -c 2 "$file")" = '#!' ] && line=2
    checked=$((checked + 1))
    if [ "$(sed -n "${line}p" "$file")" != "$comment $spdx" ]; then
        echo "$file:$line: not \"$comment $spdx\""
        missing=$((missing + 1))
    fi
done < <(git ls-files -z --cached --others --exclude-standard)

echo "$checked files checked, $missing without the licence line"
[ "$checked" -gt 0 ] || { echo "no source file found"; exit 1; }
[ "$missing" -eq 0 ]
