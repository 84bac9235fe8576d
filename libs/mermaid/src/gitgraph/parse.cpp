// Git graph text: a header "gitGraph" with an optional direction ("LR:", "TB:", "BT:"), then
// commit, branch, checkout (or switch), merge and cherry-pick statements with their "key: value"
// options. The statements replay a repository's history, and what a repository would refuse is an
// error here too: a branch made twice, a checkout or merge of a branch that does not exist, a
// merge of a branch into itself or of two equal heads, a cherry-pick from the current branch.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "gitgraph/model.h"
#include "nimbet/decimal/read.h"
#include "text.h"

namespace nimbet::mermaid::gitgraph {
namespace {

// Names and values: a quoted string, or a run of characters up to white space.
std::optional<std::string> take_value(std::string_view& text) {
  if (text.empty()) return std::nullopt;
  if (text.front() == '"') {
    const auto quoted = take_quoted(text);
    if (!quoted) return std::nullopt;
    return decode_entities(*quoted);
  }
  std::size_t end = 0;
  while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
  std::string value(text.substr(0, end));
  text = trim(text.substr(end));
  return value;
}

// A stable stand-in for Mermaid's random ids: the commit's number and seven hex digits of a hash
// of the history so far, so that the same text always gives the same ids.
std::string made_id(std::size_t seq, std::uint64_t history) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::uint64_t h = history ^ (seq * 0x9e3779b97f4a7c15ULL);
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdULL;
  h ^= h >> 33;
  std::string id = std::to_string(seq) + "-";
  for (int i = 0; i < 7; ++i) id += kHex[(h >> (4 * i)) & 15];
  return id;
}

std::uint64_t mix(std::uint64_t hash, std::string_view text) {
  for (const char c : text) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  return (hash ^ 0xff) * 0x100000001b3ULL;
}

struct Options {
  std::optional<std::string> id;
  std::optional<std::string> message;
  std::vector<std::string> tags;
  std::optional<CommitType> type;
  std::optional<std::string> parent;
  std::optional<double> order;
};

class Parser {
 public:
  explicit Parser(std::string_view source) : reader_(source) {}

  tl::expected<Graph, Failure> run() {
    const auto header = reader_.next();
    if (!header) return tl::unexpected(Error::NoDiagram);
    std::string_view rest = header->text;
    if (!take_keyword(rest, "gitGraph")) return tl::unexpected(reader_.failure(*header, "expected \"gitGraph\""));
    if (rest.starts_with(':')) rest = trim(rest.substr(1));
    if (!rest.empty()) {
      if (rest == "LR:" || rest == "LR") graph_.direction = Direction::LeftToRight;
      else if (rest == "TB:" || rest == "TB") graph_.direction = Direction::TopToBottom;
      else if (rest == "BT:" || rest == "BT") graph_.direction = Direction::BottomToTop;
      else return tl::unexpected(reader_.failure(*header, "unknown direction \"" + std::string(rest) + "\" (LR:, TB: or BT:)"));
    }
    graph_.branches.push_back(Branch{"main", 0.0});
    heads_.push_back(std::nullopt);
    branch_index_["main"] = 0;
    while (auto line = reader_.next()) {
      if (line->text.ends_with(';')) line->text = trim(line->text.substr(0, line->text.size() - 1));
      if (line->text.empty()) continue;
      if (const auto shared = reader_.shared_statement(*line, graph_.accessibility, &graph_.title)) {
        if (!*shared) return tl::unexpected(shared->error());
        continue;
      }
      if (auto failed = statement(*line)) return tl::unexpected(std::move(*failed));
    }
    return std::move(graph_);
  }

