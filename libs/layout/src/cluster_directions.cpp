// Clusters with a rank direction of their own.
//
// pre:  the graph is valid.
// post: the layout of the whole graph. A cluster whose direction differs from the one around it
//       and that no edge crosses (every edge has both ends inside or both outside) is laid out on
//       its own, in its direction, as a graph of its members; in the graph around it, it becomes
//       one node of that drawing's size plus padding and title, and afterwards its contents are
//       moved into that node's box. Clusters inside it are handled the same way by the recursive
//       layout of its contents. Any other cluster follows the direction around it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "phases.h"

namespace nimbet::layout::detail {
namespace {

struct Collapsed {
  std::uint32_t cluster;
  std::vector<std::uint32_t> nodes, clusters, edges;  // input indices of its contents
  Layout inside;
};

Rect moved(Rect r, double dx, double dy) { return {r.x + dx, r.y + dy, r.width, r.height}; }

}  // namespace

tl::expected<Layout, LayoutError> layout_with_cluster_directions(const Graph& graph,
                                                                  LayoutStats* stats) {
  const std::size_t cluster_count = graph.clusters.size();
  // The direction each cluster's surroundings use, and the outermost clusters that break away.
  std::vector<RankDirection> around(cluster_count, graph.direction);
  std::vector<bool> breaks(cluster_count, false);
  std::vector<std::uint32_t> owner(cluster_count, kNone);  // the breaking cluster holding it
  for (std::uint32_t c = 0; c < cluster_count; ++c) {
    const Cluster& cluster = graph.clusters[c];
    if (cluster.parent) {
      const std::uint32_t p = cluster.parent->index;
      around[c] = graph.clusters[p].direction.value_or(around[p]);
      owner[c] = breaks[p] ? p : owner[p];
    }
    breaks[c] = owner[c] == kNone && cluster.direction && *cluster.direction != around[c];
  }
  // A cluster that an edge crosses does not break away.
  auto node_owner = [&](std::uint32_t v) -> std::uint32_t {
    const auto& c = graph.nodes[v].cluster;
    if (!c) return kNone;
    return breaks[c->index] ? c->index : owner[c->index];
  };
  // An edge that ends at a cluster's box lies outside that cluster: it counts for the cluster
  // around it, not for the cluster itself.
  auto end_owner = [&](NodeId v, const std::optional<ClusterId>& c) {
    return c ? owner[c->index] : node_owner(v.index);
  };
  auto source_owner = [&](const Edge& e) { return end_owner(e.source, e.source_cluster); };
  auto target_owner = [&](const Edge& e) { return end_owner(e.target, e.target_cluster); };
  bool any = false;
  for (std::uint32_t c = 0; c < cluster_count; ++c) any = any || breaks[c];
  if (!any) return layout_flat(graph, stats);
  // Between a cluster and its own contents an end stands for the cluster's first node; such an
  // edge keeps every cluster around either end, and around that node, in the direction around it.
  std::vector<std::uint32_t> first_node(cluster_count, kNone);
  for (std::uint32_t v = static_cast<std::uint32_t>(graph.nodes.size()); v-- > 0;)
    for (auto c = graph.nodes[v].cluster; c; c = graph.clusters[c->index].parent)
      first_node[c->index] = v;
  auto holds = [&](std::uint32_t outer, std::optional<ClusterId> c) {
    for (; c; c = graph.clusters[c->index].parent)
      if (c->index == outer) return true;
    return false;
  };
  auto keep_chain = [&](std::optional<ClusterId> c) {
    for (; c; c = graph.clusters[c->index].parent) breaks[c->index] = false;
  };
  for (const Edge& e : graph.edges) {
    const auto source_inner = e.source_cluster ? e.source_cluster : graph.nodes[e.source.index].cluster;
    const auto target_inner = e.target_cluster ? e.target_cluster : graph.nodes[e.target.index].cluster;
    const bool nested = (e.source_cluster && holds(e.source_cluster->index, target_inner)) ||
                        (e.target_cluster && holds(e.target_cluster->index, source_inner));
    if (nested) {
      keep_chain(source_inner);
      keep_chain(target_inner);
      for (const auto& c : {e.source_cluster, e.target_cluster})
        if (c && first_node[c->index] != kNone) keep_chain(graph.nodes[first_node[c->index]].cluster);
      continue;
    }
    const std::uint32_t a = source_owner(e), b = target_owner(e);
    if (a == b) continue;
    if (a != kNone) breaks[a] = false;
    if (b != kNone) breaks[b] = false;
  }
  // Owners again, now that some clusters stay.
  for (std::uint32_t c = 0; c < cluster_count; ++c) {
    owner[c] = kNone;
    if (graph.clusters[c].parent) {
      const std::uint32_t p = graph.clusters[c].parent->index;
      owner[c] = breaks[p] ? p : owner[p];
    }
    if (owner[c] != kNone) breaks[c] = false;
  }
  any = false;
  for (std::uint32_t c = 0; c < cluster_count; ++c) any = any || breaks[c];
  if (!any) return layout_flat(graph, stats);

  // Lay out each breaking cluster's contents on their own.
  std::vector<std::uint32_t> slot(cluster_count, kNone);
  std::vector<Collapsed> collapsed;
  for (std::uint32_t c = 0; c < cluster_count; ++c)
    if (breaks[c]) {
      slot[c] = static_cast<std::uint32_t>(collapsed.size());
      collapsed.push_back(Collapsed{c, {}, {}, {}, {}});
    }
  for (std::uint32_t c = 0; c < cluster_count; ++c)
    if (owner[c] != kNone) collapsed[slot[owner[c]]].clusters.push_back(c);
  for (std::uint32_t v = 0; v < graph.nodes.size(); ++v)
    if (const std::uint32_t o = node_owner(v); o != kNone) collapsed[slot[o]].nodes.push_back(v);
  for (std::uint32_t e = 0; e < graph.edges.size(); ++e)
    if (const std::uint32_t o = source_owner(graph.edges[e]); o != kNone)
      collapsed[slot[o]].edges.push_back(e);

  std::vector<std::uint32_t> local_node(graph.nodes.size(), kNone);
  std::vector<std::uint32_t> local_cluster(cluster_count, kNone);
  for (Collapsed& part : collapsed) {
    Graph sub;
    sub.direction = *graph.clusters[part.cluster].direction;
    sub.separation = graph.separation;
    for (std::uint32_t c : part.clusters) {
      Cluster copy = graph.clusters[c];
      const std::uint32_t p = copy.parent->index;
      copy.parent = p == part.cluster ? std::nullopt
                                      : std::optional<ClusterId>(ClusterId{local_cluster[p]});
      local_cluster[c] = static_cast<std::uint32_t>(sub.clusters.size());
      sub.clusters.push_back(copy);
    }
    for (std::uint32_t v : part.nodes) {
      Node copy = graph.nodes[v];
      const std::uint32_t c = copy.cluster->index;
      copy.cluster = c == part.cluster ? std::nullopt
                                       : std::optional<ClusterId>(ClusterId{local_cluster[c]});
      local_node[v] = static_cast<std::uint32_t>(sub.nodes.size());
      sub.nodes.push_back(copy);
    }
    for (std::uint32_t e : part.edges) {
      Edge copy = graph.edges[e];
      if (copy.source_cluster)
        copy.source_cluster = ClusterId{local_cluster[copy.source_cluster->index]};
      else
        copy.source = NodeId{local_node[copy.source.index]};
      if (copy.target_cluster)
        copy.target_cluster = ClusterId{local_cluster[copy.target_cluster->index]};
      else
        copy.target = NodeId{local_node[copy.target.index]};
      sub.edges.push_back(copy);
    }
    auto inside = layout_with_cluster_directions(sub, stats);
    if (!inside) return inside;
    part.inside = std::move(*inside);
  }

  // The graph around them, each breaking cluster a single node.
  Graph outer;
  outer.direction = graph.direction;
  outer.separation = graph.separation;
  std::vector<std::uint32_t> outer_cluster(cluster_count, kNone);
  for (std::uint32_t c = 0; c < cluster_count; ++c) {
    if (breaks[c] || owner[c] != kNone) continue;
    Cluster copy = graph.clusters[c];
    if (copy.parent) copy.parent = ClusterId{outer_cluster[copy.parent->index]};
    outer_cluster[c] = static_cast<std::uint32_t>(outer.clusters.size());
    outer.clusters.push_back(copy);
  }
  auto outer_parent = [&](std::optional<ClusterId> c) -> std::optional<ClusterId> {
    if (!c) return std::nullopt;
    return ClusterId{outer_cluster[c->index]};
  };
  std::vector<std::uint32_t> outer_node(graph.nodes.size(), kNone);
  for (std::uint32_t v = 0; v < graph.nodes.size(); ++v) {
    if (node_owner(v) != kNone) continue;
    outer_node[v] = static_cast<std::uint32_t>(outer.nodes.size());
    outer.nodes.push_back(Node{graph.nodes[v].size, outer_parent(graph.nodes[v].cluster)});
  }
  std::vector<std::uint32_t> stand_in(collapsed.size());
  for (std::size_t i = 0; i < collapsed.size(); ++i) {
    const Cluster& c = graph.clusters[collapsed[i].cluster];
    const Size inner = collapsed[i].inside.size;
    const double width = std::max(inner.width, c.title.width) + 2 * c.padding;
    const double height = inner.height + c.title.height + 2 * c.padding;
    stand_in[i] = static_cast<std::uint32_t>(outer.nodes.size());
    outer.nodes.push_back(Node{{width, height}, outer_parent(c.parent)});
  }
  std::vector<std::uint32_t> outer_edge(graph.edges.size(), kNone);
  for (std::uint32_t e = 0; e < graph.edges.size(); ++e) {
    if (source_owner(graph.edges[e]) != kNone) continue;
    Edge copy = graph.edges[e];
    // A cluster laid out apart is a node here.
    auto outer_end = [&](NodeId& node, std::optional<ClusterId>& cluster) {
      if (!cluster) {
        node = NodeId{outer_node[node.index]};
      } else if (breaks[cluster->index]) {
        node = NodeId{stand_in[slot[cluster->index]]};
        cluster.reset();
      } else {
        cluster = ClusterId{outer_cluster[cluster->index]};
      }
    };
    outer_end(copy.source, copy.source_cluster);
    outer_end(copy.target, copy.target_cluster);
    outer_edge[e] = static_cast<std::uint32_t>(outer.edges.size());
    outer.edges.push_back(copy);
  }
  auto around_result = layout_flat(outer, stats);
  if (!around_result) return around_result;

  // Everything back in input numbering, the contents moved into their stand-ins' boxes.
  Layout result;
  result.size = around_result->size;
  result.nodes.resize(graph.nodes.size());
  result.clusters.resize(cluster_count);
  result.edges.resize(graph.edges.size());
  for (std::uint32_t v = 0; v < graph.nodes.size(); ++v)
    if (outer_node[v] != kNone) result.nodes[v] = around_result->nodes[outer_node[v]];
  for (std::uint32_t c = 0; c < cluster_count; ++c)
    if (outer_cluster[c] != kNone) result.clusters[c] = around_result->clusters[outer_cluster[c]];
  for (std::uint32_t e = 0; e < graph.edges.size(); ++e)
    if (outer_edge[e] != kNone) result.edges[e] = std::move(around_result->edges[outer_edge[e]]);
  for (std::size_t i = 0; i < collapsed.size(); ++i) {
    const Collapsed& part = collapsed[i];
    const Cluster& c = graph.clusters[part.cluster];
    const Rect box = around_result->nodes[stand_in[i]];
    result.clusters[part.cluster] = box;
    const double dx = box.x + (box.width - part.inside.size.width) / 2;
    const double dy = box.y + c.padding + c.title.height;
    for (std::uint32_t v : part.nodes)
      result.nodes[v] = moved(part.inside.nodes[local_node[v]], dx, dy);
    for (std::uint32_t k : part.clusters)
      result.clusters[k] = moved(part.inside.clusters[local_cluster[k]], dx, dy);
    for (std::size_t j = 0; j < part.edges.size(); ++j) {
      EdgeRoute route = part.inside.edges[j];
      for (Point& p : route.points) p = {p.x + dx, p.y + dy};
      if (route.label) route.label = moved(*route.label, dx, dy);
      result.edges[part.edges[j]] = std::move(route);
    }
  }
  return result;
}

}  // namespace nimbet::layout::detail
