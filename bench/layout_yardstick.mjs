// Measures flowchart drawings in headless Chromium, ours beside Mermaid's own, so that layout
// changes are judged by figures: edges drawn through nodes that are not their ends, pairs of
// edges that cross, the canvas and the total edge length. Both SVG dialects are loaded into a
// page and measured through the same DOM calls (boxes from getBBox and the screen transform,
// paths sampled with getPointAtLength), so neither side is parsed by hand.
//
//   node layout_yardstick.mjs [--details] --modules DIR [--mermaid-js FILE] [--why TEXT]
//                             NAME=DIAGRAM.mmd=OURS.svg ...
//
// --modules is where playwright-core is installed; without --mermaid-js only ours is measured
// and --why says why. Prints one row per diagram and the totals; --details also lists each edge
// through a node and each crossing pair, for checking the figures by hand.
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { pathToFileURL } from 'node:url';

const kChromium = '/usr/bin/chromium';
// Sampling step along a path, in pixels: finer than any node border or gap between edges.
const kStep = 1;
// A path that only grazes a node's outline (an edge arriving at a neighbour's corner, rounding
// of the clip) is not drawn through it.
const kShrink = 2;
// Two edges that share an end meet near it by construction; contacts this close to that end's
// box are not crossings.
const kNearEnd = 10;

function parseArgs(argv) {
  const o = { details: false, modules: null, mermaidJs: null, why: '', diagrams: [] };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '--details') o.details = true;
    else if (a === '--modules') o.modules = argv[++i];
    else if (a === '--mermaid-js') o.mermaidJs = argv[++i];
    else if (a === '--why') o.why = argv[++i];
    else {
      const [name, source, ours] = a.split('=');
      o.diagrams.push({ name, source, ours });
    }
  }
  return o;
}

