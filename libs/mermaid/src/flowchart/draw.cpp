#include "diagrams.h"
#include "flowchart/model.h"

namespace nimbet::mermaid {

tl::expected<std::string, Error> draw_flowchart(std::string_view source, const DiagramTheme& theme) {
  const auto chart = flowchart::parse(source, theme);
  if (!chart) return tl::unexpected(chart.error());
  return tl::unexpected(Error::NotSupportedYet);
}

}  // namespace nimbet::mermaid
