# shellcheck shell=bash
# What the demo's shell checks share; sourced by them after they set check_name. The last
# command's output and errors are in $output.

fail() {
  echo "${check_name:-check}: $*" >&2
  exit 1
}

# expect_status EXPECTED_STATUS SHOWN COMMAND...: runs COMMAND, shows "$ SHOWN" and its output, and
# fails unless it exits EXPECTED_STATUS.
expect_status() {
  local expected=$1 shown=$2
  shift 2
  local status=0
  output=$("$@" 2>&1) || status=$?
  printf '$ %s\n%s\n' "$shown" "$output"
  [ "$status" -eq "$expected" ] || fail "$shown exited $status, not $expected"
}

# has TEXT...: each text is a line part of the last output.
has() {
  for text in "$@"; do
    grep -qF -- "$text" <<<"$output" || fail "the output lacks: $text"
  done
}

# count TEXT N: the text is on exactly N lines of the last output.
count() {
  local found
  found=$(grep -cF -- "$1" <<<"$output" || true)
  [ "$found" -eq "$2" ] || fail "\"$1\" is on $found lines, not $2"
}