// Runs inside the page on the one SVG in #out. `dialect` says how nodes and edges are marked:
// ours carries g.node[data-id], g.edge[data-from][data-to] and g.cluster[data-id]; Mermaid's
// carries g.node#<render>-flowchart-<id>-<n>, edge paths with data-id L_<from>_<to>_<n> and
// g.cluster#<render>-<id>.
function measureInPage({ dialect, renderId, step, shrink, nearEnd }) {
  const svg = document.querySelector('#out svg');
  const viewBox = svg.viewBox.baseVal;
  const hasViewBox = viewBox && viewBox.width > 0 && viewBox.height > 0;
  let width, height;
  if (dialect === 'ours' && svg.hasAttribute('width') && svg.hasAttribute('height')) {
    width = svg.width.baseVal.value;
    height = svg.height.baseVal.value;
  } else {
    width = hasViewBox ? viewBox.width : svg.getBoundingClientRect().width;
    height = hasViewBox ? viewBox.height : svg.getBoundingClientRect().height;
  }
  // Mermaid sizes its drawing to the page; at its natural size one unit is one pixel.
  svg.style.maxWidth = 'none';
  svg.setAttribute('width', String(width));
  svg.setAttribute('height', String(height));
  const scale = svg.getBoundingClientRect().width / width || 1;

  const toCanvas = (m, x, y) => ({ x: (m.a * x + m.c * y + m.e) / scale, y: (m.b * x + m.d * y + m.f) / scale });
  const boxOf = (elements) => {
    let l = Infinity, t = Infinity, r = -Infinity, b = -Infinity;
    for (const el of elements) {
      const bb = el.getBBox();
      const m = el.getScreenCTM();
      if (!m || (bb.width === 0 && bb.height === 0)) continue;
      for (const [x, y] of [[bb.x, bb.y], [bb.x + bb.width, bb.y], [bb.x, bb.y + bb.height],
                            [bb.x + bb.width, bb.y + bb.height]]) {
        const p = toCanvas(m, x, y);
        l = Math.min(l, p.x); r = Math.max(r, p.x); t = Math.min(t, p.y); b = Math.max(b, p.y);
      }
    }
    return l <= r ? { l, t, r, b } : null;
  };
  // A node's box is its outline, not its text: a label wider than its shape (fonts differ
  // between the measuring and the drawing side) must not widen the box.
  const shapeBox = (group) => boxOf([...group.querySelectorAll('rect, path, polygon, polyline, circle, ellipse, line')]
    .filter((el) => !el.closest('text, foreignObject, .label, .edge-label')));

  const nodes = new Map();     // id -> box
  const clusters = new Map();  // id -> box
  const prefix = `${renderId}-`;
  const strip = (id) => (id.startsWith(prefix) ? id.slice(prefix.length) : id);
  if (dialect === 'ours') {
    for (const g of svg.querySelectorAll('g.node[data-id]')) {
      const box = shapeBox(g);
      if (box) nodes.set(g.dataset.id, box);
    }
    for (const g of svg.querySelectorAll('g.cluster[data-id]')) {
      const box = shapeBox(g);
      if (box) clusters.set(g.dataset.id, box);
    }
  } else {
    for (const g of svg.querySelectorAll('g.node')) {
      const match = /^flowchart-(.+)-\d+$/.exec(strip(g.id));
      if (!match) continue;
      const box = shapeBox(g);
      if (box) nodes.set(match[1], box);
    }
    for (const g of svg.querySelectorAll('g.cluster')) {
      const box = shapeBox(g);
      if (box && g.id) clusters.set(strip(g.id), box);
    }
  }

  // Mermaid joins the ends with '_', which node ids may contain too: take the split whose two
  // halves are both known.
  const known = (id) => nodes.has(id) || clusters.has(id);
  const splitEnds = (dataId) => {
    const match = /^L_(.+)_\d+$/.exec(dataId || '');
    if (!match) return null;
    const middle = match[1];
    for (let i = middle.indexOf('_'); i >= 0; i = middle.indexOf('_', i + 1)) {
      const from = middle.slice(0, i), to = middle.slice(i + 1);
      if (known(from) && known(to)) return [from, to];
    }
    return null;
  };

  const drawn = (path) => {
    const style = getComputedStyle(path);
    return style.display !== 'none' && style.visibility !== 'hidden' && style.stroke !== 'none' &&
           parseFloat(style.strokeWidth) > 0 && !path.classList.contains('edge-thickness-invisible');
  };
  const candidates = dialect === 'ours'
    ? [...svg.querySelectorAll('g.edge')].map((g) => ({ path: g.querySelector('path'), ends: [g.dataset.from, g.dataset.to] }))
    : [...svg.querySelectorAll('path[data-edge="true"]')].map((path) => ({ path, ends: splitEnds(path.dataset.id) }));

  const edges = [];
  let unresolved = 0, length = 0;
  for (const { path, ends } of candidates) {
    if (!path || !drawn(path)) continue;
    if (!ends) { ++unresolved; continue; }
    const total = path.getTotalLength();
    const m = path.getScreenCTM();
    length += total * Math.sqrt(Math.abs(m.a * m.d - m.b * m.c)) / scale;
    const count = Math.max(1, Math.ceil(total / step));
    const points = [];
    for (let i = 0; i <= count; ++i) {
      const p = path.getPointAtLength((total * i) / count);
      points.push(toCanvas(m, p.x, p.y));
    }
    let l = Infinity, t = Infinity, r = -Infinity, b = -Infinity;
    for (const p of points) { l = Math.min(l, p.x); r = Math.max(r, p.x); t = Math.min(t, p.y); b = Math.max(b, p.y); }
    edges.push({ name: `${ends[0]}->${ends[1]}`, ends, points, box: { l, t, r, b } });
  }

  const through = [];
  for (const edge of edges) {
    for (const [id, box] of nodes) {
      if (edge.ends.includes(id)) continue;
      const l = box.l + shrink, r = box.r - shrink, t = box.t + shrink, b = box.b - shrink;
      if (l >= r || t >= b || edge.box.r < l || edge.box.l > r || edge.box.b < t || edge.box.t > b) continue;
      if (edge.points.some((p) => p.x > l && p.x < r && p.y > t && p.y < b)) through.push(`${edge.name} through ${id}`);
    }
  }

  // Straight stretches sample into many collinear points; dropping them keeps the segment count
  // near the number of bends and curves.
  const simplified = (points, tolerance) => {
    const keep = new Uint8Array(points.length);
    keep[0] = keep[points.length - 1] = 1;
    const stack = [[0, points.length - 1]];
    while (stack.length) {
      const [first, last] = stack.pop();
      const a = points[first], b = points[last];
      const dx = b.x - a.x, dy = b.y - a.y, span = Math.hypot(dx, dy);
      let worst = -1, farthest = 0;
      for (let i = first + 1; i < last; ++i) {
        const p = points[i];
        const d = span > 0 ? Math.abs(dy * (p.x - a.x) - dx * (p.y - a.y)) / span : Math.hypot(p.x - a.x, p.y - a.y);
        if (d > farthest) { farthest = d; worst = i; }
      }
      if (worst >= 0 && farthest > tolerance) {
        keep[worst] = 1;
        stack.push([first, worst], [worst, last]);
      }
    }
    return points.filter((_, i) => keep[i]);
  };
  const endBox = (id) => nodes.get(id) || clusters.get(id);
  const nearShared = (e, f, p) => e.ends.some((id) => {
    if (!f.ends.includes(id)) return false;
    const box = endBox(id);
    return box && p.x > box.l - nearEnd && p.x < box.r + nearEnd && p.y > box.t - nearEnd && p.y < box.b + nearEnd;
  });

  const segments = [];
  edges.forEach((edge, index) => {
    const points = simplified(edge.points, 0.2);
    for (let i = 0; i + 1 < points.length; ++i) {
      const a = points[i], b = points[i + 1];
      segments.push({ index, a, b, l: Math.min(a.x, b.x), r: Math.max(a.x, b.x), t: Math.min(a.y, b.y), bottom: Math.max(a.y, b.y) });
    }
  });
  segments.sort((s, u) => s.l - u.l);
  const crossing = new Map();  // "i,j" -> where
  for (let i = 0; i < segments.length; ++i) {
    const s = segments[i];
    for (let j = i + 1; j < segments.length && segments[j].l <= s.r; ++j) {
      const u = segments[j];
      if (u.index === s.index || u.t > s.bottom || u.bottom < s.t) continue;
      const key = s.index < u.index ? `${s.index},${u.index}` : `${u.index},${s.index}`;
      if (crossing.has(key)) continue;
      // Half-open on both segments, so a crossing exactly at a sample point counts once.
      const rx = s.b.x - s.a.x, ry = s.b.y - s.a.y, qx = u.b.x - u.a.x, qy = u.b.y - u.a.y;
      const denominator = rx * qy - ry * qx;
      if (Math.abs(denominator) < 1e-12) continue;
      const wx = u.a.x - s.a.x, wy = u.a.y - s.a.y;
      const ts = (wx * qy - wy * qx) / denominator, tu = (wx * ry - wy * rx) / denominator;
      if (ts < 0 || ts >= 1 || tu < 0 || tu >= 1) continue;
      const p = { x: s.a.x + ts * rx, y: s.a.y + ts * ry };
      if (nearShared(edges[s.index], edges[u.index], p)) continue;
      crossing.set(key, p);
    }
  }
  const crossings = [...crossing].map(([key, p]) => {
    const [i, j] = key.split(',').map(Number);
    return `${edges[i].name} x ${edges[j].name} at ${Math.round(p.x)},${Math.round(p.y)}`;
  });
  return { nodes: nodes.size, edges: edges.length, unresolved, through, crossings, width, height, length };
}

