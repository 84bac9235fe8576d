#!/usr/bin/env bash
# Throughput of parse plus HTML rendering of one generated 8 MiB document, ours beside cmark-gfm,
# md4c and pulldown-cmark in the same run; the 2 MiB / 1 MiB time ratio of every pathological
# shape; our peak memory. Usage: bench/compare_markdown.sh [BUILD_DIR] (default build/test, which
# scripts/test builds with the benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
bench="$build/bench/markdown_parser_bench"
[ -x "$bench" ] || { echo "build the benchmarks first (scripts/test)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc="$work/doc.md"
python3 bench/generate_markdown.py $((8 * 1024 * 1024)) > "$doc"
gcc -O2 -o "$work/md4c" bench/md4c_harness.c -lmd4c-html -lmd4c
bytes=$(stat -c %s "$doc")

# Best of five wall-clock runs of a command, in seconds.
best_of() {
  python3 - "$@" <<'PY'
import subprocess, sys, time
best = None
for _ in range(5):
    start = time.perf_counter()
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
    t = time.perf_counter() - start
    best = t if best is None else min(best, t)
print(f"{best:.4f}")
PY
}

ours=$(NIMBET_MARKDOWN_BENCH_FILE="$doc" "$bench" --benchmark_filter=BM_RealisticDocument \
  --benchmark_format=json 2>/dev/null | python3 -c \
  'import json,sys; b=json.load(sys.stdin)["benchmarks"][0]; print(f"{b["real_time"]/1000:.4f}")')
cmark=$(best_of cmark-gfm -e table -e strikethrough -e tasklist -e footnotes "$doc")
md4c=$(best_of "$work/md4c" "$doc")
pulldown=$(best_of pulldown-cmark -T -F -S -L "$doc")

echo "document: $bytes bytes"
python3 - "$bytes" "$ours" "$cmark" "$md4c" "$pulldown" <<'PY'
import sys
size = int(sys.argv[1]); times = dict(zip(["nimbet", "cmark-gfm", "md4c", "pulldown-cmark"], map(float, sys.argv[2:])))
for name, t in times.items():
    print(f"{name:15s} {t*1000:8.1f} ms  {size/t/1048576:7.1f} MiB/s  peer time / ours = {t/times['nimbet']:.2f}")
PY
echo "(ours is measured in-process by Google Benchmark; the peers as whole commands, so their time"
echo " includes process start and reading the file)"

echo
echo "pathological shapes, time at 2 MiB / time at 1 MiB:"
"$bench" --benchmark_filter=BM_Pathological --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    shape, mib = b["name"].split("/")[1:3]
    runs.setdefault(b.get("label", shape), {})[mib] = b["real_time"]
for label, t in runs.items():
    print(f"  {label:22s} {t["1"]:9.2f} ms  {t["2"]:9.2f} ms  ratio {t["2"]/t["1"]:.2f}")
'

echo
peak=$(NIMBET_MARKDOWN_BENCH_FILE="$doc" /usr/bin/time -f %M "$bench" --benchmark_filter=BM_RealisticDocument \
  --benchmark_min_time=0.01 2>&1 >/dev/null | tail -1)
echo "peak resident memory of the benchmark process on the document: ${peak} KiB (input $((bytes / 1024)) KiB)"
