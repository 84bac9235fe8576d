// Translation to the origin: the last step of every layout.
//
// undo  pre:  every coordinate is final but for an offset; they may be negative.
//       post: the smallest x and the smallest y of any node box, cluster box, route point or label
//             box are 0; the drawing's size reaches the largest of them. Empty graphs have size 0.
#include <algorithm>
#include <limits>

#include "phases.h"

namespace nimbet::layout::detail {

void translate_undo(WorkGraph& g) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  double min_x = kInf, min_y = kInf, max_x = -kInf, max_y = -kInf;
  auto box = [&](double x, double y, double w, double h) {
    min_x = std::min(min_x, x);
    min_y = std::min(min_y, y);
    max_x = std::max(max_x, x + w);
    max_y = std::max(max_y, y + h);
  };
  for (std::size_t i = 0; i < g.input->nodes.size(); ++i) {
    const WorkNode& n = g.nodes[i];
    box(n.x - n.width / 2, n.y - n.height / 2, n.width, n.height);
  }
  for (const Rect& r : g.cluster_boxes) box(r.x, r.y, r.width, r.height);
  for (const EdgeRecord& record : g.records) {
    for (const Point& p : record.points) box(p.x, p.y, 0, 0);
    if (record.label) box(record.label->x, record.label->y, record.label->width, record.label->height);
  }
  if (min_x == kInf) {
    g.size = {};
    return;
  }
  for (WorkNode& n : g.nodes) {
    n.x -= min_x;
    n.y -= min_y;
  }
  for (Rect& r : g.cluster_boxes) {
    r.x -= min_x;
    r.y -= min_y;
  }
  for (EdgeRecord& record : g.records) {
    for (Point& p : record.points) p = {p.x - min_x, p.y - min_y};
    if (record.label) {
      record.label->x -= min_x;
      record.label->y -= min_y;
    }
  }
  g.size = {max_x - min_x, max_y - min_y};
}

}  // namespace nimbet::layout::detail
