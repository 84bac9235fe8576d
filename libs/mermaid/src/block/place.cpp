// The grid placement of block diagrams: sizes bottom-up (a composite is as large as its grid of
// equal cells), then boxes top-down (a composite stretched by its parent's cells stretches its own
// cells evenly).
#include <algorithm>

#include "block/model.h"

namespace nimbet::mermaid::block {
namespace {

struct Grid {
  int columns = 1;   // columns in use
  int rows = 0;
  std::vector<std::pair<int, int>> cells;  // per child: row, column
  std::vector<int> spans;                  // per child, at most the columns
};

Grid grid_of(const BlockDiagram& diagram, const Block& composite) {
  Grid grid;
  int total = 0;
  for (const std::size_t child : composite.children) total += diagram.blocks[child].span;
  const int width = std::max(1, composite.columns ? *composite.columns : total);
  int row = 0, column = 0, widest = 0;
  for (const std::size_t child : composite.children) {
    const int span = std::min(diagram.blocks[child].span, width);
    if (column + span > width) ++row, column = 0;
    grid.cells.emplace_back(row, column);
    grid.spans.push_back(span);
    column += span;
    widest = std::max(widest, column);
  }
  grid.columns = std::max(1, widest);
  grid.rows = composite.children.empty() ? 0 : row + 1;
  return grid;
}

bool keeps_proportions(const Block& block) {
  return block.kind == BlockKind::Arrow || block.shape == Shape::Circle ||
         block.shape == Shape::DoubleCircle || block.shape == Shape::Stadium;
}

class Placer {
 public:
  Placer(const BlockDiagram& diagram, const std::vector<Size>& natural)
      : diagram_(diagram), natural_(natural), grids_(diagram.blocks.size()), needs_(diagram.blocks.size()) {}

  Placement run() {
    measure(0);
    Placement placement;
    placement.cells.resize(diagram_.blocks.size());
    placement.shapes.resize(diagram_.blocks.size());
    // The root draws no outline: its outer gap is not part of the drawing.
    const Size root = needs_[0];
    placement.size = Size{std::max(0.0, root.width - 2 * kCellGap), std::max(0.0, root.height - 2 * kCellGap)};
    put(0, layout::Rect{-kCellGap, -kCellGap, root.width, root.height}, placement);
    placement.cells[0] = placement.shapes[0] = layout::Rect{0, 0, placement.size.width, placement.size.height};
    return placement;
  }

 private:
  double title_band(std::size_t index) const {
    return index == 0 || diagram_.blocks[index].label.empty() ? 0.0 : natural_[index].height;
  }

  // The cell size every child of `index` gets, at the composite's natural size.
  Size cell_of(std::size_t index) const {
    Size cell;
    const Block& composite = diagram_.blocks[index];
    const Grid& grid = grids_[index];
    for (std::size_t i = 0; i < composite.children.size(); ++i) {
      const std::size_t child = composite.children[i];
      if (diagram_.blocks[child].kind == BlockKind::Space) continue;
      const int span = grid.spans[i];
      cell.width = std::max(cell.width, (needs_[child].width - kCellGap * (span - 1)) / span);
      cell.height = std::max(cell.height, needs_[child].height);
    }
    return cell;
  }

  void measure(std::size_t index) {
    const Block& block = diagram_.blocks[index];
    if (block.kind == BlockKind::Space) return;
    if (block.kind != BlockKind::Composite) {
      needs_[index] = natural_[index];
      return;
    }
    for (const std::size_t child : block.children) measure(child);
    grids_[index] = grid_of(diagram_, block);
    const Grid& grid = grids_[index];
    const Size cell = cell_of(index);
    const double title = title_band(index);
    Size need{grid.columns * (cell.width + kCellGap) + kCellGap,
              grid.rows * (cell.height + kCellGap) + kCellGap + title};
    if (index != 0) need.width = std::max(need.width, natural_[index].width + 2 * kCellGap);
    needs_[index] = need;
  }

  void put(std::size_t index, const layout::Rect& area, Placement& placement) {
    const Block& block = diagram_.blocks[index];
    placement.cells[index] = area;
    if (block.kind != BlockKind::Composite) {
      layout::Rect shape = area;
      if (keeps_proportions(block)) {
        shape.width = std::min(area.width, natural_[index].width);
        shape.height = std::min(area.height, natural_[index].height);
        shape.x = area.x + (area.width - shape.width) / 2;
        shape.y = area.y + (area.height - shape.height) / 2;
      }
      placement.shapes[index] = block.kind == BlockKind::Space ? layout::Rect{area.x, area.y, 0, 0} : shape;
      return;
    }
    placement.shapes[index] = area;
    const Grid& grid = grids_[index];
    if (grid.rows == 0) return;
    const double title = title_band(index);
    const double cell_width = (area.width - kCellGap * (grid.columns + 1)) / grid.columns;
    const double cell_height = (area.height - title - kCellGap * (grid.rows + 1)) / grid.rows;
    for (std::size_t i = 0; i < block.children.size(); ++i) {
      const auto [row, column] = grid.cells[i];
      const int span = grid.spans[i];
      const layout::Rect cell{area.x + kCellGap + column * (cell_width + kCellGap),
                              area.y + title + kCellGap + row * (cell_height + kCellGap),
                              span * cell_width + (span - 1) * kCellGap, cell_height};
      put(block.children[i], cell, placement);
    }
  }

  const BlockDiagram& diagram_;
  const std::vector<Size>& natural_;
  std::vector<Grid> grids_;
  std::vector<Size> needs_;
};

}  // namespace

Placement place(const BlockDiagram& diagram, const std::vector<Size>& natural) {
  return Placer(diagram, natural).run();
}

}  // namespace nimbet::mermaid::block
