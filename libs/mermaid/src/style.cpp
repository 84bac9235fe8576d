#include "style.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "nimbet/decimal/read.h"
#include "text.h"

namespace nimbet::mermaid {
namespace {

struct NamedColor {
  std::string_view name;
  std::uint32_t rgb;
};

// The CSS colour keywords, sorted by name.
constexpr NamedColor kNamedColors[] = {
    {"aliceblue", 0xf0f8ff}, {"antiquewhite", 0xfaebd7}, {"aqua", 0x00ffff},
    {"aquamarine", 0x7fffd4}, {"azure", 0xf0ffff}, {"beige", 0xf5f5dc}, {"bisque", 0xffe4c4},
    {"black", 0x000000}, {"blanchedalmond", 0xffebcd}, {"blue", 0x0000ff},
    {"blueviolet", 0x8a2be2}, {"brown", 0xa52a2a}, {"burlywood", 0xdeb887},
    {"cadetblue", 0x5f9ea0}, {"chartreuse", 0x7fff00}, {"chocolate", 0xd2691e},
    {"coral", 0xff7f50}, {"cornflowerblue", 0x6495ed}, {"cornsilk", 0xfff8dc},
    {"crimson", 0xdc143c}, {"cyan", 0x00ffff}, {"darkblue", 0x00008b}, {"darkcyan", 0x008b8b},
    {"darkgoldenrod", 0xb8860b}, {"darkgray", 0xa9a9a9}, {"darkgreen", 0x006400},
    {"darkgrey", 0xa9a9a9}, {"darkkhaki", 0xbdb76b}, {"darkmagenta", 0x8b008b},
    {"darkolivegreen", 0x556b2f}, {"darkorange", 0xff8c00}, {"darkorchid", 0x9932cc},
    {"darkred", 0x8b0000}, {"darksalmon", 0xe9967a}, {"darkseagreen", 0x8fbc8f},
    {"darkslateblue", 0x483d8b}, {"darkslategray", 0x2f4f4f}, {"darkslategrey", 0x2f4f4f},
    {"darkturquoise", 0x00ced1}, {"darkviolet", 0x9400d3}, {"deeppink", 0xff1493},
    {"deepskyblue", 0x00bfff}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1e90ff}, {"firebrick", 0xb22222}, {"floralwhite", 0xfffaf0},
    {"forestgreen", 0x228b22}, {"fuchsia", 0xff00ff}, {"gainsboro", 0xdcdcdc},
    {"ghostwhite", 0xf8f8ff}, {"gold", 0xffd700}, {"goldenrod", 0xdaa520}, {"gray", 0x808080},
    {"green", 0x008000}, {"greenyellow", 0xadff2f}, {"grey", 0x808080}, {"honeydew", 0xf0fff0},
    {"hotpink", 0xff69b4}, {"indianred", 0xcd5c5c}, {"indigo", 0x4b0082}, {"ivory", 0xfffff0},
    {"khaki", 0xf0e68c}, {"lavender", 0xe6e6fa}, {"lavenderblush", 0xfff0f5},
    {"lawngreen", 0x7cfc00}, {"lemonchiffon", 0xfffacd}, {"lightblue", 0xadd8e6},
    {"lightcoral", 0xf08080}, {"lightcyan", 0xe0ffff}, {"lightgoldenrodyellow", 0xfafad2},
    {"lightgray", 0xd3d3d3}, {"lightgreen", 0x90ee90}, {"lightgrey", 0xd3d3d3},
    {"lightpink", 0xffb6c1}, {"lightsalmon", 0xffa07a}, {"lightseagreen", 0x20b2aa},
    {"lightskyblue", 0x87cefa}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xb0c4de}, {"lightyellow", 0xffffe0}, {"lime", 0x00ff00},
    {"limegreen", 0x32cd32}, {"linen", 0xfaf0e6}, {"magenta", 0xff00ff}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66cdaa}, {"mediumblue", 0x0000cd}, {"mediumorchid", 0xba55d3},
    {"mediumpurple", 0x9370db}, {"mediumseagreen", 0x3cb371}, {"mediumslateblue", 0x7b68ee},
    {"mediumspringgreen", 0x00fa9a}, {"mediumturquoise", 0x48d1cc}, {"mediumvioletred", 0xc71585},
    {"midnightblue", 0x191970}, {"mintcream", 0xf5fffa}, {"mistyrose", 0xffe4e1},
    {"moccasin", 0xffe4b5}, {"navajowhite", 0xffdead}, {"navy", 0x000080}, {"oldlace", 0xfdf5e6},
    {"olive", 0x808000}, {"olivedrab", 0x6b8e23}, {"orange", 0xffa500}, {"orangered", 0xff4500},
    {"orchid", 0xda70d6}, {"palegoldenrod", 0xeee8aa}, {"palegreen", 0x98fb98},
    {"paleturquoise", 0xafeeee}, {"palevioletred", 0xdb7093}, {"papayawhip", 0xffefd5},
    {"peachpuff", 0xffdab9}, {"peru", 0xcd853f}, {"pink", 0xffc0cb}, {"plum", 0xdda0dd},
    {"powderblue", 0xb0e0e6}, {"purple", 0x800080}, {"rebeccapurple", 0x663399}, {"red", 0xff0000},
    {"rosybrown", 0xbc8f8f}, {"royalblue", 0x4169e1}, {"saddlebrown", 0x8b4513},
    {"salmon", 0xfa8072}, {"sandybrown", 0xf4a460}, {"seagreen", 0x2e8b57}, {"seashell", 0xfff5ee},
    {"sienna", 0xa0522d}, {"silver", 0xc0c0c0}, {"skyblue", 0x87ceeb}, {"slateblue", 0x6a5acd},
    {"slategray", 0x708090}, {"slategrey", 0x708090}, {"snow", 0xfffafa},
    {"springgreen", 0x00ff7f}, {"steelblue", 0x4682b4}, {"tan", 0xd2b48c}, {"teal", 0x008080},
    {"thistle", 0xd8bfd8}, {"tomato", 0xff6347}, {"turquoise", 0x40e0d0}, {"violet", 0xee82ee},
    {"wheat", 0xf5deb3}, {"white", 0xffffff}, {"whitesmoke", 0xf5f5f5}, {"yellow", 0xffff00},
    {"yellowgreen", 0x9acd32},
};

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<double> parse_number(std::string_view text) {
  text = trim(text);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  return decimal::read_whole(text);
}

