#!/usr/bin/env bash
# One "not there" case of each subcommand that names something on the platform, against one
# sample-platform program: a name that names nothing exits 4 and says what is missing in the
# user's terms, never as a typed dump of the library's error.
#   check_not_there.sh <sample-platform> <omcore-demo> <a file to upload>
set -euo pipefail
server=$1
demo_program=$2
upload=$3

work=$(mktemp -d "${TMPDIR:-/tmp}/omcore-demo-not-there.XXXXXX")
check_name=check_not_there
# shellcheck source=examples/omcore-demo/check_common.sh
source "$(dirname "$0")/check_common.sh"
source "$(dirname "$0")/../../testing/sample-platform.sh"
sample_platform_start "$server"

# not_there SENTENCE ARGUMENTS...: the demo exits 4 and says SENTENCE, without the library's typed
# error. Each case has a data folder of its own, so none sees what another kept.
cases=0
not_there() {
  local sentence=$1
  shift
  cases=$((cases + 1))
  expect_status 4 "omcore-demo $*" "$demo_program" --server "$url" --ca "$ca" --data-dir "$work/library-$cases" "$@"
  has "$sentence"
  if grep -qF "failed: omcore::" <<<"$output"; then fail "omcore-demo $* shows a typed error"; fi
}

app=(northwind field-service)
not_there "apps: not there: There is no workspace named nope" apps --workspace nope
not_there "sections: not there: There is no application nope in the workspace northwind" sections northwind nope
not_there "sections: not there: There is no demo user 60021437 of Field Service in stage" \
  --env stage --demo-user 60021437 sections "${app[@]}"
not_there "sections: not there: There is no development environment of Dock Schedule" \
  --env development sections harbor-ops dock-schedule
# Every route of an app reads the environment and the demo user: a report, its count, a form, a
# page and a report's switch say them as not there too, never the production answer.
stranger=(--env stage --demo-user 60021437)
not_there "report northwind/field-service/All_Jobs: not there: There is no demo user 60021437 of Field Service in stage" \
  "${stranger[@]}" report "${app[@]}" All_Jobs
not_there "report-count northwind/field-service/All_Jobs: not there: There is no demo user 60021437 of Field Service in stage" \
  "${stranger[@]}" report-count "${app[@]}" All_Jobs
not_there "form northwind/field-service/New_Job: not there: There is no demo user 60021437 of Field Service in stage" \
  "${stranger[@]}" form "${app[@]}" New_Job
not_there "page-markup: not there: There is no demo user 60021437 of Field Service in stage" \
  "${stranger[@]}" page-markup "${app[@]}" Job_Board
not_there "report-push: not there: There is no demo user 60021437 of Field Service in stage" \
  "${stranger[@]}" report-push "${app[@]}" All_Jobs on
not_there "ar-model: not there: There is no demo user 60021437 of Field Service in stage" \
  "${stranger[@]}" ar-model "${app[@]}" All_Jobs 4100001 Site_Photo
not_there "offline report northwind/field-service/All_Jobs: not there: There is no demo user 60021437 of Field Service in stage" \
  "${stranger[@]}" offline report "${app[@]}" All_Jobs
not_there "report harbor-ops/dock-schedule/Berth_Timeline: not there: There is no development environment of Dock Schedule" \
  --env development report harbor-ops dock-schedule Berth_Timeline
not_there "components: not there: There is no application nope in the workspace northwind" components northwind nope New_Job
not_there "components: northwind/field-service has no component Nope" components "${app[@]}" New_Job Nope
not_there "app context: not there: There is no application nope in the workspace northwind" notifications --app northwind/nope
not_there "image: not there: nothing is at that address (HTTP 404)" image /files/nope.png
not_there "page: no view Nope in field-service" page "${app[@]}" Nope
not_there "page-markup: no page Nope in field-service" page-markup "${app[@]}" Nope
not_there "page-data: no page Nope in field-service" page-data "${app[@]}" Nope openJobs
not_there "page-button: no page Nope in field-service" page-button "${app[@]}" Nope refresh
not_there "page-ar: no page Nope in field-service" page-ar "${app[@]}" Nope 31
not_there "page-image nope.png: not there: nothing is at that address" page-image "${app[@]}" Job_Board nope.png
not_there "form northwind/nope/New_Job: not there: No such application" form northwind nope New_Job
not_there "form northwind/field-service/Nope: not there: No such form" form "${app[@]}" Nope
not_there "form: --set Nope=1: the form has no field Nope" form "${app[@]}" New_Job --set Nope=1
not_there "form: --click Nope: northwind/field-service/New_Job has no such button" form "${app[@]}" New_Job --click Nope
not_there "form: --add-row Nope: northwind/field-service/New_Job has no such subform" form "${app[@]}" New_Job --add-row Nope
not_there "form: --delete-row Parts:5: Parts has 1" form "${app[@]}" New_Job --delete-row Parts:5
# A record the report does not hold is looked up, as related looks it up, not left as a form that
# cannot be edited; a report that is not there opens nothing, so nothing is submitted from it.
not_there "form: no record 999 in All_Jobs" form "${app[@]}" New_Job --report All_Jobs --record 999
not_there "form: no record 9999999 in All_Jobs" \
  form "${app[@]}" New_Job --report All_Jobs --bulk-edit 4100001,9999999 --set Title=x --submit
