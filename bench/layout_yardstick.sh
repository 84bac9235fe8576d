#!/usr/bin/env bash
# Puts our flowchart layouts beside Mermaid's own drawings of the same files, as figures: edges
# drawn through nodes that are not their ends, crossing edge pairs, canvas and total edge length.
#
#   bench/layout_yardstick.sh [--details] [BUILD_DIR] [DIAGRAM.mmd ...]
#
# BUILD_DIR (default build/dev) provides the nimbet tool, built here if needed. Without diagram
# files, every flowchart in examples/diagrams is measured. Both drawings are measured in Debian's
# Chromium; Mermaid (npm mermaid, into .cache/mermaid) is left out, with the reason, when it cannot
# be had. It exits 0 whatever the figures say, and 1 when ours fails to render or to be measured.
set -euo pipefail
cd "$(dirname "$0")/.."

mermaid_version=12.4.1
playwright_version=1.66.0
chromium=/usr/bin/chromium

details=()
if [ "${1:-}" = --details ]; then details=(--details); shift; fi
build_dir=${1:-build/dev}
[ $# -gt 0 ] && shift
diagrams=("$@")

# Pies and the other kinds have no edges to measure; front matter, comments and directives may
# stand before the header.
is_flowchart() {
  awk '
    NR == 1 && /^---[[:space:]]*$/ { front = 1; next }
    front { if (/^---[[:space:]]*$/) front = 0; next }
    /^[[:space:]]*$/ || /^[[:space:]]*%%/ { next }
    { found = $1 ~ /^(flowchart|graph)$/; exit }
    END { exit !found }
  ' "$1"
}
if [ ${#diagrams[@]} -eq 0 ]; then
  for file in examples/diagrams/*.mmd; do
    is_flowchart "$file" && diagrams+=("$file")
  done
fi

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNIMBET_TESTS=OFF >/dev/null
fi
cmake --build "$build_dir" -j "${NIMBET_JOBS:-2}" --target nimbet >/dev/null
nimbet="$build_dir/tools/nimbet/nimbet"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
pairs=()
for file in "${diagrams[@]}"; do
  name=$(basename "$file" .mmd)
  if ! "$nimbet" mermaid "$file" >"$work/$name.svg" 2>"$work/$name.err"; then
    echo "ours failed to render $file: $(head -n 1 "$work/$name.err")"
    status=1
    continue
  fi
  pairs+=("$name=$file=$work/$name.svg")
done
[ ${#pairs[@]} -gt 0 ] || exit "$status"

# Without a browser nothing can be measured; say so, and show at least our canvases.
unmeasured() {
  echo "not measured: $1"
  for pair in "${pairs[@]}"; do
    svg=${pair##*=}
    size=$(sed -n 's/.*<svg [^>]*width="\([^"]*\)" height="\([^"]*\)".*/\1x\2/p' "$svg" | head -n 1)
    printf '%-16s ours rendered, canvas %s\n' "${pair%%=*}" "$size"
  done
  exit "$status"
}
command -v node >/dev/null 2>&1 || unmeasured "Node.js is not installed"
[ -x "$chromium" ] || unmeasured "Chromium ($chromium) is not installed"

browser_dir=.cache/browser
if [ ! -f "$browser_dir/node_modules/playwright-core/package.json" ]; then
  command -v npm >/dev/null 2>&1 || unmeasured "playwright-core is not installed and there is no npm to fetch it"
  mkdir -p "$browser_dir"
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm install --prefix "$browser_dir" --no-save --no-audit \
    --no-fund --silent --loglevel=error "playwright-core@$playwright_version" >/dev/null ||
    unmeasured "npm could not install playwright-core@$playwright_version"
fi

mermaid_dir=.cache/mermaid
mermaid=(--why "")
if ! grep -qs "\"version\": \"$mermaid_version\"" "$mermaid_dir/node_modules/mermaid/package.json"; then
  if ! command -v npm >/dev/null 2>&1; then
    mermaid=(--why "npm is not installed")
  else
    mkdir -p "$mermaid_dir"
    npm install --prefix "$mermaid_dir" --no-save --no-audit --no-fund --silent --loglevel=error \
      "mermaid@$mermaid_version" >/dev/null 2>&1 || mermaid=(--why "npm could not install mermaid@$mermaid_version")
  fi
fi
if [ -z "${mermaid[1]}" ]; then
  mermaid=(--mermaid-js "$PWD/$mermaid_dir/node_modules/mermaid/dist/mermaid.min.js")
fi

node bench/layout_yardstick.mjs "${details[@]}" --modules "$PWD/$browser_dir/node_modules" \
  "${mermaid[@]}" "${pairs[@]}" || status=1
exit "$status"
