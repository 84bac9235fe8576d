#include "graph_drawing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <tuple>
#include <utility>

#include "style.h"

namespace nimbet::mermaid {
namespace {

using layout::Point;
using layout::Rect;

// Uniform cubic B-spline through the route's points, clamped at both ends: the smooth curve
// whose control polygon is the route.
std::string basis_curve(const std::vector<Point>& points) {
  std::string d;
  // Routes of long edges have a point per rank; every point adds about three pairs of numbers.
  d.reserve(32 + 48 * points.size());
  auto pt = [&d](const char* command, double x, double y) {
    d += command;
    append_number(d, x);
    d += ' ';
    append_number(d, y);
  };
  pt("M ", points[0].x, points[0].y);
  if (points.size() == 2) {
    pt(" L ", points[1].x, points[1].y);
    return d;
  }
  const Point& p0 = points[0];
  const Point& p1 = points[1];
  pt(" L ", (5 * p0.x + p1.x) / 6, (5 * p0.y + p1.y) / 6);
  auto segment = [&](const Point& a, const Point& b, const Point& c) {
    pt(" C ", (2 * a.x + b.x) / 3, (2 * a.y + b.y) / 3);
    pt(" ", (a.x + 2 * b.x) / 3, (a.y + 2 * b.y) / 3);
    pt(" ", (a.x + 4 * b.x + c.x) / 6, (a.y + 4 * b.y + c.y) / 6);
  };
  for (std::size_t i = 2; i < points.size(); ++i) segment(points[i - 2], points[i - 1], points[i]);
  const Point& last = points.back();
  segment(points[points.size() - 2], last, last);
  pt(" L ", last.x, last.y);
  return d;
}

// The node boxes by where they start along the ranks' direction, so that a step between two ranks
// looks only at the boxes of the ranks it spans, not at every node of the drawing.
class BoxIndex {
 public:
  BoxIndex(const std::vector<Rect>& boxes, bool across) : boxes_(boxes), across_(across) {
    order_.resize(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) order_[i] = i;
    std::sort(order_.begin(), order_.end(), [&](std::size_t l, std::size_t r) {
      return std::pair(start(boxes_[l]), l) < std::pair(start(boxes_[r]), r);
    });
    starts_.reserve(order_.size());
    for (std::size_t i : order_) {
      starts_.push_back(start(boxes_[i]));
      longest_ = std::max(longest_, extent(boxes_[i]));
    }
  }
  bool across() const { return across_; }
  const Rect& box(std::size_t i) const { return boxes_[i]; }
  // Calls `visit` with the index of every box that reaches into (lo, hi) along the ranks.
  template <typename Visit>
  void each_between(double lo, double hi, Visit visit) const {
    auto at = std::upper_bound(starts_.begin(), starts_.end(), lo - longest_) - starts_.begin();
    for (auto k = static_cast<std::size_t>(at); k < order_.size() && starts_[k] < hi; ++k) {
      const Rect& r = boxes_[order_[k]];
      if (start(r) + extent(r) > lo) visit(order_[k]);
    }
  }

