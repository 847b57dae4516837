#!/usr/bin/env bash
# postvault-cli export --dir over what may stand at the target: without --force any entry is
# refused (a link that points nowhere included, and no file appears where it points); with
# --force the entry itself is replaced (a link, never what it points to; never a folder).
set -euo pipefail
cli=$1
fixture=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" FIREBIRD_LOCK="$work/lock" POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$FIREBIRD_LOCK"

db="$work/x.fdb"
"$cli" init-db "$db" >/dev/null
"$cli" store --db "$db" "$fixture" >/dev/null
date=$("$cli" list --db "$db" | sed 's/.*"MESSAGE_DATE":"\([^"]*\)".*/\1/')
id=$("$cli" list --db "$db" | sed 's/.*"MESSAGE_ID":"\([^"]*\)".*/\1/')

# entry  force  exit  what the target is afterwards
cases="
none      no    0  exported
file      no    1  file
file      yes   0  exported
folder    no    1  folder
folder    yes   1  folder
tofile    no    1  link
tofile    yes   0  exported
tofolder  no    1  link
tofolder  yes   0  exported
nowhere   no    1  link
nowhere   yes   0  exported
"
n=0
while read -r entry force code after; do
    [ -n "$entry" ] || continue
    n=$((n + 1))
    c="$work/case$n"
    mkdir -p "$c/out" "$c/outside/folder"
    echo victim >"$c/outside/victim.eml"
    t="$c/out/t.eml"
    case $entry in
    file) echo old >"$t" ;;
    folder) mkdir -p "$t/inside" ;;
    tofile) ln -s "$c/outside/victim.eml" "$t" ;;
    tofolder) ln -s "$c/outside/folder" "$t" ;;
    nowhere) ln -s "$c/outside/nowhere.eml" "$t" ;;
    esac
    args=(export --db "$db" --id "$id" --date "$date" --dir "$c/out" --template t)
    [ "$force" = yes ] && args+=(--force)
    set +e
    "$cli" "${args[@]}" >"$c/stdout" 2>"$c/stderr"
    rc=$?
    set -e
    label="$entry, force $force"
    [ "$rc" = "$code" ] || fail "$label: exit $rc: $(cat "$c/stderr")"
    case $after in
    exported) [ -f "$t" ] && [ ! -L "$t" ] && cmp -s "$t" "$fixture" || fail "$label: not exported" ;;
    file) [ "$(cat "$t")" = old ] || fail "$label: the file changed" ;;
    folder) [ -d "$t/inside" ] || fail "$label: the folder changed" ;;
    link) [ -L "$t" ] || fail "$label: the link is gone" ;;
    esac
    [ "$rc" = 0 ] || grep -q '^postvault-cli export: exists: ' "$c/stderr" ||
        fail "$label: not reported as existing: $(cat "$c/stderr")"
    [ "$(cat "$c/outside/victim.eml")" = victim ] || fail "$label: written through the link"
    [ ! -e "$c/outside/nowhere.eml" ] && [ ! -L "$c/outside/nowhere.eml" ] ||
        fail "$label: a file was created outside the folder"
    [ -z "$(ls -A "$c/outside/folder")" ] || fail "$label: written into the linked folder"
    [ "$(ls -A "$c/out" | wc -l)" -le 1 ] || fail "$label: left over: $(ls -A "$c/out")"
done <<<"$cases"
echo "cli export link test passed ($n cases)"