// A number with an optional "px" unit, as widths are written.
std::optional<double> parse_length(std::string_view text) {
  text = trim(text);
  if (text.size() > 2 && lower_ascii(text.substr(text.size() - 2)) == "px")
    text.remove_suffix(2);
  return parse_number(text);
}

std::uint8_t channel(double value) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

std::optional<Color> parse_hex(std::string_view digits) {
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return hex_value(c) >= 0; }))
    return std::nullopt;
  auto pair = [&](std::size_t i) {
    return static_cast<std::uint8_t>(hex_value(digits[i]) * 16 + hex_value(digits[i + 1]));
  };
  auto single = [&](std::size_t i) { return static_cast<std::uint8_t>(hex_value(digits[i]) * 17); };
  switch (digits.size()) {
    case 3: return Color{single(0), single(1), single(2), 255};
    case 4: return Color{single(0), single(1), single(2), single(3)};
    case 6: return Color{pair(0), pair(2), pair(4), 255};
    case 8: return Color{pair(0), pair(2), pair(4), pair(6)};
    default: return std::nullopt;
  }
}

// rgb(r, g, b) and rgba(r, g, b, a); the channels as 0-255 or percentages, alpha as 0-1 or a
// percentage. Spaces may separate instead of commas.
std::optional<Color> parse_rgb(std::string_view arguments) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= arguments.size(); ++at) {
    if (at == arguments.size() || arguments[at] == ',' || arguments[at] == ' ' ||
        arguments[at] == '/') {
      if (at > start) parts.push_back(arguments.substr(start, at - start));
      start = at + 1;
    }
  }
  if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
  double values[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    const bool percent = !part.empty() && part.back() == '%';
    if (percent) part.remove_suffix(1);
    const auto number = parse_number(part);
    if (!number) return std::nullopt;
    values[i] = percent ? *number / 100.0 * (i < 3 ? 255.0 : 1.0) : *number;
  }
  return Color{channel(values[0]), channel(values[1]), channel(values[2]),
               channel(values[3] * 255.0)};
}

std::optional<std::vector<double>> parse_dash_array(std::string_view text) {
  std::vector<double> dashes;
  std::size_t start = 0;
  for (std::size_t at = 0; at <= text.size(); ++at) {
    if (at == text.size() || text[at] == ' ' || text[at] == ',') {
      if (at > start) {
        const auto length = parse_length(text.substr(start, at - start));
        if (!length || *length < 0) return std::nullopt;
        dashes.push_back(*length);
      }
      start = at + 1;
    }
  }
  if (lower_ascii(trim(text)) == "none") return std::vector<double>{};
  if (dashes.empty()) return std::nullopt;
  return dashes;
}

}  // namespace