 private:
  double start(const Rect& r) const { return across_ ? r.x : r.y; }
  double extent(const Rect& r) const { return across_ ? r.width : r.height; }
  const std::vector<Rect>& boxes_;
  bool across_;
  std::vector<std::size_t> order_;
  std::vector<double> starts_;
  double longest_ = 0;
};

// A stretch along the ranks' direction that no box covers, and the middle where a line turns.
struct ClearStretch {
  double from = 0, until = 0;
  double middle() const { return (from + until) / 2; }
};

// Where a line from `a` to `b` may turn across the ranks: the widest stretch between them, along
// the ranks' direction, that no box other than `skip_from` and `skip_to` covers at a height the
// line passes. Nothing when every stretch is covered.
std::optional<ClearStretch> clear_turn(Point a, Point b, const BoxIndex& boxes,
                                       std::size_t skip_from, std::size_t skip_to) {
  const bool across = boxes.across();
  const double lo = std::min(across ? a.x : a.y, across ? b.x : b.y);
  const double hi = std::max(across ? a.x : a.y, across ? b.x : b.y);
  const double low_side = std::min(across ? a.y : a.x, across ? b.y : b.x);
  const double high_side = std::max(across ? a.y : a.x, across ? b.y : b.x);
  std::vector<std::pair<double, double>> covered;
  boxes.each_between(lo, hi, [&](std::size_t i) {
    if (i == skip_from || i == skip_to) return;
    const Rect& r = boxes.box(i);
    const double start = across ? r.x : r.y, end = start + (across ? r.width : r.height);
    const double side_start = across ? r.y : r.x, side_end = side_start + (across ? r.height : r.width);
    if (side_end <= low_side || side_start >= high_side) return;
    covered.emplace_back(start, end);
  });
  std::sort(covered.begin(), covered.end());
  double best = -1, free_from = lo;
  ClearStretch stretch;
  auto consider = [&](double until) {
    if (until - free_from > best) {
      best = until - free_from;
      stretch = {free_from, until};
    }
  };
  for (const auto& [start, end] : covered) {
    if (start > free_from) consider(start);
    free_from = std::max(free_from, end);
  }
  if (hi > free_from) consider(hi);
  if (best <= 0) return std::nullopt;
  return stretch;
}

// Whether the segment from `a` to `b` passes through a box other than the two skipped.
bool crosses_a_box(Point a, Point b, const BoxIndex& boxes, std::size_t skip_from,
                   std::size_t skip_to) {
  const double lo = std::min(boxes.across() ? a.x : a.y, boxes.across() ? b.x : b.y);
  const double hi = std::max(boxes.across() ? a.x : a.y, boxes.across() ? b.x : b.y);
  bool crossed = false;
  boxes.each_between(lo, hi, [&](std::size_t i) {
    if (crossed || i == skip_from || i == skip_to) return;
    const Rect& r = boxes.box(i);
    // Liang-Barsky clipping of the segment against the box.
    double t0 = 0, t1 = 1;
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x - r.x, r.x + r.width - a.x, a.y - r.y, r.y + r.height - a.y};
    bool outside = false;
    for (int k = 0; k < 4 && !outside; ++k) {
      if (p[k] == 0) {
        outside = q[k] <= 0;
      } else {
        const double t = q[k] / p[k];
        if (p[k] < 0)
          t0 = std::max(t0, t);
        else
          t1 = std::min(t1, t);
        outside = t0 >= t1;
      }
    }
    crossed = !outside;
  });
  return crossed;
}

// The route with turns across the ranks between its points: at every step (`all`), or only where
// the straight step would pass through a box that is not one of the edge's ends. A step turns where
// the gap between the two points is clear of boxes; a step with no clear place stays straight.
// A run across the ranks that a route turns into: points `at` and `at + 1` of the route, in the
// clear stretch it was placed in.
struct CrossRun {
  std::size_t edge = 0;
  std::size_t at = 0;
  ClearStretch stretch;
};

std::vector<Point> with_turns(const std::vector<Point>& points, bool all, const BoxIndex& boxes,
                              std::size_t skip_from, std::size_t skip_to, std::size_t edge,
                              std::vector<CrossRun>& runs) {
  const bool across = boxes.across();
  constexpr double kAligned = 0.5;  // closer than this counts as one line
  std::vector<Point> out;
  out.reserve(3 * points.size());
  out.push_back(points[0]);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point& a = points[i - 1];
    const Point& b = points[i];
    const bool bends = std::abs(a.x - b.x) > kAligned && std::abs(a.y - b.y) > kAligned;
    if (bends && (all || crosses_a_box(a, b, boxes, skip_from, skip_to))) {
      if (const auto stretch = clear_turn(a, b, boxes, skip_from, skip_to)) {
        const double turn = stretch->middle();
        runs.push_back(CrossRun{edge, out.size(), *stretch});
        if (across) {
          out.push_back({turn, a.y});
          out.push_back({turn, b.y});
        } else {
          out.push_back({a.x, turn});
          out.push_back({b.x, turn});
        }
      }
    }
    out.push_back(b);
  }
  return out;
}

