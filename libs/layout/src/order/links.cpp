/*
 * Finds the one-to-one links between neighbouring ranks and lists each rank's unlinked nodes, then
 * uses them to sort a rank against a fixed one. The constructor pairs nodes first, then buckets
 * the unlinked ones by rank with a counting sort. LinkedArranger reads those lists and the link
 * arrays: it sorts only the unlinked nodes and merges them among the linked ones, which come in
 * the fixed rank's order.
 */
#include <algorithm>

#include "order/order.h"

namespace nimbet::layout::detail {

Links::Links(const WorkGraph& g, const Neighbours& neighbours, std::size_t ranks)
    : below_(g.nodes.size(), kNone), above_(g.nodes.size(), kNone),
      above_start_(ranks + 1, 0), below_start_(ranks + 1, 0) {
  for (std::uint32_t u = 0; u < g.nodes.size(); ++u) {
    const auto down = neighbours.down(u);
    // The sizes count edges, so two parallel edges between u and v make no link.
    if (down.size() != 1 || neighbours.up(down[0].node).size() != 1) continue;
    below_[u] = down[0].node;
    above_[down[0].node] = u;
  }
  for (std::uint32_t v = 0; v < g.nodes.size(); ++v) {
    const auto r = static_cast<std::size_t>(g.nodes[v].rank);
    if (above_[v] == kNone) ++above_start_[r + 1];
    if (below_[v] == kNone) ++below_start_[r + 1];
  }
  for (std::size_t r = 0; r < ranks; ++r) {
    above_start_[r + 1] += above_start_[r];
    below_start_[r + 1] += below_start_[r];
  }
  unlinked_above_.resize(above_start_.back());
  unlinked_below_.resize(below_start_.back());
  // Each fill cursor starts at its rank's offset, so nodes land in index order within their rank.
  std::vector<std::uint32_t> above_fill(above_start_.begin(), above_start_.end() - 1);
  std::vector<std::uint32_t> below_fill(below_start_.begin(), below_start_.end() - 1);
  for (std::uint32_t v = 0; v < g.nodes.size(); ++v) {
    const auto r = static_cast<std::size_t>(g.nodes[v].rank);
    if (above_[v] == kNone) unlinked_above_[above_fill[r]++] = v;
    if (below_[v] == kNone) unlinked_below_[below_fill[r]++] = v;
  }
}

void LinkedArranger::arrange(std::vector<std::uint32_t>& layer,
                             const std::vector<std::uint32_t>& fixed, bool fixed_above,
                             std::span<const std::uint32_t> unlinked, const Links& links,
                             const std::vector<double>& key,
                             const std::vector<std::uint32_t>& position, bool bias_right) {
  const auto before = [bias_right](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    return bias_right ? a.tie > b.tie : a.tie < b.tie;
  };
  entries_.clear();
  for (std::uint32_t v : unlinked) entries_.push_back(Entry{key[v], position[v], v});
  std::sort(entries_.begin(), entries_.end(), before);
  // Written through a pointer: this runs for every rank of every sweep.
  out_.resize(layer.size());
  std::uint32_t* out = out_.data();
  const Entry* next = entries_.data();
  const Entry* const last = next + entries_.size();
  // A linked node's key is its fixed partner's position, so the merge below gives it the key i.
  const std::uint32_t* const link = fixed_above ? links.below().data() : links.above().data();
  for (std::uint32_t i = 0; i < fixed.size(); ++i) {
    const std::uint32_t v = link[fixed[i]];
    if (v == kNone) continue;
    const auto at = static_cast<double>(i);
    for (; next != last && next->key <= at; ++next) {
      // An unlinked entry with an equal key goes first only if the tie order puts it before the
      // linked node; with bias_right, that means its position is greater.
      if (next->key == at && !before(*next, Entry{at, position[v], v})) break;
      *out++ = next->id;
    }
    *out++ = v;
  }
  for (; next != last; ++next) *out++ = next->id;
  // The swap leaves the old layer in out_, to be reused as the next call's buffer.
  layer.swap(out_);
}

}  // namespace nimbet::layout::detail
