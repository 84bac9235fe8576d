// Mermaid text to one standalone SVG document.
//
// render() recognises the diagram kind from the first line that is neither blank nor a "%%"
// comment, parses the diagram and draws it with the colours and sizes of a DiagramTheme. The
// result is a complete SVG document (root in the SVG namespace with width, height and viewBox)
// that reaches nothing outside itself: no scripts, no external references, no foreignObject, no
// style imports. render() keeps no state between calls, may run on several threads at once, and
// gives byte-identical output for the same source and theme.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <tl/expected.hpp>

namespace nimbet::mermaid {

// Four bytes: red, green, blue, alpha (255 is opaque).
struct Color {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  friend bool operator==(const Color&, const Color&) = default;
};

// The colours and sizes every drawing takes. The defaults are the preview's light theme. Sizes are
// SVG user units (pixels).
struct DiagramTheme {
  std::optional<std::string> text_font;   // absent: the monospace list of kDefaultFontFamily
  double font_size = 14.0;                // node, actor, entity and state labels
  double label_font_size = 12.0;          // edge labels and notes
  double group_title_font_size = 13.0;    // group titles, sequence message text
  double small_font_size = 11.0;          // axis and tick labels, small captions
  double tiny_font_size = 9.0;            // smallest captions
  double title_font_size = 16.0;          // diagram titles
  double stroke_width = 1.5;              // node borders and edge lines
  double canvas_margin = 20.0;            // empty margin on every side of the drawing
  Color node_fill{0xec, 0xec, 0xff, 0xb2};
  Color node_border{0x93, 0x70, 0xdb, 0xff};
  Color text_color{0x33, 0x33, 0x33, 0xff};
  Color line_color{0x33, 0x33, 0x33, 0xff};  // also arrowheads of lines without their own colour
  Color edge_label_text_color{0x33, 0x33, 0x33, 0xff};
  Color edge_label_background{0xf5, 0xf3, 0xff, 0xbf};
  Color aux_color_1{0x33, 0x33, 0x33, 0xff};  // pie: slice outlines and percentage text
  Color aux_color_2{0x93, 0x70, 0xdb, 0xff};  // pie: outer circle
  Color composite_fill{0xff, 0xff, 0xff, 0xcc};
  Color composite_border{0x93, 0x70, 0xdb, 0xff};
  Color composite_title_color{0x33, 0x33, 0x33, 0xff};
  Color note_fill{0xff, 0xf8, 0xc8, 0xb2};
  Color note_border{0xaa, 0xaa, 0x33, 0xff};
  Color note_text_color{0x33, 0x33, 0x33, 0xff};
  Color group_fill{0xec, 0xf2, 0xdc, 0x99};
  Color group_border{0xa8, 0xae, 0x8e, 0xff};
  Color group_title_color{0x33, 0x33, 0x33, 0xff};
  Color aux_color_3{0x80, 0x80, 0x80, 0xff};  // not used by the kinds drawn so far
  Color region_border{0x80, 0x80, 0x80, 0xff};
  Color lifeline_color{0xaf, 0xa5, 0xc8, 0xff};
  Color activation_fill{0xc8, 0xbe, 0xe6, 0xb4};
  Color activation_border{0x99, 0x99, 0x99, 0xff};
  Color grid_color{0xc8, 0xc8, 0xc8, 0xff};
  Color muted_text_color{0x78, 0x78, 0x78, 0xff};
  Color face_fill{0xff, 0xf8, 0xdc, 0xff};
  Color face_detail_color{0x50, 0x50, 0x50, 0xff};
  Color background{0xff, 0xff, 0xff, 0xff};  // opaque white: no background rectangle is drawn
};

// Text is set in this list while DiagramTheme::text_font is absent.
inline constexpr std::string_view kDefaultFontFamily =
    "'Intel One Mono', 'SF Mono', 'Cascadia Code', 'JetBrains Mono', 'Fira Code', 'Consolas', "
    "'Menlo', monospace";

enum class Error {
  NoDiagram,       // the text is empty or holds only blank lines, comments and directives
  UnknownKind,     // the first line names no diagram kind
  NotSupportedYet, // a known kind that this renderer does not draw yet
  Syntax,          // the diagram's text does not parse (unknown statement, unclosed bracket, ...)
  TooLarge,        // the source, or the nodes, edges or nesting it declares, exceed the fixed caps
};

// Why a diagram cannot be drawn. A failure in the text also says where and what: `line` counts from
// 1 in the source as given (0 when the failure concerns the whole text) and `detail` names what was
// not understood, such as `unknown shape "fork"`.
struct Failure {
  Error error = Error::Syntax;
  std::size_t line = 0;
  std::string detail;

  Failure() = default;
  Failure(Error error_, std::size_t line_ = 0, std::string detail_ = {})  // NOLINT: an Error is a Failure
      : error(error_), line(line_), detail(std::move(detail_)) {}
  friend bool operator==(const Failure&, const Failure&) = default;
  friend bool operator==(const Failure& failure, Error code) { return failure.error == code; }
};

// The diagram kinds whose headers are recognised.
enum class Kind {
  Flowchart, State, Sequence, Class, EntityRelationship, Requirement, Pie, Timeline, Kanban,
  Gantt, GitGraph, XyChart, Mindmap, Sankey, Packet, QuadrantChart, Venn, Radar, Journey,
  TreeView, Ishikawa, Treemap, Block, C4, Architecture,
};

// The kind named by the first meaningful line of `source`, or NoDiagram / UnknownKind.
tl::expected<Kind, Error> recognise(std::string_view source);

// The SVG document of `source` drawn with `theme`, or why it cannot be drawn.
tl::expected<std::string, Failure> render(std::string_view source, const DiagramTheme& theme = {});

// A short English description of `error`, for messages.
std::string_view describe(Error error);
// The whole message for a user: "line 12: unknown shape \"fork\"", or the description of its error
// when the failure carries no detail.
std::string describe(const Failure& failure);

}  // namespace nimbet::mermaid
