// Ranks for edge labels.
//
// run   pre:  no self loops among the working edges.
//       post: when any edge has a label, every minimum length is doubled and the rank separation
//             halved: the drawing keeps its spacing between real nodes, and every labelled edge
//             now spans at least two ranks, so the rank in its middle can hold the label as a
//             box of its own (made by the chains phase). Without labels nothing changes.
#include "phases.h"

namespace nimbet::layout::detail {

void label_ranks_run(WorkGraph& g) {
  bool any = false;
  for (const WorkEdge& e : g.edges) any = any || g.input->edges[e.input].label.has_value();
  if (!any) return;
  g.label_ranks = true;
  for (WorkEdge& e : g.edges) e.min_length *= 2;
  g.separation.rank /= 2;
}

}  // namespace nimbet::layout::detail
