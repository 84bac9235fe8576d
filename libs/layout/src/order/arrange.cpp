#include <algorithm>

#include "order/order.h"

namespace nimbet::layout::detail {
namespace {

// The bucket sort of a rank takes at most this many buckets per entry.
constexpr std::size_t kBucketsPerEntry = 4;

}  // namespace

Arranger::Arranger(const WorkGraph& g)
    : g_(g), entries_(g.clusters.size() + 1), sum_(g.clusters.size(), 0),
      count_(g.clusters.size(), 0), tie_(g.clusters.size(), 0),
      registered_(g.clusters.size(), false) {
  if (g.clusters.empty()) return;
  cluster_.reserve(g.nodes.size());
  for (const WorkNode& node : g.nodes) cluster_.push_back(node.cluster);
}

void Arranger::arrange(std::vector<std::uint32_t>& layer, const std::vector<double>& key,
                       const std::vector<double>& cluster_key, bool bias_right) {
  const auto top = static_cast<std::uint32_t>(g_.clusters.size());
  if (top == 0) {
    // Without clusters the rank is one sorted run. From one sweep to the next the ranks of tall
    // graphs move too much for insertion sort to pay, and a comparison sort is most of a sweep's
    // work there. The keys are positions or means of positions, mostly one per unit of the
    // range they span: the entries go into one bucket per unit (by the key's whole part, which
    // keeps their order), and each bucket, a handful of entries, is sorted on its own. The order
    // is total (ties by position), so every way of sorting gives the same rank.
    auto& entries = entries_[top];
    entries.resize(layer.size());
    for (std::uint32_t i = 0; i < layer.size(); ++i)
      entries[i] = Entry{key[layer[i]], i, false, layer[i]};
    const auto before = [bias_right](const Entry& a, const Entry& b) {
      if (a.key != b.key) return a.key < b.key;
      return bias_right ? a.tie > b.tie : a.tie < b.tie;
    };
    double low = 0, high = 0;
    if (!entries.empty()) {
      const auto [least, most] = std::minmax_element(
          entries.begin(), entries.end(),
          [](const Entry& a, const Entry& b) { return a.key < b.key; });
      low = least->key;
      high = most->key;
    }
    // A range much wider than the rank (or not a number) is left to the comparison sort.
    if (!(high - low <= static_cast<double>(kBucketsPerEntry * entries.size()))) {
      std::sort(entries.begin(), entries.end(), before);
    } else {
      const auto buckets = static_cast<std::size_t>(high - low) + 1;
      auto bucket = [low](const Entry& e) { return static_cast<std::size_t>(e.key - low); };
      bucket_start_.assign(buckets + 1, 0);
      for (const Entry& e : entries) ++bucket_start_[bucket(e) + 1];
      for (std::size_t b = 0; b < buckets; ++b) bucket_start_[b + 1] += bucket_start_[b];
      bucketed_.resize(entries.size());
      for (const Entry& e : entries) bucketed_[bucket_start_[bucket(e)]++] = e;
      // Each bucket now ends where the next begins.
      for (std::size_t b = 0, begin = 0; b < buckets; begin = bucket_start_[b++]) {
        const auto first = bucketed_.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last = bucketed_.begin() + static_cast<std::ptrdiff_t>(bucket_start_[b]);
        if (last - first > 1) std::sort(first, last, before);
      }
      entries.swap(bucketed_);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) layer[i] = entries[i].id;
    return;
  }
  for (std::uint32_t i = 0; i < layer.size(); ++i) {
    const std::uint32_t v = layer[i];
    const std::uint32_t c = cluster_[v];
    entries_[c == kNone ? top : c].push_back(Entry{key[v], i, false, v});
    if (c == kNone) continue;
    if (count_[c] == 0) tie_[c] = i;
    sum_[c] += key[v];
    ++count_[c];
    // Register the cluster and its ancestors with their parents, once each.
    for (std::uint32_t a = c; a != kNone; a = g_.clusters[a].parent) {
      if (registered_[a]) break;
      registered_[a] = true;
      touched_.push_back(a);
      const std::uint32_t parent = g_.clusters[a].parent;
      entries_[parent == kNone ? top : parent].push_back(Entry{0, 0, true, a});
    }
  }
  // Children come after their parents: fold each cluster's totals into its parent, innermost first.
  std::sort(touched_.begin(), touched_.end(), std::greater<>());
  for (std::uint32_t c : touched_) {
    const std::uint32_t parent = g_.clusters[c].parent;
    if (parent == kNone || count_[c] == 0) continue;
    if (count_[parent] == 0 || tie_[c] < tie_[parent]) tie_[parent] = tie_[c];
    sum_[parent] += sum_[c];
    count_[parent] += count_[c];
  }
  for (std::uint32_t c : touched_)
    for (Entry& entry : entries_[c])
      if (entry.is_cluster) entry = Entry{sum_[entry.id] / count_[entry.id], tie_[entry.id], true, entry.id};
  for (Entry& entry : entries_[top])
    if (entry.is_cluster) entry = Entry{sum_[entry.id] / count_[entry.id], tie_[entry.id], true, entry.id};

  layer.clear();
  emit(kNone, layer, cluster_key, bias_right);

  for (std::uint32_t c : touched_) {
    entries_[c].clear();
    sum_[c] = 0;
    count_[c] = 0;
    registered_[c] = false;
  }
  entries_[top].clear();
  touched_.clear();
}

void Arranger::emit(std::uint32_t cluster, std::vector<std::uint32_t>& out,
                    const std::vector<double>& cluster_key, bool bias_right) {
  auto& entries = entries_[cluster == kNone ? g_.clusters.size() : cluster];
  std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return bias_right ? a.tie > b.tie : a.tie < b.tie;
  });
  // Sibling clusters keep one order on every rank; they take the slots the sort gave them.
  bool any_cluster = false;
  for (const Entry& entry : entries) any_cluster = any_cluster || entry.is_cluster;
  if (!any_cluster) {
    for (const Entry& entry : entries) out.push_back(entry.id);
    return;
  }
  std::vector<std::uint32_t> slots, clusters;
  for (std::uint32_t i = 0; i < entries.size(); ++i)
    if (entries[i].is_cluster) {
      slots.push_back(i);
      clusters.push_back(entries[i].id);
    }
  std::sort(clusters.begin(), clusters.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (cluster_key[a] != cluster_key[b]) return cluster_key[a] < cluster_key[b];
    return a < b;
  });
  for (std::size_t i = 0; i < slots.size(); ++i) entries[slots[i]].id = clusters[i];
  for (const Entry& entry : entries) {
    if (entry.is_cluster)
      emit(entry.id, out, cluster_key, bias_right);
    else
      out.push_back(entry.id);
  }
}

}  // namespace nimbet::layout::detail
