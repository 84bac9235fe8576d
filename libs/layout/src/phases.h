// The phases of the layout, in the order they run. Each is declared here and defined in its own
// file (or folder); layout.cpp runs them as one list and then runs the undo steps backwards.
#pragma once

#include <optional>

#include "nimbet/layout/layout.h"
#include "work_graph.h"

namespace nimbet::layout::detail {

std::optional<LayoutError> validate(const Graph& graph);
// The whole layout of a valid graph whose clusters all follow the graph's direction.
// Adds its figures to `stats` unless null.
tl::expected<Layout, LayoutError> layout_flat(const Graph& graph, LayoutStats* stats);
// The whole layout of a valid graph (cluster_directions.cpp).
tl::expected<Layout, LayoutError> layout_with_cluster_directions(const Graph& graph,
                                                                  LayoutStats* stats);
void build_work_graph(const Graph& graph, WorkGraph& g);

void translate_undo(WorkGraph& g);
void orient_run(WorkGraph& g);
void orient_undo(WorkGraph& g);
void self_loops_run(WorkGraph& g);
void self_loops_undo(WorkGraph& g);
void label_ranks_run(WorkGraph& g);
void acyclic_run(WorkGraph& g);
void acyclic_undo(WorkGraph& g);
void rank_run(WorkGraph& g);
void chains_run(WorkGraph& g);
void chains_undo(WorkGraph& g);
void order_run(WorkGraph& g);
void position_run(WorkGraph& g);

}  // namespace nimbet::layout::detail
