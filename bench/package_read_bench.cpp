// read() of a 64 MiB package (Deflate text and stored images) against its floor measured in the
// same run: libdeflate inflating the same Deflate entries into ready buffers plus CRC-32 over every
// entry. ReadAgainstFloor prints the ratio, and a second one against the same floor writing into
// newly allocated buffers with the stored entries copied, as a reader whose results own their
// bytes must do (target: at most 1.2). read() views its stored entries inside the archive buffer
// instead, and pays for reading the file into that buffer. The second ratio is printed for wall
// time and for this thread's CPU time, the steadier one on a busy machine. OverlappingBomb reports
// the peak resident memory of reading a bomb of entries that share one kernel; run it alone to
// see its own peak:  package_read_bench --benchmark_filter=OverlappingBomb
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>

#include "nimbet/package/package.h"
#include "nimbet/package/zip_writer.h"
#include "fresh_memory.h"

namespace {

using namespace nimbet::package;
using namespace nimbet::package::testing;

std::string markdown_text(std::size_t size, std::uint64_t seed) {
  static constexpr std::string_view kWords[] = {"package", "document", "image", "the", "a",
                                                "preview", "**bold**", "`code`", "Nimbet", "of",
                                                "diagram", "and", "with", "table", "|", "-"};
  std::mt19937_64 random(seed);
  std::string text;
  text.reserve(size + 16);
  while (text.size() < size) {
    text += kWords[random() % std::size(kWords)];
    text += (random() % 12 == 0) ? '\n' : ' ';
  }
  text.resize(size);
  return text;
}

std::string random_bytes(std::size_t size, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

struct Fixture {
  ZipPlan plan;
  Bytes archive;
  std::string path;

  Fixture() {
    std::string manifest = "package_version: 1\nformat: nimbet-package\ndocument: document.md\nassets:\n";
    plan.entries.push_back({.name = "document.md", .data = markdown_text(8u << 20, 1)});
    for (int i = 0; i < 6; ++i) {
      const std::string name = "assets/diagram" + std::to_string(i) + ".svg";
      plan.entries.push_back({.name = name, .data = markdown_text(8u << 20, 10 + i)});
      manifest += "  - " + name + "\n";
    }
    for (int i = 0; i < 22; ++i) {
      const std::string name = "assets/photo" + std::to_string(i) + ".jpg";
      plan.entries.push_back({.name = name, .data = random_bytes(2u << 20, 100 + i), .method = kStored});
      manifest += "  - " + name + "\n";
    }
    plan.entries.insert(plan.entries.begin(), {.name = "manifest.yaml", .data = manifest});
    archive = build_zip(plan).bytes;
    path = (std::filesystem::temp_directory_path() /
            ("nimbet-bench-" + std::to_string(::getpid()) + ".mdpack")).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  }
  ~Fixture() { std::filesystem::remove(path); }
};

const Fixture& fixture() {
  static const Fixture instance;
  return instance;
}

// What reading must at least do: inflate each Deflate entry and check every entry's CRC-32.
struct Floor {
  struct Entry {
    std::string compressed;
    Bytes output;
    std::uint16_t method;
    std::uint32_t crc;
  };
  std::vector<Entry> entries;
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();

  explicit Floor(const ZipPlan& plan) {
    for (const auto& e : plan.entries) {
      Entry entry{e.method == kDeflate ? deflate(e.data) : e.data, {}, e.method, crc32(e.data)};
      if (e.method == kStored) entry.output.clear();
      if (e.method == kDeflate) entry.output.resize(e.data.size() + 1);
      entries.push_back(std::move(entry));
    }
  }
  ~Floor() { libdeflate_free_decompressor(decompressor); }

  // With `fresh`, every output buffer is newly allocated, as a reader that returns owned bytes
  // must do; the page faults of new memory are then part of the floor.
  void run(bool fresh = false) {
    for (auto& e : entries) {
      if (fresh) {
        Bytes replacement;
        replacement.resize(e.output.size());
        e.output.swap(replacement);
      }
      const void* bytes = e.compressed.data();
      std::size_t size = e.compressed.size();
      if (e.method == kStored && fresh) {
        e.output.resize(e.compressed.size());
        std::memcpy(e.output.data(), e.compressed.data(), e.compressed.size());
      }
      if (e.method == kDeflate) {
        libdeflate_deflate_decompress(decompressor, e.compressed.data(), e.compressed.size(),
                                      e.output.data(), e.output.size(), &size);
        bytes = e.output.data();
      }
      if (libdeflate_crc32(0, bytes, size) != e.crc) std::abort();
    }
  }
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The CPU time of this thread, user and system (page faults included): on a machine shared with
// other work, wall time also counts the waiting, and a ratio of CPU times is the steadier one.
double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Stopwatch {
  double wall = 0, cpu = 0;
  template <typename Work>
  void time(Work&& work) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_seconds();
    work();
    cpu += thread_cpu_seconds() - cpu_start;
    wall += seconds_since(start);
  }
};

void ReadAgainstFloor(benchmark::State& state) {
  nimbet::bench::fresh_memory_for_large_blocks();
  const Fixture& f = fixture();
  Floor floor(f.plan);
  Stopwatch read_time, floor_time, fresh_floor_time;
  for (auto _ : state) {
    floor_time.time([&] { floor.run(); });
    fresh_floor_time.time([&] { floor.run(true); });
    // Freeing the Package is left out of its timing.
    std::optional<tl::expected<Package, std::string>> package;
    read_time.time([&] { package.emplace(read(f.path)); });
    if (!*package) state.SkipWithError(package->error().c_str());
    benchmark::DoNotOptimize(package);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["archive_MiB"] = static_cast<double>(f.archive.size()) / (1 << 20);
  state.counters["read_ms"] = read_time.wall / n * 1e3;
  state.counters["floor_ms"] = floor_time.wall / n * 1e3;
  state.counters["fresh_floor_ms"] = fresh_floor_time.wall / n * 1e3;
  state.counters["read_per_floor"] = read_time.wall / floor_time.wall;
  state.counters["read_per_fresh_floor"] = read_time.wall / fresh_floor_time.wall;
  state.counters["read_cpu_ms"] = read_time.cpu / n * 1e3;
  state.counters["fresh_floor_cpu_ms"] = fresh_floor_time.cpu / n * 1e3;
  state.counters["read_per_fresh_floor_cpu"] = read_time.cpu / fresh_floor_time.cpu;
}
BENCHMARK(ReadAgainstFloor)->Unit(benchmark::kMillisecond)->Iterations(20);

void OverlappingBomb(benchmark::State& state) {
  const auto bomb = overlapping_bomb(40, 4u << 20);
  for (auto _ : state) {
    auto result = read_archive(bomb);
    if (result) state.SkipWithError("the bomb was accepted");
    benchmark::DoNotOptimize(result);
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["bomb_KiB"] = static_cast<double>(bomb.size()) / 1024;
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}
BENCHMARK(OverlappingBomb)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
