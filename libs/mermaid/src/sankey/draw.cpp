// Drawing a Sankey diagram: each flow a translucent band from its source to its target, shaded
// from the source's colour to the target's, under the nodes as coloured bars, each labelled with
// its name and value beside it.
#include <algorithm>

#include "diagrams.h"
#include "palette.h"
#include "sankey/model.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::sankey {
namespace {

constexpr double kBandOpacity = 0.5;
constexpr double kThinnestBand = 1.0;    // a flow of 0 still shows where it goes

struct Caption {
  double x = 0, y = 0;
  TextAnchor anchor = TextAnchor::Start;
  std::string text;
};

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto diagram = parse(source);
  if (!diagram) return tl::unexpected(diagram.error());
  // Labels name each node with the larger of what flows in and out, as Mermaid's do.
  std::vector<double> in(diagram->nodes.size()), out(diagram->nodes.size());
  for (const Flow& flow : diagram->flows) {
    out[flow.source] += flow.value;
    in[flow.target] += flow.value;
  }
  std::vector<std::string> texts;
  std::vector<double> widths;
  for (std::size_t i = 0; i < diagram->nodes.size(); ++i) {
    texts.push_back(diagram->nodes[i] + " " + format_number(std::max(in[i], out[i])));
    widths.push_back(text_width(texts.back(), theme.font_size));
  }
  const Layout layout = lay_out(*diagram, widths);
  SvgDocument document(theme, "sankey");
  SvgWriter& svg = document.body();
  const auto palette = chart_palette(theme);

  // Labels stand right of their nodes, except in the last column, whose labels stand left of
  // them. Mermaid turns every column of the right half to the left, which sets two columns' labels
  // face to face in the middle; here the layout leaves room for each. A label in the first column
  // of a diagram of one column may still reach past the plot: the drawing widens.
  std::vector<Caption> captions;
  double left = 0, right = layout.width, top = 0, bottom = layout.height;
  for (std::size_t i = 0; i < diagram->nodes.size(); ++i) {
    const NodeBox& box = layout.nodes[i];
    Caption caption;
    caption.text = std::move(texts[i]);
    caption.y = (box.y0 + box.y1) / 2;
    const double width = text_width(caption.text, theme.font_size);
    if (box.column + 1 < layout.columns) {
      caption.x = box.x1 + kLabelGap;
      right = std::max(right, caption.x + width);
    } else {
      caption.x = box.x0 - kLabelGap;
      caption.anchor = TextAnchor::End;
      left = std::min(left, caption.x - width);
    }
    top = std::min(top, caption.y - theme.font_size * kLineHeight / 2);
    bottom = std::max(bottom, caption.y + theme.font_size * kLineHeight / 2);
    captions.push_back(std::move(caption));
  }

  svg.start("g").attr("transform", "translate(" + format_number(-left) + " " + format_number(-top) + ")").open();
  svg.start("g").attr("fill", "none").attr("stroke-opacity", kBandOpacity).open();
  for (std::size_t f = 0; f < diagram->flows.size(); ++f) {
    const Flow& flow = diagram->flows[f];
    const Band& band = layout.bands[f];
    const NodeBox& from = layout.nodes[flow.source];
    const NodeBox& to = layout.nodes[flow.target];
    const std::string gradient = document.new_id("sankey-band");
    svg.group("link").attr("data-source", diagram->nodes[flow.source])
        .attr("data-target", diagram->nodes[flow.target]).attr("data-value", format_number(flow.value))
        .attr("data-width", band.width).open();
    svg.start("linearGradient").attr("id", gradient).attr("gradientUnits", "userSpaceOnUse")
        .attr("x1", from.x1).attr("x2", to.x0).open();
    svg.start("stop").attr("offset", "0").attr("stop-color", palette_color(palette, flow.source)).empty();
    svg.start("stop").attr("offset", "1").attr("stop-color", palette_color(palette, flow.target)).empty();
    svg.end("linearGradient");
    const double middle = (from.x1 + to.x0) / 2;
    std::string path = "M ";
    for (const double v : {from.x1, band.source_y}) path += format_number(v) + " ";
    path += "C ";
    for (const double v : {middle, band.source_y, middle, band.target_y, to.x0, band.target_y})
      path += format_number(v) + " ";
    path.pop_back();
    svg.start("path").attr("d", path).attr("stroke", "url(#" + gradient + ")")
        .attr("stroke-width", std::max(kThinnestBand, band.width)).empty();
    svg.end("g");
  }
  svg.end("g");

  for (std::size_t i = 0; i < diagram->nodes.size(); ++i) {
    const NodeBox& box = layout.nodes[i];
    svg.group("node").attr("data-id", diagram->nodes[i]).attr("data-value", format_number(box.value)).open();
    svg.start("rect").attr("x", box.x0).attr("y", box.y0).attr("width", box.x1 - box.x0)
        .attr("height", std::max(kThinnestBand, box.y1 - box.y0)).attr("fill", palette_color(palette, i)).empty();
    svg.end("g");
  }
  for (std::size_t i = 0; i < captions.size(); ++i) {
    svg.group("node-label").attr("data-id", diagram->nodes[i]).open();
    draw_text(svg, captions[i].x, captions[i].y, captions[i].text, theme.font_size, theme.text_color,
              captions[i].anchor);
    svg.end("g");
  }
  svg.end("g");
  return std::move(document).finish(right - left, bottom - top);
}

}  // namespace nimbet::mermaid::sankey
