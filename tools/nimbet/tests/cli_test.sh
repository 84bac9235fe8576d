#!/usr/bin/env bash
# Runs the built tool as a user would and checks its output, its error lines and its exit status.
set -u
nimbet=$1
examples=$2
packages=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# expect NAME STATUS STDOUT STDERR_PATTERN -- ARGS...; STDIN comes from $stdin_file when set.
expect() {
  local name=$1 status=$2 out=$3 err_pattern=$4
  shift 5
  local got_status
  "$nimbet" "$@" <"${stdin_file:-/dev/null}" >"$work/out" 2>"$work/err"
  got_status=$?
  [ "$got_status" -eq "$status" ] || fail "$name: exit status $got_status, expected $status"
  [ "$(cat "$work/out")" = "$out" ] || fail "$name: stdout was '$(cat "$work/out")', expected '$out'"
  if [ -z "$err_pattern" ]; then
    [ ! -s "$work/err" ] || fail "$name: unexpected stderr '$(cat "$work/err")'"
  else
    grep -qE -- "$err_pattern" "$work/err" || fail "$name: stderr '$(cat "$work/err")' lacks /$err_pattern/"
    [ "$got_status" -ne 1 ] || [ "$(wc -l <"$work/err")" -eq 1 ] || fail "$name: not one line on stderr"
  fi
}

welcome='{"comments":[{"id":1,"first_text":"Intro","second_text":"Should the first paragraph say what a package is?"}],"revisions":[{"id":2,"kind":"inserted","change_text":"Packages keep a document and its images together.","extra_text":null},{"id":3,"kind":"modified","change_text":"draw diagrams","extra_text":"render diagrams"}],"extra_fields":[["title","Welcome to Nimbet"],["author","The Nimbet team"]],"font_family":"Iowan Old Style","base_font_size":15,"body_offset":'$(head -n 9 "$examples/welcome/welcome.md" | wc -c)'}'
expect "welcome example" 0 "$welcome" '' -- metadata "$examples/welcome/welcome.md"

printf -- '---\ncomment: 18446744073709551615|a|b\nbase_font_size: 0.1\nx: "q\\"\n---\nbody' >"$work/edge.md"
expect "ids over 64 bits, shortest float, escaped quotes" 0 \
  '{"comments":[{"id":18446744073709551615,"first_text":"a","second_text":"b"}],"revisions":[],"extra_fields":[["x","q\\"]],"font_family":null,"base_font_size":0.1,"body_offset":70}' \
  '' -- metadata "$work/edge.md"

for size in inf -inf nan 1e50 -Infinity; do
  printf -- '---\nbase_font_size: %s\n---\n' "$size" >"$work/size.md"
  want=$( case $size in inf|1e50) echo '"inf"';; -inf|-Infinity) echo '"-inf"';; nan) echo '"nan"';; esac )
  expect "font size $size" 0 \
    "{\"comments\":[],\"revisions\":[],\"extra_fields\":[],\"font_family\":null,\"base_font_size\":$want,\"body_offset\":$((25 + ${#size}))}" \
    '' -- metadata "$work/size.md"
done

printf 'no front matter' >"$work/plain.md"
stdin_file="$work/plain.md" expect "standard input" 0 \
  '{"comments":[],"revisions":[],"extra_fields":[],"font_family":null,"base_font_size":null,"body_offset":0}' \
  '' -- metadata -
expect "missing file" 1 "" "^nimbet: $work/absent.md: No such file or directory$" -- metadata "$work/absent.md"
expect "folder" 1 "" "^nimbet: $work: " -- metadata "$work"

# Bytes that are not UTF-8: overlong slash, encoded surrogate, truncated sequence, stray
# continuation byte, a lead byte past U+10FFFF.
for bytes in '\xc0\xaf' '\xed\xa0\x80' 'abc\xe2\x82' '\x80' '\xf5\x80\x80\x80'; do
  printf -- "---\ntitle: $bytes\n---\n" >"$work/bad.md"
  expect "invalid UTF-8 $bytes" 1 "" "^nimbet: $work/bad.md: not UTF-8 text \\(invalid byte at offset [0-9]+\\)$" \
    -- metadata "$work/bad.md"
done

expect "check a package" 0 \
  '{"document_bytes":63,"styles_bytes":29,"embed_style":true,"assets":[{"path":"assets/logo.png","bytes":28}]}' \
  '' -- check "$packages/sample.mdpack"
expect "check a package without styles" 0 \
  '{"document_bytes":8,"styles_bytes":null,"embed_style":null,"assets":[]}' '' -- check "$packages/minimal.mdpack"
head -c 100 "$packages/sample.mdpack" >"$work/cut.mdpack"
expect "check a damaged package" 1 "" '^Invalid or unsupported Nimbet package: missing ZIP end record$' \
  -- check "$work/cut.mdpack"
expect "check a folder" 1 "" '^Invalid or unsupported Nimbet package: expected a regular archive of at most 64 MiB$' \
  -- check "$work"
# pack: the welcome example packs, reads back, and packs to the same bytes again.
expect "pack the welcome example" 0 "" '' -- pack "$examples/welcome" -o "$work/welcome.mdpack"
"$nimbet" pack "$examples/welcome" -o "$work/again.mdpack" && cmp -s "$work/welcome.mdpack" "$work/again.mdpack" ||
  fail "pack: packing the same folder twice gave different bytes"
expect "check a packed example" 0 \
  "{\"document_bytes\":$(wc -c <"$examples/welcome/welcome.md"),\"styles_bytes\":null,\"embed_style\":null,\"assets\":[{\"path\":\"assets/logo.svg\",\"bytes\":$(wc -c <"$examples/welcome/assets/logo.svg")}]}" \
  '' -- check "$work/welcome.mdpack"
