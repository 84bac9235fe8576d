// Squarified treemap layout (Bruls, Huizing and van Wijk): siblings in order of falling value are
// laid in rows along the shorter side of what is left, a row taking items while that keeps its
// worst aspect ratio from growing, so that boxes come out close to squares.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "treemap/layout.h"

namespace nimbet::mermaid::treemap {
namespace {

// The worst aspect ratio of a row of `areas` (summing to `sum`) laid along a side of `side`.
double worst_ratio(double largest, double smallest, double sum, double side) {
  if (sum <= 0 || side <= 0 || smallest <= 0) return INFINITY;
  const double s2 = side * side, sum2 = sum * sum;
  return std::max(s2 * largest / sum2, sum2 / (s2 * smallest));
}

void squarify(const std::vector<double>& areas, Box area, std::vector<Box>& out) {
  out.assign(areas.size(), Box{area.x, area.y, 0, 0});
  std::size_t i = 0;
  while (i < areas.size()) {
    const double side = std::min(area.width, area.height);
    if (!(side > 0)) break;
    std::size_t end = i + 1;
    double sum = areas[i], largest = areas[i], smallest = areas[i];
    double worst = worst_ratio(largest, smallest, sum, side);
    for (; end < areas.size(); ++end) {
      if (areas[end] <= 0) continue;  // nothing to place: it stays in this row, without area
      const double next = worst_ratio(std::max(largest, areas[end]), std::min(smallest, areas[end]),
                                      sum + areas[end], side);
      if (next > worst) break;
      sum += areas[end];
      largest = std::max(largest, areas[end]);
      smallest = std::min(smallest, areas[end]);
      worst = next;
    }
    if (!(sum > 0)) break;
    const double thickness = std::min(sum / side, std::max(area.width, area.height));
    const bool column = area.width >= area.height;  // the short side is the height: a column
    double along = column ? area.y : area.x;
    for (std::size_t k = i; k < end; ++k) {
      const double length = areas[k] / thickness;
      out[k] = column ? Box{area.x, along, thickness, length} : Box{along, area.y, length, thickness};
      along += length;
    }
    if (column) {
      area.x += thickness;
      area.width = std::max(0.0, area.width - thickness);
    } else {
      area.y += thickness;
      area.height = std::max(0.0, area.height - thickness);
    }
    i = end;
  }
}

// A box too small for the inset shrinks to a line through its middle rather than leave itself.
Box inset(Box box, double left, double top, double right, double bottom) {
  if (box.width < left + right) {
    box.x += box.width / 2;
    box.width = 0;
  } else {
    box.x += left;
    box.width -= left + right;
  }
  if (box.height < top + bottom) {
    box.y += box.height / 2;
    box.height = 0;
  } else {
    box.y += top;
    box.height -= top + bottom;
  }
  return box;
}

// Lays `items` (siblings) out in `area` with kItemGap between them and none at its edges, then
// each section's items inside its frame.
void place(const Diagram& diagram, const std::vector<std::size_t>& items, Box area,
           std::vector<Box>& boxes) {
  if (items.empty()) return;
  std::vector<std::size_t> order(items);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return diagram.items[a].value > diagram.items[b].value;
  });
  // Each box is drawn half a gap inside the space it is given, so the space grows by half a gap
  // on each side and gaps between neighbours come out whole.
  const double half = kItemGap / 2;
  const Box given = area;
  area = inset(area, -half, -half, -half, -half);
  double total = 0;
  for (const std::size_t item : order) total += diagram.items[item].value;
  const double per_value = total > 0 ? area.width * area.height / total : 0;
  std::vector<double> areas;
  for (const std::size_t item : order) areas.push_back(diagram.items[item].value * per_value);
  std::vector<Box> placed;
  squarify(areas, area, placed);
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::size_t item = order[k];
    Box& box = boxes[item] = inset(placed[k], half, half, half, half);
    // A share thinner than the gap is a line in its middle, which may fall in the half gap
    // outside what was given.
    box.x = std::max(given.x, std::min(box.x, given.x + given.width - box.width));
    box.y = std::max(given.y, std::min(box.y, given.y + given.height - box.height));
    if (!diagram.items[item].leaf)
      place(diagram, diagram.items[item].children,
            inset(box, kFramePadding, kSectionHeader + kFramePadding, kFramePadding, kFramePadding),
            boxes);
  }
}

}  // namespace

std::vector<Box> lay_out(const Diagram& diagram, double width, double height) {
  std::vector<Box> boxes(diagram.items.size());
  place(diagram, diagram.roots, Box{0, 0, width, height}, boxes);
  return boxes;
}

}  // namespace nimbet::mermaid::treemap
