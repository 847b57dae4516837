#!/usr/bin/env bash
# A full temporary folder: a message of an mbox that does not fit into the split-out file is
# refused with the reason, never stored cut; the messages around it are stored, and the run
# exits 1. Needs a small tmpfs, so it runs as root only (else it says it skipped).
set -euo pipefail
cli=$1
[ "$(id -u)" = 0 ] || { echo "SKIP: mounting a small tmpfs needs root"; exit 77; }
work=$(mktemp -d)
small="$work/smalltmp"
mkdir -p "$small"
mount -t tmpfs -o size=1m tmpfs "$small" 2>/dev/null || { rm -rf "$work"; echo "SKIP: cannot mount a tmpfs here"; exit 77; }
trap 'umount "$small" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"
export FIREBIRD_LOCK="$work/lock" POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$FIREBIRD_LOCK"
db="$work/full.fdb"
"$cli" init-db "$db" >/dev/null

message() { # ID BODY-BYTES
    printf 'From sender@example.com Mon Jun  1 10:00:00 2020\n'
    printf 'Message-ID: <%s@example.com>\nDate: Mon, 1 Jun 2020 10:00:00 +0900\nSubject: %s\n\n' "$1" "$1"
    head -c "$2" /dev/zero | tr '\0' 'x' | fold -w 76
    printf '\nend\n\n'
}
{ message small-1 1000; message big 1100000; message small-2 1000; } >"$work/box.mbox"
set +e
TMPDIR="$small" "$cli" import "$work/box.mbox" --db "$db" >"$work/out.txt" 2>&1
rc=$?
set -e
cat "$work/out.txt"
[ $rc = 1 ] || fail "exit $rc"
grep -q '^stored 2, updated 0, unchanged 0, refused 1' "$work/out.txt" || fail "counts"
grep -q "^refused: $work/box.mbox (message 2): 一時ファイルに書き込めません" "$work/out.txt" || fail "no reason for the cut message"
"$cli" list --db "$db" >"$work/list.txt"
grep -q '<big@example.com>' "$work/list.txt" && fail "the message that did not fit was stored"
[ "$(wc -l <"$work/list.txt")" = 2 ] || fail "list: $(cat "$work/list.txt")"
echo ok