expect "pack a folder without a manifest" 1 "" "^nimbet: $work: manifest.yaml: No such file or directory$" \
  -- pack "$work" -o "$work/none.mdpack"
[ ! -e "$work/none.mdpack" ] || fail "pack: a failed pack left an output file"
"$nimbet" pack --help | grep -q -- '-o' || fail "pack --help names its output option"
# mermaid: every example diagram draws as an SVG document; errors are one line and status 1.
for diagram in "$examples"/diagrams/*.mmd; do
  "$nimbet" mermaid "$diagram" >"$work/out.svg" 2>"$work/err" || fail "mermaid $diagram: exit status $?"
  [ ! -s "$work/err" ] || fail "mermaid $diagram: unexpected stderr '$(cat "$work/err")'"
  grep -q '^<svg xmlns="http://www.w3.org/2000/svg" width="[0-9.]*" height="[0-9.]*" viewBox=' "$work/out.svg" ||
    fail "mermaid $diagram: no svg root with its size"
  tail -c 7 "$work/out.svg" | grep -q '</svg>' || fail "mermaid $diagram: document not closed"
done
printf 'pie\n"a" : 1\n' >"$work/pie.mmd"
"$nimbet" mermaid "$work/pie.mmd" >"$work/file.svg"
stdin_file="$work/pie.mmd" "$nimbet" mermaid - <"$work/pie.mmd" >"$work/stdin.svg"
cmp -s "$work/file.svg" "$work/stdin.svg" || fail "mermaid: standard input draws differently from the file"
printf '' >"$work/empty.mmd"
expect "mermaid empty" 1 "" "^nimbet: $work/empty.mmd: no diagram" -- mermaid "$work/empty.mmd"
printf 'flowchart TD\nA[unclosed\n' >"$work/bad.mmd"
stdin_file="$work/bad.mmd" expect "mermaid syntax error" 1 "" '^nimbet: standard input: line 2: unclosed "\["$' -- mermaid -
printf 'hello\n' >"$work/unknown.mmd"
expect "mermaid unknown kind" 1 "" 'line 1: unknown diagram kind "hello"$' -- mermaid "$work/unknown.mmd"
expect "mermaid missing file" 1 "" "^nimbet: $work/absent.mmd: No such file or directory$" -- mermaid "$work/absent.mmd"

# preview: "-" reads a Markdown document from standard input and gives the page that a file with
# the same bytes gives, the size limit included; "-o -" names standard output.
limit=$((8 * 1024 * 1024))
printf '# Hi\n\n```mermaid\npie\n"a" : 1\n```\n' >"$work/doc.md"
head -c "$limit" /dev/zero | tr '\0' a >"$work/limit.md"
{ cat "$work/limit.md"; printf a; } >"$work/over.md"
printf 'caf\xe9' >"$work/latin1.md"
for doc in doc limit over latin1; do
  "$nimbet" preview "$work/$doc.md" -o "$work/file.html" || fail "preview $doc.md: exit status $?"
  "$nimbet" preview - -o - <"$work/$doc.md" >"$work/stdin.html" 2>"$work/err" || fail "preview - ($doc): exit status $?"
  [ ! -s "$work/err" ] || fail "preview - ($doc): unexpected stderr '$(cat "$work/err")'"
  cmp -s "$work/file.html" "$work/stdin.html" || fail "preview - ($doc): page differs from the file's"
done
grep -q 'Nimbet could not read this Markdown file' "$work/stdin.html" || fail "preview -: Latin-1 is not refused"
"$nimbet" preview - <"$work/over.md" | grep -q 'Nimbet could not read this Markdown file' ||
  fail "preview -: one byte over the limit is not refused"
"$nimbet" preview - <"$work/doc.md" | grep -q '<img class="mermaid"' || fail "preview -: no diagram"
# An endless stream is refused after one byte over the limit rather than read to the end.
timeout 20 "$nimbet" preview - </dev/zero | grep -q 'Nimbet could not read this Markdown file' ||
  fail "preview -: an endless standard input was not cut at the limit"
"$nimbet" preview - -o "$work/out.html" <"$work/doc.md" && cmp -s "$work/out.html" <("$nimbet" preview "$work/doc.md") ||
  fail "preview - -o FILE"
"$nimbet" preview --help | grep -q 'standard input' || fail "preview --help says how to read standard input"

# Usage errors exit with 2, as command-line tools do, and say what was wrong.
expect "no subcommand" 2 "" "subcommand" --
expect "unknown subcommand" 2 "" "subcommand" -- metadta "$work/plain.md"
expect "unknown option" 2 "" "--frobnicate" -- check --frobnicate "$packages/sample.mdpack"
expect "missing argument" 2 "" "FILE|required" -- metadata
expect "option without its value" 2 "" "-o" -- pack "$examples/welcome" -o
"$nimbet" --version | grep -qE '^nimbet [0-9]+\.[0-9]+\.[0-9]+$' || fail "--version"
"$nimbet" --help >"$work/help" || fail "--help: exit status $?, expected 0"
grep -q 'metadata' "$work/help" || fail "--help lists the subcommands"
"$nimbet" metadata --help | grep -q 'FILE' || fail "metadata --help names its argument"
"$nimbet" --help | grep -q 'mermaid' || fail "--help lists mermaid"

if [ "$failures" -eq 0 ]; then echo "cli: all checks passed"; else echo "cli: $failures failed"; exit 1; fi
