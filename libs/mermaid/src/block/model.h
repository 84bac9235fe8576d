// A block diagram as its text declares it: a tree of blocks whose composites lay their children
// out on a grid of columns, and the edges drawn between blocks over that grid.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "nimbet/mermaid/render.h"
#include "shapes.h"
#include "source.h"
#include "style.h"
#include "text.h"

namespace nimbet::mermaid::block {

enum class BlockKind {
  Node,       // a shape with its label
  Arrow,      // "id<["text"]>(right)": an arrow-shaped block pointing its ways
  Space,      // "space" or "space:N": an empty cell
  Composite,  // "block ... end": a grid of its own children
};

// The ways a block arrow points; x and y are both ends of their axis.
enum class Way { Right, Left, Up, Down, X, Y };

struct Block {
  std::string id;                      // generated for spaces and unnamed composites
  BlockKind kind = BlockKind::Node;
  Shape shape = Shape::Rectangle;
  Label label;                         // the id when the text gives none; empty for composites
  std::vector<Way> ways;               // arrows only
  int span = 1;                        // columns the block takes
  std::optional<std::size_t> parent;   // every block but the root has one
  std::vector<std::size_t> children;   // composites: in order of the text
  std::optional<int> columns;          // composites: absent is "auto", one row of all children
  std::vector<std::string> classes;
  StyleOverrides style;
};

enum class Stroke { Solid, Thick, Dotted, Invisible };
enum class End { None, Arrow, Circle, Cross };

struct Edge {
  std::size_t from = 0;
  std::size_t to = 0;
  Label label;
  Stroke stroke = Stroke::Solid;
  End start = End::None;
  End end = End::None;
};

struct BlockDiagram {
  std::vector<Block> blocks;           // blocks[0] is the root composite, parents before children
  std::vector<Edge> edges;
  ClassDefs class_defs;
  Accessibility accessibility;
};

// Caps that bound the work any text can ask for; beyond them the diagram is TooLarge.
inline constexpr std::size_t kMaxBlocks = 2'000;
inline constexpr std::size_t kMaxEdges = 4'000;
inline constexpr std::size_t kMaxDepth = 32;
inline constexpr int kMaxColumns = 200;    // also the widest span and space

// Labels are wrapped (Markdown strings) at the theme's font size, edge labels at its label size.
tl::expected<BlockDiagram, Failure> parse(std::string_view source, const DiagramTheme& theme);

// Where each block stands once laid out, in the drawing's coordinates (origin at the top left of
// the outermost blocks); the root's box is the whole drawing.
struct Placement {
  std::vector<layout::Rect> cells;     // per block: the grid area it takes
  std::vector<layout::Rect> shapes;    // per block: its shape inside that area
  Size size;
};

// Space between cells, and between a composite's outline and its cells.
inline constexpr double kCellGap = 8.0;

// Lays the blocks out given the size each shape needs (`natural`, per block; for a composite the
// size of its title, which takes a band at its top; spaces ignore theirs). Children fill rows of their composite's `columns` cells in order; a block
// wider than what is left of a row starts the next one. All cells of one composite have one size,
// the widest and tallest any child needs, so that columns line up; a composite then fills the
// cells it takes, growing its own cells evenly. Shapes that keep their proportions (circles,
// stadiums, block arrows) stay at their size, centred in their cells; the others fill them.
Placement place(const BlockDiagram& diagram, const std::vector<Size>& natural);

}  // namespace nimbet::mermaid::block
