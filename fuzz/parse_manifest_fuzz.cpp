// Properties of the manifest reader on any text: it returns a Manifest or a non-empty description,
// the same one every time, and never more than the text could name.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz_target.h"
#include "nimbet/package/manifest.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbet::package;
  const std::string_view yaml(reinterpret_cast<const char*>(data), size);
  const auto first = parse_manifest(yaml);
  const auto second = parse_manifest(yaml);
  require(first.has_value() == second.has_value());
  if (!first) {
    require(!first.error().empty() && first.error() == second.error());
    return 0;
  }
  require(*first == *second);
  // Aliases are shared, never copied, so the lists stay within what the text can hold.
  require(first->assets.size() <= size);
  return 0;
}