 private:
  std::optional<Failure> read_options(const SourceLine& line, std::string_view text,
                                      std::initializer_list<std::string_view> allowed, Options& options) {
    while (!text.empty()) {
      const std::size_t colon = text.find(':');
      const std::string_view key = trim(text.substr(0, colon));
      if (colon == std::string_view::npos || std::find(allowed.begin(), allowed.end(), key) == allowed.end())
        return reader_.failure(line, "unexpected \"" + std::string(text) + "\"");
      text = trim(text.substr(colon + 1));
      auto value = take_value(text);
      if (!value) return reader_.failure(line, std::string(key) + ": needs a value");
      if (key == "id") options.id = std::move(*value);
      else if (key == "msg") options.message = std::move(*value);
      else if (key == "tag") {
        if (++tags_ > kMaxTags) return Failure{Error::TooLarge, line.number, "too many tags"};
        options.tags.push_back(std::move(*value));
      } else if (key == "parent") options.parent = std::move(*value);
      else if (key == "type") {
        if (*value == "NORMAL") options.type = CommitType::Normal;
        else if (*value == "REVERSE") options.type = CommitType::Reverse;
        else if (*value == "HIGHLIGHT") options.type = CommitType::Highlight;
        else return reader_.failure(line, "type \"" + *value + "\" is not NORMAL, REVERSE or HIGHLIGHT");
      } else if (key == "order") {
        const std::optional<double> order = decimal::read_whole(*value);
        if (!order) return reader_.failure(line, "order \"" + *value + "\" is not a number");
        options.order = *order;
      }
    }
    return std::nullopt;
  }

  std::optional<Failure> add_commit(const SourceLine& line, Commit commit, bool custom_id) {
    if (graph_.commits.size() == kMaxCommits) return Failure{Error::TooLarge, line.number, "too many commits"};
    if (!custom_id) commit.id = made_id(graph_.commits.size(), history_);
    commit.custom_id = custom_id;
    if (commit_index_.contains(commit.id))
      return reader_.failure(line, "a commit with id \"" + commit.id + "\" already exists");
    history_ = mix(history_, commit.id);
    commit.branch = current_;
    commit_index_[commit.id] = graph_.commits.size();
    heads_[current_] = graph_.commits.size();
    graph_.commits.push_back(std::move(commit));
    return std::nullopt;
  }

  std::optional<std::size_t> branch_named(const std::string& name) const {
    const auto it = branch_index_.find(name);
    if (it == branch_index_.end()) return std::nullopt;
    return it->second;
  }

