// Writing SVG: escaped text and attributes, numbers and colours in one fixed form, ids unique in
// the document, and line-end markers shared by every line of the same end and colour.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "nimbet/mermaid/render.h"

namespace nimbet::mermaid {

// Shortest fixed form with at most two decimals ("12", "0.5", "-3.25"); never "-0", never NaN.
std::string format_number(double value);
// The same, appended to `out`.
void append_number(std::string& out, double value);
// "#rrggbb" when opaque, "#rrggbbaa" otherwise, lower case.
std::string format_color(Color color);

// Appends elements to one string. Every attribute value and text goes through escape(), so text
// from the diagram can never close an element or start one.
class SvgWriter {
 public:
  SvgWriter& start(std::string_view tag);
  SvgWriter& attr(std::string_view name, std::string_view value);
  SvgWriter& attr(std::string_view name, const char* value) { return attr(name, std::string_view(value)); }
  SvgWriter& attr(std::string_view name, const std::string& value) { return attr(name, std::string_view(value)); }
  SvgWriter& attr(std::string_view name, double value);
  SvgWriter& attr(std::string_view name, Color value);
  // Ends the start tag of an element that will have content.
  SvgWriter& open();
  // Ends the start tag of an element without content.
  SvgWriter& empty();
  SvgWriter& end(std::string_view tag);
  // Starts a <g> naming the role of what it holds ("node", "edge", "slice"); attributes such as
  // data-id may follow before open(). Mermaid's drawings group their parts the same way.
  SvgWriter& group(std::string_view role) { return start("g").attr("class", role); }
  SvgWriter& text(std::string_view text);
  SvgWriter& raw(std::string_view markup) {
    out_ += markup;
    return *this;
  }

  const std::string& str() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
};

struct Label;

// Where text stands relative to its x: beginning there, centred on it, or ending there.
enum class TextAnchor { Start, Middle, End };

// Draws `label` with its lines' block centred vertically on y and each line anchored at x: one
// <text> per line, bold and italic runs as <tspan>s. Wrap it first (wrap_label) to fit a width.
void draw_label(SvgWriter& svg, const Label& label, double x, double y, double font_size,
                Color color, TextAnchor anchor = TextAnchor::Middle);

// Draws one line of plain text with its middle line on y (titles, legends, captions).
void draw_text(SvgWriter& svg, double x, double y, std::string_view text, double font_size,
               Color color, TextAnchor anchor = TextAnchor::Middle);

// The ends a line can have. Markers are drawn for the line's end and turned round for its start.
enum class MarkerShape {
  Arrow,              // filled arrowhead
  Circle,             // filled dot
  Cross,              // an x
  TriangleHollow,     // class inheritance, realization
  TriangleFilled,
  DiamondHollow,      // class aggregation
  DiamondFilled,      // class composition
  OpenArrow,          // two strokes meeting at the tip (class dependency)
  ExactlyOne,         // entity-relationship cardinalities: two bars
  ZeroOrOne,          // a ring and a bar
  OneOrMore,          // a bar and a crow's foot
  ZeroOrMore,         // a ring and a crow's foot
  CircledPlus,        // requirement containment, at the container
  HalfArrowTop,       // sequence messages with half heads: the half above the line
  HalfArrowBottom,    // ... or below it
  Lollipop,           // a hollow ring at the end (a class's provided interface)
};

// How far each marker reaches beyond the point its line is shortened to, so that the marker's tip
// ends on the node's outline. Zero for markers drawn over the line's last stretch.
double marker_length(MarkerShape shape);

// One SVG document being drawn: the body, the shared definitions (markers) and the id counter.
class SvgDocument {
 public:
  SvgDocument(const DiagramTheme& theme, std::string_view kind_name);

  SvgWriter& body() { return body_; }
  const DiagramTheme& theme() const { return theme_; }

  // A fresh id, unique in this document.
  std::string new_id(std::string_view stem);
  // "url(#id)" of the marker of `shape` in `color`, defined once per document. Hollow markers
  // are filled with the theme's background, so that no line shows inside them.
  std::string marker(MarkerShape shape, Color color);

  // The complete document for a drawing of `width` by `height` units placed inside the canvas
  // margin. `title` and `description` become the accessible name and description when not empty.
  std::string finish(double width, double height, std::string_view title = {},
                     std::string_view description = {}) &&;

 private:
  const DiagramTheme& theme_;
  std::string kind_name_;
  SvgWriter body_;
  SvgWriter defs_;
  struct MarkerKey {
    MarkerShape shape;
    Color color;
    std::string id;
  };
  std::vector<MarkerKey> markers_;
  int next_id_ = 0;
};

}  // namespace nimbet::mermaid
