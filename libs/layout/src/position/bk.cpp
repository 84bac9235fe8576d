// Horizontal coordinates after Brandes and Koepf, "Fast and simple horizontal coordinate
// assignment" (2001).
//
// Four alignments are built: each node joins the block of its median neighbour on the rank above
// (or below), scanning ranks left to right (or right to left), unless that would cross an edge
// already aligned or a chain segment between two chain points (type-1 conflicts, which keep long
// edges straight). Each alignment is compacted: blocks are placed as far left as the spacing
// allows, in topological order of the "is left of" relation between blocks, then moved right
// towards their right neighbours where there is room. The four results are aligned to the
// narrowest and each node takes the mean of its two median candidates.
#include <algorithm>
#include <array>
#include <limits>

#include "position/position.h"

namespace nimbet::layout::detail {
namespace {

bool is_line(const WorkNode& node) {
  return node.kind == NodeKind::Chain || node.kind == NodeKind::Label;
}

// Neighbours on one side of every node, sorted by order, side by side in one array, each with a
// mark for a segment in type-1 conflict.
struct Side {
  std::vector<std::uint32_t> start, node;
  std::vector<bool> conflict;
  std::uint32_t begin(std::uint32_t v) const { return start[v]; }
  std::uint32_t size(std::uint32_t v) const { return start[v + 1] - start[v]; }
};

struct Frame {
  const WorkGraph& g;
  Side up, down;
  // What the scans read of every node, side by side: the nodes themselves are large.
  std::vector<std::uint32_t> order, width;  // position in its rank, and the rank's size
  std::vector<bool> line;                   // a chain point or label

  explicit Frame(const WorkGraph& graph)
      : g(graph), order(graph.nodes.size()), width(graph.nodes.size()), line(graph.nodes.size()),
        left_of_(graph.nodes.size(), kNone), right_of_(graph.nodes.size(), kNone) {
    const std::size_t n = g.nodes.size();
    for (std::uint32_t v = 0; v < n; ++v) {
      order[v] = g.nodes[v].order;
      width[v] = static_cast<std::uint32_t>(g.layers[static_cast<std::size_t>(g.nodes[v].rank)].size());
      line[v] = is_line(g.nodes[v]);
    }
    for (const auto& layer : g.layers)
      for (std::size_t i = 0; i + 1 < layer.size(); ++i) {
        right_of_[layer[i]] = layer[i + 1];
        left_of_[layer[i + 1]] = layer[i];
      }
    for (Side* side : {&up, &down}) {
      side->start.assign(n + 1, 0);
      side->node.resize(g.edges.size());
      side->conflict.assign(g.edges.size(), false);
    }
    for (const WorkEdge& e : g.edges) {
      ++down.start[e.source + 1];
      ++up.start[e.target + 1];
    }
    for (std::size_t v = 0; v < n; ++v) {
      down.start[v + 1] += down.start[v];
      up.start[v + 1] += up.start[v];
    }
    {
      std::vector<std::uint32_t> down_fill(down.start.begin(), down.start.end() - 1);
      std::vector<std::uint32_t> up_fill(up.start.begin(), up.start.end() - 1);
      for (const WorkEdge& e : g.edges) {
        down.node[down_fill[e.source]++] = e.target;
        up.node[up_fill[e.target]++] = e.source;
      }
    }
    for (Side* side : {&up, &down})
      for (std::uint32_t v = 0; v < n; ++v)
        if (side->size(v) > 1)
          std::sort(side->node.begin() + side->start[v], side->node.begin() + side->start[v + 1],
                    [&](std::uint32_t a, std::uint32_t b) { return before(a, b); });
    mark_conflicts();
  }

  bool before(std::uint32_t a, std::uint32_t b) const {
    return order[a] < order[b] || (order[a] == order[b] && a < b);
  }

