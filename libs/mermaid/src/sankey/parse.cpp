// Sankey text: a header "sankey" (or "sankey-beta") on its own, then one flow per line as three
// comma-separated values, source, target and value, where a value in double quotes may hold commas
// and doubled quotes stand for one. Blank lines and "%%" comments are left out.
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "nimbet/decimal/read.h"
#include "sankey/model.h"
#include "source.h"
#include "text.h"

namespace nimbet::mermaid::sankey {
namespace {

// The fields of one CSV record, or what is wrong with it.
tl::expected<std::vector<std::string>, std::string> csv_fields(std::string_view line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  const auto skip_blanks = [&] {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
  };
  while (true) {
    skip_blanks();
    std::string field;
    if (at < line.size() && line[at] == '"') {
      ++at;
      bool closed = false;
      while (at < line.size()) {
        if (line[at] == '"') {
          if (at + 1 < line.size() && line[at + 1] == '"') {
            field += '"';
            at += 2;
            continue;
          }
          ++at;
          closed = true;
          break;
        }
        field += line[at++];
      }
      if (!closed) return tl::unexpected(std::string("quoted value without its closing quote"));
      skip_blanks();
      if (at < line.size() && line[at] != ',')
        return tl::unexpected("unexpected \"" + std::string(line.substr(at, 1)) +
                              "\" after a quoted value");
    } else {
      const std::size_t end = std::min(line.find(',', at), line.size());
      const std::string_view raw = trim(line.substr(at, end - at));
      if (raw.find('"') != std::string_view::npos)
        return tl::unexpected("a double quote inside an unquoted value " + quoted_excerpt(raw) +
                              " (quote the whole value and double the quote)");
      field = std::string(raw);
      at = end;
    }
    fields.push_back(std::move(field));
    if (at >= line.size()) return fields;
    ++at;  // the comma
  }
}

std::optional<double> flow_value(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  return decimal::read_whole(text);
}

// The index of the first flow that closes a cycle, found by a depth-first walk that meets a node
// still on its own path; nothing when the flows form no cycle.
std::optional<std::size_t> flow_closing_a_cycle(const Diagram& diagram) {
  const std::size_t n = diagram.nodes.size();
  std::vector<std::vector<std::size_t>> outgoing(n);
  for (std::size_t f = 0; f < diagram.flows.size(); ++f) outgoing[diagram.flows[f].source].push_back(f);
  enum class Mark : unsigned char { New, OnPath, Done };
  std::vector<Mark> mark(n, Mark::New);
  std::vector<std::pair<std::size_t, std::size_t>> stack;  // node, next outgoing flow to follow
  for (std::size_t start = 0; start < n; ++start) {
    if (mark[start] != Mark::New) continue;
    stack.push_back({start, 0});
    mark[start] = Mark::OnPath;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == outgoing[node].size()) {
        mark[node] = Mark::Done;
        stack.pop_back();
        continue;
      }
      const std::size_t flow = outgoing[node][next++];
      const std::size_t target = diagram.flows[flow].target;
      if (mark[target] == Mark::OnPath) return flow;
      if (mark[target] == Mark::New) {
        mark[target] = Mark::OnPath;
        stack.push_back({target, 0});
      }
    }
  }
  return std::nullopt;
}

}  // namespace

tl::expected<Diagram, Failure> parse(std::string_view source) {
  Diagram diagram;
  StatementReader reader(source);
  const auto header = reader.next();
  if (!header) return tl::unexpected(Error::NoDiagram);
  std::string_view rest = header->text;
  if (!take_keyword(rest, "sankey-beta") && !take_keyword(rest, "sankey"))
    return tl::unexpected(reader.failure(*header, "expected \"sankey\" or \"sankey-beta\""));
  if (!rest.empty())
    return tl::unexpected(reader.failure(*header, "unexpected " + quoted_excerpt(rest) + " after the header"));

  std::unordered_map<std::string, std::size_t> index_of;
  const auto node = [&](std::string name) -> std::optional<std::size_t> {
    const auto found = index_of.find(name);
    if (found != index_of.end()) return found->second;
    if (diagram.nodes.size() == kMaxNodes) return std::nullopt;
    index_of.emplace(name, diagram.nodes.size());
    diagram.nodes.push_back(std::move(name));
    return diagram.nodes.size() - 1;
  };
  std::vector<std::size_t> lines;  // the line of each flow, for the cycle's message
  while (const auto line = reader.next()) {
    auto fields = csv_fields(line->text);
    if (!fields) return tl::unexpected(reader.failure(*line, fields.error()));
    if (fields->size() != 3)
      return tl::unexpected(reader.failure(
          *line, "expected source,target,value; found " + std::to_string(fields->size()) +
                     (fields->size() == 1 ? " value" : " values")));
    auto& f = *fields;
    if (f[0].empty() || f[1].empty())
      return tl::unexpected(reader.failure(*line, "a flow needs a source and a target"));
    const auto value = flow_value(f[2]);
    if (!value)
      return tl::unexpected(reader.failure(
          *line, "flow value " + quoted_excerpt(f[2]) + " is not a number of 0 or more"));
    if (diagram.flows.size() == kMaxFlows) return tl::unexpected(Error::TooLarge);
    const auto from = node(std::move(f[0]));
    const auto to = from ? node(std::move(f[1])) : std::nullopt;
    if (!to) return tl::unexpected(Error::TooLarge);
    diagram.flows.push_back(Flow{*from, *to, *value});
    lines.push_back(line->number);
  }
  std::vector<double> in(diagram.nodes.size()), out(diagram.nodes.size());
  for (const Flow& flow : diagram.flows) {
    out[flow.source] += flow.value;
    in[flow.target] += flow.value;
    if (!std::isfinite(out[flow.source]) || !std::isfinite(in[flow.target]))
      return tl::unexpected(Failure{Error::TooLarge, 0, "the flow values add up beyond any number"});
  }
  if (const auto flow = flow_closing_a_cycle(diagram)) {
    const Flow& closing = diagram.flows[*flow];
    return tl::unexpected(Failure{
        Error::Syntax, lines[*flow],
        "the flow from " + quoted_excerpt(diagram.nodes[closing.source]) + " to " +
            quoted_excerpt(diagram.nodes[closing.target]) + " closes a cycle"});
  }
  return diagram;
}

}  // namespace nimbet::mermaid::sankey
