#!/usr/bin/env bash
# The sample-platform program end to end: it prints its URL and CA file, a client that trusts that
# CA gets the sample account, a second program on the same port fails, and SIGTERM stops it with
# status 0.
#   check_program.sh <sample-platform> <omcore-demo>
set -euo pipefail
server=$1
demo=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/sample-platform-check.XXXXXX")
fail() {
  echo "check_program: $*" >&2
  cat "$work/server.err" >&2 || true
  exit 1
}
source "$(dirname "$0")/../../testing/sample-platform.sh"
sample_platform_start "$server"
first=$first_line
IFS= read -r -t 60 second <&3 || fail "no CA file printed"
[[ "$url" =~ ^https://127\.0\.0\.1:[0-9]+$ ]] || fail "unexpected first line: $first"
[ "$second" = "CA certificate:  $work/ca.pem" ] || fail "unexpected second line: $second"
grep -q "BEGIN CERTIFICATE" "$work/ca.pem" || fail "the CA file holds no certificate"

output=$("$demo" --server "$url" --ca "$work/ca.pem" --data-dir "$work/library" workspaces) ||
  fail "the demo failed against the program"
grep -q "northwind (default)" <<<"$output" || fail "unexpected demo output: $output"

# A second program on the port the first one listens on fails instead of sharing it (one that
# shares it would serve until stopped: the time-out ends it).
port=${url##*:}
status=0
timeout 30 "$server" --quiet --port "$port" >"$work/second.out" 2>"$work/second.err" </dev/null || status=$?
[ "$status" -eq 1 ] || fail "a second program on port $port should exit 1, got $status"
grep -q "cannot listen on 127.0.0.1:$port" "$work/second.err" || fail "unexpected error: $(cat "$work/second.err")"

kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || fail "the program ended with status $status after SIGTERM"
echo "check_program: ok"
