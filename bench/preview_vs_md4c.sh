#!/usr/bin/env bash
# The whole `nimbet preview` command beside md4c's HTML renderer on the same generated document:
# CPU time of the whole process on an 8 MiB cut (the largest the preview accepts), and, where
# valgrind is installed, instructions per input byte on a 2 MiB cut, which machine load does not
# disturb. Usage: bench/preview_vs_md4c.sh [BUILD_DIR] (default build/test).
set -euo pipefail
cd "$(dirname "$0")/.."
nimbet=${1:-build/test}/tools/nimbet/nimbet
[ -x "$nimbet" ] || { echo "build the tool first (scripts/test)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/generate_markdown.py $((8 * 1024 * 1024 + 4096)) > "$work/whole.md"
head -c $((8 * 1024 * 1024)) "$work/whole.md" > "$work/doc.md"
head -c $((2 * 1024 * 1024)) "$work/doc.md" > "$work/doc2.md"
gcc -O2 -o "$work/md4c" bench/md4c_harness.c -lmd4c-html -lmd4c

# Median of seven runs, each command's CPU seconds (user plus system), the two taken in turn. Both
# write their page to standard output, which goes to /dev/null: writing 11 MB into a file costs
# system time that md4c's harness would not pay.
python3 - "$nimbet" "$work" <<'PY'
import resource, statistics, subprocess, sys
nimbet, work = sys.argv[1], sys.argv[2]
commands = {
    "nimbet preview": [nimbet, "preview", f"{work}/doc.md", "-o", "-"],
    "md4c": [f"{work}/md4c", f"{work}/doc.md"],
}
times = {name: [] for name in commands}
for _ in range(7):
    for name, command in commands.items():
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        times[name].append((after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
ours, peer = statistics.median(times["nimbet preview"]), statistics.median(times["md4c"])
print("8 MiB document, whole process, median CPU of 7:")
print(f"  nimbet preview {ours * 1000:8.1f} ms")
print(f"  md4c           {peer * 1000:8.1f} ms")
print(f"  ours / md4c    {ours / peer:8.2f}")
PY

if ! command -v valgrind > /dev/null; then
  echo "valgrind is not installed: no instruction counts"
  exit 0
fi
count() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
bytes=$(stat -c %s "$work/doc2.md")
ours=$(count "$nimbet" preview "$work/doc2.md" -o -)
peer=$(count "$work/md4c" "$work/doc2.md")
echo "2 MiB document, whole process, instructions per input byte:"
python3 -c "
ours, peer, size = $ours, $peer, $bytes
print(f'  nimbet preview {ours / size:8.1f}  ({ours / 1e6:.1f} M)')
print(f'  md4c           {peer / size:8.1f}  ({peer / 1e6:.1f} M)')
print(f'  ours / md4c    {ours / peer:8.2f}')"
