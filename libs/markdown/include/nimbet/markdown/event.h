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
  kStart,              // opens `tag`
  kEnd,                // closes `tag`
  kText,               // text: literal characters, already unescaped
  kCode,               // code span; text is its content
  kHtml,               // text is lines of an HTML block (each with its line feed)
  kInlineHtml,         // text is one inline raw HTML tag, comment, declaration and the like
  kFootnoteReference,  // text is the label as written between "[^" and "]"
  kSoftBreak,
  kHardBreak,
  kThematicBreak,
  kTaskListMarker,     // `checked` tells whether it was "[x]" or "[X]"
  kInlineMath,         // image-scan syntax: text is the content between single dollar signs
  kDisplayMath,        // image-scan syntax: text is the content between double dollar signs
};

enum class Tag : std::uint8_t {
  kParagraph,
  kHeading,             // `number` is the level, 1 to 6; `id` and `classes` carry heading attributes
  kBlockQuote,          // `alert` names a block-quote alert kind ("NOTE", ...) or is empty
  kCodeBlock,           // `code_kind`; `text` is the info string of a fenced block
  kHtmlBlock,
  kList,                // `ordered` with first number `number`, or a bullet list; `tight`
  kItem,
  kFootnoteDefinition,  // `text` is the label
  kTable,               // `alignments` has one entry per column
  kTableHead,           // the header row; its cells follow directly
  kTableRow,
  kTableCell,
  kEmphasis,
  kStrong,
  kStrikethrough,
  kSuperscript,           // image-scan syntax
  kSubscript,             // image-scan syntax
  kLink,                  // `link_kind`, `text` is the destination, `title`
  kImage,                 // as kLink; the events up to the End are the alt text
  kMetadataBlock,         // image-scan syntax: `text` is "---" or "+++"; the content is one Text
  kDefinitionList,        // image-scan syntax: `tight`; holds titles and descriptions
  kDefinitionTitle,       // image-scan syntax: the term; its inline content follows directly
  kDefinitionDescription, // image-scan syntax: one ": " description
};

enum class Alignment : std::uint8_t { kNone, kLeft, kCenter, kRight };

enum class CodeBlockKind : std::uint8_t { kIndented, kFenced };

enum class LinkKind : std::uint8_t {
  kInline,     // [text](destination "title")
  kReference,  // [text][label]
  kCollapsed,  // [label][]
  kShortcut,   // [label]
  kAutolink,   // <scheme:...>
  kEmail,      // <user@host>; the destination is the address without "mailto:"
  kWikiLink,   // image-scan syntax: [[target]] or [[target|text]]; the destination is the target
};

struct Event {
  EventKind kind = EventKind::kText;
  Tag tag = Tag::kParagraph;  // meaningful for kStart and kEnd
  // The main text of the event: see EventKind and Tag for what it holds.
  std::string_view text;
  std::string_view title;    // link and image title
  std::string_view id;       // heading attribute id
  std::string_view classes;  // heading attribute classes, separated by single spaces
  std::string_view alert;    // block-quote alert kind in capitals, or empty
  std::span<const Alignment> alignments;  // table columns; lives as long as the parser
  std::uint64_t number = 0;  // heading level, first number of an ordered list
  bool ordered = false;
  bool tight = false;
  bool checked = false;
  // True when `text` lies inside the source text (see the lifetime note at the top).
  bool borrowed = true;
  CodeBlockKind code_kind = CodeBlockKind::kIndented;
  LinkKind link_kind = LinkKind::kInline;
};

}  // namespace nimbet::markdown
