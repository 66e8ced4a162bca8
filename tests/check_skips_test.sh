#!/usr/bin/env bash
# scripts/check-skips on made-up ctest reports: it passes a run that skipped nothing or only the
# suites its list names, and fails one that skipped anything else.
set -uo pipefail
checker="$(dirname "$0")/../scripts/check-skips"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '# comment\nChildOne\n\nChildTwo\n' > "$work/known.txt"

report() {  # the summary ctest prints, with the given skipped names
  printf '100%% tests passed, 0 tests failed out of 9\n\nTotal Test time (real) =   1.00 sec\n'
  if [ $# -gt 0 ]; then
    printf '\nThe following tests did not run:\n'
    local n=1
    for skipped in "$@"; do printf '\t%3d - %s (Skipped)\n' "$n" "$skipped"; n=$((n + 1)); done
  fi
}

failures=0
expect() {  # expect <0|1> <case> <skipped names...>
  local want=$1 name=$2; shift 2
  report "$@" > "$work/report.txt"
  "$checker" "$work/report.txt" "$work/known.txt" > "$work/out.txt" 2>&1
  local got=$?
  if [ "$got" -ne "$want" ]; then
    echo "FAIL: $name: exit $got, wanted $want"; cat "$work/out.txt"; failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

expect 0 "nothing skipped"
expect 0 "only the named child suites skipped" ChildOne ChildTwo
expect 0 "one named child suite skipped" ChildTwo
expect 1 "an unnamed suite skipped" ChildOne Promise
expect 1 "a suite whose name contains a named one" ChildOneMore
expect 1 "a parameterised suite skipped" "Cases/URLComponentsParseTable"
# Only the summary's lines count: a test whose name reads "Skipped" in its output does not.
printf 'Test #3: Skipped ....   Passed\n' > "$work/report.txt"
if "$checker" "$work/report.txt" "$work/known.txt" > /dev/null 2>&1; then echo "ok: output line"; else
  echo "FAIL: a passing test named Skipped failed the check"; failures=$((failures + 1)); fi
[ "$failures" -eq 0 ]
