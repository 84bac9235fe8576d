// Drawing a packet diagram: rows of 32 bits, each field a box as wide as its bits with its label
// inside and its first and last bit numbers above it, and the title below, where Mermaid puts it.
#include "diagrams.h"
#include "packet/model.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::packet {
namespace {

constexpr double kBitWidth = 32.0;
constexpr double kRowHeight = 32.0;
constexpr double kFieldGap = 5.0;      // between neighbouring boxes on a row
constexpr double kBitNumberSpace = 15.0;  // above each row, for its bit numbers
constexpr double kBitNumberLift = 2.0;    // from the box's top to the numbers' baseline
constexpr double kTitleGap = 12.0;
constexpr double kBaselineDrop = 0.35;  // from a text's middle line to its baseline, per size

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto packet = parse(source);
  if (!packet) return tl::unexpected(packet.error());
  SvgDocument document(theme, "packet");
  SvgWriter& svg = document.body();

  const std::uint32_t rows =
      packet->fields.empty() ? 0 : packet->fields.back().end / kBitsPerRow + 1;
  const double row_pitch = kBitNumberSpace + kRowHeight;
  const double rows_height = rows * row_pitch;
  const double width = kBitsPerRow * kBitWidth;
  const double title_space =
      packet->title.empty() ? 0 : kTitleGap + theme.title_font_size * kLineHeight;
  const double height = std::max(rows_height + title_space, kRowHeight);
  const double number_size = theme.small_font_size;
  const double number_y = kBitNumberLift + number_size * kBaselineDrop;

  for (const auto& field : packet->fields) {
    for (const auto& piece : row_pieces(field)) {
      const double x = (piece.start % kBitsPerRow) * kBitWidth;
      const double y = (piece.start / kBitsPerRow) * row_pitch + kBitNumberSpace;
      const double box_width = (piece.end - piece.start + 1) * kBitWidth - kFieldGap;
      svg.group("field").attr("data-label", piece.label).attr("data-start", double(piece.start))
          .attr("data-end", double(piece.end)).open();
      svg.start("rect").attr("x", x).attr("y", y).attr("width", box_width).attr("height", kRowHeight)
          .attr("fill", theme.node_fill).attr("stroke", theme.node_border).attr("stroke-width", 1.0)
          .empty();
      draw_text(svg, x + box_width / 2, y + kRowHeight / 2, piece.label, theme.label_font_size,
                theme.text_color);
      if (piece.start == piece.end) {
        draw_text(svg, x + box_width / 2, y - number_y, std::to_string(piece.start), number_size,
                  theme.muted_text_color);
      } else {
        draw_text(svg, x, y - number_y, std::to_string(piece.start), number_size,
                  theme.muted_text_color, TextAnchor::Start);
        draw_text(svg, x + box_width, y - number_y, std::to_string(piece.end), number_size,
                  theme.muted_text_color, TextAnchor::End);
      }
      svg.end("g");
    }
  }
  if (!packet->title.empty()) {
    svg.group("title").open();
    draw_text(svg, width / 2, rows_height + kTitleGap + theme.title_font_size * kLineHeight / 2,
              packet->title, theme.title_font_size, theme.text_color);
    svg.end("g");
  }
  const auto& accessibility = packet->accessibility;
  const std::string& title = !accessibility.title.empty() ? accessibility.title : packet->title;
  return std::move(document).finish(width, height, title, accessibility.description);
}

}  // namespace nimbet::mermaid::packet
