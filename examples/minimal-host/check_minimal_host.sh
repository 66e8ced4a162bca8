#!/usr/bin/env bash
# The README's host program end to end: the README shows exactly examples/minimal-host/main.cpp, and
# the built program lists the sample platform's workspaces, fails with the error's type and case
# for a token the platform refuses, names a CA file or a server address that cannot work once,
# before anything is sent, and says that a server it speaks plain http to may speak HTTPS.
#   check_minimal_host.sh <README.md> <main.cpp> <sample-platform> <minimal-host>
set -euo pipefail
readme=$1
source=$2
server=$3
host=$4

work=$(mktemp -d "${TMPDIR:-/tmp}/minimal-host-check.XXXXXX")
fail() {
  echo "check_minimal_host: $*" >&2
  exit 1
}
source "$(dirname "$0")/../../testing/sample-platform.sh"

# 1. The program in the README is the one CI builds: the fenced block after its marker line.
awk '/^<!-- examples\/minimal-host\/main.cpp -->$/ { marked = 1; next }
     marked && /^```cpp$/ { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/readme.cpp"
[ -s "$work/readme.cpp" ] || fail "the README has no block after <!-- examples/minimal-host/main.cpp -->"
diff -u "$source" "$work/readme.cpp" >&2 || fail "the README's host program differs from $source"

# 2. The sample platform on a free loopback port, with a CA of its own.
sample_platform_start "$server"

export TMPDIR="$work"  # the program keeps its data under the temporary folder

output=$("$host" "$url" demo-token "$work/ca.pem" 2>"$work/err") || fail "the host failed: $(cat "$work/err")"
grep -qx "northwind (default)" <<<"$output" || fail "unexpected output: $output"
grep -qx "harbor-ops" <<<"$output" || fail "unexpected output: $output"
# Its files are in a folder of that run, removed at its end: nothing is left for another run or user.
leftovers=$(find "$work" -mindepth 1 -maxdepth 1 -name 'minimal-host*' -printf '%f ')
[ -z "$leftovers" ] || fail "the host left in the temporary folder: $leftovers"

status=0
"$host" "$url" not-the-token "$work/ca.pem" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a refused token should exit 1, got $status"
grep -q "CommonError.*authError(invalidToken)" "$work/err" || fail "unexpected error: $(cat "$work/err")"

status=0
"$host" "$url" demo-token "$work/no-such-ca.pem" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 3 ] || fail "a missing CA file should exit 3, got $status"
grep -q "SettingError.fileNotFound(trusted CA file $work/no-such-ca.pem" "$work/err" ||
  fail "unexpected error: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "a setting that cannot work should be said once: $(cat "$work/err")"

# A server address with a path cannot work: said once, before anything is sent, and the status of
# a set-up that failed (as the demo's).
status=0
"$host" "$url/api" demo-token "$work/ca.pem" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 3 ] || fail "a server address with a path should exit 3, got $status"
grep -q "SettingError.unusableServerAddress(server address $url/api" "$work/err" ||
  fail "unexpected error: $(cat "$work/err")"
[ "$(wc -l <"$work/err")" -eq 1 ] || fail "a server address that cannot work should be said once: $(cat "$work/err")"

# Plain http to the HTTPS platform: the connection closes without a reply; the host says that the
# server may speak HTTPS.
status=0
"$host" "http://${url#https://}" demo-token "$work/ca.pem" >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "plain http to the HTTPS platform should exit 1, got $status"
grep -qxF "the server may speak HTTPS: try $url" "$work/err" || fail "unexpected error: $(cat "$work/err")"

echo "check_minimal_host: ok"
