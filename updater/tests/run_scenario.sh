#!/usr/bin/env bash
# Plays one scenario and compares its transcript with the expected one (SCENARIO with the
# extension .transcript). With --update as the third argument it writes the transcript instead.
set -euo pipefail
runner=$1
scenario=$2
expected=${scenario%.jsonl}.transcript
if [ "${3:-}" = --update ]; then
  "$runner" "$scenario" > "$expected"
  exit 0
fi
diff -u "$expected" <("$runner" "$scenario")
