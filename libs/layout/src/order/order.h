// Parts of the ordering phase, shared between its files.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "work_graph.h"

namespace nimbet::layout::detail {

using Layers = std::vector<std::vector<std::uint32_t>>;

// Neighbours over one rank, with edge weights; parallel edges appear once per edge, in edge order.
// The lists lie side by side in two arrays, so that a sweep reads them in a few cache lines.
class Neighbours {
 public:
  struct Link {
    std::uint32_t node;
    int weight;
  };
  explicit Neighbours(const WorkGraph& g);
  std::span<const Link> up(std::uint32_t v) const {
    return {up_.data() + up_start_[v], up_start_[v + 1] - up_start_[v]};
  }
  std::span<const Link> down(std::uint32_t v) const {
    return {down_.data() + down_start_[v], down_start_[v + 1] - down_start_[v]};
  }

 private:
  std::vector<std::uint32_t> up_start_, down_start_;
  std::vector<Link> up_, down_;
};

// One-to-one links between neighbouring ranks: an edge u -> v where v is u's only lower
// neighbour and u is v's only upper neighbour. The points of a long edge are joined by them, and in
// a tall graph they are most of the edges. Sorting a rank by its neighbours' positions leaves the
// nodes linked to the fixed rank in that rank's order, and links never share an end with another
// edge; the phase uses both facts to handle them in bulk.
class Links {
 public:
  // Ranks with fewer than one unlinked node in this many are worth reading through links; in
  // others the work that handles every node alike is cheaper.
  static constexpr std::size_t kMostlyLinked = 4;
  Links(const WorkGraph& g, const Neighbours& neighbours, std::size_t ranks);
  // The node linked to u on the rank below (above), or kNone.
  std::uint32_t below(std::uint32_t u) const { return below_[u]; }
  std::uint32_t above(std::uint32_t v) const { return above_[v]; }
  // The same for every node.
  const std::vector<std::uint32_t>& below() const { return below_; }
  const std::vector<std::uint32_t>& above() const { return above_; }
  // The nodes of rank r without a link to the rank above (below), in index order.
  std::span<const std::uint32_t> unlinked_above(std::size_t r) const {
    return {unlinked_above_.data() + above_start_[r], above_start_[r + 1] - above_start_[r]};
  }
  std::span<const std::uint32_t> unlinked_below(std::size_t r) const {
    return {unlinked_below_.data() + below_start_[r], below_start_[r + 1] - below_start_[r]};
  }

 private:
  std::vector<std::uint32_t> below_, above_;
  std::vector<std::uint32_t> above_start_, below_start_;
  std::vector<std::uint32_t> unlinked_above_, unlinked_below_;
};

// Edge crossings between every pair of adjacent ranks (Barth, Juenger and Mutzel, "Simple and
// efficient bilayer cross counting", 2004): edges sorted by their upper end, crossings counted as
// inversions of their lower ends, by insertion sort while they are few and then with a Fenwick
// tree.
std::uint64_t count_crossings(const Layers& layers, const Neighbours& neighbours,
                              const std::vector<std::uint32_t>& position);

// The same for the edges between one rank and the next, with working arrays kept between calls.
struct CrossingScratch {
  std::vector<std::uint32_t> lower_ends, tree;
  std::vector<std::uint32_t> upper, lower;  // positions of unlinked nodes
};
std::uint64_t count_crossings_between(const std::vector<std::uint32_t>& upper,
                                      std::size_t lower_width, const Neighbours& neighbours,
                                      const std::vector<std::uint32_t>& position,
                                      CrossingScratch& scratch);

// The same, read from the links: between two ranks whose links keep one order (the usual case
// after a sweep) a link crosses no other link, and an edge that is not a link crosses exactly the
// links that stand left of it on one rank and right of it on the other, which follows from how
// many of each stand left of its two ends. The work grows with the edges that are not links; the
// links are read once to see that they keep their order (if not, all edges are counted).
// `links_in_order` says that the caller knows they keep their order, which spares the reading.
std::uint64_t count_crossings_between(const Layers& layers, std::size_t upper_rank,
                                      const Links& links, const Neighbours& neighbours,
                                      const std::vector<std::uint32_t>& position,
                                      CrossingScratch& scratch, bool links_in_order = false);

// Counts the crossings of successive orders of one graph, recounting only the pairs of ranks in
// which a rank changed since the previous count.
class CrossingTally {
 public:
  // Counts through `links` when given; `in_order`, when given, tells for each rank whether the
  // links between it and the next keep their order.
  std::uint64_t count(const Layers& layers, const Neighbours& neighbours,
                      const std::vector<std::uint32_t>& position, const Links* links = nullptr,
                      const std::vector<bool>* in_order = nullptr);

