// The one error form of the package reader: a text that begins with kErrorPrefix followed by a
// detail. Callers and tests compare these texts exactly, so every detail is part of the contract.
#pragma once

#include <string>
#include <string_view>
#include <system_error>

namespace nimbet::package {

inline constexpr std::string_view kErrorPrefix = "Invalid or unsupported Nimbet package: ";

// kErrorPrefix followed by `detail`.
std::string invalid_package(std::string_view detail);
// kErrorPrefix followed by the operating system's description of `error`.
std::string invalid_package(const std::error_code& error);

}  // namespace nimbet::package
