// Parts of the placement phase, shared between its files.
#pragma once

#include <vector>

#include "work_graph.h"

namespace nimbet::layout::detail {

// One rank read left to right as a sequence of cluster openings, nodes and cluster closings, with
// the least distance each entry keeps from the one before it. Variables: nodes by index, then the
// left and right sides of each cluster c as node_count + 2c and node_count + 2c + 1.
struct SpacingRule {
  std::uint32_t before, after;
  double distance;  // x(after) - x(before) >= distance
};

struct Spacing {
  std::vector<SpacingRule> rules;
  std::vector<double> gap_after;  // distance from a node's centre to its right neighbour's
};

Spacing spacing_rules(const WorkGraph& g);

// Brandes and Koepf's horizontal coordinates: x of every node, keeping gap_after between
// neighbours of a rank.
std::vector<double> brandes_koepf(const WorkGraph& g, const std::vector<double>& gap_after);

// Moves nodes right (never left) until every spacing rule holds, then fixes the cluster sides.
void enforce_spacing(WorkGraph& g, const Spacing& spacing, const std::vector<double>& x);

// Vertical placement: rank centres, node y and the clusters' top and bottom, with extra room
// below each cluster's last rank as given.
void place_ranks(WorkGraph& g, const std::vector<double>& extra_tail);

// The title band of a cluster on each side of its box, in the top-to-bottom frame: the title sits
// at the top of the final drawing, which is the layout's top, bottom or left side.
struct Bands {
  double top = 0, bottom = 0, left = 0, min_width = 0, min_height = 0;
};
Bands bands(const WorkGraph& g, const WorkCluster& c);

}  // namespace nimbet::layout::detail
