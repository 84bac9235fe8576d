// NOT YET IMPLEMENTED: the image scan needs the Markdown parser (libs/markdown), which the package
// reader does not have yet. Until it is linked here, no image is reported, so the package check
// cannot yet refuse a document whose local images are not declared assets. Replace this file by
// one that drives the parser's every-extension parse and collects each image start event's
// destination.
#include "image_scan.h"

namespace nimbet::package {

std::vector<std::string> scan_image_destinations(std::string_view) { return {}; }

}  // namespace nimbet::package
