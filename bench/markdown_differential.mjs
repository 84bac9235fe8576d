// Differential test of our Markdown parser: random documents from a grammar of Markdown fragments,
// rendered by markdown_render_cli and by a reference, compared after normalising only what two
// renderers are free to write differently. Every difference is reduced by delta debugging to a
// minimal document, which is printed as a JSON string ready to become a row of the parser's tests.
//
//   node bench/markdown_differential.mjs --cli BUILD/bench/markdown_render_cli [options]
//     --mode commonmark   (default) extensions off, against commonmark.js
//     --mode gfm          tables, strikethrough, task lists and footnotes on, against cmark-gfm
//     --count N           documents to generate (default 3000)
//     --seed S            first seed (default 1); document i uses seed S + i
//     --show N            minimal cases to print (default 20)
//
// Exits with 1 when any document differs, so that a short fixed-seed run can be a test.
import { spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const args = { mode: "commonmark", count: 3000, seed: 1, show: 20, cli: "" };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, "");
  if (!(key in args) || i + 1 >= process.argv.length) {
    console.error(`unknown or incomplete option ${process.argv[i]}`);
    process.exit(2);
  }
  args[key] = typeof args[key] === "number" ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
if (!args.cli || !["commonmark", "gfm"].includes(args.mode)) {
  console.error("usage: markdown_differential.mjs --cli PATH [--mode commonmark|gfm] [--count N] [--seed S] [--show N]");
  process.exit(2);
}
const gfm = args.mode === "gfm";

// ---- random documents ----

