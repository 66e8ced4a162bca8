#!/usr/bin/env bash
# The install check with a sample platform to talk to: starts the sample-platform program, then runs
# check_install.cmake's steps: the install first, then the header compiles and the consumers of each
# prefix and compiler all at once (each its own compilers and its own folders), each step's output
# kept in a log that is printed when the step fails.
#   check_install.sh <sample-platform> <cmake> <cmake arguments...>
set -euo pipefail
server=$1
cmake=$2
shift 2

work=$(mktemp -d "${TMPDIR:-/tmp}/install-check.XXXXXX")
fail() {
  echo "check_install: $*" >&2
  exit 1
}
source "$(dirname "$0")/../../testing/sample-platform.sh"
sample_platform_start "$server"

step() {
  "$cmake" "$@"
}
settings=("-DSERVER_URL=$url" "-DCA_FILE=$ca")

step -DSTEP=install "${settings[@]}" "$@" || fail "the install step failed"
steps=$(step -DSTEP=list "${settings[@]}" "$@" 2>&1) || fail "no list of steps: $steps"

pids=()
names=()
index=0
while read -r kind compiler label; do
  [ -n "$kind" ] || continue
  name="$kind $compiler ${label:-}"
  log="$work/step-$index.log"
  step "-DSTEP=$kind" "-DCOMPILER=$compiler" "-DLABEL=${label:-}" "${settings[@]}" "$@" >"$log" 2>&1 &
  pids+=($!)
  names+=("$name")
  index=$((index + 1))
done <<<"$steps"
[ ${#pids[@]} -gt 0 ] || fail "the list step named no step"

failed=0
for i in "${!pids[@]}"; do
  if wait "${pids[$i]}"; then
    echo "passed: ${names[$i]}"
    cat "$work/step-$i.log"
  else
    failed=1
    echo "FAILED: ${names[$i]}" >&2
    cat "$work/step-$i.log" >&2
  fi
done
[ "$failed" = 0 ] || fail "a step failed; its work folder is kept"
step -DSTEP=clean "${settings[@]}" "$@"
