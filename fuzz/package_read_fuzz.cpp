// Properties of reading a package from any bytes: either a complete Package that satisfies every
// rule the reader enforces, or one error text that begins with the package prefix.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "fuzz_target.h"
#include "nimbet/document/text.h"
#include "nimbet/package/container.h"
#include "nimbet/package/package.h"

namespace {

void require(bool property) {
  if (!property) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace nimbet::package;
  const Bytes archive(data, data + size);
  const auto result = read_archive(archive);
  if (!result) {
    require(result.error().starts_with(kErrorPrefix) && result.error().size() > kErrorPrefix.size());
    return 0;
  }
  const Package& package = *result;
  require(package.archive == archive);
  require(package.document.size() <= kMaxDocumentBytes &&
          nimbet::document::is_valid_utf8(package.document));
  if (package.styles)
    require(package.styles->size() <= kMaxStyleSheetBytes &&
            nimbet::document::is_valid_utf8(*package.styles));
  std::unordered_set<std::string_view> paths;
  std::uint64_t asset_bytes = 0;
  for (const Asset& asset : package.assets) {
    require(asset.path.starts_with("assets/") && safe_path(asset.path));
    require(paths.insert(asset.path).second);
    require(asset.bytes.size() <= kMaxEntryBytes);
    asset_bytes += asset.bytes.size();
  }
  require(asset_bytes <= kMaxTotalEntryBytes);
  return 0;
}
