// Packet text: a header "packet" (or "packet-beta"), then title, accessibility and field lines:
// "start-end: "label"", "bit: "label"" or "+count: "label"" (count bits after the field before).
// Fields must follow each other without gaps or overlaps, as Mermaid requires.
#include <charconv>

#include "packet/model.h"
#include "text.h"
#include "tokens.h"

namespace nimbet::mermaid::packet {
namespace {

// Leading digits of `text` as a bit number, consuming them; nothing when there are none or the
// number is beyond every cap (it is then reported as too large by the caller).
struct Number {
  std::uint64_t value = 0;
  bool too_large = false;
};

std::optional<Number> take_number(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  Number number;
  const auto result = std::from_chars(text.data(), text.data() + digits, number.value);
  number.too_large = result.ec != std::errc() || number.value >= kMaxBits;
  text = skip_space(text.substr(digits));
  return number;
}

// A label in double or single quotes, which may be followed only by a "%%" comment.
std::optional<std::string_view> take_label(std::string_view& text) {
  if (text.empty() || (text.front() != '"' && text.front() != '\'')) return std::nullopt;
  const auto close = text.find(text.front(), 1);
  if (close == std::string_view::npos) return std::nullopt;
  const std::string_view inner = text.substr(1, close - 1);
  text = skip_space(text.substr(close + 1));
  return inner;
}

}  // namespace

std::vector<Field> row_pieces(const Field& field) {
  std::vector<Field> pieces;
  std::uint32_t start = field.start;
  while (true) {
    const std::uint32_t row_end = (start / kBitsPerRow + 1) * kBitsPerRow - 1;
    if (field.end <= row_end) {
      pieces.push_back(Field{start, field.end, field.label});
      return pieces;
    }
    pieces.push_back(Field{start, row_end, field.label});
    start = row_end + 1;
  }
}

tl::expected<Packet, Failure> parse(std::string_view source) {
  Packet packet;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  if (header->text != "packet" && header->text != "packet-beta")
    return tl::unexpected(reader.failure(*header, "expected \"packet\" or \"packet-beta\""));

  std::uint64_t next_bit = 0;
  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, packet.accessibility, &packet.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    std::string_view rest = line->text;
    std::uint64_t start = next_bit, end = 0;
    if (!rest.empty() && rest.front() == '+') {
      rest = skip_space(rest.substr(1));
      const auto count = take_number(rest);
      if (!count)
        return tl::unexpected(reader.failure(*line, "expected a bit count after \"+\""));
      if (count->too_large) return tl::unexpected(Error::TooLarge);
      if (count->value == 0)
        return tl::unexpected(reader.failure(*line, "a field of 0 bits"));
      end = start + count->value - 1;
    } else {
      const auto first = take_number(rest);
      if (!first)
        return tl::unexpected(reader.failure(
            *line, "expected a field (start-end: \"label\"), found " + quoted_excerpt(line->text)));
      if (first->too_large) return tl::unexpected(Error::TooLarge);
      start = first->value;
      end = start;
      if (!rest.empty() && rest.front() == '-') {
        rest = skip_space(rest.substr(1));
        const auto last = take_number(rest);
        if (!last) return tl::unexpected(reader.failure(*line, "expected the last bit after \"-\""));
        if (last->too_large) return tl::unexpected(Error::TooLarge);
        end = last->value;
      }
      if (end < start)
        return tl::unexpected(reader.failure(*line, "field " + std::to_string(start) + "-" +
                                                        std::to_string(end) + " ends before it starts"));
      if (start != next_bit)
        return tl::unexpected(reader.failure(
            *line, "field " + std::to_string(start) + "-" + std::to_string(end) +
                       (start > next_bit ? " leaves a gap" : " overlaps the field before") +
                       ": it should start at bit " + std::to_string(next_bit)));
    }
    if (end >= kMaxBits) return tl::unexpected(Error::TooLarge);
    if (rest.empty() || rest.front() != ':')
      return tl::unexpected(reader.failure(*line, "expected \":\" and a quoted label after the bits"));
    rest = skip_space(rest.substr(1));
    const auto label = take_label(rest);
    if (!label)
      return tl::unexpected(reader.failure(*line, "expected a quoted label, found " + quoted_excerpt(rest)));
    if (!rest.empty() && !rest.starts_with("%%"))
      return tl::unexpected(reader.failure(*line, "unexpected " + quoted_excerpt(rest) + " after the label"));
    if (packet.fields.size() == kMaxFields) return tl::unexpected(Error::TooLarge);
    packet.fields.push_back(Field{static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(end),
                                  decode_entities(*label)});
    next_bit = end + 1;
  }
  return packet;
}

}  // namespace nimbet::mermaid::packet