// Edges that leave or reach one side of a node at one point run on top of each other until they
// turn apart, and ends in the wrong order cross just outside the node. The ends on each side of a
// node take the ports the layout gave them in the order of where the edges head after their first
// turn, so that the branches do not cross, and ends that share a port are set a few units apart.
// Edges that run straight from end to end keep their place.
void spread_ports(std::vector<std::vector<Point>>& routes, const GraphDrawing& graph,
                  const std::vector<Rect>& boxes, bool across) {
  constexpr double kPortSpacing = 5;
  constexpr double kPortShare = 0.6;  // of the side that a crowd of ports may take
  constexpr double kSameLine = 0.01;
  constexpr double kSamePort = 0.5;
  auto along = [across](const Point& p) { return across ? p.x : p.y; };
  auto side = [across](const Point& p) { return across ? p.y : p.x; };
  struct End {
    std::size_t edge;
    bool at_start;
    std::size_t last;  // the points up to here (from the end in question) share the port's line
    double heading;    // where the edge goes after its first turn
  };
  // Ends by box and by the side they meet it on (towards higher values along the ranks or lower).
  std::map<std::pair<std::size_t, bool>, std::vector<End>> groups;
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& route = routes[e];
    const auto& edge = graph.edges[e];
    if (route.size() < 3 || (edge.curve != EdgeCurve::Rounded && edge.curve != EdgeCurve::Step)) continue;
    for (const bool at_start : {true, false}) {
      const GraphEnd& end = at_start ? edge.from : edge.to;
      if (end.cluster) continue;
      auto point = [&](std::size_t k) -> const Point& { return at_start ? route[k] : route[route.size() - 1 - k]; };
      std::size_t last = 0;
      while (last + 1 < route.size() && std::abs(side(point(last + 1)) - side(point(0))) < kSameLine) ++last;
      if (last + 1 >= route.size()) continue;  // straight from end to end: it keeps its place
      const bool higher_side = along(point(1)) > along(point(0));
      groups[{end.index, higher_side}].push_back(End{e, at_start, last, side(point(last + 1))});
    }
  }
  std::vector<double> ports;
  for (auto& [key, ends] : groups) {
    if (ends.size() < 2) continue;
    const Rect& box = boxes[key.first];
    const Shape shape = graph.boxes[key.first].shape;
    const bool higher_side = key.second;
    ports.clear();
    for (const End& end : ends) {
      const auto& route = routes[end.edge];
      ports.push_back(side(end.at_start ? route.front() : route.back()));
    }
    std::sort(ports.begin(), ports.end());
    std::stable_sort(ends.begin(), ends.end(), [](const End& a, const End& b) { return a.heading < b.heading; });
    const double extent = across ? box.height : box.width;
    const double spacing =
        std::min(kPortSpacing, kPortShare * extent / static_cast<double>(ends.size() - 1));
    // Runs of ends at one port fan out around it.
    for (std::size_t begin = 0; begin < ports.size();) {
      std::size_t end = begin + 1;
      while (end < ports.size() && ports[end] - ports[begin] < kSamePort) ++end;
      const double shared = ports[begin];
      for (std::size_t k = begin; k < end; ++k)
        ports[k] = shared + (static_cast<double>(k - begin) - static_cast<double>(end - begin - 1) / 2) * spacing;
      begin = end;
    }
    for (std::size_t k = 0; k < ends.size(); ++k) {
      const double port = ports[k];
      auto& route = routes[ends[k].edge];
      for (std::size_t i = 0; i <= ends[k].last; ++i)
        (across ? route[ends[k].at_start ? i : route.size() - 1 - i].y
                : route[ends[k].at_start ? i : route.size() - 1 - i].x) = port;
      // The end itself moves onto the outline, met from the side of the box it leaves by.
      Point& tip = ends[k].at_start ? route.front() : route.back();
      const double box_side = across ? (higher_side ? box.x + box.width : box.x)
                                     : (higher_side ? box.y + box.height : box.y);
      tip = clip_to_outline(shape, box, across ? Point{box_side, port} : Point{port, box_side});
      (across ? tip.y : tip.x) = port;
    }
  }
}

