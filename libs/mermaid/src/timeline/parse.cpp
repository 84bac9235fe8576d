// Timeline text: a header "timeline" (or "timeline LR", "timeline TD"), then sections and periods
// "period : event : event", with further events of the last period on lines that begin with ":".
// An event ends at a colon followed by white space; a colon inside a word belongs to the text.
#include "timeline/model.h"
#include "text.h"

namespace nimbet::mermaid::timeline {
namespace {

// The events of `text` (which begins with a colon): split at each colon that white space or the
// end follows.
std::vector<std::string> events_of(std::string_view text) {
  std::vector<std::string> events;
  std::size_t start = 1;
  for (std::size_t at = 1; at <= text.size(); ++at) {
    const bool cut = at == text.size() ||
                     (text[at] == ':' && (at + 1 == text.size() || text[at + 1] == ' ' || text[at + 1] == '\t'));
    if (!cut) continue;
    const std::string_view event = trim(text.substr(start, at - start));
    if (!event.empty()) events.emplace_back(event);
    start = at + 1;
  }
  return events;
}

}  // namespace

tl::expected<Timeline, Failure> parse(std::string_view source) {
  Timeline timeline;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "timeline")) return tl::unexpected(reader.failure(*header, "expected \"timeline\""));
  if (rest == "TD") timeline.vertical = true;
  else if (!rest.empty() && rest != "LR")
    return tl::unexpected(reader.failure(*header, "unknown direction \"" + std::string(rest) + "\" (LR or TD)"));
  std::size_t events = 0;
  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, timeline.accessibility, &timeline.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    std::string_view text = line->text;
    if (take_keyword(text, "section")) {
      if (text.empty()) return tl::unexpected(reader.failure(*line, "section needs a name"));
      if (timeline.sections.size() == kMaxPeriods) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many sections"});
      timeline.sections.emplace_back(text);
      continue;
    }
    const std::size_t colon = text.find(':');
    if (colon != 0) {
      const std::string_view period = trim(text.substr(0, colon));
      if (period.empty()) return tl::unexpected(reader.failure(*line, "a period needs a text"));
      if (timeline.periods.size() == kMaxPeriods) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many periods"});
      Period added{std::string(period), {}, std::nullopt};
      if (!timeline.sections.empty()) added.section = timeline.sections.size() - 1;
      timeline.periods.push_back(std::move(added));
      if (colon == std::string_view::npos) continue;
      text = text.substr(colon);
    } else if (timeline.periods.empty()) {
      return tl::unexpected(reader.failure(*line, "an event needs a period before it"));
    }
    for (auto& event : events_of(text)) {
      if (++events > kMaxEvents) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many events"});
      timeline.periods.back().events.push_back(std::move(event));
    }
  }
  return timeline;
}

}  // namespace nimbet::mermaid::timeline