// mulberry32: small, fast and good enough to spread the grammar's choices.
function rng(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function generator(random) {
  const pick = (list) => list[Math.floor(random() * list.length)];
  const chance = (p) => random() < p;
  const many = (max, make) => Array.from({ length: Math.floor(random() * (max + 1)) }, make).join("");

  // White space in every position: the column arithmetic of tabs is where parsers go wrong.
  const gap = () => pick(["", " ", " ", "  ", "   ", "    ", "\t", " \t", "  \t", "\t ", "\t  ", "     "]);
  const words = ["a", "b", "foo", "bar", "x y", "1", "é", "hi there", "Ab", "-", "_", "*", ".", "2)"];
  const urls = ["/u", "http://e.com", "a b", "<a b>", "", "/u(x)", "/u\\)", "#f", "/ä", "&amp;", "%20"];
  const titles = ["", ' "t"', " 't'", " (t)", ' "a\\"b"', ' "x\ny"'];
  const labels = ["foo", "Foo", "bar", "a b", "ref", "ẞ", "x\\]"];

  function inline(depth) {
    const parts = [
      () => pick(words),
      () => pick(words),
      () => " ",
      () => "\t",
      () => pick(["*", "**", "_", "__", "***", "___"]) + inline(depth + 1) + pick(["*", "**", "_", "__", "***", ""]),
      () => pick(["*", "_", "**"]),
      () => pick(["`", "``", "` ", " `"]) + pick(words) + pick(["`", "``", " `", "` "]),
      () => "`",
      () => `[${inline(depth + 1)}](${pick(urls)}${pick(titles)})`,
      () => `![${inline(depth + 1)}](${pick(urls)}${pick(titles)})`,
      () => `[${pick(labels)}]` + pick(["", "[]", `[${pick(labels)}]`]),
      () => pick(["[", "]", "![", "](", ")", "("]),
      () => pick(["&amp;", "&copy;", "&#35;", "&#x41;", "&#0;", "&bogus;", "&#xFFFFFF;", "&", "&nbsp;x"]),
      () => pick(["<span>", "</span>", '<a href="x">', "<b\nc>", "<!-- c -->", "<?p?>", "<!X y>", "<![CDATA[d]]>", "<x y='z'/>", "<a b=c>"]),
      () => pick(["<http://a.b/c>", "<a@b.cd>", "<mailto:x@y>", "<http://a b>", "<ftp://x>"]),
      () => "\\" + pick(["*", "_", "`", "[", "\\", "#", "<", "&", "a", "!", ".", "-"]),
      () => pick(["  \n", "\\\n", "\n", " \n", "\t\n", " \t \n", "   \n"]),
    ];
    if (gfm) {
      parts.push(
        () => pick(["~", "~~"]) + inline(depth + 1) + pick(["~", "~~", ""]),
        () => pick(["|", " | ", "\\|"]),
        () => `[^${pick(["1", "n", "a b", "N"])}]`,
        () => pick(["www.e.com", "http://e.com/x", "a@b.cd"]),
      );
    }
    const n = depth > 2 ? 1 : 1 + Math.floor(random() * 4);
    let out = "";
    for (let i = 0; i < n; ++i) out += pick(parts)();
    return out;
  }

  // Block starts, each followed by inline content or nothing.
  function blockStart() {
    const starts = [
      () => "",
      () => "",
      () => "#".repeat(1 + Math.floor(random() * 7)) + pick(["", " ", "\t"]),
      () => pick(["===", "---", "- - -", "***", "___", " * * *", "=", "-"]),
      () => pick(["```", "~~~", "````", "``` js", "~~~ a b", "```a`b"]),
      () => `[${pick(labels)}]:${pick(["", " ", "\n"])}${pick(urls)}${pick(titles)}`,
      () => pick(["<div>", "</div>", "<!--", "-->", "<?x", "?>", "<!X", "<![CDATA[", "]]>", "<script>", "</script>", "<pre>", "<textarea>", "<custom-x>", "<del>", "</p>", "<style>"]),
    ];
    if (gfm) {
      starts.push(
        () => pick(["|", "| ", ""]) + pick(["a", "b", ""]) + pick([" | b", "|", " |"]) + pick(["", "|"]),
        () => pick(["|", ""]) + pick(["---", ":--", "--:", ":-:", "-"]) + pick(["|---", " | :-: |", "|"]),
        () => `[^${pick(["1", "n", "a b", "N"])}]:` + gap(),
        () => pick(["[ ] ", "[x] ", "[X] ", "[ ]", "[  ] "]),
      );
    }
    return pick(starts)();
  }

  // Container prefixes: block quotes and list items, nested, with any spacing.
  function prefix() {
    let out = "";
    const n = Math.floor(random() * 3);
    for (let i = 0; i < n; ++i) {
      out += pick([
        () => ">",
        () => pick(["-", "+", "*"]),
        () => pick(["1.", "2)", "0.", "10."]),
        () => pick(["", " ", "  "]),
      ])() + gap();
    }
    return out;
  }

  return () => {
    const lines = 1 + Math.floor(random() * 8);
    let doc = "";
    for (let i = 0; i < lines; ++i) {
      if (chance(0.2)) {
        doc += pick(["", " ", "\t", "  "]) + "\n";
        continue;
      }
      doc += prefix() + (chance(0.3) ? gap() : "") + blockStart() + (chance(0.7) ? inline(0) : "") + many(1, gap) + "\n";
    }
    return chance(0.1) ? doc.replace(/\n$/, "") : doc;
  };
}

// ---- the two renderers ----

function oursMany(docs, commonmarkOnly = !gfm) {
  const flags = commonmarkOnly ? ["--commonmark", "--batch"] : ["--batch"];
  const input = Buffer.from(docs.map((d) => d + "\0").join(""), "utf8");
  const run = spawnSync(args.cli, flags, { input, maxBuffer: 1 << 30 });
  if (run.status !== 0) throw new Error(`${args.cli} failed: ${run.stderr}`);
  const pages = run.stdout.toString("utf8").split("\0");
  pages.pop();
  return pages;
}

let reference;
// A second reference that takes tabs wherever the syntax of links and link reference definitions
// allows "spaces or tabs": commonmark.js accepts only spaces there, and we follow the syntax as
// written (as cmark does). A difference that this variant explains is counted apart.
let tabsInLinks;
// commonmark.js is loaded in both modes: against cmark-gfm, it tells which differences lie in
// CommonMark itself, where cmark-gfm's older base and commonmark.js part ways.
let commonmarkJs;
{
  const library = path.join(here, "..", ".cache", "commonmark-js", "node_modules", "commonmark", "dist", "commonmark.js");
  let source;
  try {
    source = fs.readFileSync(library, "utf8");
  } catch {
    console.error("commonmark.js is missing: run scripts/bootstrap");
    process.exit(2);
  }
  const load = (text) => {
    const module = { exports: {} };
    new Function("module", "exports", text)(module, module.exports);
    return module.exports;
  };
  const renderWith = (commonmark) => {
    const reader = new commonmark.Parser();
    const writer = new commonmark.HtmlRenderer();
    return (doc) => writer.render(reader.parse(doc));
  };
  commonmarkJs = renderWith(load(source));
  const patched = source
    .replace("var reSpnl = /^ *(?:\\n *)?/;", "var reSpnl = /^[ \\t]*(?:\\n[ \\t]*)?/;")
    .replace("var reSpaceAtEndOfLine = /^ *(?:\\n|$)/;", "var reSpaceAtEndOfLine = /^[ \\t]*(?:\\n|$)/;");
  if (patched === source) throw new Error("commonmark.js has changed: the variant with tabs in links needs a look");
  tabsInLinks = renderWith(load(patched));
}
if (gfm) {
  reference = (doc) => {
    const run = spawnSync("cmark-gfm", ["--unsafe", "-e", "table", "-e", "strikethrough", "-e", "tasklist", "-e", "footnotes"], {
      input: doc,
      maxBuffer: 1 << 28,
    });
    if (run.status !== 0) throw new Error(`cmark-gfm failed: ${run.stderr}`);
    return run.stdout.toString("utf8");
  };
} else {
  reference = commonmarkJs;
}

// Only what the two writers may spell differently: line feeds between tags, the quote entity,
// and (against cmark-gfm) the footnote forms and the place of footnote definitions.
function normalise(html, ours) {
  let out = html
    // Raw HTML inside an image description: written as is by one writer, escaped by the other;
    // and how line breaks are written there.
    .replace(/ alt="([\s\S]*?)"((?: title="[^"]*")?) \/>/g, (_, alt, title) =>
      ` alt="${alt.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&amp;/g, "&").replace(/\s+/g, " ")}"${title} />`)
    // Which white space ends the language word of a fence's info string is the writer's choice.
    .replace(/<code class="language-([^"]*)">/g, (_, word) => {
      const first = word.split(/\s/)[0];
      return first ? `<code class="language-${first}">` : "<code>";
    })
    .replace(/>\n+</g, "><")
    .replace(/&quot;/g, '"')
    .replace(/&#x27;/g, "'")
    .replace(/\n+$/, "");
  if (gfm) {
    out = ours ? normaliseOurFootnotes(out) : normaliseTheirFootnotes(out);
    // The check box of a task item: attribute order and the white space after it.
    out = out.replace(/<input [^>]*type="checkbox"[^>]*>\s*/g, (input) => (input.includes("checked") ? "[x] " : "[ ] "));
  }
  return out;
}

