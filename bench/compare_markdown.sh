#!/usr/bin/env bash
# Throughput of parse plus HTML rendering of one generated 8 MiB document, ours beside cmark-gfm,
# md4c and pulldown-cmark in the same run; the 2 MiB / 1 MiB time ratio of every pathological
# shape; our peak memory. Usage: bench/compare_markdown.sh [BUILD_DIR] (default build/test, which
# scripts/test builds with the benchmarks).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/test}
bench="$build/bench/markdown_parser_bench"
[ -x "$bench" ] && [ -x "$build/bench/markdown_render_cli" ] || { echo "build the benchmarks first (scripts/test)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
doc="$work/doc.md"
python3 bench/generate_markdown.py $((8 * 1024 * 1024)) > "$doc"
gcc -O2 -o "$work/md4c" bench/md4c_harness.c -lmd4c-html -lmd4c
bytes=$(stat -c %s "$doc")

# Best of five runs of a command reading the document on its standard input, in CPU seconds
# (user plus system): the machine may be shared, and CPU time is what load disturbs least.
best_of() {
  python3 - "$doc" "$@" <<'PY'
import resource, subprocess, sys
best = None
for _ in range(5):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(sys.argv[1], "rb") as stdin:
        subprocess.run(sys.argv[2:], stdin=stdin, stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = t if best is None else min(best, t)
print("%.4f" % best)
PY
}

ours=$(best_of "$build/bench/markdown_render_cli" /dev/stdin)
cmark=$(best_of cmark-gfm -e table -e strikethrough -e tasklist -e footnotes)
md4c=$(best_of "$work/md4c" /dev/stdin)
pulldown=$(best_of pulldown-cmark -T -F -S -L)

echo "document: $bytes bytes"
python3 - "$bytes" "$ours" "$cmark" "$md4c" "$pulldown" <<'PY'
import sys
size = int(sys.argv[1]); times = dict(zip(["nimbet", "cmark-gfm", "md4c", "pulldown-cmark"], map(float, sys.argv[2:])))
for name, t in times.items():
    print(f"{name:15s} {t*1000:8.1f} ms  {size/t/1048576:7.1f} MiB/s  peer time / ours = {t/times['nimbet']:.2f}")
PY
echo "(each is a whole command: start, read, parse, render, write to /dev/null)"

echo
echo "pathological shapes, time at 2 MiB / time at 1 MiB (median of three):"
"$bench" --benchmark_filter=BM_Pathological --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_format=json 2>/dev/null | python3 -c '
import json, sys
runs = {}
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") != "median":
        continue
    shape, mib = b["name"].split("/")[1:3]
    runs.setdefault(b.get("label", shape), {})[mib.split("_")[0]] = b["cpu_time"]
for label, t in runs.items():
    print("  %-22s %9.2f ms  %9.2f ms  ratio %.2f" % (label, t["1"], t["2"], t["2"] / t["1"]))
'

echo
peak=$(/usr/bin/time -f %M "$build/bench/markdown_render_cli" "$doc" 2>&1 >/dev/null | tail -1)
echo "peak resident memory of markdown_render_cli on the document: ${peak} KiB (input $((bytes / 1024)) KiB,"
echo "of which the input and the rendered HTML are held whole)"
