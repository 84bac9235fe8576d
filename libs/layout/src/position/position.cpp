// Placement.
//
// pre:  ranks and orders are final; every cluster has a point on each rank of its span and its
//       members stand side by side on every rank.
// post: every node has its centre (x, y) in the top-to-bottom frame and every cluster its box.
//       Nodes of one rank share a centre line; neighbours on a rank keep the node or edge
//       separation between the room they claim; ranks keep the rank separation plus room for
//       the padding and titles of clusters that start or end there; every cluster's box holds
//       its members' room with its padding and title, and holds no other node.
//
// Method: x by Brandes and Koepf (spacing.cpp gives the distances, bk.cpp the coordinates), then
// one pass that makes the cluster boxes straight (enforce.cpp), then y rank by rank (ranks.cpp).
#include <vector>

#include "phases.h"
#include "position/position.h"

namespace nimbet::layout::detail {

Bands bands(const WorkGraph& g, const WorkCluster& c) {
  Bands b;
  switch (g.input->direction) {
    case RankDirection::TopBottom: b.top = c.title.height; break;
    case RankDirection::BottomTop: b.bottom = c.title.height; break;
    case RankDirection::LeftRight:
    case RankDirection::RightLeft: b.left = c.title.height; break;
  }
  // The title's width runs along the layout's x, or along its y when the drawing is turned.
  b.min_width = 2 * c.padding + b.left;
  if (b.left == 0)
    b.min_width += c.title.width;
  else
    b.min_height = 2 * c.padding + c.title.width;
  return b;
}

void position_run(WorkGraph& g) {
  const Spacing spacing = spacing_rules(g);
  const std::vector<double> x = brandes_koepf(g, spacing.gap_after);
  enforce_spacing(g, spacing, x);
  // A cluster too short for its title (possible only when the drawing is turned) gets the missing
  // room below its last rank. Room only ever grows, so a cluster that fits stays fitting: one
  // round fixes every cluster and the second only confirms it.
  std::vector<double> extra(g.clusters.size(), 0);
  place_ranks(g, extra);
  bool grew = false;
  for (std::size_t c = 0; c < g.clusters.size(); ++c) {
    const double missing = bands(g, g.clusters[c]).min_height -
                           (g.clusters[c].bottom - g.clusters[c].top);
    if (missing > 0) {
      extra[c] = missing;
      grew = true;
    }
  }
  if (grew) place_ranks(g, extra);
}

}  // namespace nimbet::layout::detail
