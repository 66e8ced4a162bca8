#!/usr/bin/env bash
# The README's further host examples end to end: the README shows exactly the marked part of each
# example's source, and against one sample platform program each built example does what it says:
# report-host lists a report; form-host submits New_Job with two values (the platform keeps the
# record, and lists it in Added_Jobs) or shows the field errors of a refusal; offline-host keeps
# Site_Visit_Offline offline, stores an entry with the network off (nothing sent) and synchronises
# it (the platform holds it once, in Site_Visits), or shows that the platform refused it. The
# README's command lines for the examples run as they stand, but for the platform's port and CA file.
#   check_host_examples.sh <README.md> <examples folder> <sample-platform> <form-host> <report-host> <offline-host>
set -euo pipefail
readme=$1
sources=$2
server=$3
form_host=$4
report_host=$5
offline_host=$6

work=$(mktemp -d "${TMPDIR:-/tmp}/host-examples-check.XXXXXX")

check_name=check_host_examples
# shellcheck source=examples/omcore-demo/check_common.sh
source "$(dirname "$0")/omcore-demo/check_common.sh"
source "$(dirname "$0")/../testing/sample-platform.sh"

# 1. The README's excerpt of each example, and of the wait they share, is the marked part of its
# source: the lines between "// [readme: NAME]" and "// [readme end]", shown in the fenced block
# after the README's line "<!-- examples/FILE [readme: NAME] -->".
for excerpt in form-host/main.cpp:form-host report-host/main.cpp:report-host offline-host/main.cpp:offline-host \
  host-start/HostStart.h:await; do
  file=${excerpt%%:*}
  name=${excerpt#*:}
  awk -v begin="// [readme: $name]" '$0 == begin { inside = 1; next }
       inside && $0 == "// [readme end]" { exit }
       inside { print }' "$sources/$file" >"$work/source.cpp"
  [ -s "$work/source.cpp" ] || fail "$file has no part marked // [readme: $name]"
  awk -v marker="<!-- examples/$file [readme: $name] -->" '$0 == marker { marked = 1; next }
       marked && /^```cpp$/ { inside = 1; next }
       inside && /^```$/ { exit }
       inside { print }' "$readme" >"$work/readme.cpp"
  [ -s "$work/readme.cpp" ] || fail "the README has no block after <!-- examples/$file [readme: $name] -->"
  diff -u "$work/source.cpp" "$work/readme.cpp" >&2 || fail "the README's excerpt of $file differs from its source"
done

# 2. The README's command lines for the examples: the block after its line
# "<!-- examples/form-host, report-host, offline-host: commands -->", each line a program of
# build/examples, the sample platform's URL (port PORT), demo-token and the CA file build/sample-ca.pem,
# then the example's own arguments. They run below, in their order, among the other cases.
awk '$0 == "<!-- examples/form-host, report-host, offline-host: commands -->" { marked = 1; next }
     marked && /^```$/ && !inside { inside = 1; next }
     inside && /^```$/ { exit }
     inside { print }' "$readme" >"$work/commands"
mapfile -t readme_commands <"$work/commands"
[ "${#readme_commands[@]}" -eq 4 ] ||
  fail "the README's block of example commands should hold 4 lines, not ${#readme_commands[@]}"
declare -A programs=([form-host]=$form_host [report-host]=$report_host [offline-host]=$offline_host)
readme_next=0

# 3. The sample platform on a free loopback port, with a CA of its own; every request it answers
# is logged to requests.log.
sample_platform_start "$server" "$work/requests.log"

export TMPDIR="$work"  # the examples keep their data under the temporary folder

# run EXPECTED_STATUS PROGRAM ARGUMENTS...: runs an example against the platform; its output in
# $output and the file output, its error output in $errors.
run() {
  local expected=$1 program=$2
  shift 2
  local status=0
  output=$("$program" "$url" demo-token "$work/ca.pem" "$@" 2>"$work/err") || status=$?
  printf '%s\n' "$output" >"$work/output"
  errors=$(cat "$work/err")
  printf '$ %s %s\n%s\n%s\n' "$(basename "$program")" "$*" "$output" "$errors"
  [ "$status" -eq "$expected" ] || fail "$(basename "$program") $* exited $status, not $expected"
}
# run_readme EXPECTED_STATUS: runs the README's next example command as it stands (its words split
# as the shell splits them), with the platform's URL and CA file in place of the README's.
run_readme() {
  local expected=$1 line=${readme_commands[$readme_next]}
  readme_next=$((readme_next + 1))
  local words=()
  mapfile -d '' words < <(printf '%s' "$line" | xargs printf '%s\0')
  [[ ${#words[@]} -ge 4 && ${words[0]} =~ ^build/examples/(form-host|report-host|offline-host)$ ]] ||
    fail "the README's command runs no example host: $line"
  [ "${words[1]} ${words[2]} ${words[3]}" = "https://127.0.0.1:PORT demo-token build/sample-ca.pem" ] ||
    fail "the README's command does not start with the sample platform's URL, token and CA file: $line"
  local program=${programs[${BASH_REMATCH[1]}]}
  [[ $program == */${words[0]#build/} ]] || fail "the README names ${words[0]}, the build made $program"
  run "$expected" "$program" "${words[@]:4}"
}
# has_line LINE...: each line is a whole line of the last output.
has_line() {
  for line in "$@"; do
    grep -qxF -- "$line" <<<"$output" || fail "the output lacks the line: $line"
  done
}
# count_matches PATTERN N FILE: N lines of FILE match the extended regular expression.
count_matches() {
  local found
  found=$(grep -cE -- "$1" "$3" || true)
  [ "$found" -eq "$2" ] || fail "\"$1\" is on $found lines of $(basename "$3"), not $2"
}

# report-host: the first page of All_Jobs, the columns of its list.
run 0 "$report_host" All_Jobs
has_line "4100001 | Job No: J-101 | Customer: Harbor Foods | Status: Open" \
  "4100002 | Job No: J-102 | Customer: Elm \"North\" Depot | Status: Scheduled" \
  "4100004 | Job No: J-104 | Customer: Northwind Yard | Status: Open" "4 of 4 records"
[ "$(wc -l <<<"$output")" -eq 5 ] || fail "All_Jobs should list 4 records and the count"
run 0 "$report_host" Added_Jobs
has_line "0 of 0 records"

# form-host (the README's first line): the record saved, then kept by the platform with both values
# (its second line); a refusal names the field.
run_readme 0
job=$(sed -n 's/^Saved: Job saved (record \([0-9][0-9]*\))$/\1/p' <<<"$output")
[ -n "$job" ] || fail "no saved record in: $output"
run 4 "$form_host" "" 2
[ -z "$output" ] || fail "a refusal is the run's failure, on stderr; the output holds: $output"
output=$errors
has_line "Refused: Some fields need a value" "  Title: Enter a value for Title"
run_readme 0
has_line "$job | Title: Boiler check | Hours: 3" "1 of 1 records"

# offline-host (the README's third line): kept, stored without network, sent once; the platform's
# report holds the entry once (its fourth line).
run_readme 0
has_line "Kept Site_Visit_Offline offline" "Stored without network: 1 pending" "Synchronised: 0 pending, 0 failed"
run_readme 0
has_line "1 of 1 records"
count_matches "^[0-9]+ \| Title: Roof survey \| Technician: Mira$" 1 "$work/output"
# An entry without its mandatory Technician is refused and stays stored as failed.
run 4 "$offline_host" "No technician" ""
has_line "Stored without network: 1 pending" "Synchronised: 0 pending, 1 failed"
run 0 "$report_host" Site_Visits
has_line "1 of 1 records"
# Each run keeps its files in a folder of its own, removed at its end: the next run sees nothing
# of the refused entry, and its own accepted entry exits 0.
run 0 "$offline_host" "Valve survey" Jonas
has_line "Stored without network: 1 pending" "Synchronised: 0 pending, 0 failed"
run 0 "$report_host" Site_Visits
has_line "2 of 2 records"
leftovers=$(find "$work" -mindepth 1 -maxdepth 1 -name '*-host*' -printf '%f ')
[ -z "$leftovers" ] || fail "the example hosts left in the temporary folder: $leftovers"

[ "$readme_next" -eq "${#readme_commands[@]}" ] || fail "the README's example commands did not all run"

# What every example shares: a wrong command line, a CA file or a server address that cannot work
# (said once, exit 3 as the demo's set-up), a refused token, plain http to the HTTPS platform.
status=0
"$report_host" "$url" demo-token >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "a short command line should exit 2, got $status"
grep -qx "usage: report-host SERVER_URL TOKEN CA_FILE REPORT" "$work/err" || fail "unexpected usage: $(cat "$work/err")"
host_refuses_what_cannot_work "$report_host" All_Jobs
status=0
"$form_host" "$url" not-the-token "$work/ca.pem" Pump 1 >/dev/null 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a refused token should exit 1, got $status"
grep -q "CommonError.*authError(invalidToken)" "$work/err" || fail "unexpected error: $(cat "$work/err")"

# 4. What the platform received, once it has stopped and logged every request: the offline form's
# definition fetched only to keep it offline (each store opened the stored one, sending nothing),
# one bulk submit per synchronisation, and New_Job submitted twice (saved, refused).
sample_platform_stop
requests=$work/requests.log
count_matches "^GET /api/v2/northwind/field-service/form/Site_Visit_Offline/meta -> 200$" 3 "$requests"
count_matches "^POST /api/v2/northwind/field-service/form/Site_Visit_Offline -> 200$" 3 "$requests"
count_matches "^POST /api/v2/northwind/field-service/form/New_Job -> 200$" 2 "$requests"

echo "check_host_examples: ok"
