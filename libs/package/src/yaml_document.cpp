/*
 * Pulls libyaml events from a text and composes exactly one document into a flat vector of nodes
 * whose children are indices into that same vector. Parser owns the libyaml parser and turns its
 * failures into messages that carry a position. Event frees each pulled event when it leaves
 * scope. Composer keeps a stack of open collections, registers each anchor once its node is
 * finished, and links every finished node or alias target into the innermost open collection.
 * parse_single_yaml_document drives the loop, forwards only the events inside a document, and
 * refuses both a second document and a stream with none.
 */
#include "yaml_document.h"

#include <yaml.h>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace nimbet::package {
namespace {

constexpr std::string_view kStringTag = "tag:yaml.org,2002:str";
constexpr std::string_view kNonSpecificTag = "!";

class Parser {
 public:
  explicit Parser(std::string_view text) {
    // ready_ stays false when libyaml cannot set up its parser; next() then reports out of memory
    // instead of using an uninitialized parser.
    ready_ = yaml_parser_initialize(&parser_) != 0;
    // libyaml refuses a null input pointer, which an empty view may carry.
    static constexpr unsigned char kEmpty[1] = {0};
    const auto* input = text.empty() ? kEmpty : reinterpret_cast<const unsigned char*>(text.data());
    if (ready_) yaml_parser_set_input_string(&parser_, input, text.size());
  }
  ~Parser() {
    // Only a parser that was initialized successfully is deleted.
    if (ready_) yaml_parser_delete(&parser_);
  }
  Parser(const Parser&) = delete;
  Parser& operator=(const Parser&) = delete;

  // The next event, owned by `event` until it is deleted.
  tl::expected<void, std::string> next(yaml_event_t& event) {
    if (!ready_) return tl::unexpected(std::string("out of memory"));
    // A nonzero result means libyaml filled the event, which the caller must then delete.
    if (yaml_parser_parse(&parser_, &event)) return {};
    std::string error = parser_.problem ? parser_.problem : "unknown YAML error";
    error += position(parser_.problem_mark.line + 1, parser_.problem_mark.column + 1);
    // When libyaml gives a context, it names the construct being parsed, and the context's own
    // start position is added after it.
    if (parser_.context) {
      error += ", ";
      error += parser_.context;
      error += position(parser_.context_mark.line + 1, parser_.context_mark.column + 1);
    }
    return tl::unexpected(std::move(error));
  }

 private:
  yaml_parser_t parser_{};
  bool ready_ = false;
};

struct Event {
  yaml_event_t raw{};
  // This is set only after libyaml has filled raw, so an event whose pull failed is never deleted.
  bool owned = false;
  ~Event() { reset(); }
  void reset() {
    if (owned) yaml_event_delete(&raw);
    owned = false;
  }
};

// libyaml leaves anchor and tag pointers null when they are absent; these become empty views, and
// attach treats an empty view as no anchor.
std::string_view view(const yaml_char_t* text) {
  return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view();
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  // Clamps at UINT64_MAX instead of wrapping, so a huge expansion stays huge and still exceeds
  // kMaxExpandedNodes.
  return a > UINT64_MAX - b ? UINT64_MAX : a + b;
}

class Composer {
 public:
  tl::expected<void, std::string> add(const yaml_event_t& event) {
    // These 1-based positions go onto the nodes and into error texts.
    const std::size_t line = event.start_mark.line + 1, column = event.start_mark.column + 1;
    switch (event.type) {
      case YAML_SCALAR_EVENT: {
        YamlNode node;
        node.value.assign(reinterpret_cast<const char*>(event.data.scalar.value),
                          event.data.scalar.length);
        const std::string_view tag = view(event.data.scalar.tag);
        // A plain scalar that is explicitly tagged as a string, or that carries the non-specific
        // "!" tag, counts as not plain, the same as a quoted scalar.
        node.plain = event.data.scalar.style == YAML_PLAIN_SCALAR_STYLE && tag != kStringTag &&
                     tag != kNonSpecificTag;
        node.line = line;
        node.column = column;
        document_.nodes.push_back(std::move(node));
        // A scalar is complete with its single event, so it is attached at once.
        return attach(document_.nodes.size() - 1, std::string(view(event.data.scalar.anchor)), line,
                      column);
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        // The depth is checked before the push, so open_ never holds more than kMaxNestingDepth
        // entries; with 64 already open, a 65th start fails.
        if (open_.size() + 1 > kMaxNestingDepth)
          return tl::unexpected("nesting deeper than " + std::to_string(kMaxNestingDepth) +
                                " levels" + position(line, column));
        YamlNode node;
        node.kind = event.type == YAML_SEQUENCE_START_EVENT ? YamlNode::Kind::Sequence
                                                            : YamlNode::Kind::Mapping;
        node.line = line;
        node.column = column;
        document_.nodes.push_back(std::move(node));
        const auto anchor = event.type == YAML_SEQUENCE_START_EVENT
                                ? view(event.data.sequence_start.anchor)
                                : view(event.data.mapping_start.anchor);
        // The anchor waits with the open entry and is registered only at the matching end event,
        // when the node is complete.
        open_.push_back({document_.nodes.size() - 1, std::string(anchor)});
        return {};
      }
      case YAML_SEQUENCE_END_EVENT:
      case YAML_MAPPING_END_EVENT: {
        // The end event closes the innermost open collection; its expanded count is now final, so
        // it is attached to its parent together with its anchor.
        const auto [index, anchor] = std::move(open_.back());
        open_.pop_back();
        return attach(index, anchor, line, column);
      }
      case YAML_ALIAS_EVENT: {
        // An anchor counts once its node is complete, so an alias can never reach a node that
        // contains it.
        const auto found = anchors_.find(std::string(view(event.data.alias.anchor)));
        if (found == anchors_.end())
          return tl::unexpected("unknown anchor `" + std::string(view(event.data.alias.anchor)) +
                                "`" + position(line, column));
        // An alias adds no node: the anchored index is attached again with no anchor, so its whole
        // expanded count is added to the parent once more.
        return attach(found->second, {}, line, column);
      }
      default:
        return {};
    }
  }

