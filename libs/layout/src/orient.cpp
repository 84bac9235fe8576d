// Orientation. Every other phase lays the graph out top to bottom; this one turns the result.
//
// run   pre:  nodes hold their input sizes.
//       post: for left-right and right-left, every node's width and height are swapped, so that
//             the later phases, which stack ranks vertically, reserve the right room; every node's
//             claimed room (left/right/up/down) is its own box.
// undo  pre:  every coordinate is in the top-to-bottom frame.
//       post: every node centre, route point, label box and cluster box is in the requested
//             direction: bottom-top mirrors y; left-right swaps x and y; right-left swaps them and
//             mirrors the new x. Nodes hold their input sizes again. Cluster boxes are final.
#include <utility>

#include "phases.h"

namespace nimbet::layout::detail {
namespace {

bool transposed(RankDirection d) {
  return d == RankDirection::LeftRight || d == RankDirection::RightLeft;
}

Point turn(Point p, RankDirection d) {
  switch (d) {
    case RankDirection::TopBottom: return p;
    case RankDirection::BottomTop: return {p.x, -p.y};
    case RankDirection::LeftRight: return {p.y, p.x};
    case RankDirection::RightLeft: return {-p.y, p.x};
  }
  return p;
}

Rect turn(const Rect& r, RankDirection d) {
  const Point c = turn(r.center(), d);
  const double w = transposed(d) ? r.height : r.width;
  const double h = transposed(d) ? r.width : r.height;
  return {c.x - w / 2, c.y - h / 2, w, h};
}

}  // namespace

void orient_run(WorkGraph& g) {
  const bool swap = transposed(g.input->direction);
  for (WorkNode& node : g.nodes) {
    if (swap) std::swap(node.width, node.height);
    node.left = node.right = node.width / 2;
    node.up = node.down = node.height / 2;
  }
}

void orient_undo(WorkGraph& g) {
  const RankDirection d = g.input->direction;
  for (WorkNode& node : g.nodes) {
    const Point c = turn(Point{node.x, node.y}, d);
    node.x = c.x;
    node.y = c.y;
    if (transposed(d)) std::swap(node.width, node.height);
  }
  for (EdgeRecord& record : g.records) {
    for (Point& p : record.points) p = turn(p, d);
    if (record.label) record.label = turn(*record.label, d);
  }
  g.cluster_boxes.clear();
  for (const WorkCluster& c : g.clusters)
    g.cluster_boxes.push_back(turn(Rect{c.left, c.top, c.right - c.left, c.bottom - c.top}, d));
}

}  // namespace nimbet::layout::detail
