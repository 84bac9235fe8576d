// Drawing a state diagram: composite states become clusters (their concurrent regions dashed
// clusters inside them), the other states boxes of the kit's graph drawing, transitions edges.
// A note stands beside its state in room the state's box keeps free for it.
#include <algorithm>

#include "diagrams.h"
#include "graph_drawing.h"
#include "state/model.h"
#include "svg.h"

namespace nimbet::mermaid::state {
namespace {

constexpr double kPseudoSize = 14.0;      // start and end circles
constexpr double kChoiceSize = 28.0;
// A fork or join bar's length runs across the flow and its thickness along it; the two are swapped
// for a sideways diagram.
constexpr double kForkLength = 70.0;
constexpr double kForkThickness = 8.0;
// This padding is used twice above the rule (around the name) and twice below it, so a described
// state is 4 × 8 = 32 taller than its two texts together.
constexpr double kDescriptionPadding = 8.0;  // around a described state's text, and at its rule
constexpr double kNoteGap = 18.0;            // between a state and its note
constexpr double kNotePadding = 8.0;
constexpr double kRegionStroke = 1.0;
constexpr double kNoteDash = 3.0;

// True when ranks run horizontally. Notes then go above and below a state, and fork bars stand
// upright.
bool sideways(Direction direction) {
  return direction == Direction::LeftRight || direction == Direction::RightLeft;
}

// `note` points into the parsed diagram, which lives until draw returns. The drawing callbacks
// that hold copies of a PlacedNote can therefore follow it when draw_graph calls them.
struct PlacedNote {
  const Note* note;
  Size size;   // of the note's box
};

// Draws a note's box with its text.
void draw_note(SvgWriter& svg, const layout::Rect& box, const Label& text, const DiagramTheme& theme) {
  // The group opened here is closed by the end("g") below, so the box and its text form one group.
  svg.group("note").open();
  draw_shape(svg, Shape::Rectangle, box,
             Paint{theme.note_fill, theme.note_border, kRegionStroke, {}});
  draw_label(svg, text, box.x + box.width / 2, box.y + box.height / 2, theme.label_font_size,
             theme.note_text_color);
  svg.end("g");
}

Size note_size(const Note& note, const DiagramTheme& theme) {
  const Size text = measure(note.text, theme.label_font_size);
  // Padding is added on every side: a 60 × 20 text gives a 76 × 36 box.
  return {text.width + 2 * kNotePadding, text.height + 2 * kNotePadding};
}

}  // namespace

tl::expected<std::string, Failure> draw(std::string_view source, const DiagramTheme& theme) {
  const auto parsed = parse(source, theme);
  // A parse failure passes through unchanged, keeping its line number.
  if (!parsed) return tl::unexpected(parsed.error());
  const StateDiagram& diagram = *parsed;

  GraphDrawing graph;
  graph.direction = diagram.direction;

  // Clusters: a composite's when its first region is met (its home region is older, so its
  // cluster, if any, is already there), and one per region of a composite split into several.
  std::vector<std::optional<std::size_t>> cluster_of_region(diagram.regions.size());
  std::vector<std::optional<std::size_t>> cluster_of_state(diagram.states.size());
  // The loop starts at 1 because region 0 is the diagram itself and gets no cluster. Every later
  // region was made with an owner, so the dereference holds.
  for (std::size_t r = 1; r < diagram.regions.size(); ++r) {
    const std::size_t owner = *diagram.regions[r].owner;
    const State& composite = diagram.states[owner];
    // A composite split into several regions passes here once per region, but its cluster is made
    // only the first time.
    if (!cluster_of_state[owner]) {
      const StyleOverrides style = resolved_style(diagram.class_defs, composite.classes, composite.style);
      GraphCluster cluster;
      cluster.id = composite.id;
      Label title = composite.name;
      for (const auto& line : composite.descriptions)
        title.lines.insert(title.lines.end(), line.lines.begin(), line.lines.end());
      cluster.title_font_size = style.font_size.value_or(theme.font_size);
      cluster.title = styled(std::move(title), style);
      cluster.title_color = style.text_color.value_or(theme.composite_title_color);
      cluster.paint = Paint{style.fill.value_or(theme.composite_fill),
                            style.stroke.value_or(theme.composite_border),
                            style.stroke_width.value_or(theme.stroke_width),
                            style.dash_array.value_or(std::vector<double>{})};
      // The cluster is nested in the cluster of the region the composite lives in, or stays top
      // level for region 0.
      cluster.parent = cluster_of_region[composite.region];
      if (composite.direction) cluster.direction = *composite.direction;
      // The new cluster's index is the vector's size before the push, so the parent's list is
      // updated first.
      if (cluster.parent) graph.clusters[*cluster.parent].clusters.push_back(graph.clusters.size());
      cluster_of_state[owner] = graph.clusters.size();
      graph.clusters.push_back(std::move(cluster));
    }
    // With only one region there is no separate dashed cluster; that region's states go straight
    // into the composite's cluster.
    if (composite.regions.size() == 1) {
      cluster_of_region[r] = cluster_of_state[owner];
      continue;
    }
    GraphCluster region;
    // For example, composite "Busy" with region 4 gives "Busy-region-4".
    region.id = composite.id + "-region-" + std::to_string(r);
    // The fill is transparent, so only the dashed outline shows between regions.
    region.paint = Paint{Color{0, 0, 0, 0}, theme.region_border, kRegionStroke, {5, 5}};
    region.parent = cluster_of_state[owner];
    if (composite.direction) region.direction = *composite.direction;
    graph.clusters[*region.parent].clusters.push_back(graph.clusters.size());
    cluster_of_region[r] = graph.clusters.size();
    graph.clusters.push_back(std::move(region));
  }

  // Notes beside a box; a composite's notes are boxes of their own next to it.
  std::vector<std::vector<PlacedNote>> notes_of(diagram.states.size());
  // Notes on composites are gathered here too but are not drawn in this loop. Composites make no
  // box, and their notes become boxes of their own further down.
  for (const auto& note : diagram.notes) notes_of[note.target].push_back({&note, note_size(note, theme)});

  // box_of stays empty for composites, and end_of then uses their cluster instead.
  std::vector<std::optional<std::size_t>> box_of(diagram.states.size());
  const bool across = sideways(diagram.direction);
  for (std::size_t i = 0; i < diagram.states.size(); ++i) {
    const State& state = diagram.states[i];
    if (state.composite()) continue;
    const StyleOverrides style = resolved_style(diagram.class_defs, state.classes, state.style);
    GraphBox box;
    box.id = state.id;
    box.font_size = style.font_size.value_or(theme.font_size);
    box.text_color = style.text_color.value_or(theme.text_color);
    box.paint = Paint{style.fill.value_or(theme.node_fill), style.stroke.value_or(theme.node_border),
                      style.stroke_width.value_or(theme.stroke_width),
                      style.dash_array.value_or(std::vector<double>{})};
    Size shape{};
    switch (state.kind) {
      case StateKind::Start:
      case StateKind::End:
        box.shape = state.kind == StateKind::Start ? Shape::SmallCircle : Shape::FramedCircle;
        // Start is a filled dot in the line colour and end is a ring around the background colour.
        // Their fill is fixed, the stroke colour may come from the style, but the stroke width and
        // dash never do.
        box.paint = Paint{state.kind == StateKind::Start ? theme.line_color : theme.background,
                          style.stroke.value_or(theme.line_color), theme.stroke_width, {}};
        shape = {kPseudoSize, kPseudoSize};
        break;
      case StateKind::Choice:
        box.shape = Shape::Rhombus;
        shape = {kChoiceSize, kChoiceSize};
        break;
      case StateKind::Fork:
      case StateKind::Join:
        // A bar across the flow.
        box.shape = Shape::Rectangle;
        box.paint.fill = style.fill.value_or(theme.line_color);
        box.paint.stroke = style.stroke.value_or(theme.line_color);
        // Top-down gives a bar 70 wide and 8 tall; left-right gives one 8 wide and 70 tall.
        shape = across ? Size{kForkThickness, kForkLength} : Size{kForkLength, kForkThickness};
        break;
      case StateKind::Plain:
        box.shape = Shape::Round;
        const Label name = styled(state.name, style);
        if (state.descriptions.empty()) {
          box.label = name;
          const Size text = measure(name, box.font_size);
          // Here shape only feeds the note arithmetic below; without notes, this box gets no
          // content_size.
          const auto outer = shape_size(Shape::Round, text);
          shape = {outer.width, outer.height};
        } else {
          // The name above a rule, the descriptions below it.
          Label described;
          for (const auto& line : state.descriptions)
            described.lines.insert(described.lines.end(), line.lines.begin(), line.lines.end());
          described = styled(std::move(described), style);
          const Size top = measure(name, box.font_size);
          const Size bottom = measure(described, box.font_size);
          // A name of 40 × 16 and descriptions of 90 × 32 give a width of 90 plus kNodePadding on
          // each side, and a height of 16 + 32 + 32 = 80.
          shape = {std::max(top.width, bottom.width) + 2 * kNodePadding,
                   top.height + bottom.height + 4 * kDescriptionPadding};
          const double font_size = box.font_size;
          const Color text_color = box.text_color;
          const Paint rule = box.paint;
          // Everything is captured by value because the callback runs later, inside draw_graph,
          // after these locals are gone.
          box.draw_content = [name, described, top, font_size, text_color, rule](SvgWriter& svg,
                                                                                  const layout::Rect& r) {
            // The rule sits below the name and its padding above and below; the descriptions are
            // centred in the space that remains.
            const double rule_y = r.y + top.height + 2 * kDescriptionPadding;
            draw_label(svg, name, r.x + r.width / 2, r.y + kDescriptionPadding + top.height / 2, font_size,
                       text_color);
            svg.start("line").attr("x1", r.x).attr("y1", rule_y).attr("x2", r.x + r.width)
                .attr("y2", rule_y).attr("stroke", rule.stroke).attr("stroke-width", rule.stroke_width).empty();
            draw_label(svg, described, r.x + kNodePadding, (rule_y + r.y + r.height) / 2, font_size,
                       text_color, TextAnchor::Start);
          };
        }
        break;
    }
    // Notes stand beside the state across the flow: left and right of it in a top-down diagram,
    // above ("left of") and below it in a left-right one, stacked along the flow when several
    // share a side. The box keeps room for the deepest; a stack longer than the state makes the
    // state as long, so that edges still meet its outline.
    const auto& notes = notes_of[i];
    if (!notes.empty()) {
      // Stacks start at minus one padding, so n notes add n − 1 gaps. Right notes 30 and 40 tall
      // in a top-down diagram give −8 + 38 + 48 = 78 = 30 + 8 + 40.
      double deepest = 0, left_stack = -kNotePadding, right_stack = -kNotePadding;
      for (const auto& placed : notes) {
        deepest = std::max(deepest, across ? placed.size.height : placed.size.width);
        (placed.note->left ? left_stack : right_stack) +=
            (across ? placed.size.width : placed.size.height) + kNotePadding;
      }
      // The room kept on each side of the box is enough for the deepest note plus its gap.
      box.side_room = deepest + kNoteGap;
      // `along` is a reference into shape, so a long stack lengthens the state itself, and
      // content_size below picks that up.
      double& along = across ? shape.width : shape.height;
      along = std::max({along, left_stack, right_stack});
      // Wraps any drawer already set (a described state's), so the state is drawn first and its
      // notes after it.
      const auto draw_state = std::move(box.draw_content);
      std::vector<PlacedNote> mine = notes;
      // `mine`, `across` and `draw_state` are copied, while theme is taken by reference. That
      // works because the callback only runs inside this call to draw.
      box.draw_content = [=, &theme](SvgWriter& svg, const layout::Rect& r) {
        if (draw_state) draw_state(svg, r);
        for (const bool left : {true, false}) {
          // Each side recomputes its own stack length, using the same sum as above.
          double stack = -kNotePadding;
          for (const auto& placed : mine)
            if (placed.note->left == left) stack += (across ? placed.size.width : placed.size.height) + kNotePadding;
          // The stack is centred on the state along the flow.
          double at = (across ? r.x + (r.width - stack) / 2 : r.y + (r.height - stack) / 2);
          for (const auto& placed : mine) {
            if (placed.note->left != left) continue;
            const Size size = placed.size;
            layout::Rect note_box;
            layout::Point from, to;  // the tie from the note to the state
            if (across) {
              // When sideways, "left of" notes sit above the state and "right of" ones below it,
              // each kNoteGap away.
              note_box = {at, left ? r.y - kNoteGap - size.height : r.y + r.height + kNoteGap, size.width, size.height};
              const double x = at + size.width / 2;
              // The tie runs straight across the gap, from the middle of the note's facing edge to
              // the state's outline.
              from = {x, left ? note_box.y + size.height : note_box.y};
              to = {x, left ? r.y : r.y + r.height};
              at += size.width + kNotePadding;
            } else {
              note_box = {left ? r.x - kNoteGap - size.width : r.x + r.width + kNoteGap, at, size.width, size.height};
              const double y = at + size.height / 2;
              from = {left ? note_box.x + size.width : note_box.x, y};
              to = {left ? r.x : r.x + r.width, y};
              at += size.height + kNotePadding;
            }
            svg.start("line").attr("x1", from.x).attr("y1", from.y).attr("x2", to.x).attr("y2", to.y)
                .attr("stroke", theme.note_border).attr("stroke-width", kRegionStroke)
                .attr("stroke-dasharray", format_number(kNoteDash) + " " + format_number(kNoteDash)).empty();
            draw_note(svg, note_box, placed.note->text, theme);
          }
        }
      };
    }
    // A plain state with no descriptions and no notes is the only kind of box left without
    // content_size.
    if (state.kind != StateKind::Plain || !state.descriptions.empty() || !notes.empty())
      box.content_size = shape;
    // States in region 0 have no cluster and stay at the top level.
    if (const auto cluster = cluster_of_region[state.region])
      graph.clusters[*cluster].boxes.push_back(graph.boxes.size());
    box_of[i] = graph.boxes.size();
    graph.boxes.push_back(std::move(box));
  }

  auto end_of = [&](std::size_t state) {
    // Every non-composite state got a box. A composite always has a region, so the region loop
    // gave it a cluster.
    if (box_of[state]) return GraphEnd{false, *box_of[state]};
    return GraphEnd{true, *cluster_of_state[state]};
  };

  for (const auto& transition : diagram.transitions) {
    GraphEdge edge;
    edge.from = end_of(transition.from);
    edge.to = end_of(transition.to);
    edge.label_font_size = theme.label_font_size;
    // Labels are wrapped at kEdgeLabelWrapWidth before layout.
    edge.label = wrap_label(transition.label, kEdgeLabelWrapWidth, edge.label_font_size);
    edge.label_color = theme.edge_label_text_color;
    edge.end = MarkerShape::Arrow;
    edge.stroke = theme.line_color;
    edge.stroke_width = theme.stroke_width;
    graph.edges.push_back(std::move(edge));
  }

  // A composite's notes: boxes in its home region, tied to it by a dashed line.
  for (const auto& note : diagram.notes) {
    const State& target = diagram.states[note.target];
    // A plain state's notes are already drawn by its box's callback.
    if (!target.composite()) continue;
    GraphBox box;
    box.id = target.id + "-note";
    box.shape = Shape::Rectangle;
    box.label = note.text;
    box.font_size = theme.label_font_size;
    box.text_color = theme.note_text_color;
    box.paint = Paint{theme.note_fill, theme.note_border, kRegionStroke, {}};
    const Size size = note_size(note, theme);
    // The size comes from note_size, the same as an inline note's.
    box.content_size = size;
    if (const auto cluster = cluster_of_region[target.region])
      graph.clusters[*cluster].boxes.push_back(graph.boxes.size());
    GraphEdge tie;
    // graph.boxes.size() is the note box's index before the push below. A "left of" note is the
    // tie's source, and a "right of" note is its target.
    tie.from = note.left ? GraphEnd{false, graph.boxes.size()} : end_of(note.target);
    tie.to = note.left ? end_of(note.target) : GraphEnd{false, graph.boxes.size()};
    tie.stroke = theme.note_border;
    tie.stroke_width = kRegionStroke;
    tie.dash_array = {kNoteDash, kNoteDash};
    graph.boxes.push_back(std::move(box));
    graph.edges.push_back(std::move(tie));
  }

  SvgDocument document(theme, "stateDiagram");
  // draw_graph lays out and draws into the document and returns its size, or a failure.
  const auto size = draw_graph(document, graph);
  if (!size) return tl::unexpected(size.error());
  return std::move(document).finish(size->width, size->height, diagram.accessible_title,
                                    diagram.accessible_description);
}

}  // namespace nimbet::mermaid::state
