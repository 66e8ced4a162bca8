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
#
#   host_refuses_what_cannot_work HOST [ARGUMENT...]
# runs an example host (HOST SERVER_URL TOKEN CA_FILE ARGUMENT...) against the started platform
# with what every host must refuse: a CA file or a server address that cannot work (exit 3, the
# set-up's status, said once, before anything is sent) and plain http to the HTTPS platform (exit 1,
# with the hint that the server may speak HTTPS).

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

# host_error STATUS WHAT TEXT HOW COMMAND...: COMMAND, its output discarded, exits STATUS and its
# standard error holds TEXT: as its one line (HOW=once) or as one of its lines (HOW=line).
host_error() {
  local want=$1 what=$2 text=$3 how=$4
  shift 4
  local status=0
  "$@" >/dev/null 2>"$work/err" || status=$?
  [ "$status" -eq "$want" ] || fail "$what should exit $want, got $status"
  case "$how" in
    once)
      grep -qF -- "$text" "$work/err" || fail "unexpected error: $(cat "$work/err")"
      [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$what should be said once: $(cat "$work/err")" ;;
    line) grep -qxF -- "$text" "$work/err" || fail "unexpected error: $(cat "$work/err")" ;;
  esac
}

host_refuses_what_cannot_work() {
  local host=$1
  shift
  host_error 3 "a missing CA file" "SettingError.fileNotFound(trusted CA file $work/no-such-ca.pem" once \
    "$host" "$url" demo-token "$work/no-such-ca.pem" "$@"
  host_error 3 "a server address with a path" "SettingError.unusableServerAddress(server address $url/api" once \
    "$host" "$url/api" demo-token "$work/ca.pem" "$@"
  # The connection closes without a reply.
  host_error 1 "plain http to the HTTPS platform" "the server may speak HTTPS: try $url" line \
    "$host" "http://${url#https://}" demo-token "$work/ca.pem" "$@"
}