// Footnotes: cmark-gfm numbers them in the order of first reference and gathers the referenced
// definitions at the end; we keep each definition where it stands. Both sides become references
// written as "[^label]" and the referenced definitions (referenced from anywhere), by label.
function normaliseOurFootnotes(html) {
  const definitions = new Map();
  let body = "";
  let rest = html;
  const open = /<div class="footnote-definition" id="([^"]*)"><sup class="footnote-definition-label">\d+<\/sup>/;
  for (;;) {
    const m = open.exec(rest);
    if (!m) break;
    body += rest.slice(0, m.index);
    // Definitions do not nest, but their content may hold <div>s of raw HTML: count them.
    let depth = 1, at = m.index + m[0].length, end = at;
    const tag = /<(\/?)div[\s>]/g;
    tag.lastIndex = at;
    for (let t; (t = tag.exec(rest)); ) {
      depth += t[1] ? -1 : 1;
      if (depth === 0) { end = t.index; break; }
    }
    const label = m[1];
    if (!definitions.has(label)) definitions.set(label, rest.slice(at, end));
    rest = rest.slice(end + "</div>".length);
  }
  body += rest;
  const referenced = new Set();
  const references = (html) =>
    html.replace(/<sup class="footnote-reference"><a href="#([^"]*)">\d+<\/a><\/sup>/g, (_, label) => {
      referenced.add(label);
      return `[^${label}]`;
    });
  body = references(body);
  for (const [label, content] of definitions) definitions.set(label, references(content));
  const notes = [...definitions]
    .filter(([l]) => referenced.has(l))
    .map(([l, content]) => `{${l}:${content.replace(/>\n+</g, "><").trim()}}`)
    .sort();
  return body.replace(/\n+$/, "") + (notes.length ? "\n" + notes.join("") : "");
}

function normaliseTheirFootnotes(html) {
  let body = html;
  let notes = [];
  const section = body.indexOf('<section class="footnotes"');
  if (section >= 0) {
    const list = body.slice(section);
    body = body.slice(0, section);
    // Each note runs to the last "</li>" before the next note (notes may hold lists).
    for (const piece of list.split('<li id="fn-').slice(1)) {
      const label = piece.slice(0, piece.indexOf('"'));
      const inner = piece.slice(piece.indexOf(">") + 1, piece.lastIndexOf("</li>"));
      const m = [null, label, inner];
      const content = m[2].replace(/\s*<a href="#fnref-[^"]*" class="footnote-backref"[^>]*>.*?<\/a>/g, "");
      notes.push(`{${decodeURIComponent(m[1])}:${content.replace(/>\n+</g, "><").trim()}}`);
    }
  }
  const references = (html) =>
    html.replace(/<sup class="footnote-ref"><a href="#fn-([^"]*)" id="fnref-[^"]*"[^>]*>\d+<\/a><\/sup>/g, (_, l) => `[^${decodeURIComponent(l)}]`);
  body = references(body);
  notes = notes.map(references).sort();
  return body.replace(/\n+$/, "") + (notes.length ? "\n" + notes.join("") : "");
}

