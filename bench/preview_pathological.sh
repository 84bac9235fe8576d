#!/usr/bin/env bash
# The pathological Markdown shapes through the whole preview (nimbet preview), at 1 MiB and 2 MiB:
# the time ratio shows whether the page grows linearly (about 2) or worse.
# Usage: bench/preview_pathological.sh [BUILD_DIR] (default build/test).
set -euo pipefail
cd "$(dirname "$0")/.."
nimbet=${1:-build/test}/tools/nimbet/nimbet
[ -x "$nimbet" ] || { echo "build the tool first (scripts/test)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

python3 - "$work" <<'PY'
import sys
work = sys.argv[1]
shapes = {
    "nested_quotes": lambda n: "> " * (n // 2) + "a\n",
    "nested_lists": lambda n: "".join("  " * i + "- a\n" for i in range(int((n / 2) ** 0.5))),
    "open_brackets": lambda n: "[" * n,
    "open_stars": lambda n: "*a " * (n // 3),
    "open_underscores": lambda n: "_a " * (n // 3),
    "link_openers": lambda n: "[a](" * (n // 4),
    "backtick_runs": lambda n: "".join("`" * (i % 40 + 1) + "a" for i in range(n // 22)),
    "reference_definitions": lambda n: "".join(f"[r{i}]: /u{i}\n" for i in range(n // 28)) + "".join(f"[r{i}] " for i in range(n // 28)),
    "nested_images": lambda n: "![" * (n // 4) + "a" + "](b)" * (n // 4),
    "wide_table": lambda n: "|" + "a|" * (n // 6) + "\n|" + "-|" * (n // 6) + "\n",
    "long_table": lambda n: "|a|b|\n|-|-|\n" + "|1|2|\n" * (n // 6),
    "angle_runs": lambda n: "<" * n,
    "angles_before_a_distant_close": lambda n: "- <" * (n // 6) + "a" + ">" * (n // 2),
    "images_around_empty_links": lambda n: "![[]()" * (n // 6),
    "wide_header_over_short_rows": lambda n: "|a" * int((n / 4) ** 0.5) + "\n" + "|-" * int((n / 4) ** 0.5) + "\n" + "b\n" * (n // 4),
    "mermaid_blocks": lambda n: "```mermaid\npie\n  \"a\" : 1\n```\n" * (n // 32),
}
for name, make in shapes.items():
    for size in (1 << 20, 2 << 20):
        with open(f"{work}/{name}.{size}.md", "w") as f:
            f.write(make(size))
PY

# Best of three runs by CPU time (user plus system), which a shared machine disturbs least.
cpu_time() {
  python3 - "$@" <<'PY'
import resource, subprocess, sys
best = None
for _ in range(3):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, check=True)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
    best = t if best is None else min(best, t)
print("%.4f" % best)
PY
}

printf '%-24s %10s %10s %7s\n' shape "1 MiB s" "2 MiB s" ratio
for small in "$work"/*.1048576.md; do
  name=$(basename "$small" .1048576.md)
  large="$work/$name.2097152.md"
  t1=$(cpu_time "$nimbet" preview "$small" -o /dev/null)
  t2=$(cpu_time "$nimbet" preview "$large" -o /dev/null)
  printf '%-24s %10s %10s %7s\n' "$name" "$t1" "$t2" "$(python3 -c "print('%.2f' % ($t2 / max($t1, 1e-4)))")"
done
