// The spacing of a treemap's layout, shared by the layout and the drawing.
#pragma once

#include "treemap/model.h"

namespace nimbet::mermaid::treemap {

inline constexpr double kItemGap = 10.0;        // between neighbouring boxes
inline constexpr double kFramePadding = 10.0;   // between a section's frame and its items
inline constexpr double kSectionHeader = 25.0;  // the band of a section's name and total

}  // namespace nimbet::mermaid::treemap
