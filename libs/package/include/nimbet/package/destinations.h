// What an image destination, as written in a document, refers to. Both functions compare their
// results byte for byte with asset paths, so the package check and the preview agree on which
// file a destination names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace nimbet::package {

// True when the destination points outside the package: it begins with "http://", "https://",
// "data:", "mailto:" or "xmpp:" in any ASCII letter case. Everything else may be a package file.
bool is_non_local_image(std::string_view destination) noexcept;

// The package path that a destination names: a lower-case "file://" prefix dropped, cut before
// the first "?" or "#", percent escapes of two hex digits decoded, invalid UTF-8 replaced by
// U+FFFD. Nothing for the empty destination and for "file://" alone. No other normalisation.
std::optional<std::string> open_url_to_path(std::string_view destination);

}  // namespace nimbet::package
