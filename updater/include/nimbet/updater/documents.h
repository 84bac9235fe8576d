// Request and reply documents: the entry checks of a request, the reply texts, and the equality
// that every comparison of a signed value uses.
#pragma once

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tl/expected.hpp>

namespace nimbet::updater {

// The three replies that are fixed texts.
inline constexpr std::string_view kMissingDataReply = R"({"error":"Missing Sparkle request data"})";
inline constexpr std::string_view kInvalidJsonReply = R"({"error":"Invalid Sparkle request JSON"})";
inline constexpr std::string_view kAlreadyActiveReply =
    R"({"error":"A Sparkle operation is already active"})";

using Document = std::shared_ptr<const nlohmann::json>;  // always a JSON object

struct Request {
  std::string operation;
  Document document;
};

enum class EntryError {
  Missing,  // operation or data is null
  Invalid,  // a text is not UTF-8, or data is not standard JSON with an object at the top
};

// Copies and checks the two texts of a request.
tl::expected<Request, EntryError> parse_request(const char* operation, const char* data);

bool is_valid_utf8(std::string_view text) noexcept;

// Compact UTF-8 reply documents.
std::string ok_reply();
std::string error_reply(std::string_view message);
std::string bytes_reply(std::uint64_t bytes);

// Equality of signed values: both present, strings compared byte for byte, numbers by value
// (integers exactly), a string never equal to a number. Arrays and objects never count as equal:
// no signed value is one.
bool values_equal(const nlohmann::json* a, const nlohmann::json* b) noexcept;

// The member `name` of an object document, or null when it is absent.
const nlohmann::json* member(const nlohmann::json& document, std::string_view name) noexcept;

// The "size" member as an unsigned 64-bit count: 0 when absent, nothing when it is present but
// not a non-negative integer.
std::optional<std::uint64_t> signed_size(const nlohmann::json* document) noexcept;

}  // namespace nimbet::updater