// Runs across the ranks that turn in the same place would be drawn on top of each other (a fan of
// edges from one node shares one line, and nothing tells which branch goes where). Runs that share a
// turn get lanes of their own, side by side in their clear stretch, in the order that crosses the
// fewest of the others' runs: of a fan, the branch to the farthest target turns first.
void spread_runs(std::vector<std::vector<Point>>& routes, std::vector<CrossRun>& runs, bool across) {
  constexpr double kSameTurn = 0.5;     // turns closer than this share a place
  constexpr double kLaneSpacing = 10;   // between lanes, where the stretch has room
  constexpr std::size_t kMostLanes = 64;  // a larger crowd keeps its shared turn
  auto along = [across](const Point& p) { return across ? p.x : p.y; };
  auto side = [across](const Point& p) { return across ? p.y : p.x; };
  struct Lane {
    std::size_t run;
    double from_side, to_side;  // where the run starts and ends across the ranks
    bool arrives_low, leaves_low;  // whether the runs along the ranks before and after lie below
  };
  auto inside = [](double v, double a, double b) { return v > std::min(a, b) && v < std::max(a, b); };
  // The crossings between `first` turning nearer the low side and `second` beyond it.
  auto crossings = [&](const Lane& first, const Lane& second) {
    return int{second.arrives_low && inside(second.from_side, first.from_side, first.to_side)} +
           int{second.leaves_low && inside(second.to_side, first.from_side, first.to_side)} +
           int{!first.arrives_low && inside(first.from_side, second.from_side, second.to_side)} +
           int{!first.leaves_low && inside(first.to_side, second.from_side, second.to_side)};
  };
  std::sort(runs.begin(), runs.end(), [](const CrossRun& a, const CrossRun& b) {
    return std::tuple(a.stretch.middle(), a.edge, a.at) < std::tuple(b.stretch.middle(), b.edge, b.at);
  });
  std::vector<Lane> lanes;
  for (std::size_t begin = 0; begin < runs.size();) {
    std::size_t end = begin + 1;
    while (end < runs.size() && runs[end].stretch.middle() - runs[begin].stretch.middle() < kSameTurn) ++end;
    const std::size_t count = end - begin;
    if (count < 2 || count > kMostLanes) {
      begin = end;
      continue;
    }
    // Each run goes into the place among those already set that adds the fewest crossings.
    lanes.clear();
    double room = std::numeric_limits<double>::infinity();
    for (std::size_t r = begin; r < end; ++r) {
      const auto& route = routes[runs[r].edge];
      const std::size_t at = runs[r].at;
      const double turn = along(route[at]);
      const Lane lane{r, side(route[at]), side(route[at + 1]), along(route[at - 1]) < turn,
                      along(route[at + 2]) < turn};
      room = std::min(room, runs[r].stretch.until - runs[r].stretch.from);
      std::size_t best_place = 0;
      int best = std::numeric_limits<int>::max();
      for (std::size_t place = 0; place <= lanes.size(); ++place) {
        int total = 0;
        for (std::size_t k = 0; k < lanes.size(); ++k)
          total += k < place ? crossings(lanes[k], lane) : crossings(lane, lanes[k]);
        if (total < best) {
          best = total;
          best_place = place;
        }
      }
      lanes.insert(lanes.begin() + static_cast<std::ptrdiff_t>(best_place), lane);
    }
    const double spacing = std::min(kLaneSpacing, room / static_cast<double>(count + 1));
    const double middle = runs[begin].stretch.middle();
    for (std::size_t k = 0; k < count; ++k) {
      const double at_lane = middle + (static_cast<double>(k) - static_cast<double>(count - 1) / 2) * spacing;
      const CrossRun& run = runs[lanes[k].run];
      for (std::size_t i = run.at; i <= run.at + 1; ++i)
        (across ? routes[run.edge][i].x : routes[run.edge][i].y) = at_lane;
    }
    begin = end;
  }
}

