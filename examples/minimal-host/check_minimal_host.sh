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

# A CA file or a server address that cannot work is said once, before anything is sent, with the
# status of a set-up that failed (as the demo's); plain http to the HTTPS platform gets the hint.
host_refuses_what_cannot_work "$host"

echo "check_minimal_host: ok"
