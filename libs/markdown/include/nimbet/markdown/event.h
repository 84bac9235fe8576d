// The events of a parsed Markdown document.
//
// A document is a sequence of events in document order. Every Start has exactly one matching End
// with the same tag, properly nested. Inline constructs appear only inside the blocks that hold
// inline content (paragraphs, headings, table cells, definition titles and, in tight lists, list
// items and definition descriptions directly).
//
// Lifetime of the texts: every std::string_view in an event either lies inside the source text the
// parser was given (borrowed: the source must outlive its use) or inside storage owned by the
// parser (text rewritten by escapes, entities, line joins, tab expansion or smart punctuation),
// which stays valid until the parser is destroyed. A consumer that keeps both alive may therefore
// hold any number of events. `Event::borrowed` tells the two cases apart.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace nimbet::markdown {

enum class EventKind : std::uint8_t {
  Start,              // opens `tag`
  End,                // closes `tag`
  Text,               // text: literal characters, already unescaped
  Code,               // code span; text is its content
  Html,               // text is lines of an HTML block (each with its line feed)
  InlineHtml,         // text is one inline raw HTML tag, comment, declaration and the like
  FootnoteReference,  // text is the label as written between "[^" and "]"
  SoftBreak,
  HardBreak,
  ThematicBreak,
  TaskListMarker,     // `checked` tells whether it was "[x]" or "[X]"
  InlineMath,         // image-scan syntax: text is the content between single dollar signs
  DisplayMath,        // image-scan syntax: text is the content between double dollar signs
};

enum class Tag : std::uint8_t {
  Paragraph,
  Heading,             // `number` is the level, 1 to 6; `id` and `classes` carry heading attributes
  BlockQuote,          // `alert` names a block-quote alert kind ("NOTE", ...) or is empty
  CodeBlock,           // `code_kind`; `text` is the info string of a fenced block
  HtmlBlock,
  List,                // `ordered` with first number `number`, or a bullet list; `tight`
  Item,
  FootnoteDefinition,  // `text` is the label
  Table,               // `alignments` has one entry per column
  TableHead,           // the header row; its cells follow directly
  TableRow,
  TableCell,
  Emphasis,
  Strong,
  Strikethrough,
  Superscript,           // image-scan syntax
  Subscript,             // image-scan syntax
  Link,                  // `link_kind`, `text` is the destination, `title`
  Image,                 // as Link; the events up to the End are the alt text
  MetadataBlock,         // image-scan syntax: `text` is "---" or "+++"; the content is one Text
  DefinitionList,        // image-scan syntax: `tight`; holds titles and descriptions
  DefinitionTitle,       // image-scan syntax: the term; its inline content follows directly
  DefinitionDescription, // image-scan syntax: one ": " description
};

enum class Alignment : std::uint8_t { None, Left, Center, Right };

enum class CodeBlockKind : std::uint8_t { Indented, Fenced };

enum class LinkKind : std::uint8_t {
  Inline,     // [text](destination "title")
  Reference,  // [text][label]
  Collapsed,  // [label][]
  Shortcut,   // [label]
  Autolink,   // <scheme:...>
  Email,      // <user@host>; the destination is the address without "mailto:"
  WikiLink,   // image-scan syntax: [[target]] or [[target|text]]; the destination is the target
};

// The texts come first and the one-byte fields last, in one run: the parser keeps waiting events
// in a record that ends in the same eight bytes, which handing an event out copies as one word.
struct Event {
  // The main text of the event: see EventKind and Tag for what it holds.
  std::string_view text;
  std::string_view title;    // link and image title
  std::string_view id;       // heading attribute id
  std::string_view classes;  // heading attribute classes, separated by single spaces
  std::string_view alert;    // block-quote alert kind in capitals, or empty
  std::span<const Alignment> alignments;  // table columns; lives as long as the parser
  std::uint64_t number = 0;  // heading level, first number of an ordered list
  EventKind kind = EventKind::Text;
  Tag tag = Tag::Paragraph;  // meaningful for Start and End
  bool ordered = false;
  bool tight = false;
  bool checked = false;
  // True when `text` lies inside the source text (see the lifetime note at the top).
  bool borrowed = true;
  CodeBlockKind code_kind = CodeBlockKind::Indented;
  LinkKind link_kind = LinkKind::Inline;
};

}  // namespace nimbet::markdown
