#!/usr/bin/env bash
# cpack -G DEB: a package under /usr whose dependencies hold what the program loads at run
# time beside what dpkg-shlibdeps finds; its command line runs from the unpacked tree.
set -euo pipefail
cpack=$1
build=$2
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v dpkg-shlibdeps >/dev/null || { echo "SKIP: dpkg-shlibdeps is missing (dpkg-dev)"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && "$cpack" -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for p in firebird3.0-server-core gnupg pinentry-qt qt6-translations-l10n libqt6core6 libfbclient2 \
         libgmime-3.0-0; do
  echo "$depends" | grep -qE "(^|, )$p( |,|$)" || fail "Depends lacks $p: $depends"
done
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/postvault ./usr/bin/postvault-cli ./usr/share/applications/com.kirvane.Postvault.desktop \
         ./usr/share/postvault/help/index.html ./usr/share/man/man1/postvault-cli.1; do
  grep -qx "$f" <<<"$contents" || fail "the package lacks $f"
done
outside=$(echo "$contents" | grep -v -e '^\./$' -e '^\./usr/' || true)
[ -z "$outside" ] || fail "files outside /usr: $outside"
dpkg-deb -x "$deb" "$work/root"
export HOME=$work/home POSTVAULT_USER_DATA_DIR=$work/data POSTVAULT_COMMON_DATA_DIR=$work/common
"$work/root/usr/bin/postvault-cli" --version | grep -q "postvault-cli (Postvault)" || fail "--version"
"$work/root/usr/bin/postvault-cli" help | grep -q "^  search-index" ||
  fail "the unpacked program does not find its commands module"
echo "package $(basename "$deb"), $(stat -c %s "$deb") bytes, OK"
