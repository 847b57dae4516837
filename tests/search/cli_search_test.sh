#!/usr/bin/env bash
# postvault-cli search on an embedded database in a temp folder: the same JSON lines as list,
# the same rows by index and by scan, the --timing line, usage errors, and search-index.
set -euo pipefail
cli=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" TMPDIR="$work" XDG_DATA_HOME="$work/xdg" FIREBIRD_LOCK="$work/lock"
export POSTVAULT_USER_DATA_DIR="$work/user" POSTVAULT_COMMON_DATA_DIR="$work/common"
fail() { echo "FAIL: $*" >&2; exit 1; }

db="$work/s.fdb"
"$cli" init-db "$db" >/dev/null
mail() { # id date body
    printf 'Message-Id: <%s>\r\nDate: %s\r\nFrom: A <a@example.com>\r\nSubject: s %s\r\n\r\n%s\r\n' \
        "$1" "$2" "$1" "$3" >"$work/$1.eml"
}
mail m1 "Mon, 4 Mar 2024 10:15:00 +0000" "the zebrafish tank"
mail m2 "Tue, 5 Mar 2024 00:00:00 +0000" "Zebrafish in capitals, 稟議書"
mail m3 "Wed, 6 Mar 2024 09:00:00 +0000" "nothing"
TZ=UTC "$cli" store --db "$db" "$work"/m*.eml >/dev/null

[ "$("$cli" search --db "$db")" = "$("$cli" list --db "$db")" ] || fail "search without criteria differs from list"
for args in "--body zebrafish" "--body 稟議書" "--body zebra --body fish --and" "--subject s*" "--sender A"; do
    # shellcheck disable=SC2086
    a=$("$cli" search --db "$db" $args)
    # shellcheck disable=SC2086
    b=$("$cli" search --db "$db" $args --scan)
    [ "$a" = "$b" ] || fail "index and scan differ for $args"
done
[ "$("$cli" search --db "$db" --body zebrafish | grep -c MESSAGE_ID)" = 1 ] || fail "case must count"

timing=$("$cli" search --db "$db" --body zebrafish --timing 2>&1 >/dev/null)
echo "$timing" | grep -Eqx 'search: 1 rows in [0-9]+\.[0-9] ms \(index(, exact)?(, walk)?\)' || fail "timing line: $timing"
timing=$("$cli" search --db "$db" --body zebrafish --scan --timing 2>&1 >/dev/null)
echo "$timing" | grep -Eqx 'search: 1 rows in [0-9]+\.[0-9] ms \(scan: requested\)' || fail "scan timing line: $timing"

set +e
"$cli" search --db "$db" --from 2024/13/01 >/dev/null 2>&1; [ $? = 2 ] || fail "a bad date is a usage error"
"$cli" search --db "$db" --from 2024/03/06 --to 2024/03/05 >/dev/null 2>&1; [ $? = 2 ] || fail "reversed range"
"$cli" search --db "$db" --limit 3 >/dev/null 2>&1; [ $? = 2 ] || fail "unknown option"
set -e

"$cli" search-index --db "$db" status | grep -q '"present":true' || fail "status"
"$cli" search-index --db "$db" drop
"$cli" search-index --db "$db" status | grep -q '"present":false' || fail "dropped"
timing=$("$cli" search --db "$db" --body zebrafish --timing 2>&1 >/dev/null)
echo "$timing" | grep -q '(scan: no index)' || fail "no index: scan"
"$cli" search-index --db "$db" create 2>/dev/null
[ "$("$cli" search --db "$db" --body zebrafish)" = "$("$cli" search --db "$db" --body zebrafish --scan)" ] || fail "recreated index"
echo "ok"
