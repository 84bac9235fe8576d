#include "nimbet/updater/documents.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace nimbet::updater {
namespace {

using nlohmann::json;

std::string dump(const json& document) {
  // Replies carry only texts we validated or built, but a writer that cannot throw is the point.
  return document.dump(-1, ' ', false, json::error_handler_t::replace);
}

bool numbers_equal(const json& a, const json& b) noexcept {
  const auto integer = [](const json& v) { return v.is_number_integer(); };
  if (integer(a) && integer(b)) {
    const bool a_negative = a.is_number_unsigned() ? false : a.get<std::int64_t>() < 0;
    const bool b_negative = b.is_number_unsigned() ? false : b.get<std::int64_t>() < 0;
    if (a_negative != b_negative) return false;
    if (a_negative) return a.get<std::int64_t>() == b.get<std::int64_t>();
    return a.get<std::uint64_t>() == b.get<std::uint64_t>();
  }
  if (a.is_number_float() && b.is_number_float()) return a.get<double>() == b.get<double>();
  // An integer and a float are equal only when the float holds exactly that integer.
  const json& real = a.is_number_float() ? a : b;
  const json& whole = a.is_number_float() ? b : a;
  const double value = real.get<double>();
  if (!std::isfinite(value) || std::trunc(value) != value) return false;
  if (whole.is_number_unsigned()) {
    if (value < 0 || value >= 18446744073709551616.0) return false;
    return static_cast<std::uint64_t>(value) == whole.get<std::uint64_t>();
  }
  if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return false;
  return static_cast<std::int64_t>(value) == whole.get<std::int64_t>();
}

}  // namespace

bool is_valid_utf8(std::string_view text) noexcept {
  std::size_t at = 0;
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const auto continuation = [&](std::size_t i) {
    return at + i < text.size() && (byte(i) & 0xC0) == 0x80;
  };
  while (at < text.size()) {
    const unsigned char lead = byte(0);
    std::size_t length;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
    } else {
      return false;
    }
    for (std::size_t i = 1; i < length; ++i)
      if (!continuation(i)) return false;
    // Overlong forms, surrogates and values past U+10FFFF show in the second byte.
    if (lead == 0xE0 && byte(1) < 0xA0) return false;
    if (lead == 0xED && byte(1) > 0x9F) return false;
    if (lead == 0xF0 && byte(1) < 0x90) return false;
    if (lead == 0xF4 && byte(1) > 0x8F) return false;
    at += length;
  }
  return true;
}

tl::expected<Request, EntryError> parse_request(const char* operation, const char* data) {
  if (operation == nullptr || data == nullptr) return tl::unexpected(EntryError::Missing);
  std::string operation_text(operation);
  const std::string_view data_text(data, std::strlen(data));
  if (!is_valid_utf8(operation_text) || !is_valid_utf8(data_text))
    return tl::unexpected(EntryError::Invalid);
  // Standard JSON only: no comments, and any fault yields a discarded value instead of a throw.
  auto document = std::make_shared<json>(json::parse(data_text, nullptr, false, false));
  if (document->is_discarded() || !document->is_object())
    return tl::unexpected(EntryError::Invalid);
  return Request{std::move(operation_text), std::move(document)};
}

std::string ok_reply() {
  return R"({"ok":true})";
}

std::string error_reply(std::string_view message) {
  return dump(json{{"error", std::string(message)}});
}

std::string bytes_reply(std::uint64_t bytes) {
  return dump(json{{"bytes", bytes}});
}

bool values_equal(const json* a, const json* b) noexcept {
  if (a == nullptr || b == nullptr) return false;
  if (a->is_string() && b->is_string())
    return a->get_ref<const std::string&>() == b->get_ref<const std::string&>();
  if (a->is_number() && b->is_number()) return numbers_equal(*a, *b);
  if (a->is_boolean() && b->is_boolean()) return a->get<bool>() == b->get<bool>();
  if (a->is_null() && b->is_null()) return true;
  return false;
}

const json* member(const json& document, std::string_view name) noexcept {
  if (!document.is_object()) return nullptr;
  const auto found = document.find(name);
  return found == document.end() ? nullptr : &*found;
}

std::optional<std::uint64_t> signed_size(const json* document) noexcept {
  if (document == nullptr) return 0;
  const json* size = member(*document, "size");
  if (size == nullptr) return 0;
  if (size->is_number_unsigned()) return size->get<std::uint64_t>();
  if (size->is_number_integer() && size->get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(size->get<std::int64_t>());
  return std::nullopt;
}

}  // namespace nimbet::updater