if grep -qE "Submitting|Saved" <<<"$output"; then fail "a bulk edit of a record that is not there was submitted"; fi
not_there "form northwind/field-service/New_Job: not there: No such report" \
  form "${app[@]}" New_Job --report Nope --set Title=zz --submit
if grep -qE "Submitting|Saved" <<<"$output"; then fail "a form opened from a report that is not there was submitted"; fi
not_there "snapshot northwind/field-service/Nope: not there: No such form" snapshot "${app[@]}" Nope
not_there "draft: opening draft 999: not there: Draft not found" draft "${app[@]}" New_Job --open 999
not_there "choices northwind/field-service/Nope: not there: No such form" choices "${app[@]}" Nope Region
not_there "choices: northwind/field-service/New_Job has no choice field Nope" choices "${app[@]}" New_Job Nope
not_there "choices: no record 999 in All_Jobs" choices "${app[@]}" New_Job Region --report All_Jobs --record 999
not_there "upload: northwind/field-service/Site_Visit has no file field Nope" upload "${app[@]}" Site_Visit Nope "$upload"
not_there "ar: northwind/field-service/Site_Visit has no AR field Nope" ar "${app[@]}" Site_Visit Nope
not_there "record-media: Visit_Photo has no file or image field Nope" record-media "${app[@]}" Visit_Photo Visit_Photos 4700001 Nope
not_there "record-media: no record 9999999 in Visit_Photos" record-media "${app[@]}" Visit_Photo Visit_Photos 9999999 Photo
not_there "report northwind/field-service/Nope: not there: No such report" report "${app[@]}" Nope
not_there "report-count northwind/nope/All_Jobs: not there: No such application" report-count northwind nope All_Jobs
not_there "related: no record 9999999 in All_Jobs" related "${app[@]}" All_Jobs 9999999
not_there "export: not there: No such report" export "${app[@]}" Nope --format csv
not_there "report-file: record 4100001 has no field Nope" report-file "${app[@]}" All_Jobs 4100001 Nope
not_there "blueprint: no record 9999999 in All_Jobs" blueprint "${app[@]}" All_Jobs 9999999
not_there "transition: the stage Scheduled of record 4100001 offers no transition Nope" transition "${app[@]}" All_Jobs 4100001 Nope
not_there "offline-forms: northwind/field-service has no component Nope" offline-forms --save "${app[@]}" Nope
not_there "the form has no lookup field Nope" offline-lookup "${app[@]}" New_Job Nope
not_there "offline-forms --save northwind/nope/New_Job: not there: There is no application nope in the workspace northwind" \
  offline-lookup northwind nope New_Job Site
not_there "offline add northwind/field-service/New_Job: New_Job is not kept offline; run \`offline save northwind field-service New_Job\` first" \
  offline add "${app[@]}" New_Job
not_there "lookup-search: northwind/field-service/New_Job has no advanced-lookup field Nope" lookup-search "${app[@]}" New_Job Nope x
not_there "approvals: not there: There is no application nope in the workspace northwind" approvals northwind nope
not_there "approval: northwind/field-service has no approval 999 of record 4100001 in form Work_Order" approval "${app[@]}" Work_Order 4100001 999
not_there "has no approval 999 of record 4100001 in form Work_Order" approve "${app[@]}" Work_Order 4100001 999
# The add sends nothing: the record's thread stays empty, so the comments case after it still finds
# no record.
not_there "comment-add: no record 9999999 in All_Jobs" comment-add "${app[@]}" All_Jobs 9999999 "Parts ordered"
not_there "comments: no record 9999999 in All_Jobs" comments "${app[@]}" All_Jobs 9999999
not_there "comments: not there: There is no application nope in the workspace northwind" comments northwind nope All_Jobs 4100001
not_there "comment-delete: not there: There is no application nope in the workspace northwind" \
  comment-delete northwind nope All_Jobs 4100001 9003
not_there "comment-delete: no comment 9999 on record 4100001 of All_Jobs" comment-delete "${app[@]}" All_Jobs 4100001 9999
not_there "connections: no connection nope in northwind/field-service" connections "${app[@]}" nope
not_there "connections: not there: No such application" connections northwind nope

echo "check_not_there: ok"
