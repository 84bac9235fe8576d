#!/usr/bin/env bash
# The shared library must export exactly the four C functions of its header.
set -euo pipefail
library=$1
actual=$(nm -D --defined-only "$library" | awk '{print $NF}' | sort)
expected=$(printf '%s\n' nimbet_sparkle_commit nimbet_sparkle_disarm nimbet_sparkle_request \
  nimbet_sparkle_take_quit_request)
if [ "$actual" != "$expected" ]; then
  echo "exported symbols differ:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
echo "exports: the four nimbet_sparkle_* functions only"
