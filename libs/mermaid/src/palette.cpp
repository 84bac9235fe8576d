#include "palette.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace nimbet::mermaid {
namespace {

struct Hsl {
  double h, s, l;
};

Hsl to_hsl(Color c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  const double l = (high + low) / 2;
  if (high == low) return {0, 0, l};
  const double d = high - low;
  const double s = l > 0.5 ? d / (2 - high - low) : d / (high + low);
  double h = high == r ? (g - b) / d + (g < b ? 6 : 0) : high == g ? (b - r) / d + 2 : (r - g) / d + 4;
  return {h * 60, s, l};
}

Color from_hsl(Hsl hsl) {
  auto channel = [&](double n) {
    const double k = std::fmod(n + hsl.h / 30, 12);
    const double a = hsl.s * std::min(hsl.l, 1 - hsl.l);
    const double v = hsl.l - a * std::max(-1.0, std::min({k - 3, 9 - k, 1.0}));
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return Color{channel(0), channel(8), channel(4), 255};
}

}  // namespace

std::vector<Color> chart_palette(const DiagramTheme& theme) {
  // Twelve hues in an order that keeps neighbouring parts far apart on the wheel.
  static constexpr double kHueSteps[] = {0, 120, 240, 60, 180, 300, 30, 150, 270, 90, 210, 330};
  const double base = to_hsl(theme.node_border).h;
  std::vector<Color> palette;
  for (std::size_t i = 0; i < std::size(kHueSteps); ++i)
    palette.push_back(from_hsl(Hsl{std::fmod(base + kHueSteps[i], 360.0), 0.62, i < 6 ? 0.8 : 0.7}));
  return palette;
}

Color palette_color(const std::vector<Color>& palette, std::size_t index) {
  return palette[index % palette.size()];
}

Color shade(Color color, double factor) {
  const auto channel = [&](std::uint8_t v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v * factor, 0.0, 255.0)));
  };
  return Color{channel(color.r), channel(color.g), channel(color.b), color.a};
}

}  // namespace nimbet::mermaid
