#!/usr/bin/env bash
# The desktop entry and the metainfo pass the desktop's validators; the generated manual
# pages format without a warning and name every command and the JSON keys; the completion is
# valid bash and completes every command.
# No pipefail: the checks pipe long texts into grep -q, which stops reading at its first
# match, and the writer's SIGPIPE would fail the pipeline although the text was found.
set -eu
desktop=$1
metainfo=$2
generated=$3
cli=$4
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli groff; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed (tools/setup)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'MimeType=message/rfc822;application/vnd.ms-outlook;' "$desktop" || fail "MimeType"
grep -qx 'Exec=postvault %f' "$desktop" || fail "Exec"
# The validator wants the file under the name of its component id.
cp "$metainfo" "$work/$(basename "$metainfo")"
appstreamcli validate --no-net "$work/$(basename "$metainfo")" || fail "appstreamcli validate"
grep -q '<name xml:lang="ja">' "$metainfo" || fail "no Japanese name"
grep -q '<release version="[0-9]' "$metainfo" || fail "release version not filled in"

for page in postvault-cli.1 postvault.1; do
  warnings=$(LC_ALL=C.UTF-8 groff -man -Tutf8 -K utf8 -ww -z "$generated/$page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
man=$(LC_ALL=C.UTF-8 MANWIDTH=200 man -l "$generated/postvault-cli.1" 2>/dev/null | tr -s " ")
commands=$("$cli" help | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
[ -n "$commands" ] || fail "no commands in help"
for c in $commands; do
  echo "$man" | grep -q "postvault-cli $c" || fail "man page lacks $c"
done
for key in MESSAGE_ID MESSAGE_DATE SENDER_NAME MESSAGE_SUBJECT MESSAGE_FILENAME Message_ID MailBody; do
  echo "$man" | grep -qw "$key" || fail "man page lacks the JSON key $key"
done
echo "$man" | grep -q -- '--format' || fail "man page lacks --format"
# Every key the program writes is documented (record has the keys of show).
printf 'Message-Id: <k@example.jp>\r\nSubject: s\r\n\r\nbody\r\n' >"$work/k.eml"
for key in $(HOME=$work POSTVAULT_USER_DATA_DIR=$work/data POSTVAULT_COMMON_DATA_DIR=$work/common \
             "$cli" record "$work/k.eml" | python3 -c 'import json,sys; print(" ".join(json.load(sys.stdin)))'); do
  echo "$man" | grep -qw -- "$key" || fail "man page lacks the JSON key $key"
done

completion=$generated/postvault-cli.bash
bash -n "$completion" || fail "completion is not valid bash"
complete_words() { # WORDS...: what the completion offers for the last word
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1));
           _postvault_cli; printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
for c in $commands; do
  complete_words postvault-cli "" | grep -qx "$c" || fail "completion lacks $c"
done
complete_words postvault-cli list --f | grep -qx -- --format || fail "list --f"
[ "$(complete_words postvault-cli list --format "" | sort | tr '\n' ' ')" = "json text " ] ||
  fail "--format values"
complete_words postvault-cli search-index "" | grep -qx status || fail "search-index actions"
complete_words postvault-cli search --h | grep -qx -- --host || fail "search --host"
complete_words postvault-cli help sh | grep -qx show || fail "help COMMAND"
echo "desktop files, manual pages and completion OK"
