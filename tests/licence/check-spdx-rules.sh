#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs check-spdx.sh on a small checkout of its own: it must name exactly the files that lack the
# licence line where it belongs, tracked or new, and pass over what it leaves out.
# Usage: check-spdx-rules.sh CHECK-SPDX.SH
set -euo pipefail
check=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
cpp='// SPDX-License-Identifier: GPL-3.0-or-later'
hash='# SPDX-License-Identifier: GPL-3.0-or-later'

repo=$work/repo
mkdir -p "$repo"/{src,scripts,tests,fuzz/corpus/x,data,build}
cd "$repo"
git init -q .
# With the line where it belongs.
printf '%s\n#pragma once\n' "$cpp" > src/good.h
printf '#!/usr/bin/env bash\n%s\necho\n' "$hash" > scripts/good
printf '%s\nadd_test(NAME x COMMAND x)\n' "$hash" > tests/CMakeLists.txt
# Without it, or with it elsewhere.
printf '#pragma once\n' > src/bare.h
printf '%s\nint main() {}\n' "$hash" > src/hash_style.cpp
printf '#!/bin/sh\necho\n%s\n' "$hash" > scripts/late
printf '%s\necho\n' "$cpp" > tests/cpp_style.sh
printf 'leak:libx\n' > scripts/lsan.supp
printf 'message(x)\n' > tests/check.cmake
printf 'comma=","\n' > fuzz/x.dict
# Left out: data, documentation, the fuzz corpus, ignored files.
printf 'x\n' > data/x.desktop
printf '# Title\n' > README.md
printf 'int\n' > fuzz/corpus/x/input.h
printf 'int x;\n' > build/generated.cpp
printf '/build/\n' > .gitignore
git add src scripts tests fuzz data README.md .gitignore
# Not added yet, but not ignored either: checked as well.
printf 'int y;\n' > src/new.cpp

status=0
bash "$check" "$repo" > "$work/out" || status=$?
cat "$work/out"
[ "$status" -eq 1 ] || fail "status $status, not 1"
grep -o '^[^:]*:[0-9]*' "$work/out" | sort > "$work/named"
sort > "$work/expected" <<'LIST'
fuzz/x.dict:1
scripts/late:2
scripts/lsan.supp:1
src/bare.h:1
src/hash_style.cpp:1
src/new.cpp:1
tests/cpp_style.sh:1
tests/check.cmake:1
LIST
diff -u "$work/expected" "$work/named" || fail "the check named other files"
grep -qx '11 files checked, 8 without the licence line' "$work/out" || fail "summary"

# Once every file has it, the check passes; outside a checkout it skips.
for f in $(cut -d: -f1 "$work/named"); do
    case $f in *.cpp | *.h) line=$cpp ;; *) line=$hash ;; esac
    grep -v 'SPDX-License-Identifier' "$f" > "$f.new" || true
    if [ "$(head -c 2 "$f.new")" = '#!' ]; then sed -i "1a $line" "$f.new"; else sed -i "1i $line" "$f.new"; fi
    mv "$f.new" "$f"
done
bash "$check" "$repo" || fail "the check fails a checkout whose files all carry the line"
mkdir "$work/plain"
status=0
bash "$check" "$work/plain" || status=$?
[ "$status" -eq 77 ] || fail "outside a checkout: status $status, not 77"
echo "licence check rules: all checks passed"
