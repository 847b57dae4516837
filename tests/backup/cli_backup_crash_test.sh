#!/usr/bin/env bash
# postvault-cli backup killed with SIGKILL at each step of a database copy (attached, BEGIN
# BACKUP issued, frozen, mid-copy, copied, released), mail stored while the database is left
# frozen, then one good backup: it ends the dead run's freeze with a note, removes the dead
# run's temporary copy, and leaves the database in normal state (no .delta) with a copy that
# passes the engine's full validation and holds every stored message.
set -euo pipefail
cli=$1
gfix=${GFIX:-$(command -v gfix || echo /usr/bin/gfix)}
isql=${ISQL:-$(command -v isql-fb || command -v isql || echo /usr/bin/isql-fb)}
[ -x "$gfix" ] && [ -x "$isql" ] || { echo "SKIP: gfix or isql-fb missing"; exit 77; }
command -v nbackup >/dev/null || { echo "SKIP: nbackup missing"; exit 77; }
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export HOME="$work/home" TMPDIR="$work/tmp" XDG_CONFIG_HOME="$work/config"
export XDG_DATA_HOME="$work/data" FIREBIRD_LOCK="$work/lock" POSTVAULT_USER_DATA_DIR="$work/pv"
mkdir -p "$HOME" "$TMPDIR" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$FIREBIRD_LOCK" "$work/mail" \
    "$work/out"

# One message file of about 300 KB (a base64 attachment).
message() { # NUMBER FILE
    {
        printf 'Message-ID: <backup-crash-%s@example.jp>\r\n' "$1"
        printf 'Date: Tue, 02 Jun 2020 10:%02d:%02d +0900\r\n' $((10#$1 / 60)) $((10#$1 % 60))
        printf 'From: sender@example.jp\r\nTo: receiver@example.jp\r\nSubject: m %s\r\n' "$1"
        printf 'MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary="b"\r\n\r\n--b\r\n'
        printf 'Content-Type: text/plain; charset=UTF-8\r\n\r\nbody %s\r\n--b\r\n' "$1"
        printf 'Content-Type: application/octet-stream; name="a.bin"\r\n'
        printf 'Content-Transfer-Encoding: base64\r\n\r\n'
        head -c 220000 /dev/urandom | base64 -w 76
        printf '\r\n--b--\r\n'
    } >"$2"
}

db="$work/MAIL.FDB"
copy="$work/out/MAIL.FDB"
"$cli" init-db "$db" >/dev/null || fail "init-db"
# More than two 4 MB chunks, so a kill after the first chunk lands in the middle of the copy.
for i in $(seq -w 1 40); do message "$i" "$work/mail/m$i.eml"; done
"$cli" store --db "$db" "$work"/mail/m*.eml >/dev/null || fail "store"
stored=40

sql() { # DATABASE QUERY: one value
    printf 'set heading off;\n%s\n' "$2" | "$isql" -q -user SYSDBA "$1" | tr -d ' \n'
}
state() { sql "$db" 'select mon$backup_state from mon$database;'; }
messages() { "$cli" list --db "$1" | grep -c '"MESSAGE_ID"' || true; }
validates() { # gfix -v -full: exit 0 and no error counted
    local out
    out=$("$gfix" -v -full "$1" -user SYSDBA 2>&1) || { echo "$out"; return 1; }
    if echo "$out" | grep -Eq 'Number of .* errors[^0-9]*[1-9]'; then echo "$out"; return 1; fi
}
partials() { find "$work/out" -name '.*.part-*' | wc -l; }

n=40
for step in attached begin-issued frozen copying copied released; do
    POSTVAULT_TEST_BACKUP_PAUSE=$step "$cli" backup "$db" --to "$work/out" --force \
        >"$work/killed.out" 2>"$work/killed.err" &
    pid=$!
    for _ in $(seq 1 1200); do
        grep -q "^paused: $step" "$work/killed.err" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.05
    done
    grep -q "^paused: $step" "$work/killed.err" ||
        fail "$step: the run did not reach the step: $(cat "$work/killed.out" "$work/killed.err")"
    kill -9 "$pid"
    wait "$pid" 2>/dev/null || true
    pid=

    # What the dead run left behind.
    case $step in
    frozen | copying | copied)
        [ "$(state)" = 1 ] || fail "$step: the killed run did not leave the database frozen"
        ;;
    *)
        [ "$(state)" = 0 ] || fail "$step: backup state $(state) after the kill"
        ;;
    esac
    case $step in
    copying)
        part=$(find "$work/out" -name '.*.part-*')
        [ -n "$part" ] || fail "$step: no partial copy left"
        [ "$(stat -c %s "$part")" -lt "$(stat -c %s "$db")" ] || fail "$step: the copy was whole"
        ;;
    copied | released)
        [ "$(partials)" = 1 ] || fail "$step: expected the dead run's temporary copy"
        ;;
    esac

    # Mail stored meanwhile (into the .delta while the database stays frozen).
    n=$((n + 1))
    message "$n" "$work/mail/m$n.eml"
    "$cli" store --db "$db" "$work/mail/m$n.eml" >/dev/null || fail "$step: store after the kill"
    stored=$((stored + 1))

    out=$("$cli" backup "$db" --to "$work/out" --force 2>&1) || fail "$step: good backup: $out"
    case $step in
    frozen | copying | copied)
        echo "$out" | grep -q '^note: 中断されたバックアップのためデータベースがバックアップ状態のままでした。' ||
            fail "$step: no note of the ended backup state: $out"
        ;;
    esac
    case $step in
    copying | copied | released)
        echo "$out" | grep -q '^note: 中断されたコピーの一時ファイルを削除しました: ' ||
            fail "$step: no note of the removed temporary copy: $out"
        ;;
    esac
    echo "$out" | grep -qi 'already in the physical backup mode' && fail "$step: $out"
    echo "$out" | tail -n 1 | grep -qx 'バックアップ: 1件コピー、0件スキップ、0件失敗' ||
        fail "$step: summary: $out"
    [ "$(state)" = 0 ] || fail "$step: the database is not back in normal state"
    [ ! -e "$db.delta" ] || fail "$step: the .delta file is still there"
    [ "$(partials)" = 0 ] || fail "$step: a temporary copy is left: $(ls -a "$work/out")"
    validates "$copy" || fail "$step: the copy does not validate"
    [ "$(messages "$copy")" = "$stored" ] || fail "$step: copy holds $(messages "$copy") of $stored"
    [ "$(messages "$db")" = "$stored" ] || fail "$step: database holds $(messages "$db") of $stored"
    echo "$step: killed, then one good backup of $stored messages"
done

# A run that copied nothing because of errors fails; a missing source is an error.
set +e
out=$("$cli" backup "$work/no/such.fdb" --to "$work/out" 2>&1)
rc=$?
set -e
[ "$rc" = 1 ] || fail "missing source: exit $rc: $out"
echo "$out" | tail -n 1 | grep -qx 'バックアップ: 0件コピー、0件スキップ、1件失敗' || fail "missing: $out"
echo "cli backup crash test passed"