// A drawing whose figures are known, measured before the diagrams so that a fault in the
// measuring shows as such and not as a layout's figures. Edge A->B runs through M, its twin only
// grazes M's outline; P->Q crosses R->S and, far from P, P->R; U->V and U->W touch only beside
// U, their shared end; P->S crosses nothing, and the undrawn P->S is not an edge at all. A's
// label runs out of its box under U's edges, which must not count as passing through A.
const kFixture = `<svg xmlns="http://www.w3.org/2000/svg" width="300" height="300" viewBox="0 0 300 300">
<g transform="translate(20 20)">
<g class="node" data-id="A"><rect x="0" y="0" width="40" height="20"/><text x="20" y="45">a label that runs far wider than the box it belongs to</text></g>
<g class="node" data-id="M"><rect x="60" y="0" width="20" height="20"/></g>
<g class="node" data-id="B"><rect x="100" y="0" width="40" height="20"/></g>
<g class="node" data-id="P"><rect x="0" y="100" width="20" height="20"/></g>
<g class="node" data-id="Q"><rect x="100" y="200" width="20" height="20"/></g>
<g class="node" data-id="R"><rect x="0" y="200" width="20" height="20"/></g>
<g class="node" data-id="S"><rect x="100" y="100" width="20" height="20"/></g>
<g class="node" data-id="U"><rect x="200" y="0" width="20" height="20"/></g>
<g class="node" data-id="V"><rect x="250" y="60" width="20" height="20"/></g>
<g class="node" data-id="W"><rect x="190" y="60" width="20" height="20"/></g>
<g class="edge" data-from="U" data-to="V"><path d="M 220 20 L 250 60" stroke="black" fill="none"/></g>
<g class="edge" data-from="U" data-to="W"><path d="M 225 18 L 212 30 L 205 60" stroke="black" fill="none"/></g>
<g class="edge" data-from="A" data-to="B"><path d="M 40 10 L 100 10" stroke="black" fill="none"/></g>
<g class="edge" data-from="A" data-to="B"><path d="M 40 1 L 100 1" stroke="black" fill="none"/></g>
<g class="edge" data-from="P" data-to="Q"><path d="M 20 120 L 100 200" stroke="black" fill="none"/></g>
<g class="edge" data-from="R" data-to="S"><path d="M 20 200 L 100 120" stroke="black" fill="none"/></g>
<g class="edge" data-from="P" data-to="R"><path d="M 15 108 L 60 150 L 10 205" stroke="black" fill="none"/></g>
<g class="edge" data-from="P" data-to="S"><path d="M 20 100 C 60 60 60 160 100 110" stroke="black" fill="none"/></g>
<g class="edge" data-from="P" data-to="S"><path d="M 20 110 L 100 110" stroke="none" fill="none"/></g>
</g></svg>`;
const kFixtureFigures = JSON.stringify({
  nodes: 10, edges: 8, through: ['A->B through M'],
  crossings: ['P->Q x P->R at 75,175', 'P->Q x R->S at 80,180'], width: 300, height: 300,
});

