#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package from the build folder with CPack and checks its control data and
# contents (dpkg-deb --info / --contents are printed to the test log), then runs lintian on it.
# Usage: check-package.sh BUILD-DIR APP-ID VERSION
set -euo pipefail
build=$1 id=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/replay_"$version"_*.deb)
[ -f "${debs[0]}" ] || { ls "$work"; fail "no replay_${version}_*.deb"; }
deb=${debs[0]}
echo "== $(basename "$deb")"

dpkg-deb --info "$deb" | tee "$work/info"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = replay ] || fail "Package"
[ "$(field Version)" = "$version" ] || fail "Version"
[ "$(field Section)" = video ] || fail "Section"
[ -n "$(field Maintainer)" ] || fail "Maintainer"
[ -n "$(field Description)" ] || fail "Description"
depends=$(field Depends)
# Found by dpkg-shlibdeps from the program's links, and the platform plugins that Qt loads itself.
for p in libc6 libmpv2 libqt6core6 libqt6gui6 libqt6widgets6 qt6-qpa-plugins; do
    grep -Eq "(^|, )$p( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done
recommends=$(field Recommends)
for p in qt6-translations-l10n fonts-noto-cjk; do
    grep -q "$p" <<<"$recommends" || fail "Recommends lacks $p"
done

# Menus, icon caches and the MIME database are updated by other packages' triggers.
control=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control" = "control md5sums " ] || fail "unexpected control files: $control"

echo "== contents"
dpkg-deb --contents "$deb" | tee "$work/contents"
for f in usr/bin/replay usr/share/applications/$id.desktop usr/share/metainfo/$id.metainfo.xml \
         usr/share/mime/packages/$id.xml usr/share/icons/hicolor/scalable/apps/$id.svg \
         usr/share/man/man1/replay.1.gz \
         usr/share/doc/replay/copyright usr/share/doc/replay/changelog.gz; do
    grep -q " \./$f\$" "$work/contents" || fail "the package lacks /$f"
done
for s in 16 32 48 64 128 256; do
    grep -q " \./usr/share/icons/hicolor/${s}x${s}/apps/$id.png\$" "$work/contents" \
        || fail "the package lacks the ${s}x${s} icon"
done
grep -E '^-' "$work/contents" | grep -v ' \./usr/' && fail "files outside /usr"

echo "== lintian"
# Debian's own checks of a package: every tag is shown, and any error or warning fails. The
# package has no overrides; a tag that cannot be fixed would get one, with the reason, in
# usr/share/lintian/overrides/replay.
lintian --info --display-info --pedantic --fail-on error,warning "$deb" | tee "$work/lintian" \
    || fail "lintian fails the package"
grep -E '^[EW]: ' "$work/lintian" && fail "lintian reports errors or warnings"
echo "package: all checks passed"
