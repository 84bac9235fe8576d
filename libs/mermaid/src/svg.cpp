#include "svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "text.h"

namespace nimbet::mermaid {
namespace {

bool plain(char c) {
  return c >= 0x20 && c < 0x7f && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
}

void append_escaped(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    // Printable ASCII that needs no escape, most of any drawing, is copied in runs.
    std::size_t run = at;
    while (run < text.size() && plain(text[run])) ++run;
    if (run != at) {
      out.append(text.substr(at, run - at));
      at = run;
      continue;
    }
    const char c = text[at];
    switch (c) {
      case '&': out += "&amp;"; ++at; continue;
      case '<': out += "&lt;"; ++at; continue;
      case '>': out += "&gt;"; ++at; continue;
      case '"': out += "&quot;"; ++at; continue;
      case '\'': out += "&#39;"; ++at; continue;
      case '\n': out += "&#10;"; ++at; continue;
      case '\r': out += "&#13;"; ++at; continue;
      case '\t': out += "&#9;"; ++at; continue;
      default: break;
    }
    // Bytes that are not UTF-8, and characters XML forbids, become U+FFFD.
    append_utf8(out, next_code_point(text, at));
  }
}

std::string_view anchor_name(TextAnchor anchor) {
  switch (anchor) {
    case TextAnchor::Start: return "start";
    case TextAnchor::Middle: return "middle";
    case TextAnchor::End: return "end";
  }
  return "middle";
}

}  // namespace

void append_number(std::string& out, double value) {
  if (!std::isfinite(value)) {
    out += '0';
    return;
  }
  const double hundredths = std::round(value * 100.0);
  // Beyond 1.8e306 the hundredths overflow; such a value has no fraction to round.
  const double rounded = std::isfinite(hundredths) ? hundredths / 100.0 : value;
  if (rounded == 0.0) {
    out += '0';
    return;
  }
  // The fixed form of the largest double: 309 digits, a sign, a point and two decimals. A value
  // from the diagram (a pie slice of eighty digits) can come near it.
  char buffer[std::numeric_limits<double>::max_exponent10 + 1 + 4];
  // Below 10^10 hundredths the double nearest k / 100 lies far closer to it than 0.005, so its
  // two-decimal form is exactly the digits of k: they are written directly, which is much
  // faster than the general conversion below.
  if (std::abs(hundredths) < 1e10) {
    auto k = static_cast<std::int64_t>(hundredths);
    if (k < 0) {
      out += '-';
      k = -k;
    }
    char* end = std::to_chars(buffer, buffer + sizeof buffer, k / 100).ptr;
    if (const auto cents = static_cast<int>(k % 100); cents != 0) {
      *end++ = '.';
      *end++ = static_cast<char>('0' + cents / 10);
      if (cents % 10 != 0) *end++ = static_cast<char>('0' + cents % 10);
    }
    out.append(buffer, end);
    return;
  }
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, rounded,
                                    std::chars_format::fixed, 2);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  while (text.back() == '0') text.remove_suffix(1);
  if (text.back() == '.') text.remove_suffix(1);
  out += text;
}

std::string format_number(double value) {
  std::string out;
  append_number(out, value);
  return out;
}

std::string format_color(Color color) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "#";
  const std::uint8_t parts[] = {color.r, color.g, color.b, color.a};
  for (std::size_t i = 0; i < (color.a == 255 ? 3u : 4u); ++i) {
    out += kHex[parts[i] >> 4];
    out += kHex[parts[i] & 15];
  }
  return out;
}

SvgWriter& SvgWriter::start(std::string_view tag) {
  out_ += '<';
  out_ += tag;
  return *this;
}

SvgWriter& SvgWriter::attr(std::string_view name, std::string_view value) {
  out_ += ' ';
  out_ += name;
  out_ += "=\"";
  append_escaped(out_, value);
  out_ += '"';
  return *this;
}

SvgWriter& SvgWriter::attr(std::string_view name, double value) {
  return attr(name, std::string_view(format_number(value)));
}

SvgWriter& SvgWriter::attr(std::string_view name, Color value) {
  return attr(name, std::string_view(format_color(value)));
}

SvgWriter& SvgWriter::open() {
  out_ += '>';
  return *this;
}

SvgWriter& SvgWriter::empty() {
  out_ += "/>";
  return *this;
}

SvgWriter& SvgWriter::end(std::string_view tag) {
  out_ += "</";
  out_ += tag;
  out_ += '>';
  return *this;
}

SvgWriter& SvgWriter::text(std::string_view text) {
  append_escaped(out_, text);
  return *this;
}

