#!/usr/bin/env bash
# The offline subcommands end to end against one sample-platform program and one data folder:
# New_Job registered for its lookup data alone, which keeps no entries (an entry refused plainly);
# Site_Visit_Offline kept offline with its lookup data, three entries stored (one with a photo and
# two Checks rows, one stored with the network switched off, one without its mandatory
# Technician; "offline forms" and "offline-forms" count them alike), sent in one synchronisation (two accepted, one refused with its field error), the
# refused one edited and sent on its own, and the platform's report of the form's records holding
# each entry once; then All_Jobs downloaded for offline use in cursor pages, the catalogue of what
# is kept offline, and both removed again.
#   check_offline.sh <sample-platform> <omcore-demo> <photo file>
set -euo pipefail
server=$1
demo_program=$2
photo=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/omcore-demo-offline.XXXXXX")
check_name=check_offline
# shellcheck source=examples/omcore-demo/check_common.sh
source "$(dirname "$0")/check_common.sh"
source "$(dirname "$0")/../../testing/sample-platform.sh"
sample_platform_start "$server"

# demo EXPECTED_STATUS ARGUMENTS...: runs the demo on the one data folder.
demo() {
  local expected=$1
  shift
  expect_status "$expected" "omcore-demo $*" "$demo_program" --server "$url" --ca "$work/ca.pem" --data-dir "$work/library" "$@"
}

form=(northwind field-service Site_Visit_Offline)

# stored_entries_agree N: "offline forms" (pending and failed) and "offline-forms" (stored
# entries) both give the form N entries.
stored_entries_agree() {
  local path="${form[0]}/${form[1]}/${form[2]}" listed kept
  demo 0 offline forms
  listed=$(awk -v path="  $path " 'index($0, path) == 1 { sub(/.*\): /, ""); print $1 + $3 }' <<<"$output")
  demo 0 offline-forms
  kept=$(grep -F "  form $path " <<<"$output" | sed -n 's/.*, \([0-9]*\) stored entr.*/\1/p')
  [ "$listed" = "$1" ] || fail "offline forms gives $path ${listed:-no} entries, not $1"
  [ "$kept" = "$1" ] || fail "offline-forms gives $path ${kept:-no} stored entries, not $1"
}

# A form registered for its lookup data alone (offline-lookup keeps New_Job's Site options) has no
# store for entries: it lists none, the catalogue counts it with none, and an entry is refused
# plainly (exit 4), nothing stored; removing it leaves nothing behind.
job=(northwind field-service New_Job)
demo 0 offline-lookup "${job[@]}" Site
has "5 options stored"
demo 0 offline list "${job[@]}"
has "Entries of northwind/field-service/New_Job" "  none"
demo 0 offline forms
has "northwind/field-service/New_Job (New Job): 0 pending, 0 failed"
demo 4 offline add "${job[@]}" --set Title=Pump
has "offline add northwind/field-service/New_Job: New_Job has no store for entries" \
  "run \`offline save northwind field-service New_Job\` first"
demo 0 offline remove "${job[@]}"
has "Removed form northwind/field-service/New_Job from offline use"
demo 0 offline forms
has "  none"

# Without a network the library refuses to keep the form offline: its typed error, exit 1.
demo 1 --offline offline save "${form[@]}"
has "offline save northwind/field-service/Site_Visit_Offline failed: omcore::MintaraError::CommonError: MintaraError.CommonError.networkError(noNetwork)"

demo 0 offline save "${form[@]}"
# Three downloads announced (the choices of Site and Customer, and Site's display columns for its
# advanced search), and the count of what was stored reaches three.
has "app field-service works offline" \
  "download started (the lookup data of Site_Visit_Offline: 3 downloads" \
  "download progress (the choices of a lookup field stored (1 of 3))" \
  "download progress (the choices of a lookup field stored (2 of 3))" \
  "download completed (the display columns of 1 advanced lookup stored with them (3 of 3))" \
  "lookup fields: Site (advanced search), Customer" "Kept northwind/field-service/Site_Visit_Offline offline"
count "download progress" 2

