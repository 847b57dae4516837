#!/usr/bin/env bash
# cmake --install into a temporary prefix (DESTDIR), then the installed program as a user
# meets it: the command line before any database, a first import at the default place, the
# list in both forms, the help of a command; then the installed window, started offscreen,
# finds its help, splash and icon under the prefix and connects to the database the import made.
set -euo pipefail
cmake=$1
build=$2
fixtures=$3
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/window.log" ] && cat "$work/window.log" >&2; exit 1; }

DESTDIR="$work/root" "$cmake" --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log"; fail "cmake --install"; }
prefix=$work/root/usr
for f in bin/postvault bin/postvault-cli share/postvault/help/index.html share/postvault/Postvault.jpg \
         share/applications/com.kirvane.Postvault.desktop share/metainfo/com.kirvane.Postvault.metainfo.xml \
         share/icons/hicolor/scalable/apps/com.kirvane.Postvault.svg \
         share/icons/hicolor/48x48/apps/com.kirvane.Postvault.png \
         share/man/man1/postvault.1 share/man/man1/postvault-cli.1 \
         share/bash-completion/completions/postvault-cli; do
  [ -s "$prefix/$f" ] || fail "not installed: $f"
done
module=$(find "$prefix/lib" -name postvault-cli-commands.so)
[ -n "$module" ] || fail "the commands module is not installed under lib/"
[ "$(basename "$(dirname "$module")")" = postvault ] || fail "module not in lib.../postvault: $module"
[ -e "$prefix/bin/postvault-cli-commands.so" ] && fail "a shared object in bin/"

# A user of its own: nothing of the machine's or the build's.
export HOME=$work/home XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_HOME=$work/home/.config
export XDG_RUNTIME_DIR=$work/run TMPDIR=$work/tmp FIREBIRD_LOCK=$work/firebird
export POSTVAULT_COMMON_DATA_DIR=$work/common
unset POSTVAULT_USER_DATA_DIR POSTVAULT_EXE_DIR
mkdir -p "$HOME" "$TMPDIR" "$FIREBIRD_LOCK"
mkdir -m 700 "$XDG_RUNTIME_DIR"
data=$XDG_DATA_HOME/Kirvane/PostvaultDB
cli=$prefix/bin/postvault-cli

"$cli" --version | grep -qx "postvault-cli (Postvault) [0-9.]*" || fail "--version"
"$cli" -V | grep -q "postvault-cli (Postvault)" || fail "-V"
"$cli" list --help | grep -q "^usage: postvault-cli list" || fail "list --help"

set +e
"$cli" list >"$work/out" 2>"$work/err"
rc=$?
set -e
[ "$rc" = 1 ] || fail "list before any database: exit $rc"
grep -q "there is no database yet at $data/Postvault.fdb" "$work/err" || fail "no-database text: $(cat "$work/err")"
grep -q 'postvault-cli init-db' "$work/err" || fail "no hint how to make one"
[ -e "$data" ] && fail "a reading command created the data folder"

set +e
"$cli" import "$fixtures/first.eml" "$fixtures/SECOND.EML" >"$work/import.out" 2>&1
rc=$?
set -e
[ "$rc" = 0 ] || { cat "$work/import.out"; fail "import: exit $rc"; }
grep -q "stored 2, " "$work/import.out" || fail "import counts: $(cat "$work/import.out")"
[ "$(stat -c %a "$data")" = 700 ] || fail "data folder mode $(stat -c %a "$data")"
[ "$(stat -c %a "$data/Postvault.fdb")" = 600 ] || fail "database mode"

[ "$("$cli" list | wc -l)" = 2 ] || fail "list: two rows"
"$cli" list --format=text >"$work/text"
head -1 "$work/text" | grep -q "^日時 .*送信者 .*題目$" || fail "text heading: $(head -1 "$work/text")"
grep -q "件名テスト" "$work/text" || fail "text rows"

# The window, installed, with its help found under the prefix.
export QT_LOGGING_RULES="pv.paths.debug=true"
"$prefix/bin/postvault" >"$work/window.log" 2>&1 &
pid=$!
for _ in $(seq 240); do
  [ -s "$data/\$FormTitle.txt" ] && grep -q "^pv.paths: help:" "$work/window.log" && break
  kill -0 "$pid" 2>/dev/null || fail "the window ended early"
  sleep 0.25
done
grep -qx "pv.paths: help: $prefix/share/postvault/help/index.html (found)" "$work/window.log" ||
  fail "help not found under the prefix"
grep -qx "pv.paths: splash: $prefix/share/postvault/Postvault.jpg (found)" "$work/window.log" ||
  fail "splash not found under the prefix"
grep -qx "pv.paths: icon: $prefix/share/icons/hicolor/scalable/apps/com.kirvane.Postvault.svg (found)" \
  "$work/window.log" || fail "icon not found under the prefix"
grep -q "Postvault.fdb" "$data/\$FormTitle.txt" || fail "caption: $(cat "$data/\$FormTitle.txt")"
[ "$(stat -c %a "$data/\$FormTitle.txt")" = 600 ] || fail "\$FormTitle.txt mode"
kill -TERM "$pid"
wait "$pid" || fail "the window did not end cleanly"
pid=
echo "installed program OK"
