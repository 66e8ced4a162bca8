# Sourced by the shell checks that run a program against the sample-platform program.
#
#   work=$(mktemp -d ...)                    the caller's temporary folder, removed on exit
#   source .../sample-platform.sh
#   sample_platform_start SERVER [LOG]       starts SERVER on a free loopback port with a CA of its own
#   sample_platform_stop                     stops it; afterwards LOG holds every request it answered
#
# sample_platform_start sets `pid`, `url` (https://127.0.0.1:PORT), `ca` (the CA file) and
# `first_line` (the line the URL was read from). Without LOG the program runs quietly and its
# further output stays readable on file descriptor 3; with LOG each request it answers is written
# to LOG. Its errors are in $work/server.err. An EXIT trap stops the program and removes $work; a
# caller that needs more on exit calls sample_platform_cleanup from its own trap.
# The caller defines fail MESSAGE (print and exit 1).

pid=""
sample_platform_drain=""

sample_platform_stop() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
  fi
  if [ -n "$sample_platform_drain" ]; then
    wait "$sample_platform_drain" 2>/dev/null || true
    sample_platform_drain=""
  fi
}

sample_platform_cleanup() {
  sample_platform_stop
  rm -rf "$work"
}
trap sample_platform_cleanup EXIT

sample_platform_start() {
  local server=$1 log=${2:-}
  local quiet=(--quiet)
  if [ -n "$log" ]; then quiet=(); fi
  ca="$work/ca.pem"
  mkfifo "$work/sample-platform.out"
  "$server" "${quiet[@]}" --ca-out "$ca" >"$work/sample-platform.out" 2>"$work/server.err" &
  pid=$!
  exec 3<"$work/sample-platform.out"
  IFS= read -r -t 60 first_line <&3 || fail "the sample platform printed no URL: $(cat "$work/server.err")"
  url=${first_line#Sample platform: }
  if [ -n "$log" ]; then
    cat <&3 >"$log" &
    sample_platform_drain=$!
  fi
}