demo 0 offline add "${form[@]}" --set "Title=Pump check" --set Technician=Sam --file "Photo=$photo" \
  --row "Checks:Item=Door,Passed=true" --row "Checks:Item=Valve,Passed=false"
has "form opened from the platform"
pump=$(awk '/Pump check/ && $2 == "pending" { print $1 }' <<<"$output")
[ -n "$pump" ] || fail "no entry id for Pump check"
demo 0 offline show "${form[@]}" "$pump"
has "status: pending" "Photo: image " "Checks: 2 rows [Item=Door, Passed=true" "Item=Valve, Passed=false" \
  "Site address: empty" "Contact: empty" "Contact phone: empty"

# With the network switched off the form opens from its stored definition; the server named
# listens nowhere, so nothing could have been sent.
output=$("$demo_program" --server https://127.0.0.1:1 --offline --data-dir "$work/library" \
  offline add "${form[@]}" --set "Title=Roof survey" --set Technician=Mira 2>&1) || fail "the offline add failed: $output"
printf '$ omcore-demo --offline offline add ...\n%s\n' "$output"
has "its stored definition, nothing sent"
grep -q "pending .*Roof survey" <<<"$output" || fail "Roof survey is not stored"

demo 0 offline add "${form[@]}" --set "Title=No technician"
count "pending  " 3
stored_entries_agree 3

# A refused entry exits 4, as a refused resubmit does.
demo 4 offline sync
has "notification OfflineEntriesSubmitting on" "notification OfflineEntriesSubmitted on" \
  "notification OfflineEntriesChanged on" "Accepted 2, 0 pending, 1 failed" \
  "failed: Some fields need a value; Technician: Enter a value for Technician"
refused=$(awk '$3 == "failed:" { print $2 }' <<<"$output")
[ -n "$refused" ] || fail "no id of the refused entry"

demo 0 offline forms
has "northwind/field-service/Site_Visit_Offline (Site Visit (offline)): 0 pending, 1 failed"
demo 0 --json offline forms
has '"form": "northwind/field-service/Site_Visit_Offline"' '"pending": 0' '"failed": 1'
stored_entries_agree 1

# Sent again unchanged it is refused again (exit 4) and stays.
demo 4 offline resubmit "${form[@]}" "$refused"
has "offline resubmit" "the platform refused it: Some fields need a value" "  Technician: Enter a value for Technician"

demo 0 offline edit "${form[@]}" "$refused" --set Technician=Jonas
has "Updated entry $refused" "$refused  failed" "edited since it was refused; the refusal below is the platform's answer"
demo 0 offline show "${form[@]}" "$refused"
has "Title: No technician" "Technician: Jonas"
demo 0 offline resubmit "${form[@]}" "$refused"
has "Saved: Visit planned"
demo 0 offline list "${form[@]}"
has "Entries of northwind/field-service/Site_Visit_Offline" "  none"
stored_entries_agree 0

# The platform's report of the form's records: each entry once.
demo 0 report northwind field-service Site_Visits
has "records 1 to 3 of 3"
count "Title: Pump check | Technician: Sam" 1
count "Title: Roof survey | Technician: Mira" 1
count "Title: No technician | Technician: Jonas" 1

demo 0 offline report northwind field-service All_Jobs
has "(4 records, by record cursor)" "page 1: 2 of 4 records stored" "page 2: 4 of 4 records stored" \
  "Downloaded 4 records in 2 pages"
# A report kept offline is no form: both listings still count the form alike, and a
# synchronisation passes it by.
stored_entries_agree 0
demo 0 offline sync
has "Accepted 0, 0 pending, 0 failed"

demo 0 offline apps
has "Field Service [field-service] in northwind"
demo 0 offline sections northwind field-service
has "All Jobs [All_Jobs]"

demo 0 offline remove northwind field-service All_Jobs
has "Removed report northwind/field-service/All_Jobs from offline use"
demo 0 offline remove northwind field-service Site_Visit_Offline
has "Removed form northwind/field-service/Site_Visit_Offline from offline use"
demo 0 offline forms
has "  none"
demo 4 offline remove northwind field-service Site_Visit_Offline
has "nothing of that name is kept offline"

echo "check_offline: ok"
