// Opens preview pages in headless Chromium, each under its own content security policy, and checks
// what a person would see: nothing is fetched, no script runs, the policy is never violated, and
// every image (diagrams included) decodes.
//
//   node pages.mjs NIMBET_BINARY EXAMPLE_PACKAGE WORK_DIR
//
// Exits 77 (skipped) when Chromium or playwright-core is not installed.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, readdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

const [nimbet, examplePackage, workDir] = process.argv.slice(2).map((p) => resolve(p));
const chromiumPath = '/usr/bin/chromium';
const modules = resolve(new URL('.', import.meta.url).pathname, '../../.cache/browser/node_modules');
if (!existsSync(chromiumPath) || !existsSync(join(modules, 'playwright-core'))) {
  console.log('browser test skipped: Chromium or playwright-core is not installed (run scripts/bootstrap)');
  process.exit(77);
}
const { chromium } = createRequire(join(modules, 'noop.js'))('playwright-core');

mkdirSync(workDir, { recursive: true });
const documents = {
  'hostile.md': [
    '# Hostile',
    '<script>window.ran = true</script>',
    '<img src="https://example.com/x.png" onerror="window.ran = true">',
    '<iframe src="https://example.com"></iframe>',
    '<style>@import url(https://example.com/x.css); body { background: url(https://example.com/b.png) }</style>',
    '<link rel="stylesheet" href="https://example.com/s.css">',
    'Inline <b onclick="window.ran = true">bold</b> and <a href="javascript:window.ran=true">a link</a>.',
    '[a link](javascript:alert(1)) and <https://example.com> and ![remote](https://example.com/i.png)',
    '![local](/etc/passwd) ![data](data:image/png;base64,iVBORw0KGgo=)',
    '<svg onload="window.ran = true"><script>window.ran = true</script></svg>',
    '<!-- <script>window.ran = true</script> -->',
    '```html\n<script>window.ran = true</script>\n```',
  ].join('\n\n'),
  'diagrams.md': [
    '# Diagrams',
    '```mermaid\nflowchart LR\n  A[Write] --> B{Ready?}\n  B -->|yes| C[Preview]\n  B -->|no| A\n```',
    '```mermaid\npie title Share\n  "One" : 3\n  "Two" : 5\n```',
    '```mermaid\ngraph TD\n  subgraph s [Group]\n    x --> y\n  end\n  y --> z((z))\n```',
  ].join('\n\n'),
  'empty.md': '',
  'latin1.md': Buffer.from([0x63, 0x61, 0x66, 0xe9]),
};
// Every example diagram on a page of its own: each must come out as one image that decodes.
const exampleDiagrams = resolve(new URL('.', import.meta.url).pathname, '../../examples/diagrams');
for (const file of readdirSync(exampleDiagrams).filter((f) => f.endsWith('.mmd')).sort()) {
  const text = readFileSync(join(exampleDiagrams, file), 'utf8');
  documents[`example-${file.replace(/\.mmd$/, '')}.md`] = '```mermaid\n' + text + '\n```\n';
}
const inputs = [examplePackage];
for (const [name, content] of Object.entries(documents)) {
  const path = join(workDir, name);
  writeFileSync(path, content);
  inputs.push(path);
}

const browser = await chromium.launch({
  executablePath: chromiumPath,
  args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let passed = 0;
let failed = 0;
for (const input of inputs) {
  const pagePath = join(workDir, `${input.split('/').pop()}.html`);
  execFileSync(nimbet, ['preview', input, '-o', pagePath]);
  const pageUrl = pathToFileURL(pagePath).href;
  const context = await browser.newContext({ javaScriptEnabled: true });
  const page = await context.newPage();
  const requests = [];
  const violations = [];
  page.on('request', (request) => { if (request.url() !== pageUrl) requests.push(request.url()); });
  page.on('console', (message) => {
    if (/Content Security Policy/i.test(message.text())) violations.push(message.text());
  });
  await page.addInitScript(() => {
    window.violations = [];
    document.addEventListener('securitypolicyviolation', (e) => window.violations.push(e.violatedDirective));
  });
  await page.goto(pageUrl, { waitUntil: 'load' });
  const seen = await page.evaluate(async () => {
    const images = [...document.images];
    await Promise.all(images.map((img) => img.decode().catch(() => {})));
    return {
      ran: window.ran === true,
      scripts: document.scripts.length,
      handlers: [...document.querySelectorAll('*')].flatMap((el) =>
        [...el.attributes].filter((a) => a.name.startsWith('on')).map((a) => a.name)),
      links: [...document.querySelectorAll('a')].filter((a) => !a.getAttribute('href').startsWith('#')).length,
      images: images.map((img) => ({ src: img.src.slice(0, 30), width: img.naturalWidth })),
      violations: window.violations,
      csp: document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content,
    };
  });
  const problems = [];
  if (requests.length) problems.push(`fetched ${requests.join(', ')}`);
  if (seen.ran || seen.scripts) problems.push('a script ran or is present');
  if (seen.handlers.length) problems.push(`event handlers: ${seen.handlers.join(', ')}`);
  if (seen.links) problems.push(`${seen.links} links other than footnote anchors`);
  if (violations.length || seen.violations.length) problems.push(`policy violations: ${[...violations, ...seen.violations].join('; ')}`);
  if (seen.csp !== "default-src 'none'; img-src data:; style-src 'unsafe-inline'") problems.push('the policy is missing');
  for (const image of seen.images) {
    if (!image.src.startsWith('data:') || image.width === 0) problems.push(`image does not decode: ${image.src}`);
  }
  if (input.endsWith('diagrams.md') && seen.images.length !== 3) problems.push(`expected 3 diagrams, saw ${seen.images.length}`);
  if (input.split('/').pop().startsWith('example-') && seen.images.length !== 1) problems.push(`expected 1 diagram, saw ${seen.images.length}`);
  if (input.endsWith('.mdpack') && seen.images.length < 2) problems.push('the example package shows fewer than its logo and diagram');
  const name = input.split('/').pop();
  if (problems.length) {
    failed += 1;
    console.log(`FAIL ${name}: ${problems.join(' | ')}`);
  } else {
    passed += 1;
    console.log(`ok   ${name}: ${seen.images.length} images decoded, nothing fetched, no script`);
  }
  await context.close();
}
await browser.close();
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