 private:
  Layers counted_;                   // the order of the previous count
  std::vector<std::uint64_t> between_;  // crossings below each rank
  std::vector<bool> changed_;
  CrossingScratch scratch_;
};

// Reorders one rank by the given keys while keeping every cluster's members side by side and
// sibling clusters in the order of `cluster_key` (the same order on every rank). Entries of one
// cluster are sorted by key (a cluster's key is the mean of its members'), ties by current
// position, backwards when `bias_right`.
class Arranger {
 public:
  explicit Arranger(const WorkGraph& g);
  void arrange(std::vector<std::uint32_t>& layer, const std::vector<double>& key,
               const std::vector<double>& cluster_key, bool bias_right);

 private:
  struct Entry {
    double key;
    std::uint32_t tie;
    bool is_cluster;
    std::uint32_t id;
  };
  void emit(std::uint32_t cluster, std::vector<std::uint32_t>& out,
            const std::vector<double>& cluster_key, bool bias_right);
  const WorkGraph& g_;
  std::vector<std::vector<Entry>> entries_;  // by cluster; the last slot is the top level
  std::vector<double> sum_;
  std::vector<std::uint32_t> count_, tie_;
  std::vector<std::uint32_t> touched_;
  std::vector<bool> registered_;
  std::vector<std::uint32_t> cluster_;  // innermost cluster by node, when there are clusters
  std::vector<Entry> bucketed_;         // working arrays of the bucket sort
  std::vector<std::uint32_t> bucket_start_;
};

// Sorts one rank of a graph without clusters by the given keys as Arranger does (ties by current
// position, backwards when `bias_right`), where the rank's nodes linked to the fixed rank take that
// rank's positions as keys: those come in the fixed rank's order, and only the unlinked nodes are
// sorted, then merged with them. `position` holds the current positions.
class LinkedArranger {
 public:
  // `unlinked` lists the rank's nodes without a link to the fixed rank.
  void arrange(std::vector<std::uint32_t>& layer, const std::vector<std::uint32_t>& fixed,
               bool fixed_above, std::span<const std::uint32_t> unlinked, const Links& links,
               const std::vector<double>& key, const std::vector<std::uint32_t>& position,
               bool bias_right);

 private:
  struct Entry {
    double key;
    std::uint32_t tie;
    std::uint32_t id;
  };
  std::vector<Entry> entries_;
  std::vector<std::uint32_t> out_;
};

// Swaps neighbours of one rank (members of the same innermost cluster only) where that lowers the
// crossings with the ranks above and below; says whether it swapped any. Keeps its buffers
// between calls.
class Transposer {
 public:
  Transposer();
  ~Transposer();
  bool run(std::vector<std::uint32_t>& layer, const WorkGraph& g, const Neighbours& neighbours,
           std::vector<std::uint32_t>& position);
  // The same for a graph without clusters, with the same swaps: two neighbours linked on both
  // sides are weighed from their links alone, and no lists are built for the rank. Such a pair
  // gains from a swap only if its links cross on both sides; when `links_in_order` says that the
  // rank's links towards one side keep that rank's order, only pairs with a node not linked on
  // both sides are looked at.
  bool run(std::vector<std::uint32_t>& layer, std::size_t rank, const WorkGraph& g,
           const Links& links, const Neighbours& neighbours, std::vector<std::uint32_t>& position,
           bool links_in_order);

 private:
  struct Scratch;
  bool weigh_and_swap(std::vector<std::uint32_t>& layer, std::size_t i, const Links& links,
                      const Neighbours& neighbours, std::vector<std::uint32_t>& position);
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace nimbet::layout::detail
