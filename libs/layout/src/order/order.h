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

// Edge crossings between every pair of adjacent ranks (Barth, Juenger and Mutzel, "Simple and
// efficient bilayer cross counting", 2004): edges sorted by their upper end, crossings counted as
// inversions of their lower ends, by insertion sort while they are few and then with a Fenwick
// tree.
std::uint64_t count_crossings(const Layers& layers, const Neighbours& neighbours,
                              const std::vector<std::uint32_t>& position);

// The same for the edges between one rank and the next, with working arrays kept between calls.
struct CrossingScratch {
  std::vector<std::uint32_t> lower_ends, tree;
};
std::uint64_t count_crossings_between(const std::vector<std::uint32_t>& upper,
                                      std::size_t lower_width, const Neighbours& neighbours,
                                      const std::vector<std::uint32_t>& position,
                                      CrossingScratch& scratch);

// Counts the crossings of successive orders of one graph, recounting only the pairs of ranks in
// which a rank changed since the previous count.
class CrossingTally {
 public:
  std::uint64_t count(const Layers& layers, const Neighbours& neighbours,
                      const std::vector<std::uint32_t>& position);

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

// Swaps neighbours of one rank (members of the same innermost cluster only) where that lowers the
// crossings with the ranks above and below; says whether it swapped any. Keeps its buffers
// between calls.
class Transposer {
 public:
  Transposer();
  ~Transposer();
  bool run(std::vector<std::uint32_t>& layer, const WorkGraph& g, const Neighbours& neighbours,
           std::vector<std::uint32_t>& position);

 private:
  struct Scratch;
  std::unique_ptr<Scratch> scratch_;
};

}  // namespace nimbet::layout::detail