  // True once a root has been attached and no collection remains open.
  bool finished() const { return have_root_ && open_.empty(); }
  YamlDocument take() { return std::move(document_); }

 private:
  struct Open {
    std::size_t index;
    std::string anchor;
  };

  // Hands a finished node (or an alias's target) to the collection that holds it.
  // `line` and `column` locate the event, which for an alias is not where its node stands.
  tl::expected<void, std::string> attach(std::size_t index, const std::string& anchor,
                                         std::size_t line, std::size_t column) {
    // A repeated anchor name rebinds to the latest node, so later aliases reach that node.
    if (!anchor.empty()) anchors_[anchor] = index;
    if (open_.empty()) {
      // With nothing open, the node becomes the document root.
      document_.root = index;
      have_root_ = true;
      return {};
    }
    YamlNode& parent = document_.nodes[open_.back().index];
    parent.children.push_back(index);
    // For example, an alias to a sequence of three scalars has an expanded count of 4, so each
    // such alias adds 4 to its parent.
    parent.expanded = saturating_add(parent.expanded, document_.nodes[index].expanded);
    // The document's expanded size so far: every open collection with its finished children.
    std::uint64_t total = 0;
    // An open collection does not yet include its open children, so each open level is summed; a
    // root mapping at 3 with an open sequence child at 6 gives 9.
    for (const Open& open : open_) total = saturating_add(total, document_.nodes[open.index].expanded);
    if (total > kMaxExpandedNodes)
      return tl::unexpected("aliases expand the document beyond " +
                            std::to_string(kMaxExpandedNodes) + " nodes" + position(line, column));
    return {};
  }

  YamlDocument document_;
  std::vector<Open> open_;
  std::unordered_map<std::string, std::size_t> anchors_;
  bool have_root_ = false;
};

}  // namespace

std::string position(std::size_t line, std::size_t column) {
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

tl::expected<YamlDocument, std::string> parse_single_yaml_document(std::string_view text) {
  Parser parser(text);
  Composer composer;
  // in_document gates forwarding, so events outside a document never reach the composer.
  bool in_document = false, done = false;
  while (!done) {
    // Declared inside the loop so that each pulled event is freed before the next pull and on
    // every early return.
    Event event;
    if (auto pulled = parser.next(event.raw); !pulled) return tl::unexpected(pulled.error());
    // Owned only after a successful pull.
    event.owned = true;
    switch (event.raw.type) {
      case YAML_DOCUMENT_START_EVENT:
        // The check is made at the start of the next document, so one document followed by an
        // explicit end marker still passes.
        if (composer.finished())
          return tl::unexpected(std::string("the manifest holds more than one YAML document"));
        in_document = true;
        break;
      case YAML_DOCUMENT_END_EVENT:
        in_document = false;
        break;
      case YAML_STREAM_END_EVENT:
        done = true;
        break;
      default:
        if (in_document)
          if (auto added = composer.add(event.raw); !added) return tl::unexpected(added.error());
        break;
    }
  }
  // A stream that composed no root is refused.
  if (!composer.finished())
    return tl::unexpected(std::string("the manifest holds no YAML document"));
  return composer.take();
}

}  // namespace nimbet::package
