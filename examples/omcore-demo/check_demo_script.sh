#!/usr/bin/env bash
# scripts/demo keeps the library's data between runs: a list page kept by one run (`report --cache`)
# is shown by the next (`report --from-cache`) and a record's file downloaded by one is answered
# from the file cache by the next, each run against a sample platform of its own (on the port of
# the run before), the data in the build folder's demo-data; a --data-dir among the arguments is
# the folder used instead.
# The programs already built are run through a build folder of links (OMCORE_DEMO_PREBUILT), so
# nothing is set up or built and the data stays in this check's own folder.
#   check_demo_script.sh <source folder> <sample-platform> <omcore-demo>
set -euo pipefail
source_dir=$1
server=$2
demo_program=$3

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

# demo EXPECTED_STATUS ARGUMENTS...: runs scripts/demo on the programs built.
demo() {
  local expected=$1
  shift
  expect_status "$expected" "scripts/demo $*" \
    env OMCORE_DEMO_PREBUILT="$work/build" TMPDIR="$work/tmp" "$source_dir/scripts/demo" "$@"
}

report=(report northwind field-service All_Jobs)
kept=$(cd "$work/build" && pwd)/demo-data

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

# Each run's own files (the platform's CA, its output) are gone; the kept data stays.
[ -z "$(ls -A "$work/tmp")" ] || fail "scripts/demo left in the temporary folder: $(ls -A "$work/tmp")"
[ -d "$kept/Documents" ] || fail "no library data kept in $kept"

echo "check_demo_script: ok"
