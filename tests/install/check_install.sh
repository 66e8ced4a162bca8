#!/usr/bin/env bash
# One consumer step of the install check with a sample platform to talk to: starts the
# sample-platform program, then runs check_install.cmake, whose consumer makes a request to it.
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

"$cmake" "-DSERVER_URL=$url" "-DCA_FILE=$ca" "$@"
