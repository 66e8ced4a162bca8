#!/usr/bin/env bash
# scripts/demo keeps the library's data between runs: a list page kept by one run (`report --cache`)
# is shown by the next (`report --from-cache`) and a record's file downloaded by one is answered
# from the file cache by the next, each run against a sample platform of its own (on the port of
# the run before), the data in the build folder's demo-data; a --data-dir among the arguments is
# the folder used instead.
# The programs already built are run through a build folder of links (OMCORE_DEMO_PREBUILT), so
# nothing is set up or built and the data stays in this check's own folder. What scripts/demo
# builds is what it wants there: every program the README and docs/demo.md run from build/ (the
# example hosts among them), so a folder that lacks one is refused.
#   check_demo_script.sh <source folder> <sample-platform> <omcore-demo> <minimal-host> <form-host>
#     <report-host> <offline-host>
set -euo pipefail
source_dir=$1
server=$2
demo_program=$3
declare -A hosts=([minimal-host]=$4 [form-host]=$5 [report-host]=$6 [offline-host]=$7)

work=$(mktemp -d "${TMPDIR:-/tmp}/omcore-demo-script.XXXXXX")
holder=""
cleanup() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null || true; wait "$holder" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

check_name=check_demo_script
# shellcheck source=examples/omcore-demo/check_common.sh
source "$(dirname "$0")/check_common.sh"

mkdir -p "$work/build/examples" "$work/build/tools" "$work/tmp"
ln -s "$demo_program" "$work/build/examples/omcore-demo"
ln -s "$server" "$work/build/tools/sample-platform"
for host in "${!hosts[@]}"; do ln -s "${hosts[$host]}" "$work/build/examples/$host"; done

# demo EXPECTED_STATUS ARGUMENTS...: runs scripts/demo on the programs built.
demo() {
  local expected=$1
  shift
  expect_status "$expected" "scripts/demo $*" \
    env OMCORE_DEMO_PREBUILT="$work/build" TMPDIR="$work/tmp" "$source_dir/scripts/demo" "$@"
}

report=(report northwind field-service All_Jobs)
kept=$(cd "$work/build" && pwd)/demo-data

# Every program the README and the demo's reference run from build/ is one scripts/demo builds:
# without it the folder is not what a run of scripts/demo leaves, and is refused before anything
# runs.
mapfile -t readme_programs < <(grep -ohE '(^|[ `(])build/(examples|tools)/[a-z-]+' "$source_dir/README.md" \
  "$source_dir/docs/demo.md" |
  sed -E 's/^[ `(]?build\///' | sort -u)
[ "${#readme_programs[@]}" -ge 6 ] || fail "the README and docs/demo.md run only ${readme_programs[*]} from build/"
for program in "${readme_programs[@]}"; do
  [ -e "$work/build/$program" ] || fail "the README runs build/$program, which this check does not know"
  mv "$work/build/$program" "$work/build/$program.away"
  demo 2 workspaces
  has "OMCORE_DEMO_PREBUILT names $work/build, which holds no $program"
  mv "$work/build/$program.away" "$work/build/$program"
done

demo 0 "${report[@]}" --cache
has "Kept in the library's cache"
demo 0 "${report[@]}" --from-cache
has "(nothing sent)" "4100001  Job No: J-101" "Library data: $kept"

# A file of a record is kept by the whole link, port included: the next run's platform listens on
# the same port, so the file comes from the library's file cache.
file=(report-file northwind field-service All_Jobs 4100001 Site_Photo)
demo 0 "${file[@]}"
has "kept in the library's file cache"
demo 0 "${file[@]}"
has "answered from the library's file cache (nothing sent)"

# With that port taken the run still works, on another port, and says why the file comes anew.
port=$(cat "$work/build/demo-platform-port")
"$server" --quiet --port "$port" --ca-out "$work/holder-ca.pem" >"$work/holder.out" 2>&1 &
holder=$!
for _ in $(seq 1 600); do
  grep -q "^Sample platform: " "$work/holder.out" && break
  kill -0 "$holder" 2>/dev/null || fail "a second platform could not take port $port: $(cat "$work/holder.out")"
  sleep 0.1
done
grep -q "^Sample platform: " "$work/holder.out" || fail "a second platform did not start on port $port"
demo 0 "${file[@]}"
has "cannot listen on port $port as in earlier runs" "downloaded from the platform"
kill "$holder"
wait "$holder" 2>/dev/null || true
holder=""

# A folder named on the command line is the one used: nothing kept there yet.
demo 4 "${report[@]}" --from-cache --data-dir "$work/other"
has "Library data: $work/other" "the library's cache keeps no list page of northwind/field-service/All_Jobs"

# With --json the error stream of a failure is the demo's one error object alone, through the
# script as well: its line about the platform comes only with --verbose.
status=0
env OMCORE_DEMO_PREBUILT="$work/build" TMPDIR="$work/tmp" "$source_dir/scripts/demo" --json "${report[@]}" \
  --from-cache --data-dir "$work/other" >"$work/json.out" 2>"$work/json.err" || status=$?
[ "$status" -eq 4 ] || fail "scripts/demo --json ... --from-cache exited $status, not 4"
[ "$(wc -l <"$work/json.err")" -eq 1 ] && grep -q '^{"error":{"message":' "$work/json.err" ||
  fail "with --json the error stream is not the one error object: $(cat "$work/json.err")"
[ ! -s "$work/json.out" ] || fail "a failure printed on the output stream: $(cat "$work/json.out")"
demo 4 --json --verbose "${report[@]}" --from-cache --data-dir "$work/other"
has "Sample platform at https://127.0.0.1:" '{"about":"Library data: '

# Each run's own files (the platform's CA, its output) are gone; the kept data stays.
[ -z "$(ls -A "$work/tmp")" ] || fail "scripts/demo left in the temporary folder: $(ls -A "$work/tmp")"
[ -d "$kept/Documents" ] || fail "no library data kept in $kept"

echo "check_demo_script: ok"