function pad(value, width) {
  const text = String(value);
  return text.length >= width ? text : ' '.repeat(width - text.length) + text;
}

function figures(m) {
  if (!m) return `${pad('-', 5)} ${pad('-', 5)} ${pad('-', 11)} ${pad('-', 8)}`;
  const canvas = `${Math.round(m.width)}x${Math.round(m.height)}`;
  // Nothing found to measure is not a clean drawing.
  if (m.nodes === 0 && m.edges === 0) return `${pad('-', 5)} ${pad('-', 5)} ${pad(canvas, 11)} ${pad('-', 8)}`;
  return `${pad(m.through.length, 5)} ${pad(m.crossings.length, 5)} ${pad(canvas, 11)} ${pad(Math.round(m.length), 8)}`;
}

async function main() {
  const o = parseArgs(process.argv.slice(2));
  const require = createRequire(join(o.modules, 'noop.js'));
  const { chromium } = require('playwright-core');
  const host = mkdtempSync(join(tmpdir(), 'layout-yardstick-'));
  const hostPage = join(host, 'host.html');
  const script = o.mermaidJs ? `<script src="${pathToFileURL(o.mermaidJs).href}"></script>` : '';
  writeFileSync(hostPage, `<!doctype html><html><head><meta charset="utf-8">${script}</head>` +
                          '<body style="margin:0"><div id="out" style="display:inline-block"></div></body></html>');
  const browser = await chromium.launch({
    executablePath: kChromium,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  let failed = false;
  try {
    const page = await browser.newPage({ viewport: { width: 1600, height: 1200 } });
    // Everything is local: a request elsewhere would make the figures depend on the network.
    await page.route('**/*', (route) => (/^(file|data|blob):/.test(route.request().url()) ? route.continue() : route.abort()));
    await page.goto(pathToFileURL(hostPage).href, { waitUntil: 'load' });
    if (o.mermaidJs) await page.evaluate(() => window.mermaid.initialize({ startOnLoad: false }));
    const settings = { step: kStep, shrink: kShrink, nearEnd: kNearEnd };
    await page.evaluate((markup) => { document.getElementById('out').innerHTML = markup; }, kFixture);
    const check = await page.evaluate(measureInPage, { dialect: 'ours', renderId: '', ...settings });
    const { nodes, edges, through, crossings, width, height } = check;
    check.crossings.sort();
    const got = JSON.stringify({ nodes, edges, through, crossings, width, height });
    if (got !== kFixtureFigures) throw new Error(`the measuring is wrong on its own fixture: ${got}`);

    const title = o.mermaidJs ? 'Mermaid' : `Mermaid: not measured (${o.why})`;
    if (o.mermaidJs) {
      const { version } = JSON.parse(readFileSync(join(dirname(o.mermaidJs), '..', 'package.json'), 'utf8'));
      console.log(`Mermaid ${version} with its default configuration; Chromium ${browser.version()}`);
    }
    console.log(`${''.padEnd(16)} ${pad('nodes', 5)} ${pad('edges', 5)} | ours: ${pad('thru', 5)} ${pad('cross', 5)} ${pad('canvas', 11)} ${pad('length', 8)}` +
                ` | ${o.mermaidJs ? `${title}: ${pad('thru', 5)} ${pad('cross', 5)} ${pad('canvas', 11)} ${pad('length', 8)}` : title}`);
    const totals = { ours: { through: 0, crossings: 0, area: 0, length: 0 }, theirs: { through: 0, crossings: 0, area: 0, length: 0 } };
    const add = (sum, m) => {
      sum.through += m.through.length; sum.crossings += m.crossings.length;
      sum.area += m.width * m.height; sum.length += m.length;
    };
    const notes = [];
    for (const [index, diagram] of o.diagrams.entries()) {
      const oursSvg = readFileSync(diagram.ours, 'utf8');
      await page.evaluate((markup) => { document.getElementById('out').innerHTML = markup; }, oursSvg);
      const ours = await page.evaluate(measureInPage, { dialect: 'ours', renderId: '', ...settings });
      add(totals.ours, ours);
      if (ours.edges === 0 && ours.nodes === 0) notes.push(`${diagram.name}: our SVG has no g.node/g.edge groups to measure`);
      if (ours.unresolved) notes.push(`${diagram.name}: ${ours.unresolved} of our edges name no ends`);

      let theirs = null;
      if (o.mermaidJs) {
        const renderId = `yardstick${index}`;
        const error = await page.evaluate(async ({ text, id }) => {
          try {
            const { svg } = await window.mermaid.render(id, text);
            document.getElementById('out').innerHTML = svg;
            return null;
          } catch (e) {
            document.getElementById('out').innerHTML = '';
            return String((e && e.message) || e).split('\n')[0];
          }
        }, { text: readFileSync(diagram.source, 'utf8'), id: renderId });
        if (error) notes.push(`${diagram.name}: Mermaid failed: ${error}`);
        else {
          theirs = await page.evaluate(measureInPage, { dialect: 'mermaid', renderId, ...settings });
          add(totals.theirs, theirs);
          if (theirs.unresolved) notes.push(`${diagram.name}: ${theirs.unresolved} of Mermaid's edges could not be matched to their ends`);
          // Different counts mean one side dropped or invented something: the figures then
          // do not compare like with like.
          if (theirs.nodes !== ours.nodes || theirs.edges !== ours.edges)
            notes.push(`${diagram.name}: Mermaid draws ${theirs.nodes} nodes and ${theirs.edges} edges`);
        }
      }
      console.log(`${diagram.name.padEnd(16)} ${pad(ours.nodes, 5)} ${pad(ours.edges, 5)} | ours: ${figures(ours)}` +
                  (o.mermaidJs ? ` | Mermaid: ${figures(theirs)}` : ''));
      if (o.details) {
        for (const [who, m] of [['ours', ours], ['Mermaid', theirs]]) {
          if (!m) continue;
          for (const line of m.through) console.log(`    ${who}: ${line}`);
          for (const line of m.crossings) console.log(`    ${who}: cross ${line}`);
        }
      }
    }
    const sum = (s) => `${pad(s.through, 5)} ${pad(s.crossings, 5)} ${pad(`${(s.area / 1e6).toFixed(2)}Mpx2`, 11)} ${pad(Math.round(s.length), 8)}`;
    console.log(`${'total'.padEnd(16)} ${''.padEnd(11)} | ours: ${sum(totals.ours)}${o.mermaidJs ? ` | Mermaid: ${sum(totals.theirs)}` : ''}`);
    for (const note of notes) console.log(`note: ${note}`);
  } catch (e) {
    console.error(`layout yardstick: ${e.message}`);
    failed = true;
  } finally {
    await browser.close();
    rmSync(host, { recursive: true, force: true });
  }
  process.exit(failed ? 1 : 0);
}

if (!existsSync(kChromium)) {
  console.error(`layout yardstick: ${kChromium} is missing`);
  process.exit(1);
}
await main();
