// Drawing a Kanban board: the columns side by side, each in its palette colour with its title at
// the top and its cards stacked below; a card shows its wrapped text, then its ticket on the left
// and its assignee on the right, and its priority as a coloured bar along its left edge.
#include <algorithm>
#include <optional>

#include "diagrams.h"
#include "kanban/model.h"
#include "palette.h"
#include "svg.h"
#include "text.h"

namespace nimbet::mermaid::kanban {
namespace {

constexpr double kColumnWidth = 200.0;
constexpr double kColumnGap = 10.0;
constexpr double kPadding = 8.0;          // inside a column, around its cards
constexpr double kCardPadding = 10.0;     // inside a card, around its text
constexpr double kPriorityBar = 4.0;

// Priorities read as warnings: the urgent ones warm, the others cool, the same on every theme.
constexpr Color kVeryHigh{0xd6, 0x27, 0x28, 0xff};
constexpr Color kHigh{0xf0, 0x8c, 0x00, 0xff};
constexpr Color kLow{0x1f, 0x4e, 0xd8, 0xff};
constexpr Color kVeryLow{0x8c, 0xc8, 0xe6, 0xff};

std::optional<Color> priority_color(Priority priority) {
  switch (priority) {
    case Priority::VeryHigh: return kVeryHigh;
    case Priority::High: return kHigh;
    case Priority::Low: return kLow;
    case Priority::VeryLow: return kVeryLow;
    case Priority::None: break;
  }
  return std::nullopt;
}

constexpr double kTextWidth = kColumnWidth - 2 * kPadding - 2 * kCardPadding;

struct CardText {
  Label label;
  Label ticket, assigned;  // each one line, cut to fit beside the other
  double label_height = 0, meta_height = 0;
};

CardText card_text(const Card& card, const DiagramTheme& theme) {
  CardText out;
  out.label = wrap_label(parse_label(card.text, theme.font_size), kTextWidth, theme.font_size);
  out.label_height = std::max(measure(out.label, theme.font_size).height, theme.font_size * kLineHeight);
  if (!card.ticket.empty() || !card.assigned.empty()) {
    out.ticket = plain_label(card.ticket);
    out.assigned = plain_label(card.assigned);
    // When both do not fit on one line, they take a line each.
    const double both = text_width(card.ticket, theme.label_font_size) + text_width(card.assigned, theme.label_font_size);
    const int lines = both + theme.label_font_size > kTextWidth && !card.ticket.empty() && !card.assigned.empty() ? 2 : 1;
    out.meta_height = lines * theme.label_font_size * kLineHeight;
  }
  return out;
}

Label title_of(const Column& column, double font) {
  return wrap_label(parse_label(column.title, font), kColumnWidth - 2 * kPadding, font);
}

// The height above the first card that the tallest column title needs, so that cards line up.
double title_block(const Board& board, const DiagramTheme& theme) {
  double height = theme.font_size * kLineHeight;
  for (const auto& column : board.columns) height = std::max(height, measure(title_of(column, theme.font_size), theme.font_size).height);
  return height + kPadding;
}

}  // namespace

Placement place(const Board& board, const DiagramTheme& theme) {
  Placement placement;
  const double titles = title_block(board, theme);
  for (std::size_t c = 0; c < board.columns.size(); ++c) {
    const double x = static_cast<double>(c) * (kColumnWidth + kColumnGap);
    double y = titles;
    placement.cards.emplace_back();
    for (const auto& card : board.columns[c].cards) {
      const CardText text = card_text(card, theme);
      const double height = text.label_height + text.meta_height + 2 * kCardPadding;
      placement.cards.back().push_back(layout::Rect{x + kPadding, y, kColumnWidth - 2 * kPadding, height});
      y += height + kPadding;
    }
    // Each column is as tall as its cards, as in Mermaid.
    placement.columns.push_back(layout::Rect{x, 0, kColumnWidth, y});
  }
  return placement;
}

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source);
  if (!parsed) return tl::unexpected(parsed.error());
  const Board& board = *parsed;
  const Placement placement = place(board, theme);
  const auto palette = chart_palette(theme);
  const double font = theme.font_size, small = theme.label_font_size;
  const double titles = title_block(board, theme);
  SvgDocument document(theme, "kanban");
  SvgWriter& svg = document.body();
  for (std::size_t c = 0; c < board.columns.size(); ++c) {
    const Column& column = board.columns[c];
    const auto& box = placement.columns[c];
    svg.group("column").attr("data-id", column.id).open();
    svg.start("rect").attr("x", box.x).attr("y", box.y).attr("width", box.width).attr("height", box.height)
        .attr("rx", 5.0).attr("fill", palette_color(palette, c)).empty();
    draw_label(svg, title_of(column, font), box.x + box.width / 2, titles / 2, font,
               theme.text_color);
    svg.end("g");
    for (std::size_t k = 0; k < column.cards.size(); ++k) {
      const Card& card = column.cards[k];
      const auto& at = placement.cards[c][k];
      const CardText text = card_text(card, theme);
      svg.group("card").attr("data-id", card.id).open();
      svg.start("rect").attr("x", at.x).attr("y", at.y).attr("width", at.width).attr("height", at.height)
          .attr("rx", 5.0).attr("fill", theme.background).attr("stroke", theme.node_border).attr("stroke-width", 1.0).empty();
      if (const auto colour = priority_color(card.priority))
        svg.start("rect").attr("class", "priority").attr("x", at.x).attr("y", at.y + 2).attr("width", kPriorityBar)
            .attr("height", at.height - 4).attr("fill", *colour).empty();
      const double left = at.x + kCardPadding;
      draw_label(svg, text.label, left, at.y + kCardPadding + text.label_height / 2, font, theme.text_color,
                 TextAnchor::Start);
      if (text.meta_height > 0) {
        const double line = small * kLineHeight;
        const double first = at.y + kCardPadding + text.label_height + line / 2;
        const bool stacked = text.meta_height > line;
        draw_label(svg, text.ticket, left, first, small, theme.muted_text_color, TextAnchor::Start);
        draw_label(svg, text.assigned, at.x + at.width - kCardPadding, stacked ? first + line : first, small,
                   theme.text_color, TextAnchor::End);
      }
      svg.end("g");
    }
  }
  const double width = board.columns.empty() ? 0 : placement.columns.back().x + kColumnWidth;
  double height = 0;
  for (const auto& column : placement.columns) height = std::max(height, column.height);
  return std::move(document).finish(width, height, board.accessibility.title, board.accessibility.description);
}

}  // namespace nimbet::mermaid::kanban
