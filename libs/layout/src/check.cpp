/*
 * Returns a message for the first failed check, in a fixed order: entry counts, the drawing's
 * size, node boxes and sizes, cluster boxes inside the drawing, each edge's points, ends and
 * label, route points against other nodes, overlaps among node and label boxes, and finally
 * cluster membership and cluster overlaps. Edge ends are resolved by edge_end and end_box in the
 * same way for the outline checks and the pass-through check. Cluster membership comes from
 * walking parent links. Every comparison allows a slack eps taken from the drawing's size.
 */
#include "nimbet/layout/check.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace nimbet::layout {
namespace {

std::string n(std::size_t value) { return std::to_string(value); }

// Two boxes overlap only when they share more than eps on both axes, so touching boxes pass. With
// a at x 0 and width 10, b at x 9.5, and eps 1, the test 9.5 < 10 - 1 fails, so they do not
// overlap.
bool overlaps(const Rect& a, const Rect& b, double eps) {
  return a.x < b.x + b.width - eps && b.x < a.x + a.width - eps && a.y < b.y + b.height - eps &&
         b.y < a.y + a.height - eps;
}

// The inner box may reach past each side of the outer box by up to eps.
bool contains(const Rect& outer, const Rect& inner, double eps) {
  return inner.x >= outer.x - eps && inner.y >= outer.y - eps &&
         inner.x + inner.width <= outer.x + outer.width + eps &&
         inner.y + inner.height <= outer.y + outer.height + eps;
}

// True when the point lies within eps of one of the four border lines and within the box widened
// by eps. Corners count, but points on a border line's extension beyond the box do not.
bool on_outline(const Rect& r, Point p, double eps) {
  const bool inside_x = p.x >= r.x - eps && p.x <= r.x + r.width + eps;
  const bool inside_y = p.y >= r.y - eps && p.y <= r.y + r.height + eps;
  const bool on_vertical = std::abs(p.x - r.x) <= eps || std::abs(p.x - r.x - r.width) <= eps;
  const bool on_horizontal = std::abs(p.y - r.y) <= eps || std::abs(p.y - r.y - r.height) <= eps;
  return inside_x && inside_y && (on_vertical || on_horizontal);
}

// True when c is outer itself or any cluster around it. A top-level item, with no cluster, is held
// by none.
bool holds(const Graph& graph, std::size_t outer, std::optional<ClusterId> c) {
  for (; c; c = graph.clusters[c->index].parent)
    if (c->index == outer) return true;
  return false;
}

// An edge's end: a node, or a cluster's box. Between a cluster and something inside it, the
// cluster's end is its first node, and nothing when the cluster holds no node.
struct End {
  std::optional<std::size_t> node;
  std::optional<std::size_t> cluster;
};

// A node end is its node. A cluster end stands for its box unless one end's cluster lies in the
// other end's cluster (the same cluster counts), checked from both sides. In that case it becomes
// the lowest-indexed node the cluster holds at any depth, or an empty End when the cluster holds
// no node.
End edge_end(const Graph& graph, const Edge& edge, bool source) {
  const auto& cluster = source ? edge.source_cluster : edge.target_cluster;
  if (!cluster) return {(source ? edge.source : edge.target).index, std::nullopt};
  auto inner = [&](bool end_is_source) -> std::optional<ClusterId> {
    const auto& c = end_is_source ? edge.source_cluster : edge.target_cluster;
    if (c) return c;
    return graph.nodes[(end_is_source ? edge.source : edge.target).index].cluster;
  };
  const bool nested = (edge.source_cluster && holds(graph, edge.source_cluster->index, inner(false))) ||
                      (edge.target_cluster && holds(graph, edge.target_cluster->index, inner(true)));
  if (!nested) return {std::nullopt, cluster->index};
  for (std::size_t v = 0; v < graph.nodes.size(); ++v)
    if (holds(graph, cluster->index, graph.nodes[v].cluster)) return {v, std::nullopt};
  return {};
}

// An empty End gives no box, so the outline check for that end is skipped.
std::optional<Rect> end_box(const Layout& result, const End& end) {
  if (end.node) return result.nodes[*end.node];
  if (end.cluster) return result.clusters[*end.cluster];
  return std::nullopt;
}

// Points within eps of the border do not count as inside, so a route that starts on an outline or
// grazes a node passes.
bool strictly_inside(const Rect& r, Point p, double eps) {
  return p.x > r.x + eps && p.x < r.x + r.width - eps && p.y > r.y + eps &&
         p.y < r.y + r.height - eps;
}

}  // namespace

