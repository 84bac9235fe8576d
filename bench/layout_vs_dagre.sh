#!/usr/bin/env bash
# Compares our layouts with npm dagre 0.8.5 (the layered layout behind the common Mermaid
# renderer) on the benchmark graphs: crossings, area and CPU time per layout, as one table.
# Installs dagre into .cache/dagre on first use; needs Node.js.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -d .cache/dagre/node_modules/dagre ]; then
  mkdir -p .cache/dagre
  npm install --silent --no-audit --no-fund --prefix .cache/dagre dagre@0.8.5
fi
cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBET_TESTS=OFF -DNIMBET_BENCH=ON >/dev/null
cmake --build build/bench -j "${NIMBET_JOBS:-2}" --target layout_export >/dev/null
build/bench/bench/layout_export | node bench/layout_vs_dagre.mjs "$PWD/.cache/dagre"
