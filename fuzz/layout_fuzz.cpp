// Properties of layout on graphs built from bytes: a graph with valid values always lays out, the
// layout keeps every promise that find_violation checks, and a second run gives the same layout
// bit for bit. A graph with one size made NaN or negative is refused as an invalid size.
//
// Bytes, read in order (missing bytes read as 0): direction and a spoiling flag; the three
// separations; the numbers of clusters (up to 7) and nodes (up to 24); per cluster its parent
// and own direction, title size and padding; per node its size and cluster; then edges of five bytes each
// (source, target, minimum length, weight and cluster ends, label) until the input ends or there are 40. The
// sizes stay small so that each input takes milliseconds, also under the sanitizers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "fuzz_target.h"
#include "nimbet/layout/check.h"
#include "nimbet/layout/layout.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  std::uint8_t next() { return at < size ? data[at++] : 0; }
  bool done() const { return at >= size; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbet::layout;
  Reader in{data, size};
  Graph g;
  const std::uint8_t head = in.next();
  g.direction = static_cast<RankDirection>(head % 4);
  const int spoil = (head >> 2) % 8;  // 1: NaN node width, 2: negative label height
  g.separation = {static_cast<double>(in.next() % 64), static_cast<double>(in.next() % 32),
                  static_cast<double>(in.next() % 64)};
  const std::uint32_t clusters = in.next() % 8;
  const std::uint32_t nodes = in.next() % 25;
  for (std::uint32_t c = 0; c < clusters; ++c) {
    const std::uint8_t parent = in.next();
    std::optional<ClusterId> p;
    if (c > 0 && parent % 2) p = ClusterId{static_cast<std::uint32_t>(parent / 2 % c)};
    const double title_w = in.next() % 80, title_h = in.next() % 20, padding = in.next() % 16;
    std::optional<RankDirection> own;
    if (parent % 8 >= 5) own = static_cast<RankDirection>(parent / 8 % 4);
    g.add_cluster(p, {title_w, title_h}, padding, own);
  }
  for (std::uint32_t v = 0; v < nodes; ++v) {
    const double w = in.next(), h = in.next() % 64;
    const std::uint8_t c = in.next();
    std::optional<ClusterId> cluster;
    if (clusters > 0 && c % 2) cluster = ClusterId{static_cast<std::uint32_t>(c / 2 % clusters)};
    g.add_node({w, h}, cluster);
  }
  while (nodes > 0 && !in.done() && g.edges.size() < 40) {
    const auto source = static_cast<std::uint32_t>(in.next() % nodes);
    const auto target = static_cast<std::uint32_t>(in.next() % nodes);
    const int min_length = 1 + in.next() % 3;
    const std::uint8_t weight_byte = in.next();
    const int weight = weight_byte % 4;
    const std::uint8_t label = in.next();
    std::optional<Size> label_size;
    if (label % 3 == 0) label_size = Size{static_cast<double>(label % 50), static_cast<double>(label % 17)};
    // The two top bits of the weight byte make the source or the target a cluster.
    Edge& e = g.edges[g.add_edge(NodeId{source}, NodeId{target}, min_length, weight, label_size).index];
    if (clusters > 0 && (weight_byte & 0x40)) e.source_cluster = ClusterId{source % clusters};
    if (clusters > 0 && (weight_byte & 0x80)) e.target_cluster = ClusterId{target % clusters};
  }

  bool spoiled = false;
  if (spoil == 1 && nodes > 0) {
    g.nodes[nodes / 2].size.width = std::numeric_limits<double>::quiet_NaN();
    spoiled = true;
  }
  if (spoil == 2) {
    for (Edge& e : g.edges)
      if (e.label) {
        e.label->height = -1;
        spoiled = true;
        break;
      }
  }

  const auto first = layout(g);
  if (spoiled) {
    require(!first && first.error().kind == LayoutErrorKind::InvalidSize);
    return 0;
  }
  require(first.has_value());
  require(!find_violation(g, *first, 1e-9).has_value());
  const auto second = layout(g);
  require(second.has_value() && *second == *first);
  return 0;
}
