#include "xml_check.h"

#include <expat.h>

#include <string>

#include "nimbet/decimal/read.h"

namespace nimbet::mermaid {
namespace {

constexpr std::string_view kSvgNamespace = "http://www.w3.org/2000/svg";

struct State {
  int depth = 0;
  std::string problems;
};

bool positive_number(std::string_view text) {
  const std::optional<double> value = decimal::read_whole(text);
  return value && *value > 0;
}

bool embedded_image(std::string_view href) {
  for (std::string_view type : {"png", "jpeg", "gif", "webp"})
    if (href.starts_with("data:image/" + std::string(type) + ";base64,")) return true;
  return false;
}

void on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& state = *static_cast<State*>(data);
  const std::string_view qualified(name);
  const auto space = qualified.find(' ');
  const std::string_view ns = space == std::string_view::npos ? "" : qualified.substr(0, space);
  const std::string_view local = space == std::string_view::npos ? qualified : qualified.substr(space + 1);
  if (ns != kSvgNamespace) state.problems += "element outside the SVG namespace: " + std::string(qualified) + "\n";
  for (std::string_view forbidden : {"script", "foreignObject", "iframe", "a", "use", "feImage"})
    if (local == forbidden) state.problems += "forbidden element " + std::string(local) + "\n";
  // An image is allowed only as embedded raster data, which reaches nothing.
  bool embedded = false;
  bool width = false, height = false, view_box = false;
  for (int i = 0; attributes[i]; i += 2) {
    const std::string_view attribute(attributes[i]);
    const std::string_view value(attributes[i + 1]);
    if (attribute.starts_with("on")) state.problems += "event attribute " + std::string(attribute) + "\n";
    if (attribute.find("href") != std::string_view::npos && local == "image" && embedded_image(value)) {
      embedded = true;
    } else if (attribute.find("href") != std::string_view::npos && !value.starts_with("#")) {
      state.problems += "reference outside the document: " + std::string(value.substr(0, 80)) + "\n";
    }
    for (auto at = value.find("url("); at != std::string_view::npos; at = value.find("url(", at + 1))
      if (value.substr(at + 4, 1) != "#") state.problems += "external url in " + std::string(attribute) + "\n";
    if (state.depth == 0) {
      if (attribute == "width") width = positive_number(value);
      if (attribute == "height") height = positive_number(value);
      if (attribute == "viewBox") view_box = !value.empty();
    }
  }
  if (local == "image" && !embedded) state.problems += "image without embedded data\n";
  if (local == "style") state.problems += "style element\n";
  if (state.depth == 0 && (local != "svg" || ns != kSvgNamespace || !width || !height || !view_box))
    state.problems += "root is not an svg element with width, height and viewBox\n";
  ++state.depth;
}

void on_end(void* data, const XML_Char*) { --static_cast<State*>(data)->depth; }

struct Collector {
  std::string role;
  std::vector<Group> groups;
  std::vector<std::size_t> open;   // indices of the groups being read
  std::vector<bool> opened_group;  // per element depth: did it open one of them
};

std::string_view local_name(const XML_Char* name) {
  const std::string_view qualified(name);
  const auto space = qualified.find(' ');
  return space == std::string_view::npos ? qualified : qualified.substr(space + 1);
}

void collect_start(void* data, const XML_Char* name, const XML_Char** attributes) {
  auto& collector = *static_cast<Collector*>(data);
  const std::string_view local = local_name(name);
  for (const auto index : collector.open) collector.groups[index].elements.emplace_back(local);
  bool wanted = false;
  if (local == "g")
    for (int i = 0; attributes[i]; i += 2)
      wanted = wanted || (std::string_view(attributes[i]) == "class" && attributes[i + 1] == collector.role);
  collector.opened_group.push_back(wanted);
  if (!wanted) return;
  Group group;
  for (int i = 0; attributes[i]; i += 2) group.attributes[attributes[i]] = attributes[i + 1];
  collector.open.push_back(collector.groups.size());
  collector.groups.push_back(std::move(group));
}

void collect_end(void* data, const XML_Char*) {
  auto& collector = *static_cast<Collector*>(data);
  if (collector.opened_group.back()) collector.open.pop_back();
  collector.opened_group.pop_back();
}

void collect_text(void* data, const XML_Char* text, int length) {
  auto& collector = *static_cast<Collector*>(data);
  for (const auto index : collector.open)
    collector.groups[index].text.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::vector<Group> groups_of(std::string_view svg, std::string_view role) {
  Collector collector;
  collector.role = std::string(role);
  XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
  XML_SetUserData(parser, &collector);
  XML_SetElementHandler(parser, collect_start, collect_end);
  XML_SetCharacterDataHandler(parser, collect_text);
  XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), XML_TRUE);
  XML_ParserFree(parser);
  return collector.groups;
}

std::string svg_problems(std::string_view svg) {
  State state;
  XML_Parser parser = XML_ParserCreateNS("UTF-8", ' ');
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(parser, on_start, on_end);
  if (XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), XML_TRUE) == XML_STATUS_ERROR) {
    state.problems += std::string("not well-formed XML: ") + XML_ErrorString(XML_GetErrorCode(parser)) +
                      " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + "\n";
  }
  XML_ParserFree(parser);
  return state.problems;
}

}  // namespace nimbet::mermaid
