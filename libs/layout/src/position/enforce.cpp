#include <algorithm>
#include <limits>

#include "position/position.h"

namespace nimbet::layout::detail {

// The spacing rules form a graph without cycles (each rank is a path, and sibling clusters keep one
// order on every rank). Taking the variables in topological order, each node goes to the larger of
// its own x and what the rules from its left demand; cluster sides, which have no x of their own,
// take just what their rules demand, and left sides then move right up to their contents.
void enforce_spacing(WorkGraph& g, const Spacing& spacing, const std::vector<double>& x) {
  const std::size_t n = g.nodes.size();
  const std::size_t count = n + 2 * g.clusters.size();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  std::vector<double> at(count, -kInf);
  std::copy(x.begin(), x.end(), at.begin());
  std::vector<std::uint32_t> first_out(count + 1, 0), pending(count, 0);
  for (const SpacingRule& rule : spacing.rules) {
    ++first_out[rule.before + 1];
    ++pending[rule.after];
  }
  for (std::size_t i = 0; i < count; ++i) first_out[i + 1] += first_out[i];
  std::vector<std::uint32_t> rule_of(spacing.rules.size());
  {
    std::vector<std::uint32_t> fill(first_out.begin(), first_out.end() - 1);
    for (std::uint32_t r = 0; r < spacing.rules.size(); ++r)
      rule_of[fill[spacing.rules[r].before]++] = r;
  }
  std::vector<std::uint32_t> topological;
  topological.reserve(count);
  for (std::uint32_t v = 0; v < count; ++v)
    if (pending[v] == 0) topological.push_back(v);
  for (std::size_t head = 0; head < topological.size(); ++head) {
    const std::uint32_t v = topological[head];
    for (std::uint32_t i = first_out[v]; i < first_out[v + 1]; ++i) {
      const SpacingRule& rule = spacing.rules[rule_of[i]];
      at[rule.after] = std::max(at[rule.after], at[v] + rule.distance);
      if (--pending[rule.after] == 0) topological.push_back(rule.after);
    }
  }
  for (auto it = topological.rbegin(); it != topological.rend(); ++it) {
    const std::uint32_t v = *it;
    if (v < n || (v - n) % 2 != 0) continue;
    double limit = kInf;
    for (std::uint32_t i = first_out[v]; i < first_out[v + 1]; ++i) {
      const SpacingRule& rule = spacing.rules[rule_of[i]];
      limit = std::min(limit, at[rule.after] - rule.distance);
    }
    if (limit != kInf) at[v] = std::max(at[v], limit);
  }
  for (std::size_t v = 0; v < n; ++v) g.nodes[v].x = at[v];
  for (std::size_t c = 0; c < g.clusters.size(); ++c) {
    g.clusters[c].left = at[n + 2 * c];
    g.clusters[c].right = at[n + 2 * c + 1];
  }
}

}  // namespace nimbet::layout::detail
