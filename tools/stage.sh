#!/usr/bin/env bash
# stage.sh LOG DESCRIPTION COMMAND...: runs one stage of a build with its output appended to
# LOG, and prints a single line for it: the description, then "done" with the seconds it took.
# A stage that fails prints the whole log before its status, so nothing it said is lost.
set -u
log=$1
what=$2
shift 2
printf '%-48s' "$what"
began=$(date +%s)
{ echo "=== $what: $*"; } >>"$log"
if "$@" >>"$log" 2>&1; then
  echo "done ($(($(date +%s) - began)) s)"
else
  status=$?
  echo "failed"
  echo "--- $log:"
  cat "$log"
  echo "--- $what failed (status $status); the output above is kept in $log"
  exit "$status"
fi
