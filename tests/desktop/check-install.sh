#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a temporary prefix and checks what a desktop finds there: the program,
# the menu entry, the icons, the metainfo and the parameter-file type, each through the tool that
# desktops use to read it; and the manual page and the changelog, through man and dpkg.
# Usage: check-install.sh BUILD-DIR APP-ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

echo "== installed files"
expected=(
    bin/replay
    share/applications/$id.desktop
    share/metainfo/$id.metainfo.xml
    share/mime/packages/$id.xml
    share/icons/hicolor/scalable/apps/$id.svg
    share/man/man1/replay.1.gz
    share/doc/replay/copyright
    share/doc/replay/changelog.gz
)
sizes=(16 32 48 64 128 256)
for s in "${sizes[@]}"; do expected+=("share/icons/hicolor/${s}x${s}/apps/$id.png"); done
(cd "$prefix" && find . -type f | sed 's|^\./||' | sort) > "$work/found"
printf '%s\n' "${expected[@]}" | sort > "$work/expected"
cat "$work/found"
diff -u "$work/expected" "$work/found" || fail "the install holds other files than expected"
[ -x "$prefix/bin/replay" ] || fail "bin/replay is not executable"
for s in "${sizes[@]}"; do
    got=$(identify -format '%wx%h' "$prefix/share/icons/hicolor/${s}x${s}/apps/$id.png")
    [ "$got" = "${s}x${s}" ] || fail "the ${s}x${s} icon is $got"
done
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/replay" --version | grep -qx "Replay $version" \
    || fail "the installed program does not report version $version"

echo "== desktop entry"
desktop=$prefix/share/applications/$id.desktop
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
for line in "Name=Replay" "Exec=replay %f" "Icon=$id" "Type=Application" \
            "MimeType=application/x-replay-parameters;" "Categories=AudioVideo;Video;Player;Security;"; do
    grep -qxF "$line" "$desktop" || fail "the desktop entry lacks '$line'"
done
for key in 'Name\[zh_TW\]' 'Comment' 'Comment\[zh_TW\]'; do
    grep -q "^$key=." "$desktop" || fail "the desktop entry lacks $key"
done

echo "== metainfo"
metainfo=$prefix/share/metainfo/$id.metainfo.xml
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metainfo"
grep -q "<id>$id</id>" "$metainfo" || fail "metainfo id"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" \
    || fail "metainfo does not launch the desktop entry"
grep -q "<release version=\"$version\"" "$metainfo" || fail "metainfo has no release $version"
grep -q "<screenshot type=\"default\">" "$metainfo" || fail "metainfo has no screenshot"
grep -q "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "metainfo licence"

echo "== manual page"
page=$prefix/share/man/man1/replay.1.gz
gzip -t "$page" || fail "the manual page is not gzip data"
[ "$(MANPATH="$prefix/share/man" man -w replay)" = "$page" ] \
    || fail "man does not find the page in share/man"
# As lintian renders it: any warning of groff or man fails.
LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" >"$work/man.txt" 2>"$work/man.err" \
    || { cat "$work/man.err"; fail "man cannot render the page"; }
if [ -s "$work/man.err" ]; then cat "$work/man.err"; fail "man warns about the page"; fi
grep -q "Replay $version" "$work/man.txt" || fail "the manual page does not name version $version"
# Every option that --help shows is documented.
options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/replay" --help \
          | grep -oE -- '(^| )--?[a-z][a-z-]*' | tr -d ' ')
[ -n "$options" ] || fail "no options in --help"
for option in $options; do
    grep -qF -- "$option" "$work/man.txt" || fail "the manual page does not describe $option"
done
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES "EXIT STATUS" EXAMPLES; do
    grep -qx "$section" "$work/man.txt" || fail "the manual page has no $section section"
done

echo "== changelog"
# A Debian changelog (that of a native package), with this version's release on the day the
# metainfo gives it.
zcat "$prefix/share/doc/replay/changelog.gz" >"$work/changelog"
dpkg-parsechangelog -l "$work/changelog" --all >"$work/changelog.parsed" 2>"$work/changelog.err" \
    || { cat "$work/changelog.err"; fail "dpkg-parsechangelog rejects the changelog"; }
if [ -s "$work/changelog.err" ]; then cat "$work/changelog.err"; fail "dpkg-parsechangelog warns"; fi
released=$(sed -n "s/.*<release version=\"$version\" date=\"\([0-9-]*\)\".*/\1/p" "$metainfo")
[ -n "$released" ] || fail "metainfo has no release date of $version"
trailer=$(awk -v head="replay ($version) unstable; urgency=medium" \
          '$0 == head { found = 1 } found && /^ -- / { sub(/.*>  /, ""); print; exit }' "$work/changelog")
echo "$version: ${trailer:-no entry}"
[ "$trailer" = "$(LC_ALL=C date -u -d "$released" '+%a, %d %b %Y 00:00:00 +0000')" ] \
    || fail "the changelog has no release $version of $released"

echo "== parameter-file type"
mime=$work/mime
mkdir -p "$mime/mime/packages"
cp "$prefix/share/mime/packages/$id.xml" "$mime/mime/packages/"
XDG_DATA_DIRS="$mime" update-mime-database "$mime/mime" 2>"$work/mime.err" || { cat "$work/mime.err"; fail "update-mime-database"; }
if [ -s "$work/mime.err" ]; then cat "$work/mime.err"; fail "update-mime-database warns"; fi
mkdir -p "$work/files"
printf '1\r\n2\r\n' > "$work/files/x.vxp"
printf '1\r\n2\r\n' > "$work/files/SERVER.VXP"
for f in x.vxp SERVER.VXP; do
    type=$(XDG_DATA_HOME="$work/nothing" XDG_DATA_DIRS="$mime:/usr/share" \
           gio info -a standard::content-type "$work/files/$f" | sed -n 's/^ *standard::content-type: //p')
    echo "$f: $type"
    [ "$type" = "application/x-replay-parameters" ] || fail "$f is taken as '$type'"
done

echo "== the desktop entry opens parameter files"
cp -r "$mime/mime" "$prefix/share/"
update-desktop-database "$prefix/share/applications"
# The entry's TryExec looks for the program on PATH.
apps=$(PATH="$prefix/bin:$PATH" XDG_DATA_HOME="$work/nothing" XDG_DATA_DIRS="$prefix/share:/usr/share" \
       gio mime application/x-replay-parameters)
echo "$apps"
grep -q "$id.desktop" <<<"$apps" || fail "no application registered for parameter files"
echo "install: all checks passed"
