#!/usr/bin/env bash
# Every example diagram, drawn by `nimbet mermaid`, must decode as an image in headless Chromium:
# each SVG goes into an <img> as a Base64 data URL, the way the preview embeds it, and the page
# reports each image's natural width once it has loaded. Skipped (status 77) without Chromium.
set -u
nimbet=$1
examples=$2
browser=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$browser" ]; then
  echo "mermaid browser test: skipped, no chromium on this machine"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

count=0
{
  echo '<!doctype html><html><body>'
  for diagram in "$examples"/diagrams/*.mmd; do
    "$nimbet" mermaid "$diagram" >"$work/diagram.svg" || { echo "FAIL: $diagram does not draw" >&2; exit 1; }
    printf '<img alt="%s" src="data:image/svg+xml;base64,%s">\n' "$(basename "$diagram")" "$(base64 -w0 "$work/diagram.svg")"
    count=$((count + 1))
  done
  cat <<'SCRIPT'
<script>
window.addEventListener('load', () => {
  const lines = [...document.images].map(
      image => image.alt + (image.complete && image.naturalWidth > 0 ? ' decoded ' + image.naturalWidth : ' broken'));
  const report = document.createElement('pre');
  report.id = 'report';
  report.textContent = lines.join('\n');
  document.body.append(report);
});
</script></body></html>
SCRIPT
} >"$work/page.html"

"$browser" --headless --no-sandbox --disable-gpu --user-data-dir="$work/profile" \
  --dump-dom "file://$work/page.html" 2>/dev/null >"$work/dom.html"
report=$(sed -n '/<pre id="report">/,/<\/pre>/p' "$work/dom.html")
decoded=$(grep -c ' decoded [1-9]' <<<"$report")
if [ "$count" -gt 0 ] && [ "$decoded" -eq "$count" ]; then
  echo "mermaid browser test: all $count example diagrams decode"
else
  echo "FAIL: $decoded of $count example diagrams decoded"
  echo "$report"
  exit 1
fi