void draw_label(SvgWriter& svg, const Label& label, double x, double y, double font_size,
                Color color, TextAnchor anchor) {
  const double line_height = kLineHeight * font_size;
  double top = y - line_height * static_cast<double>(label.lines.size()) / 2;
  for (const auto& line : label.lines) {
    // The baseline sits a third of the size below the line's middle.
    // Spaces between runs of different styles sit at the runs' edges, where SVG would drop them.
    svg.start("text").attr("xml:space", "preserve").attr("x", x).attr("y", top + line_height / 2 + font_size * 0.35)
        .attr("font-size", font_size).attr("fill", color).attr("text-anchor", anchor_name(anchor)).open();
    for (const auto& run : line.runs) {
      if (!run.bold && !run.italic) {
        svg.text(run.text);
        continue;
      }
      svg.start("tspan");
      if (run.bold) svg.attr("font-weight", "bold");
      if (run.italic) svg.attr("font-style", "italic");
      svg.open().text(run.text).end("tspan");
    }
    svg.end("text");
    top += line_height;
  }
}

void draw_text(SvgWriter& svg, double x, double y, std::string_view text, double font_size,
               Color color, TextAnchor anchor) {
  // The baseline sits a third of the size below the middle line.
  svg.start("text").attr("x", x).attr("y", y + font_size * 0.35).attr("font-size", font_size)
      .attr("fill", color).attr("text-anchor", anchor_name(anchor)).open().text(text).end("text");
}

namespace {

// A marker's box in user units, the point of it placed on the line's (shortened) end, and how far
// its tip reaches beyond that point.
struct MarkerGeometry {
  double width, height;
  double ref_x, ref_y;
  double length;
};

MarkerGeometry geometry(MarkerShape shape) {
  switch (shape) {
    // The first three are drawn in boxes of their own (SvgDocument::marker); only their length
    // is read from here.
    case MarkerShape::Arrow: return {8, 8, 0, 4, 8};
    case MarkerShape::Circle: return {8, 8, 0, 4, 8};
    case MarkerShape::Cross: return {10, 10, 5, 5, 4};
    case MarkerShape::TriangleHollow:
    case MarkerShape::TriangleFilled: return {16, 14, 1, 7, 14};
    case MarkerShape::DiamondHollow:
    case MarkerShape::DiamondFilled: return {20, 12, 1, 6, 18};
    case MarkerShape::OpenArrow: return {12, 12, 11, 6, 0};
    case MarkerShape::ExactlyOne: return {20, 18, 20, 9, 0};
    case MarkerShape::ZeroOrOne: return {20, 18, 20, 9, 0};
    case MarkerShape::OneOrMore: return {20, 18, 20, 9, 0};
    case MarkerShape::ZeroOrMore: return {24, 18, 24, 9, 0};
    case MarkerShape::CircledPlus: return {14, 14, 1, 7, 12};
    case MarkerShape::Lollipop: return {14, 14, 1, 7, 12};
    case MarkerShape::HalfArrowTop:
    case MarkerShape::HalfArrowBottom: return {12, 14, 0, 7, 12};
  }
  return {8, 8, 0, 4, 8};
}

}  // namespace

double marker_length(MarkerShape shape) { return geometry(shape).length; }

SvgDocument::SvgDocument(const DiagramTheme& theme, std::string_view kind_name)
    : theme_(theme), kind_name_(kind_name) {}

std::string SvgDocument::new_id(std::string_view stem) {
  return std::string(stem) + "-" + std::to_string(++next_id_);
}