std::optional<std::string> find_violation(const Graph& graph, const Layout& result,
                                          double tolerance) {
  if (result.nodes.size() != graph.nodes.size() || result.clusters.size() != graph.clusters.size() ||
      result.edges.size() != graph.edges.size())
    return "the layout does not have one entry per node, cluster and edge";
  // The slack scales with the larger side. A tolerance of 1e-9 on a 1000 by 400 drawing gives eps
  // 1e-6, and a drawing of size zero falls back to 1e-9.
  const double eps = std::max(1e-9, tolerance * std::max(result.size.width, result.size.height));
  if (!std::isfinite(result.size.width) || !std::isfinite(result.size.height) ||
      result.size.width < 0 || result.size.height < 0)
    return "the drawing's size is not finite and non-negative";
  auto within = [&](double x, double y) {
    return std::isfinite(x) && std::isfinite(y) && x >= -eps && y >= -eps &&
           x <= result.size.width + eps && y <= result.size.height + eps;
  };
  // Both corners must lie in the drawing, which covers the whole box when its width and height are
  // non-negative.
  auto box_within = [&](const Rect& r) {
    return within(r.x, r.y) && within(r.x + r.width, r.y + r.height);
  };
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const Rect& r = result.nodes[i];
    if (!box_within(r)) return "node " + n(i) + " lies outside the drawing";
    if (std::abs(r.width - graph.nodes[i].size.width) > eps ||
        std::abs(r.height - graph.nodes[i].size.height) > eps)
      return "node " + n(i) + " does not keep its size";
  }
  for (std::size_t i = 0; i < graph.clusters.size(); ++i)
    if (!box_within(result.clusters[i])) return "cluster " + n(i) + " lies outside the drawing";

  // Boxes that must not overlap: nodes and labels.
  struct Box {
    Rect rect;
    std::string name;
  };
  std::vector<Box> boxes;
  // Node boxes go in first, and each label is appended as its edge is checked, so the overlap
  // sweep below compares both kinds together.
  for (std::size_t i = 0; i < graph.nodes.size(); ++i)
    boxes.push_back({result.nodes[i], "node " + n(i)});
  for (std::size_t i = 0; i < graph.edges.size(); ++i) {
    const Edge& edge = graph.edges[i];
    const EdgeRoute& route = result.edges[i];
    // This is checked first because the outline checks read the first and last points.
    if (route.points.size() < 2) return "edge " + n(i) + " has fewer than two points";
    for (const Point& p : route.points)
      if (!within(p.x, p.y)) return "edge " + n(i) + " leaves the drawing";
    const End source_end = edge_end(graph, edge, true), target_end = edge_end(graph, edge, false);
    const auto source = end_box(result, source_end);
    const auto target = end_box(result, target_end);
    if (source && !on_outline(*source, route.points.front(), eps))
      return "edge " + n(i) + " does not start on its source's outline";
    if (target && !on_outline(*target, route.points.back(), eps))
      return "edge " + n(i) + " does not end on its target's outline";
    if (edge.label.has_value() != route.label.has_value())
      return "edge " + n(i) + (edge.label ? " lost its label" : " has a label it was not given");
    if (route.label) {
      if (!box_within(*route.label)) return "the label of edge " + n(i) + " lies outside the drawing";
      if (std::abs(route.label->width - edge.label->width) > eps ||
          std::abs(route.label->height - edge.label->height) > eps)
        return "the label of edge " + n(i) + " does not keep its size";
      boxes.push_back({*route.label, "the label of edge " + n(i)});
    }
  }
  // No route point lies inside a node that is not one of the route's ends. Nodes do not overlap, so
  // only those starting at most the widest node's width to the left of a point can hold it.
  {
    std::vector<std::size_t> by_x(graph.nodes.size());
    double widest = 0;
    for (std::size_t v = 0; v < by_x.size(); ++v) {
      by_x[v] = v;
      widest = std::max(widest, result.nodes[v].width);
    }
    std::sort(by_x.begin(), by_x.end(),
              [&](std::size_t a, std::size_t b) { return result.nodes[a].x < result.nodes[b].x; });
    for (std::size_t i = 0; i < graph.edges.size(); ++i) {
      const End ends[] = {edge_end(graph, graph.edges[i], true), edge_end(graph, graph.edges[i], false)};
      for (const Point& p : result.edges[i].points) {
        // The scan starts at the first node whose left side is at least p.x minus the widest width
        // and runs while the left side is below p.x. With widest 100 and p.x 250, only nodes whose
        // left side lies in [150, 250) are tested.
        auto it = std::lower_bound(by_x.begin(), by_x.end(), p.x - widest, [&](std::size_t v, double x) {
          return result.nodes[v].x < x;
        });
        for (; it != by_x.end() && result.nodes[*it].x < p.x; ++it) {
          // Only node ends are skipped. A cluster end carries no node, so it exempts none.
          if (*it == ends[0].node || *it == ends[1].node) continue;
          if (strictly_inside(result.nodes[*it], p, eps))
            return "edge " + n(i) + " runs through node " + n(*it) + ", which is not one of its ends";
        }
      }
    }
  }

  // Sweep by left side so that dense drawings cost far less than all pairs.
  std::vector<std::size_t> by_left(boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) by_left[i] = i;
  std::sort(by_left.begin(), by_left.end(),
            [&](std::size_t a, std::size_t b) { return boxes[a].rect.x < boxes[b].rect.x; });
  // The boxes are sorted by left side. Once a box starts at or beyond ra's right side minus eps,
  // neither it nor any later box can overlap ra, so the inner loop stops.
  for (std::size_t a = 0; a < by_left.size(); ++a) {
    const Rect& ra = boxes[by_left[a]].rect;
    for (std::size_t b = a + 1; b < by_left.size(); ++b) {
      const Rect& rb = boxes[by_left[b]].rect;
      if (rb.x >= ra.x + ra.width - eps) break;
      if (overlaps(ra, rb, eps))
        return boxes[by_left[a]].name + " overlaps " + boxes[by_left[b]].name;
    }
  }

  // Clusters: members of each, by walking up from every node and cluster.
  const std::size_t clusters = graph.clusters.size();
  auto inside = [&](std::optional<ClusterId> c, std::size_t ancestor) {
    for (; c; c = graph.clusters[c->index].parent)
      if (c->index == ancestor) return true;
    return false;
  };
  for (std::size_t c = 0; c < clusters; ++c) {
    const Rect& box = result.clusters[c];
    for (std::size_t v = 0; v < graph.nodes.size(); ++v) {
      // Membership includes nodes of nested clusters, so every ancestor's box must hold the node.
      const bool member = inside(graph.nodes[v].cluster, c);
      if (member && !contains(box, result.nodes[v], eps))
        return "cluster " + n(c) + " does not hold its node " + n(v);
      if (!member && overlaps(box, result.nodes[v], eps))
        return "cluster " + n(c) + " overlaps node " + n(v) + ", which is not its member";
    }
    // Each pair is tested once, with d after c. A pair where either cluster holds the other is
    // exempt from the overlap test.
    for (std::size_t d = c + 1; d < clusters; ++d) {
      const bool nested = inside(ClusterId{static_cast<std::uint32_t>(d)}, c);
      if (nested && !contains(box, result.clusters[d], eps))
        return "cluster " + n(c) + " does not hold its cluster " + n(d);
      if (!nested && !inside(ClusterId{static_cast<std::uint32_t>(c)}, d) &&
          overlaps(box, result.clusters[d], eps))
        return "clusters " + n(c) + " and " + n(d) + " overlap";
    }
  }
  return std::nullopt;
}

}  // namespace nimbet::layout