// 0: same; 1: differs; or the name of the known departure that explains the difference, counted
// apart. Against commonmark.js: tabs
// in link syntax (above), and the empty paragraph it leaves when a setext underline follows a
// paragraph of nothing but link reference definitions (such a paragraph is no block). Against
// cmark-gfm: its version drops a tab before a line end, which CommonMark 0.31.2 keeps as content;
// and any document that the extensions leave alone, on which we agree with commonmark.js (cmark-gfm
// 0.29 follows an older CommonMark, and its extensions disturb some plain emphasis).
const explainedBy = new Map();
function compare(doc, oursHtml) {
  const mine = normalise(oursHtml, true);
  const theirs = reference(doc);
  if (mine === normalise(theirs, false)) return 0;
  let reason = null;
  if (gfm) {
    const withoutTabs = oursHtml
      .split(/(<pre>[\s\S]*?<\/pre>)/)
      .map((part, k) => (k % 2 ? part : part.replace(/[ \t]*\t[ \t]*(?=\n|<br \/>)/g, "")))
      .join("");
    if (normalise(withoutTabs, true) === normalise(theirs, false)) {
      reason = "tab before a line end";
    } else {
      // The extensions change nothing in this document, and commonmark.js reads it as we do.
      const plain = normalise(oursMany([doc], true)[0], true);
      if (plain === mine && (plain === normalise(commonmarkJs(doc), false) || plain === normalise(tabsInLinks(doc), false)))
        reason = "CommonMark 0.31.2, where commonmark.js agrees with us";
    }
  } else {
    const withoutEmpty = (html) => html.replace(/<p><\/p>\n?/g, "");
    const variant = tabsInLinks(doc);
    if (mine === normalise(variant, false)) reason = "tabs in link syntax";
    else if (mine === normalise(withoutEmpty(theirs), false)) reason = "empty paragraph after definitions";
    else if (mine === normalise(withoutEmpty(variant), false)) reason = "tabs in link syntax";
  }
  return reason ?? 1;
}

const differs = (doc, oursHtml) => compare(doc, oursHtml) === 1;

// Which of the documents differ, with one run of our renderer for all of them.
function whichDiffer(docs) {
  const pages = oursMany(docs);
  return docs.map((doc, k) => differs(doc, pages[k]));
}

// ---- delta debugging ----

// ddmin over a list of pieces (lines, then characters): drop chunks while the difference stays.
// All complements of one granularity are tried in one batch.
function ddmin(pieces) {
  let n = 2;
  while (pieces.length >= 2) {
    const size = Math.ceil(pieces.length / n);
    const complements = [];
    for (let start = 0; start < pieces.length; start += size)
      complements.push(pieces.slice(0, start).concat(pieces.slice(start + size)));
    const verdicts = whichDiffer(complements.map((c) => c.join("")));
    const kept = complements.findIndex((c, k) => c.length && verdicts[k]);
    if (kept >= 0) {
      pieces = complements[kept];
      n = Math.max(n - 1, 2);
    } else {
      if (n >= pieces.length) break;
      n = Math.min(n * 2, pieces.length);
    }
  }
  return pieces;
}

function reduce(doc) {
  const lines = ddmin(doc.split(/(?<=\n)/)).join("");
  return ddmin([...lines]).join("");
}

// ---- the run ----

const started = Date.now();
const batch = 500;
let differing = 0, explained = 0;
const minimal = new Map();
for (let first = 0; first < args.count; first += batch) {
  const docs = [];
  for (let i = first; i < Math.min(first + batch, args.count); ++i) docs.push(generator(rng(args.seed + i))());
  const pages = oursMany(docs);
  docs.forEach((doc, k) => {
    const verdict = compare(doc, pages[k]);
    if (typeof verdict === "string") {
      ++explained;
      explainedBy.set(verdict, (explainedBy.get(verdict) ?? 0) + 1);
    }
    if (verdict !== 1) return;
    ++differing;
    if (minimal.size >= args.show) return;
    const small = reduce(doc);
    const seen = minimal.get(small);
    if (seen) seen.count += 1;
    else minimal.set(small, { count: 1, seed: args.seed + first + k });
  });
}
const seconds = ((Date.now() - started) / 1000).toFixed(1);
console.log(`${args.mode}: ${args.count} documents (seeds ${args.seed} to ${args.seed + args.count - 1}), ${differing} differ, ` +
  `${explained} more differ only as a known departure explains` +
  (explained ? ` (${[...explainedBy].map(([r, n]) => `${r}: ${n}`).join(", ")})` : "") + `, ${seconds} s`);
let shown = 0;
for (const [doc, { count, seed }] of [...minimal].sort((a, b) => a[0].length - b[0].length)) {
  if (shown++ >= args.show) break;
  console.log(`\n-- minimal case (from seed ${seed}, ${count} document${count > 1 ? "s" : ""}): ${JSON.stringify(doc)}`);
  console.log(`   reference: ${JSON.stringify(reference(doc))}`);
  console.log(`   ours:      ${JSON.stringify(oursMany([doc])[0])}`);
}
process.exit(differing ? 1 : 0);