std::string SvgDocument::marker(MarkerShape shape, Color color) {
  for (const auto& known : markers_)
    if (known.shape == shape && known.color == color) return "url(#" + known.id + ")";
  std::string id = new_id("marker");
  const Color hollow = theme_.background;
  auto outline = [&](std::string_view d, Color fill) {
    defs_.start("path").attr("d", d).attr("fill", fill).attr("stroke", color)
        .attr("stroke-width", 1.5).attr("stroke-linejoin", "round").empty();
  };
  auto strokes = [&](std::string_view d) {
    defs_.start("path").attr("d", d).attr("fill", "none").attr("stroke", color)
        .attr("stroke-width", 1.5).attr("stroke-linecap", "round").empty();
  };
  auto ring = [&](double cx, double r) {
    defs_.start("circle").attr("cx", cx).attr("cy", 9.0).attr("r", r).attr("fill", hollow)
        .attr("stroke", color).attr("stroke-width", 1.5).empty();
  };
  // Markers are drawn in user units so that they keep their size whatever the line's width.
  defs_.start("marker").attr("id", id).attr("markerUnits", "userSpaceOnUse");
  switch (shape) {
    case MarkerShape::Arrow:
      // The base sits on the shortened line's end and the tip reaches 8 units beyond it.
      defs_.attr("viewBox", "0 0 10 10").attr("refX", 0.5).attr("refY", 5.0)
          .attr("markerWidth", 8.0).attr("markerHeight", 8.0)
          .attr("orient", "auto-start-reverse").open();
      defs_.start("path").attr("d", "M 0 0 L 10 5 L 0 10 z").attr("fill", color).empty();
      break;
    case MarkerShape::Circle:
      defs_.attr("viewBox", "0 0 10 10").attr("refX", 0.0).attr("refY", 5.0)
          .attr("markerWidth", 8.0).attr("markerHeight", 8.0)
          .attr("orient", "auto-start-reverse").open();
      defs_.start("circle").attr("cx", 5.0).attr("cy", 5.0).attr("r", 4.5).attr("fill", color)
          .empty();
      break;
    case MarkerShape::Cross:
      defs_.attr("viewBox", "0 0 12 12").attr("refX", 6.0).attr("refY", 6.0)
          .attr("markerWidth", 10.0).attr("markerHeight", 10.0)
          .attr("orient", "auto-start-reverse").open();
      defs_.start("path").attr("d", "M 1 1 L 11 11 M 1 11 L 11 1").attr("stroke", color)
          .attr("stroke-width", 2.0).attr("fill", "none").empty();
      break;
    default: {
      // The newer markers are drawn one user unit to one box unit.
      const MarkerGeometry g = geometry(shape);
      defs_.attr("viewBox", "0 0 " + format_number(g.width) + " " + format_number(g.height))
          .attr("refX", g.ref_x).attr("refY", g.ref_y).attr("markerWidth", g.width)
          .attr("markerHeight", g.height).attr("orient", "auto-start-reverse").open();
      switch (shape) {
        case MarkerShape::TriangleHollow: outline("M 1 1 L 15 7 L 1 13 z", hollow); break;
        case MarkerShape::TriangleFilled: outline("M 1 1 L 15 7 L 1 13 z", color); break;
        case MarkerShape::DiamondHollow: outline("M 1 6 L 10 1 L 19 6 L 10 11 z", hollow); break;
        case MarkerShape::DiamondFilled: outline("M 1 6 L 10 1 L 19 6 L 10 11 z", color); break;
        case MarkerShape::OpenArrow: strokes("M 1 1 L 11 6 L 1 11"); break;
        // Cardinalities: the entity is at the right; what is nearest it says "at most", what is
        // further away "at least".
        case MarkerShape::ExactlyOne: strokes("M 11 2 L 11 16 M 15 2 L 15 16"); break;
        case MarkerShape::ZeroOrOne:
          ring(6, 4);
          strokes("M 15 2 L 15 16");
          break;
        case MarkerShape::OneOrMore: strokes("M 6 2 L 6 16 M 10 9 L 20 1 M 10 9 L 20 17"); break;
        case MarkerShape::ZeroOrMore:
          ring(6, 4);
          strokes("M 14 9 L 24 1 M 14 9 L 24 17");
          break;
        case MarkerShape::CircledPlus:
          defs_.start("circle").attr("cx", 7.0).attr("cy", 7.0).attr("r", 6.0).attr("fill", hollow)
              .attr("stroke", color).attr("stroke-width", 1.5).empty();
          strokes("M 7 1 L 7 13 M 1 7 L 13 7");
          break;
        case MarkerShape::Lollipop:
          defs_.start("circle").attr("cx", 7.0).attr("cy", 7.0).attr("r", 6.0).attr("fill", hollow)
              .attr("stroke", color).attr("stroke-width", 1.5).empty();
          break;
        case MarkerShape::HalfArrowTop: outline("M 0 7 L 0 1 L 12 7 z", color); break;
        case MarkerShape::HalfArrowBottom: outline("M 0 7 L 0 13 L 12 7 z", color); break;
        default: break;
      }
      break;
    }
  }
  defs_.end("marker");
  markers_.push_back(MarkerKey{shape, color, id});
  return "url(#" + id + ")";
}

std::string SvgDocument::finish(double width, double height, std::string_view title,
                                std::string_view description) && {
  const double margin = std::isfinite(theme_.canvas_margin) && theme_.canvas_margin > 0
                            ? theme_.canvas_margin
                            : 0.0;
  const double canvas_width = std::max(1.0, width + 2 * margin);
  const double canvas_height = std::max(1.0, height + 2 * margin);
  const std::string font =
      theme_.text_font ? *theme_.text_font : std::string(kDefaultFontFamily);
  SvgWriter out;
  out.raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  out.start("svg").attr("xmlns", "http://www.w3.org/2000/svg")
      .attr("width", canvas_width).attr("height", canvas_height)
      .attr("viewBox", "0 0 " + format_number(canvas_width) + " " + format_number(canvas_height))
      .attr("role", "img").attr("aria-roledescription", kind_name_)
      .attr("font-family", font).open();
  if (!title.empty()) out.start("title").open().text(title).end("title");
  if (!description.empty()) out.start("desc").open().text(description).end("desc");
  if (!defs_.str().empty()) out.start("defs").open().raw(defs_.str()).end("defs");
  if (theme_.background != Color{255, 255, 255, 255})
    out.start("rect").attr("width", canvas_width).attr("height", canvas_height)
        .attr("fill", theme_.background).empty();
  out.start("g").attr("transform", "translate(" + format_number(margin) + " " +
                                       format_number(margin) + ")").open();
  out.raw(body_.str());
  out.end("g").end("svg").raw("\n");
  return out.take();
}

}  // namespace nimbet::mermaid
