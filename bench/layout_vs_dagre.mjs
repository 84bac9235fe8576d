// Lays out the graphs that layout_export writes with npm dagre (same rank direction and
// separations) and prints, for both layouts, the edge crossings and the drawing's area, and the
// CPU time per layout. Crossings are counted the same way for both: pairs of route segments of
// different edges that cross properly (touching at an end does not count).
//   node bench/layout_vs_dagre.mjs DAGRE_DIR < export.jsonl
import { createRequire } from "node:module";
import { readFileSync } from "node:fs";

const require = createRequire(import.meta.url);
const dagre = require(`${process.argv[2]}/node_modules/dagre`);

function segmentsOf(routes) {
  const segments = [];
  routes.forEach((points, edge) => {
    for (let i = 0; i + 1 < points.length; ++i) segments.push([edge, points[i], points[i + 1]]);
  });
  return segments;
}

function orientation(a, b, c) {
  const v = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
  return Math.abs(v) < 1e-9 ? 0 : Math.sign(v);
}

function crossings(routes) {
  const segments = segmentsOf(routes).map(([edge, a, b]) => ({
    edge, a, b, left: Math.min(a.x, b.x), right: Math.max(a.x, b.x),
    top: Math.min(a.y, b.y), bottom: Math.max(a.y, b.y),
  }));
  segments.sort((s, t) => s.left - t.left);
  let count = 0;
  for (let i = 0; i < segments.length; ++i) {
    const s = segments[i];
    for (let j = i + 1; j < segments.length && segments[j].left <= s.right; ++j) {
      const t = segments[j];
      if (s.edge === t.edge || t.top > s.bottom || t.bottom < s.top) continue;
      const o1 = orientation(s.a, s.b, t.a), o2 = orientation(s.a, s.b, t.b);
      const o3 = orientation(t.a, t.b, s.a), o4 = orientation(t.a, t.b, s.b);
      if (o1 * o2 < 0 && o3 * o4 < 0) ++count;
    }
  }
  return count;
}

function cpuMs() {
  const u = process.cpuUsage();
  return (u.user + u.system) / 1000;
}

function dagreLayout(item) {
  let g;
  let runs = 0;
  const start = cpuMs();
  do {
    g = new dagre.graphlib.Graph({ multigraph: true });
    g.setGraph({ rankdir: "TB", nodesep: item.nodesep, edgesep: item.edgesep, ranksep: item.ranksep });
    item.nodes.forEach(([w, h], i) => g.setNode(String(i), { width: w, height: h }));
    item.edges.forEach(([s, t, minlen, weight, lw, lh], i) =>
      g.setEdge(String(s), String(t), { minlen, weight, width: lw, height: lh, labelpos: "c" }, String(i)));
    dagre.layout(g);
    ++runs;
  } while (cpuMs() - start < 200 && runs < 50);
  const ms = (cpuMs() - start) / runs;
  const routes = item.edges.map(([s, t], i) => g.edge({ v: String(s), w: String(t), name: String(i) }).points);
  return { ms, width: g.graph().width, height: g.graph().height, routes };
}

const lines = readFileSync(0, "utf8").split("\n").filter((line) => line.trim() !== "");
const rows = [];
let ourCrossings = 0, theirCrossings = 0;
for (const line of lines) {
  const item = JSON.parse(line);
  const ourRoutes = item.ours.routes.map((flat) => {
    const points = [];
    for (let i = 0; i < flat.length; i += 2) points.push({ x: flat[i], y: flat[i + 1] });
    return points;
  });
  const theirs = dagreLayout(item);
  const ours = { ms: item.ours.ms, crossings: crossings(ourRoutes), area: item.ours.width * item.ours.height };
  const peer = { ms: theirs.ms, crossings: crossings(theirs.routes), area: theirs.width * theirs.height };
  ourCrossings += ours.crossings;
  theirCrossings += peer.crossings;
  rows.push([item.name, item.nodes.length, item.edges.length, ours.crossings, peer.crossings,
             (ours.area / peer.area).toFixed(3), ours.ms.toFixed(2), peer.ms.toFixed(2)]);
}
const header = ["graph", "nodes", "edges", "crossings (ours)", "crossings (dagre)", "area ours/dagre",
                "ms (ours)", "ms (dagre)"];
console.log("| " + header.join(" | ") + " |");
console.log("|" + header.map(() => "---").join("|") + "|");
for (const row of rows) console.log("| " + row.join(" | ") + " |");
console.log(`total crossings: ours ${ourCrossings}, dagre ${theirCrossings}`);
