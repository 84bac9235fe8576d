// Runs a fuzz target without libFuzzer: every file named on the command line (or found in a named
// folder) is fed to LLVMFuzzerTestOneInput, followed by deterministic mutations of it, so that the
// target's property checks run in every ordinary test build. A violated property aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"

namespace {

void run_one(const std::string& bytes) {
  // A copy in its own allocation lets AddressSanitizer see reads past the end.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  LLVMFuzzerTestOneInput(copy.data(), copy.size());
}

std::string mutate(std::string bytes, std::mt19937_64& random) {
  static constexpr std::string_view kInteresting[] = {"\n", "\r\n", "---\n", "|", "\\", ":",
                                                      "\"", "\xC2\xA0", "\xE3\x80\x80", "\0"};
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits; ++i) {
    const std::size_t at = bytes.empty() ? 0 : random() % (bytes.size() + 1);
    switch (random() % 5) {
      case 0:
        if (at < bytes.size()) bytes[at] = static_cast<char>(random());
        break;
      case 1:
        if (at < bytes.size()) bytes.erase(at, 1 + random() % 8);
        break;
      case 2: {
        const auto& piece = kInteresting[random() % std::size(kInteresting)];
        bytes.insert(at, piece.data(), piece.size());
        break;
      }
      case 3:
        bytes.resize(at);
        break;
      default:
        if (!bytes.empty()) {
          const std::size_t from = random() % bytes.size();
          bytes.insert(at, bytes.substr(from, 1 + random() % 16));
        }
        break;
    }
  }
  return bytes;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
  long mutations = 0;
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--mutations=")) {
      mutations = std::strtol(argv[i] + 12, nullptr, 10);
    } else if (std::filesystem::is_directory(arg)) {
      for (const auto& entry : std::filesystem::directory_iterator(arg)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else {
      files.emplace_back(arg);
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<std::string> seeds{std::string()};
  for (const auto& file : files) seeds.push_back(read_file(file));

  std::mt19937_64 random(0x6e696d626574);
  long runs = 0;
  for (const auto& seed : seeds) {
    run_one(seed);
    ++runs;
    for (long i = 0; i < mutations; ++i, ++runs) run_one(mutate(seed, random));
  }
  std::printf("%ld inputs from %zu seeds: all properties held\n", runs, seeds.size());
  return 0;
}
