// The preview pipeline's figures: Base64 against memcpy, whole-page rendering of a large realistic
// document (MB/s), and a page of 24 diagrams with the share of its time spent drawing them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "nimbet/mermaid/render.h"
#include "nimbet/preview/base64.h"
#include "nimbet/preview/mermaid_image.h"
#include "nimbet/preview/preview.h"

namespace {

// Every input byte has the same value; out is cleared rather than recreated, so later iterations
// can reuse the storage it already grew to.
void Base64Encode(benchmark::State& state) {
  const std::vector<std::byte> input(static_cast<std::size_t>(state.range(0)), std::byte{0x5a});
  std::string out;
  for (auto _ : state) {
    out.clear();
    nimbet::preview::append_base64(out, input);
    benchmark::DoNotOptimize(out.data());
  }
  // Bytes processed counts the input, not the larger Base64 output, so the rate compares directly
  // with Memcpy at the same two sizes, 65536 and 16777216 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Base64Encode)->Arg(64 << 10)->Arg(16 << 20);

void Memcpy(benchmark::State& state) {
  const std::vector<char> input(static_cast<std::size_t>(state.range(0)), 'x');
  std::vector<char> out(input.size());
  for (auto _ : state) {
    std::memcpy(out.data(), input.data(), input.size());
    benchmark::DoNotOptimize(out.data());
    // Without ClobberMemory the copied bytes are never read, and the copy could be dropped from
    // the loop.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(Memcpy)->Arg(64 << 10)->Arg(16 << 20);

// Headings, paragraphs with emphasis, links and code spans, nested lists, quotes, fenced code,
// tables, footnotes and task lists, repeated to the size asked for.
std::string realistic_document(std::size_t size) {
  const std::string section =
      "## Section heading\n\n"
      "A paragraph with *emphasis*, **strong text**, a [link](https://example.com/page \"title\"),\n"
      "some `inline code` and a footnote reference[^note]. It goes on for a while so that the\n"
      "paragraph has the length of real prose, with ~~struck~~ words & entities &amp; too.\n\n"
      "- first item with *emphasis*\n"
      "- second item\n"
      "  - nested item with `code`\n"
      "  - [x] a finished task\n"
      "  - [ ] an open task\n\n"
      "> A quoted paragraph that spans\n> two lines.\n\n"
      "```cpp\nint main() { return 0; }\n```\n\n"
      "| Name | Value | Notes |\n|:-----|------:|:-----:|\n| one | 1 | *first* |\n| two | 2 | `second` |\n\n"
      "[^note]: The footnote's text.\n\n";
  std::string text;
  // The loop appends whole sections until the size is reached and never trims, so the text
  // overshoots by less than one section; reserving one extra section avoids any regrowth.
  text.reserve(size + section.size());
  while (text.size() < size) text += section;
  return text;
}

void RenderRealisticDocument(benchmark::State& state) {
  const std::string document = realistic_document(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    // The page is declared inside the loop, so each iteration starts empty and pays for growing
    // its output.
    std::string page;
    nimbet::preview::render_markdown(page, document, {});
    benchmark::DoNotOptimize(page.data());
  }
  // document.size() is used instead of range(0) because the generated text is slightly longer than
  // asked.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * document.size()));
  // kIsRate divides the iteration count by the elapsed time, giving whole pages rendered per
  // second.
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(RenderRealisticDocument)->Arg(64 << 10)->Arg(8 << 20)->Unit(benchmark::kMillisecond);

const char* const kDiagrams[] = {
    "flowchart LR\n  A[Write] --> B{Ready?}\n  B -->|yes| C[Preview]\n  B -->|no| A\n  C --> D[(Share)]\n",
    "pie title Time spent\n  \"Writing\" : 45\n  \"Reviewing\" : 30\n  \"Sharing\" : 25\n",
    "graph TD\n  subgraph one [First]\n    a1 --> a2\n  end\n  subgraph two [Second]\n    b1 --> b2\n  end\n  a2 --> b1\n",
};

std::string diagram_page_source() {
  std::string text = "# Diagrams\n\n";
  // i % 3 cycles the three sources, so each diagram appears eight times on the page.
  for (int i = 0; i < 24; ++i) {
    text += "Diagram " + std::to_string(i) + ".\n\n```mermaid\n";
    text += kDiagrams[i % 3];
    text += "```\n\n";
  }
  return text;
}

void PageWith24Diagrams(benchmark::State& state) {
  const std::string document = diagram_page_source();
  for (auto _ : state) {
    std::string page;
    nimbet::preview::render_markdown(page, document, {});
    benchmark::DoNotOptimize(page.data());
  }
}
BENCHMARK(PageWith24Diagrams)->Unit(benchmark::kMicrosecond);

// The drawing alone for the same 24 diagrams: its time over PageWith24Diagrams is the renderer's
// share of the page.
void DrawThe24DiagramsAlone(benchmark::State& state) {
  // The same 24 sources, in the same order as diagram_page_source, are drawn directly with no
  // Markdown parsing, so only the diagram renderer's cost is measured.
  for (auto _ : state) {
    for (int i = 0; i < 24; ++i) {
      auto svg = nimbet::mermaid::render(kDiagrams[i % 3], nimbet::preview::preview_theme());
      benchmark::DoNotOptimize(svg);
    }
  }
}
BENCHMARK(DrawThe24DiagramsAlone)->Unit(benchmark::kMicrosecond);

}  // namespace
