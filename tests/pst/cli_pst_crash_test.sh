#!/usr/bin/env bash
# An import holding Outlook data files between folders of mail, killed with SIGKILL at
# several points: one re-run stores exactly the rest (every message once, nothing updated,
# what was committed before the kill unchanged), the data files' items included.
set -euo pipefail
cli=$1
corpora=$2
[ -f "$corpora/pst/outlook.pst" ] && [ -f "$corpora/pst/dist-list.pst" ] ||
    { echo "SKIP: pst corpus not present"; exit 77; }
work=$(mktemp -d)
trap 'kill -9 "${pid:-}" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" XDG_CACHE_HOME="$work/cache" FIREBIRD_LOCK="$work/lock"
export POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" \
    "$FIREBIRD_LOCK" "$work/in/a" "$work/in/b" "$work/in/c"

# Mail of about 600 KB each before and after the data files, so a run takes a while.
head -c 450000 /dev/urandom | base64 -w 76 >"$work/attachment.b64"
for part in a c; do
    for i in $(seq -w 1 60); do
        {
            printf 'Message-ID: <crash-%s%s@example.jp>\r\n' "$part" "$i"
            printf 'Date: Tue, 02 Jun 2020 10:%02d:%02d +0900\r\n' $((10#$i / 60)) $((10#$i % 60))
            printf 'From: s%s@example.jp\r\nSubject: %s %s\r\nMIME-Version: 1.0\r\n' "$i" "$part" "$i"
            printf 'Content-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\n'
            printf 'Content-Type: text/plain; charset=UTF-8\r\n\r\nbody\r\n--b\r\n'
            printf 'Content-Type: application/octet-stream; name="a.bin"\r\n'
            printf 'Content-Transfer-Encoding: base64\r\n\r\n'
            cat "$work/attachment.b64"
            printf '\r\n--b--\r\n'
        } >"$work/in/$part/m$i.eml"
    done
done
cp "$corpora/pst/outlook.pst" "$corpora/pst/dist-list.pst" "$work/in/b/"
total=$((60 + 5 + 60)) # the data files hold 2 and 3 items (and one passed over)

stored_rows() { "$cli" list --db "$1" | grep -c '"MESSAGE_ID"' || true; }

kills=0
for delay in 0.2 0.5 0.9 1.4; do
    db="$work/crash-$delay.fdb"
    "$cli" init-db "$db" >/dev/null || fail "init-db"
    "$cli" import "$work/in" --db "$db" --batch 3 --jobs 1 >"$work/out-$delay.txt" 2>&1 &
    pid=$!
    sleep "$delay"
    if kill -9 "$pid" 2>/dev/null; then kills=$((kills + 1)); fi
    wait "$pid" 2>/dev/null || true
    pid=
    before=$(stored_rows "$db")
    [ "$before" -le "$total" ] || fail "more rows than messages: $before"
    out=$("$cli" import "$work/in" --db "$db" --batch 3 --jobs 1) || fail "re-run: $out"
    want="stored $((total - before)), updated 0, unchanged $before, refused 0, skipped 1"
    echo "$out" | grep -qx "$want" || fail "after a kill at ${delay}s ($before rows): $out"
    after=$(stored_rows "$db")
    [ "$after" = "$total" ] || fail "after the re-run: $after rows of $total"
    echo "killed at ${delay}s with $before of $total stored; the re-run stored the rest"
done
[ "$kills" -ge 2 ] || fail "only $kills runs were still going when killed; make the mail larger"