// The route without the points that lie on the line between their neighbours: a drawing of
// straight segments looks the same without them, and a long edge has one per rank it passes.
void drop_collinear(std::vector<Point>& points) {
  constexpr double kOnLine = 0.01;  // the neighbours' cross product, per unit of their distance
  std::size_t kept = 1;
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Point& a = points[kept - 1];
    const Point& b = points[i];
    const Point& c = points[i + 1];
    const double cross = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    const double span = std::hypot(c.x - a.x, c.y - a.y);
    const bool between = (b.x - a.x) * (c.x - b.x) + (b.y - a.y) * (c.y - b.y) >= 0;
    if (std::abs(cross) <= kOnLine * span && between) continue;
    points[kept++] = b;
  }
  points[kept++] = points.back();
  points.resize(kept);
}

// A polyline through the points; with a radius, every corner becomes a quarter curve of at most
// that radius (less where a segment is too short for it).
std::string polyline(const std::vector<Point>& points, double radius) {
  std::string d;
  d.reserve(32 + 64 * points.size());
  auto pt = [&d](const char* command, Point p) {
    d += command;
    append_number(d, p.x);
    d += ' ';
    append_number(d, p.y);
  };
  pt("M ", points[0]);
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Point& a = points[i - 1];
    const Point& b = points[i];
    const Point& c = points[i + 1];
    const double in = std::hypot(b.x - a.x, b.y - a.y), out = std::hypot(c.x - b.x, c.y - b.y);
    const double r = std::min({radius, in / 2, out / 2});
    if (r <= 0) {
      pt(" L ", b);
      continue;
    }
    pt(" L ", Point{b.x - (b.x - a.x) / in * r, b.y - (b.y - a.y) / in * r});
    pt(" Q ", b);
    pt(" ", Point{b.x + (c.x - b.x) / out * r, b.y + (c.y - b.y) / out * r});
  }
  pt(" L ", points.back());
  return d;
}

// Moves the route's end at `end_index` back along its last segment by `length`, so that a marker
// drawn beyond the new end reaches the old one.
void shorten(std::vector<Point>& points, bool at_start, double length) {
  const std::size_t end = at_start ? 0 : points.size() - 1;
  const std::size_t next = at_start ? 1 : points.size() - 2;
  const double dx = points[end].x - points[next].x, dy = points[end].y - points[next].y;
  const double span = std::hypot(dx, dy);
  if (span <= 0) return;
  const double cut = std::min(length, span * 0.9);
  points[end].x -= dx / span * cut;
  points[end].y -= dy / span * cut;
}

// Where the segment from `outside` to the box's centre enters the box.
Point onto_box(const Rect& box, Point outside) {
  const Point c = box.center();
  const double dx = c.x - outside.x, dy = c.y - outside.y;
  double t = 0;
  if (dx != 0) {
    const double a = (box.x - outside.x) / dx, b = (box.x + box.width - outside.x) / dx;
    t = std::max(t, std::min(a, b));
  }
  if (dy != 0) {
    const double a = (box.y - outside.y) / dy, b = (box.y + box.height - outside.y) / dy;
    t = std::max(t, std::min(a, b));
  }
  t = std::min(t, 1.0);
  return {outside.x + dx * t, outside.y + dy * t};
}

std::string dashes(const std::vector<double>& values) {
  std::string out;
  for (double v : values) out += (out.empty() ? "" : " ") + format_number(v);
  return out;
}

}  // namespace