  // A non-chain segment that crosses a segment between two chain points is marked, so that the
  // alignment never straightens it at the chain's expense. The mark is set on the segment's entry
  // below (in up) and on its entries above (in down; parallel edges have one each).
  void mark_conflicts() {
    for (std::size_t r = 0; r + 1 < g.layers.size(); ++r) {
      const auto& upper = g.layers[r];
      const auto& lower = g.layers[r + 1];
      if (upper.empty()) continue;
      std::uint32_t k0 = 0;
      std::size_t scan = 0;
      for (std::size_t l1 = 0; l1 < lower.size(); ++l1) {
        const std::uint32_t v = lower[l1];
        std::uint32_t inner = kNone;
        if (line[v])
          for (std::uint32_t i = up.begin(v); i < up.begin(v) + up.size(v); ++i)
            if (line[up.node[i]]) inner = up.node[i];
        if (inner == kNone && l1 + 1 != lower.size()) continue;
        const std::uint32_t k1 =
            inner != kNone ? order[inner] : static_cast<std::uint32_t>(upper.size() - 1);
        for (; scan <= l1; ++scan) {
          const std::uint32_t w = lower[scan];
          for (std::uint32_t i = up.begin(w); i < up.begin(w) + up.size(w); ++i) {
            const std::uint32_t u = up.node[i];
            const std::uint32_t k = order[u];
            if ((k < k0 || k > k1) && !(line[u] && line[w])) up.conflict[i] = true;
          }
        }
        k0 = k1;
      }
    }
    for (std::uint32_t w = 0; w < g.nodes.size(); ++w)
      for (std::uint32_t i = up.begin(w); i < up.begin(w) + up.size(w); ++i) {
        if (!up.conflict[i]) continue;
        const std::uint32_t u = up.node[i];
        const auto first = down.node.begin() + down.begin(u);
        const auto last = first + down.size(u);
        for (auto it = std::lower_bound(first, last, w,
                                        [&](std::uint32_t a, std::uint32_t b) { return before(a, b); });
             it != last && *it == w; ++it)
          down.conflict[static_cast<std::size_t>(it - down.node.begin())] = true;
      }
  }

