// Checks a layout against the promises `layout` makes, independently of how it was computed. The
// tests and the fuzz target use it; a renderer may use it to guard a layout in debug builds.
#pragma once

#include <optional>
#include <string>

#include "nimbet/layout/graph.h"
#include "nimbet/layout/layout.h"

namespace nimbet::layout {

// The first broken promise, described, or nothing when the layout keeps them all:
//  - one box per node (of the node's size), per cluster and one route per edge;
//  - every coordinate finite and within [0, size];
//  - no two node boxes or label boxes overlap;
//  - every cluster box holds its members' boxes (nodes and clusters, nested) and no other node's
//    box; clusters that do not nest do not overlap;
//  - every route has at least two points, starts on its source's outline and ends on its
//    target's (a cluster end's box border; see Edge for a cluster joined to its own contents);
//    it has a label box exactly when the edge has a label, of the label's size; no point of a
//    route lies inside the box of a node that is not one of its ends.
// Distances are compared with a tolerance of `tolerance` times the drawing's size (at least 1e-9).
std::optional<std::string> find_violation(const Graph& graph, const Layout& result,
                                          double tolerance = 1e-9);

}  // namespace nimbet::layout