tl::expected<layout::Size, Failure> draw_graph(SvgDocument& document, const GraphDrawing& graph) {
  layout::Graph layout_graph;
  layout_graph.direction = graph.direction;

  // Clusters in declaration order: a parent is always declared before its children.
  std::vector<Size> title_sizes;
  for (const auto& cluster : graph.clusters) {
    const Size title = measure(cluster.title, cluster.title_font_size);
    title_sizes.push_back(title);
    std::optional<layout::ClusterId> parent;
    if (cluster.parent) parent = layout::ClusterId{static_cast<std::uint32_t>(*cluster.parent)};
    layout_graph.add_cluster(parent, layout::Size{title.width, title.height > 0 ? title.height + kClusterTitleGap : 0},
                             kClusterPadding, cluster.direction);
  }
  std::vector<std::optional<std::size_t>> cluster_of(graph.boxes.size());
  for (std::size_t s = 0; s < graph.clusters.size(); ++s)
    for (const auto box : graph.clusters[s].boxes) cluster_of[box] = s;

  const bool across_ranks_is_x = graph.direction == layout::RankDirection::TopBottom ||
                                 graph.direction == layout::RankDirection::BottomTop;
  for (std::size_t i = 0; i < graph.boxes.size(); ++i) {
    const auto& box = graph.boxes[i];
    const Size text = measure(box.label, box.font_size);
    std::optional<layout::ClusterId> cluster;
    if (cluster_of[i]) cluster = layout::ClusterId{static_cast<std::uint32_t>(*cluster_of[i])};
    layout::Size size = box.content_size
                            ? layout::Size{box.content_size->width, box.content_size->height}
                            : shape_size(box.shape, text, box.options);
    (across_ranks_is_x ? size.width : size.height) += 2 * box.side_room;
    layout_graph.add_node(size, cluster);
  }

  // A cluster with no box anywhere inside it gets an invisible placeholder, so that its box has
  // room for its title. Children come after their parents, so walking backwards sees them first.
  std::vector<bool> holds_box(graph.clusters.size(), false);
  for (std::size_t s = graph.clusters.size(); s-- > 0;) {
    const auto& cluster = graph.clusters[s];
    holds_box[s] = holds_box[s] || !cluster.boxes.empty();
    if (cluster.parent && holds_box[s]) holds_box[*cluster.parent] = true;
  }
  std::size_t placeholders = 0;
  for (std::size_t s = graph.clusters.size(); s-- > 0;) {
    if (holds_box[s]) continue;
    layout_graph.add_node(layout::Size{std::max(title_sizes[s].width, 40.0), 10.0},
                          layout::ClusterId{static_cast<std::uint32_t>(s)});
    ++placeholders;
    for (auto p = std::optional<std::size_t>(s); p && !holds_box[*p]; p = graph.clusters[*p].parent)
      holds_box[*p] = true;
  }
  // A graph with nothing in it is an empty drawing.
  if (placeholders + graph.boxes.size() == 0) return layout::Size{0, 0};

  std::vector<Size> edge_label_sizes;
  for (const auto& edge : graph.edges) {
    const Size text = measure(edge.label, edge.label_font_size);
    edge_label_sizes.push_back(text);
    std::optional<layout::Size> label;
    if (!edge.label.empty())
      label = layout::Size{text.width + 2 * kEdgeLabelPadding, text.height + 2 * kEdgeLabelPadding};
    // A cluster end is the cluster's box: the layout ranks the whole cluster by it and stops the
    // route at its border.
    layout::Edge link{{}, {}, edge.length, 1, label, std::nullopt, std::nullopt};
    const auto index = [](const GraphEnd& end) { return static_cast<std::uint32_t>(end.index); };
    if (edge.from.cluster)
      link.source_cluster = layout::ClusterId{index(edge.from)};
    else
      link.source = layout::NodeId{index(edge.from)};
    if (edge.to.cluster)
      link.target_cluster = layout::ClusterId{index(edge.to)};
    else
      link.target = layout::NodeId{index(edge.to)};
    layout_graph.edges.push_back(link);
  }

  const auto placed = layout::layout(layout_graph);
  if (!placed) return tl::unexpected(Error::TooLarge);

  SvgWriter& svg = document.body();
  const DiagramTheme& theme = document.theme();
  // Edge labels sit on an opaque backing: a line showing through would read as struck through.
  const Color label_backing = composite_over(theme.edge_label_background, theme.background);

  for (std::size_t s = 0; s < graph.clusters.size(); ++s) {
    const auto& cluster = graph.clusters[s];
    const Rect& box = placed->clusters[s];
    svg.group("cluster").attr("data-id", cluster.id).open();
    draw_shape(svg, Shape::Rectangle, box, cluster.paint);
    const double title_y = box.y + kClusterPadding + title_sizes[s].height / 2;
    draw_label(svg, cluster.title, box.x + box.width / 2, title_y, cluster.title_font_size,
               cluster.title_color);
    svg.end("g");
  }
  // The boxes the shapes take: the placed boxes without the room kept beside them.
  std::vector<Rect> shape_boxes(placed->nodes.begin(),
                                placed->nodes.begin() + static_cast<std::ptrdiff_t>(graph.boxes.size()));
  for (std::size_t i = 0; i < graph.boxes.size(); ++i) {
    if (across_ranks_is_x) {
      const double room = std::min(graph.boxes[i].side_room, shape_boxes[i].width / 2);
      shape_boxes[i].x += room;
      shape_boxes[i].width -= 2 * room;
    } else {
      const double room = std::min(graph.boxes[i].side_room, shape_boxes[i].height / 2);
      shape_boxes[i].y += room;
      shape_boxes[i].height -= 2 * room;
    }
  }
  // Each route's two ends and the point it heads for from each, before markers shorten it.
  struct RouteEnd {
    Point at;
    Point toward;
  };
  std::vector<std::optional<std::pair<RouteEnd, RouteEnd>>> route_ends(graph.edges.size());
  auto id_of = [&](const GraphEnd& end) -> const std::string& {
    return end.cluster ? graph.clusters[end.index].id : graph.boxes[end.index].id;
  };
  const BoxIndex node_index(placed->nodes, graph.direction == layout::RankDirection::LeftRight ||
                                               graph.direction == layout::RankDirection::RightLeft);

  // Every route first, with its turns; then the runs that share a turn are set apart; then each is
  // drawn.
  std::vector<std::vector<Point>> routes(graph.edges.size());
  std::vector<CrossRun> shared_runs;
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& edge = graph.edges[e];
    if (!edge.visible) continue;
    std::vector<Point> points = placed->edges[e].points;
    if (points.size() < 2) continue;
    // The layout ends a route on the box with its side room; the shape's own box comes first, as
    // not every shape's outline is a polygon that a clip can start from afar.
    auto clip = [&](std::size_t index, Point at) {
      const auto& box = shape_boxes[index];
      if (graph.boxes[index].side_room > 0) at = onto_box(box, at);
      return clip_to_outline(graph.boxes[index].shape, box, at);
    };
    if (!edge.from.cluster) points.front() = clip(edge.from.index, points.front());
    if (!edge.to.cluster) points.back() = clip(edge.to.index, points.back());
    {
      constexpr std::size_t kNoBox = static_cast<std::size_t>(-1);
      const bool orthogonal = edge.curve == EdgeCurve::Rounded || edge.curve == EdgeCurve::Step;
      std::vector<CrossRun> runs;
      points = with_turns(points, orthogonal, node_index,
                          edge.from.cluster ? kNoBox : edge.from.index,
                          edge.to.cluster ? kNoBox : edge.to.index, e, runs);
      if (orthogonal) shared_runs.insert(shared_runs.end(), runs.begin(), runs.end());
    }
    routes[e] = std::move(points);
  }
  spread_ports(routes, graph, shape_boxes, node_index.across());
  spread_runs(routes, shared_runs, node_index.across());
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& edge = graph.edges[e];
    std::vector<Point>& points = routes[e];
    if (points.size() < 2) continue;
    if (edge.curve != EdgeCurve::Basis) drop_collinear(points);
    route_ends[e] = {RouteEnd{points[0], points[1]}, RouteEnd{points.back(), points[points.size() - 2]}};
    if (edge.start) shorten(points, true, marker_length(*edge.start));
    if (edge.end) shorten(points, false, marker_length(*edge.end));
    std::string d;
    switch (edge.curve) {
      case EdgeCurve::Rounded: d = polyline(points, kEdgeCornerRadius); break;
      case EdgeCurve::Step:
      case EdgeCurve::Linear: d = polyline(points, 0); break;
      case EdgeCurve::Basis: d = basis_curve(points); break;
    }
    svg.group("edge").attr("data-from", id_of(edge.from)).attr("data-to", id_of(edge.to)).open();
    svg.start("path").attr("d", d).attr("fill", "none").attr("stroke", edge.stroke)
        .attr("stroke-width", edge.stroke_width);
    if (!edge.dash_array.empty()) svg.attr("stroke-dasharray", dashes(edge.dash_array));
    if (edge.start) svg.attr("marker-start", document.marker(*edge.start, edge.stroke));
    if (edge.end) svg.attr("marker-end", document.marker(*edge.end, edge.stroke));
    svg.empty().end("g");
  }

  for (std::size_t i = 0; i < graph.boxes.size(); ++i) {
    const auto& node = graph.boxes[i];
    const Rect& box = shape_boxes[i];
    svg.group("node").attr("data-id", node.id).open();
    draw_node(svg, node.shape, node.options, box, node.paint, node.label, node.font_size,
              node.text_color);
    if (node.draw_content) node.draw_content(svg, box);
    svg.end("g");
  }

  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& edge = graph.edges[e];
    const auto& label_box = placed->edges[e].label;
    if (edge.label.empty() || !label_box || !edge.visible) continue;
    const Point centre = label_box->center();
    const Size text = edge_label_sizes[e];
    svg.group("edge-label").attr("data-from", id_of(edge.from)).attr("data-to", id_of(edge.to)).open();
    svg.start("rect").attr("x", centre.x - text.width / 2 - kEdgeLabelPadding / 2)
        .attr("y", centre.y - text.height / 2).attr("width", text.width + kEdgeLabelPadding)
        .attr("height", text.height).attr("fill", label_backing).empty();
    draw_label(svg, edge.label, centre.x, centre.y, edge.label_font_size, edge.label_color);
    svg.end("g");
  }

  // End labels stand beside the line, past the marker, on the side a left turn from the line's
  // direction leads to, so that the two ends of one line take opposite sides.
  constexpr double kEndLabelAlong = 18.0;
  constexpr double kEndLabelAside = 4.0;
  for (std::size_t e = 0; e < graph.edges.size(); ++e) {
    const auto& edge = graph.edges[e];
    if (!route_ends[e]) continue;
    for (const bool at_start : {true, false}) {
      const Label& label = at_start ? edge.start_label : edge.end_label;
      if (label.empty()) continue;
      const RouteEnd& end = at_start ? route_ends[e]->first : route_ends[e]->second;
      const double dx = end.toward.x - end.at.x, dy = end.toward.y - end.at.y;
      const double span = std::hypot(dx, dy);
      if (span <= 0) continue;
      const Point along{dx / span, dy / span};
      const Point aside{along.y, -along.x};
      const Size text = measure(label, edge.end_label_font_size);
      // How far the text's box reaches along `aside` from its centre.
      const double reach = std::abs(aside.x) * text.width / 2 + std::abs(aside.y) * text.height / 2;
      const double centre_x = end.at.x + along.x * kEndLabelAlong + aside.x * (reach + kEndLabelAside);
      const double centre_y = end.at.y + along.y * kEndLabelAlong + aside.y * (reach + kEndLabelAside);
      svg.group("edge-end-label").attr("data-from", id_of(edge.from)).attr("data-to", id_of(edge.to))
          .attr("data-end", at_start ? "start" : "end").open();
      draw_label(svg, label, centre_x, centre_y, edge.end_label_font_size, edge.label_color);
      svg.end("g");
    }
  }

  return placed->size;
}

}  // namespace nimbet::mermaid