  // One of the four alignments, compacted. `from_below` aligns with neighbours on the rank below;
  // `from_right` scans ranks right to left and mirrors x.
  std::vector<double> place(bool from_below, bool from_right) {
    const std::size_t n = g.nodes.size();
    std::vector<std::uint32_t>& root = root_;
    std::vector<std::uint32_t>& align = align_;
    root.resize(n);
    align.resize(n);
    for (std::uint32_t v = 0; v < n; ++v) root[v] = align[v] = v;
    auto mirrored = [&](std::uint32_t v) -> std::int64_t {
      return from_right ? static_cast<std::int64_t>(width[v]) - 1 - order[v] : order[v];
    };
    const std::size_t ranks = g.layers.size();
    for (std::size_t step = 0; step < ranks; ++step) {
      const auto& layer = g.layers[from_below ? ranks - 1 - step : step];
      std::int64_t reached = -1;
      for (std::size_t i = 0; i < layer.size(); ++i) {
        const std::uint32_t v = layer[from_right ? layer.size() - 1 - i : i];
        const Side& side = from_below ? down : up;
        const std::uint32_t d = side.size(v);
        if (d == 0) continue;
        for (std::uint32_t m : {(d - 1) / 2, d / 2}) {
          if (align[v] != v) break;
          // Scanning from the right takes the medians in mirrored order.
          const std::uint32_t at = side.begin(v) + (from_right ? d - 1 - m : m);
          const std::uint32_t u = side.node[at];
          if (side.conflict[at] || reached >= mirrored(u)) continue;
          align[u] = v;
          root[v] = root[u];
          align[v] = root[v];
          reached = mirrored(u);
        }
      }
    }
    // Block graph: an edge from the block of each node to the block of its next neighbour in scan
    // order, as long as the spacing between the two. The edges are not stored: a block's are found
    // by walking its members (align links them in a ring). Each block's coordinate is a longest
    // path, the same whatever topological order computes it.
    const std::vector<std::uint32_t>& next = from_right ? left_of_ : right_of_;
    auto distance = [&](std::uint32_t v, std::uint32_t w) {
      return from_right ? gap_after_[w] : gap_after_[v];
    };
    std::vector<std::uint32_t>& pending = pending_;
    pending.assign(n, 0);
    for (std::uint32_t v = 0; v < n; ++v)
      if (next[v] != kNone) ++pending[root[next[v]]];
    std::vector<std::uint32_t>& topological = topological_;
    topological.clear();
    for (std::uint32_t v = 0; v < n; ++v)
      if (root[v] == v && pending[v] == 0) topological.push_back(v);
    std::vector<double> xs(n, 0);
    for (std::size_t head = 0; head < topological.size(); ++head) {
      const std::uint32_t b = topological[head];
      std::uint32_t v = b;
      do {
        const std::uint32_t w = next[v];
        if (w != kNone) {
          const std::uint32_t to = root[w];
          xs[to] = std::max(xs[to], xs[b] + distance(v, w));
          if (--pending[to] == 0) topological.push_back(to);
        }
        v = align[v];
      } while (v != b);
    }
    constexpr double kInf = std::numeric_limits<double>::infinity();
    for (auto it = topological.rbegin(); it != topological.rend(); ++it) {
      const std::uint32_t b = *it;
      double limit = kInf;
      std::uint32_t v = b;
      do {
        const std::uint32_t w = next[v];
        if (w != kNone) limit = std::min(limit, xs[root[w]] - distance(v, w));
        v = align[v];
      } while (v != b);
      if (limit != kInf) xs[b] = std::max(xs[b], limit);
    }
    std::vector<double> x(n);
    for (std::uint32_t v = 0; v < n; ++v) x[v] = from_right ? -xs[root[v]] : xs[root[v]];
    return x;
  }

  std::vector<double> gap_after_;

 private:
  // Each node's neighbours on its rank, or kNone at either end.
  std::vector<std::uint32_t> left_of_, right_of_;
  // Working arrays of place(), kept for the next alignment.
  std::vector<std::uint32_t> root_, align_, pending_, topological_;
};

}  // namespace

std::vector<double> brandes_koepf(const WorkGraph& g, const std::vector<double>& gap_after) {
  Frame frame(g);
  frame.gap_after_ = gap_after;
  std::array<std::vector<double>, 4> xs;
  std::array<double, 4> low{}, high{};
  std::size_t narrowest = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    xs[k] = frame.place(k >= 2, k % 2 == 1);
    low[k] = std::numeric_limits<double>::infinity();
    high[k] = -std::numeric_limits<double>::infinity();
    for (std::size_t v = 0; v < g.nodes.size(); ++v) {
      low[k] = std::min(low[k], xs[k][v] - g.nodes[v].left);
      high[k] = std::max(high[k], xs[k][v] + g.nodes[v].right);
    }
    if (high[k] - low[k] < high[narrowest] - low[narrowest]) narrowest = k;
  }
  for (std::size_t k = 0; k < 4; ++k) {
    const double shift = k % 2 == 1 ? high[narrowest] - high[k] : low[narrowest] - low[k];
    for (double& value : xs[k]) value += shift;
  }
  std::vector<double> x(g.nodes.size(), 0);
  for (std::size_t v = 0; v < g.nodes.size(); ++v) {
    // The two middle candidates of four: the larger of the pairs' minima and the smaller of their
    // maxima.
    const double low_pair = std::max(std::min(xs[0][v], xs[1][v]), std::min(xs[2][v], xs[3][v]));
    const double high_pair = std::min(std::max(xs[0][v], xs[1][v]), std::max(xs[2][v], xs[3][v]));
    x[v] = (low_pair + high_pair) / 2;
  }
  return x;
}

}  // namespace nimbet::layout::detail