std::optional<Color> parse_css_color(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (text.front() == '#') return parse_hex(text.substr(1));
  const std::string lower = lower_ascii(text);
  if (lower.starts_with("rgb(") || lower.starts_with("rgba(")) {
    if (lower.back() != ')') return std::nullopt;
    const auto open = lower.find('(');
    return parse_rgb(std::string_view(lower).substr(open + 1, lower.size() - open - 2));
  }
  if (lower == "transparent" || lower == "none") return Color{0, 0, 0, 0};
  const auto* it = std::lower_bound(
      std::begin(kNamedColors), std::end(kNamedColors), lower,
      [](const NamedColor& named, const std::string& name) { return named.name < name; });
  if (it == std::end(kNamedColors) || it->name != lower) return std::nullopt;
  return Color{static_cast<std::uint8_t>(it->rgb >> 16), static_cast<std::uint8_t>(it->rgb >> 8),
               static_cast<std::uint8_t>(it->rgb), 255};
}

void StyleOverrides::apply(const StyleOverrides& later) {
  if (later.fill) fill = later.fill;
  if (later.stroke) stroke = later.stroke;
  if (later.text_color) text_color = later.text_color;
  if (later.stroke_width) stroke_width = later.stroke_width;
  if (later.dash_array) dash_array = later.dash_array;
  if (later.font_size) font_size = later.font_size;
  if (later.bold) bold = later.bold;
  if (later.italic) italic = later.italic;
}

Color composite_over(Color top, Color bottom) {
  const auto mix = [&](std::uint8_t over, std::uint8_t under) {
    return channel((over * top.a + under * (255.0 - top.a)) / 255.0);
  };
  return Color{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), 255};
}

StyleOverrides resolved_style(const ClassDefs& class_defs, const std::vector<std::string>& classes,
                              const StyleOverrides& own) {
  const auto apply_class = [&](StyleOverrides& style, std::string_view name) {
    for (const auto& [def_name, def] : class_defs)
      if (def_name == name) return style.apply(def);
  };
  StyleOverrides style;
  apply_class(style, "default");
  for (const auto& name : classes) apply_class(style, name);
  style.apply(own);
  return style;
}

Label styled(Label label, const StyleOverrides& style) {
  for (auto& line : label.lines)
    for (auto& run : line.runs) {
      if (style.bold) run.bold = run.bold || *style.bold;
      if (style.italic) run.italic = run.italic || *style.italic;
    }
  return label;
}

StyleOverrides parse_style(std::string_view declarations) {
  std::vector<std::string> items;
  std::string current;
  int depth = 0;
  for (std::size_t at = 0; at < declarations.size(); ++at) {
    const char c = declarations[at];
    if (c == '\\' && at + 1 < declarations.size() && declarations[at + 1] == ',') {
      current += ',';
      ++at;
    } else if (c == ',' && depth == 0) {
      items.push_back(std::move(current));
      current.clear();
    } else {
      if (c == '(') ++depth;
      if (c == ')' && depth > 0) --depth;
      current += c;
    }
  }
  items.push_back(std::move(current));

  StyleOverrides style;
  for (const auto& item : items) {
    const auto colon = item.find(':');
    if (colon == std::string::npos) continue;
    const std::string name = lower_ascii(trim(std::string_view(item).substr(0, colon)));
    std::string_view value = trim(std::string_view(item).substr(colon + 1));
    if (value.ends_with("!important")) value = trim(value.substr(0, value.size() - 10));
    if (name == "fill" || name == "background" || name == "background-color") {
      if (auto color = parse_css_color(value)) style.fill = color;
    } else if (name == "stroke" || name == "border-color") {
      if (auto color = parse_css_color(value)) style.stroke = color;
    } else if (name == "color") {
      if (auto color = parse_css_color(value)) style.text_color = color;
    } else if (name == "stroke-width") {
      if (auto width = parse_length(value); width && *width >= 0) style.stroke_width = width;
    } else if (name == "stroke-dasharray") {
      if (auto dashes = parse_dash_array(value)) style.dash_array = std::move(dashes);
    } else if (name == "font-size") {
      if (auto size = parse_length(value); size && *size > 0 && *size <= kMaxFontSize)
        style.font_size = size;
    } else if (name == "font-weight") {
      const std::string weight = lower_ascii(value);
      const auto number = parse_number(weight);
      style.bold = weight == "bold" || weight == "bolder" || (number && *number >= 600);
    } else if (name == "font-style") {
      style.italic = lower_ascii(value) == "italic" || lower_ascii(value) == "oblique";
    }
  }
  return style;
}

}  // namespace nimbet::mermaid