  std::optional<Failure> statement(const SourceLine& line) {
    std::string_view text = line.text;
    if (take_keyword(text, "commit")) {
      Options options;
      if (auto failed = read_options(line, text, {"id", "msg", "tag", "type"}, options)) return failed;
      Commit commit;
      commit.id = options.id.value_or("");
      commit.message = options.message.value_or("");
      commit.type = options.type.value_or(CommitType::Normal);
      commit.tags = std::move(options.tags);
      if (heads_[current_]) commit.parents.push_back(*heads_[current_]);
      return add_commit(line, std::move(commit), options.id.has_value());
    }
    if (take_keyword(text, "branch")) {
      auto name = take_value(text);
      if (!name || name->empty()) return reader_.failure(line, "branch needs a name");
      Options options;
      if (auto failed = read_options(line, text, {"order"}, options)) return failed;
      if (branch_named(*name)) return reader_.failure(line, "branch \"" + *name + "\" already exists");
      if (graph_.branches.size() == kMaxBranches) return Failure{Error::TooLarge, line.number, "too many branches"};
      branch_index_[*name] = graph_.branches.size();
      graph_.branches.push_back(Branch{std::move(*name), options.order});
      heads_.push_back(heads_[current_]);
      current_ = graph_.branches.size() - 1;
      return std::nullopt;
    }
    if (take_keyword(text, "checkout") || take_keyword(text, "switch")) {
      auto name = take_value(text);
      if (!name || !text.empty()) return reader_.failure(line, "checkout needs one branch name");
      const auto branch = branch_named(*name);
      if (!branch) return reader_.failure(line, "cannot check out \"" + *name + "\": no such branch");
      current_ = *branch;
      return std::nullopt;
    }
    if (take_keyword(text, "merge")) {
      auto name = take_value(text);
      if (!name) return reader_.failure(line, "merge needs a branch name");
      Options options;
      if (auto failed = read_options(line, text, {"id", "tag", "type"}, options)) return failed;
      const auto other = branch_named(*name);
      if (!other) return reader_.failure(line, "cannot merge \"" + *name + "\": no such branch");
      if (*other == current_) return reader_.failure(line, "cannot merge \"" + *name + "\" into itself");
      if (!heads_[current_])
        return reader_.failure(line, "cannot merge into \"" + graph_.branches[current_].name + "\": it has no commits");
      if (!heads_[*other]) return reader_.failure(line, "cannot merge \"" + *name + "\": it has no commits");
      if (heads_[*other] == heads_[current_])
        return reader_.failure(line, "cannot merge \"" + *name + "\": both branches have the same head");
      Commit commit;
      commit.id = options.id.value_or("");
      commit.message = "merged branch " + *name + " into " + graph_.branches[current_].name;
      commit.type = CommitType::Merge;
      commit.shown_as = options.type;
      commit.tags = std::move(options.tags);
      commit.parents = {*heads_[current_], *heads_[*other]};
      return add_commit(line, std::move(commit), options.id.has_value());
    }
    if (take_keyword(text, "cherry-pick")) {
      Options options;
      if (auto failed = read_options(line, text, {"id", "tag", "parent"}, options)) return failed;
      if (!options.id) return reader_.failure(line, "cherry-pick needs the id: of a commit");
      const auto it = commit_index_.find(*options.id);
      if (it == commit_index_.end()) return reader_.failure(line, "cherry-pick: no commit \"" + *options.id + "\"");
      const Commit& source = graph_.commits[it->second];
      if (options.parent) {
        bool found = false;
        for (const auto parent : source.parents) found = found || graph_.commits[parent].id == *options.parent;
        if (!found)
          return reader_.failure(line, "cherry-pick: \"" + *options.parent + "\" is not a parent of \"" + *options.id + "\"");
      } else if (source.type == CommitType::Merge) {
        return reader_.failure(line, "cherry-pick of the merge \"" + *options.id + "\" needs its parent:");
      }
      if (source.branch == current_)
        return reader_.failure(line, "cherry-pick: \"" + *options.id + "\" is already on the current branch");
      if (!heads_[current_])
        return reader_.failure(line, "cherry-pick into \"" + graph_.branches[current_].name + "\": it has no commits");
      Commit commit;
      commit.message = "cherry-picked " + source.message + " into " + graph_.branches[current_].name;
      commit.type = CommitType::CherryPick;
      if (options.tags.empty())
        commit.tags.push_back("cherry-pick:" + source.id + (options.parent ? "|parent:" + *options.parent : ""));
      else
        commit.tags = std::move(options.tags);
      commit.parents = {*heads_[current_], it->second};
      return add_commit(line, std::move(commit), false);
    }
    return reader_.failure(line, "unknown statement \"" + std::string(line.text) + "\"");
  }

  StatementReader reader_;
  Graph graph_;
  std::size_t current_ = 0;
  std::vector<std::optional<std::size_t>> heads_;  // per branch, its last commit
  std::unordered_map<std::string, std::size_t> branch_index_;
  std::unordered_map<std::string, std::size_t> commit_index_;
  std::uint64_t history_ = 0xcbf29ce484222325ULL;
  std::size_t tags_ = 0;
};

}  // namespace

std::vector<std::size_t> Graph::lanes() const {
  std::vector<std::pair<double, std::size_t>> keyed;
  for (std::size_t i = 0; i < branches.size(); ++i) {
    // Mermaid places a branch without an order at "0.<its index>": after order 0, before 1.
    double key = branches[i].order.value_or(0);
    if (!branches[i].order) {
      key = decimal::read_whole("0." + std::to_string(i)).value_or(0);
    }
    keyed.emplace_back(key, i);
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::size_t> out;
  for (const auto& [key, index] : keyed) out.push_back(index);
  return out;
}

tl::expected<Graph, Failure> parse(std::string_view source) { return Parser(source).run(); }

}  // namespace nimbet::mermaid::gitgraph
