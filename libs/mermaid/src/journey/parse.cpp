// User journey text: a header "journey", then a title, sections and tasks
// "text : score : actor, actor" with scores from 1 to 5.
#include <algorithm>
#include <cmath>

#include "journey/model.h"
#include "nimbet/decimal/read.h"
#include "text.h"

namespace nimbet::mermaid::journey {

tl::expected<Journey, Failure> parse(std::string_view source) {
  Journey journey;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "journey") || !rest.empty())
    return tl::unexpected(reader.failure(*header, "expected \"journey\""));
  while (const auto line = reader.next()) {
    if (const auto shared = reader.shared_statement(*line, journey.accessibility, &journey.title)) {
      if (!*shared) return tl::unexpected(shared->error());
      continue;
    }
    std::string_view text = line->text;
    if (take_keyword(text, "section")) {
      if (text.empty()) return tl::unexpected(reader.failure(*line, "section needs a name"));
      journey.sections.emplace_back(text);
      continue;
    }
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
      return tl::unexpected(reader.failure(*line, "expected a task (\"text : score : actors\"), found \"" +
                                                      std::string(text) + "\""));
    const std::string_view name = trim(text.substr(0, colon));
    if (name.empty()) return tl::unexpected(reader.failure(*line, "a task needs a text before \":\""));
    std::string_view data = text.substr(colon + 1);
    const std::size_t second = data.find(':');
    const std::string_view score_text = trim(data.substr(0, second));
    Task task;
    task.text = std::string(name);
    const std::optional<double> score = decimal::read_whole(score_text, decimal::Format::Fixed);
    if (!score || !(*score >= 1 && *score <= 5))
      return tl::unexpected(reader.failure(*line, "score \"" + std::string(score_text) + "\" is not a number from 1 to 5"));
    task.score = *score;
    if (second != std::string_view::npos) {
      std::string_view actors = data.substr(second + 1);
      while (!actors.empty()) {
        const std::size_t comma = std::min(actors.find(','), actors.size());
        const std::string_view actor = trim(actors.substr(0, comma));
        actors = comma < actors.size() ? actors.substr(comma + 1) : std::string_view{};
        if (actor.empty()) continue;
        auto known = std::find(journey.actors.begin(), journey.actors.end(), actor);
        if (known == journey.actors.end()) {
          if (journey.actors.size() == kMaxActors) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many actors"});
          journey.actors.emplace_back(actor);
          known = journey.actors.end() - 1;
        }
        const auto index = static_cast<std::size_t>(known - journey.actors.begin());
        if (std::find(task.actors.begin(), task.actors.end(), index) == task.actors.end()) task.actors.push_back(index);
      }
    }
    if (journey.tasks.size() == kMaxTasks) return tl::unexpected(Failure{Error::TooLarge, line->number, "too many tasks"});
    if (journey.sections.empty()) journey.sections.emplace_back();
    task.section = journey.sections.size() - 1;
    journey.tasks.push_back(std::move(task));
  }
  return journey;
}

}  // namespace nimbet::mermaid::journey
