// Microbenchmarks of the hot paths: writing a full row, saving and restoring the screen, one
// pass of the pop-up menu, and the renderer's diff of one changed row and of a whole page, in
// each colour profile (argument 0: 16 colours, 1: 256, 2: direct colour, 3: monochrome). Each
// update appends to one buffer kept from update to update, as the terminal's frame is. Then the
// key decoder: typed keys of every form, a long paste and a long string, in bytes a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/app.h"
#include "console/core/console.h"
#include "console/core/key_results.h"
#include "console/keys/decoder.h"
#include "console/render/renderer.h"
#include "menus/popup.h"
#include "scrnsub/scrnsub.h"

namespace {

using console::CellOffset;
using console::PageImage;

// A keyboard that hands out a fixed list of keys again and again, and a display that runs the
// renderer on every update and throws its bytes away: the work of a real update without the
// write. (The tests' scripted keyboard keeps a copy of the page at every read, which would be
// measured too.)
class LoopDisplay final : public console::Display {
 public:
  explicit LoopDisplay(std::vector<std::string> keys) : keys_(std::move(keys)) {}
  std::string ReadKey(const console::View& view) override {
    Show(view);
    std::string key = keys_[next_];
    next_ = (next_ + 1) % keys_.size();
    return key;
  }
  void Show(const console::View& view) override {
    frame_.clear();
    renderer_.Update(view, frame_);
    bytes += frame_.size();
  }
  void ReportFailure(const console::View&, std::string_view) override {}
  void GiveBack(const console::View&) override {}

  std::size_t bytes = 0;

 private:
  std::vector<std::string> keys_;
  std::size_t next_ = 0;
  console::render::Renderer renderer_;
  std::string frame_;
};

const std::string kDown(console::kKeyDown);

// WriteText of a full row: 80 characters from column 1.
void BM_WriteTextFullRow(benchmark::State& state) {
  LoopDisplay io({"\r"});
  console::Console con(io);
  const std::string row(80, '\xB0');
  int r = 1;
  for (auto _ : state) {
    con.Locate(r, 1);
    con.WriteText(row);
    r = r % 24 + 1;
    benchmark::DoNotOptimize(con.Page().data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 80);
}
BENCHMARK(BM_WriteTextFullRow);

void BM_SaveScreen(benchmark::State& state) {
  LoopDisplay io({"\r"});
  console::Console con(io);
  scrnsub::ScreenSaveArea area{};
  const std::int16_t slot = 1;
  for (auto _ : state) {
    scrnsub::SaveScreen(con, scrnsub::AreaOf(area), slot);
    benchmark::DoNotOptimize(area.data());
  }
}
BENCHMARK(BM_SaveScreen);

void BM_RestoreScreen(benchmark::State& state) {
  LoopDisplay io({"\r"});
  console::Console con(io);
  scrnsub::ScreenSaveArea area{};
  const std::int16_t slot = 1;
  for (auto _ : state) {
    scrnsub::RestoreScreen(con, scrnsub::AreaOf(area), slot);
    benchmark::DoNotOptimize(con.Page().data());
  }
}
BENCHMARK(BM_RestoreScreen);

// One pop-up menu call on the start-up picture: the Main Menu drawn, state.range(0) Down keys,
// Enter, the screen restored; every update through the renderer.
void BM_PopupMenu(benchmark::State& state) {
  std::vector<std::string> keys(static_cast<std::size_t>(state.range(0)), kDown);
  keys.push_back("\r");
  LoopDisplay io(keys);
  console::Console con(io);
  app::Program program(con);
  app::DrawStartupScreen(program);
  con.Present();
  const std::string list =
      "A - Select Type,B - Update - Search Parts,C - Print Parts List,D - Color,E - Exit to Dos";
  for (auto _ : state) {
    std::int16_t row = 0, col = 0, fg = 0, bg = 7, accent = 4;
    program.list = list;
    program.title = "Main Menu";
    menus::MenuStores stores = program.Stores();
    benchmark::DoNotOptimize(
        menus::PopupMenu(stores, row, col, program.list, program.title, fg, bg, accent));
    con.Present();
  }
  state.counters["bytes/call"] =
      benchmark::Counter(static_cast<double>(io.bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_PopupMenu)->Arg(0)->Arg(4);

// ---- The renderer ---------------------------------------------------------------------------

PageImage Filled(std::uint8_t code, std::uint8_t attribute) {
  PageImage page;
  for (std::size_t i = 0; i < page.size(); i += 2) {
    page[i] = code;
    page[i + 1] = attribute;
  }
  return page;
}

void PutRow(PageImage& page, int row, std::uint8_t code, std::uint8_t attribute) {
  for (int c = 1; c <= console::kCols; ++c) {
    page[static_cast<std::size_t>(CellOffset(row, c))] = code;
    page[static_cast<std::size_t>(CellOffset(row, c) + 1)] = attribute;
  }
}

// The colour profile a renderer benchmark runs in: its argument, 0 to 3.
console::render::ColourProfile ProfileOf(const benchmark::State& state) {
  static constexpr console::render::ColourProfile kProfiles[] = {
      console::render::ColourProfile::k16, console::render::ColourProfile::k256,
      console::render::ColourProfile::kDirect, console::render::ColourProfile::kMono};
  return kProfiles[state.range(0)];
}

// The renderer brought from one page to the other and back.
void RenderAlternating(benchmark::State& state, const PageImage& a, const PageImage& b) {
  console::render::Renderer renderer(ProfileOf(state));
  const console::View va{a, 1, 1, false};
  const console::View vb{b, 1, 1, false};
  std::string out;
  out.reserve(console::render::Renderer::kFrameBytes);
  renderer.Update(va, out);
  std::size_t bytes = 0;
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    out.clear();
    renderer.Update(flip ? vb : va, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/update"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

// One row of 80 cells changed (glyphs and colours).
void BM_RenderOneChangedRow(benchmark::State& state) {
  const PageImage a = Filled(0xB0, 0x17);
  PageImage b = a;
  PutRow(b, 12, 'x', 0x4F);
  RenderAlternating(state, a, b);
}
BENCHMARK(BM_RenderOneChangedRow)->ArgName("profile")->DenseRange(0, 3);

// Every cell changed.
void BM_RenderWholeChangedPage(benchmark::State& state) {
  const PageImage a = Filled(0xB0, 0x17);
  const PageImage b = Filled(0xDB, 0x4E);
  RenderAlternating(state, a, b);
}
BENCHMARK(BM_RenderWholeChangedPage)->ArgName("profile")->DenseRange(0, 3);

// Nothing changed: a block restore of the page that was already shown, every row compared.
void BM_RenderUnchangedPage(benchmark::State& state) {
  const PageImage a = Filled(0xB0, 0x17);
  RenderAlternating(state, a, a);
}
BENCHMARK(BM_RenderUnchangedPage)->ArgName("profile")->DenseRange(0, 3);

// The first frame: all 2000 cells from an unknown terminal.
void BM_RenderFirstFrame(benchmark::State& state) {
  const PageImage a = Filled(0xB0, 0x17);
  console::render::Renderer renderer(ProfileOf(state));
  std::string out;
  out.reserve(console::render::Renderer::kFrameBytes);
  std::size_t bytes = 0;
  for (auto _ : state) {
    renderer.Invalidate();
    out.clear();
    renderer.Update(console::View{a, 1, 1, false}, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/update"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_RenderFirstFrame)->ArgName("profile")->DenseRange(0, 3);

// ---- The key decoder -------------------------------------------------------------------------

// `bytes` pushed in reads of `piece` bytes, each drained of its keys, again and again.
void DecodeInReads(benchmark::State& state, const std::string& bytes, std::size_t piece) {
  console::keys::KeyDecoder decoder;
  decoder.ReportMouse(true);
  std::int64_t now = 0;
  std::size_t keys = 0;
  for (auto _ : state) {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      decoder.Push(std::string_view(bytes).substr(at, piece), now);
      for (;;) {
        const console::keys::KeyDecoder::Result r = decoder.Next(now);
        if (r.status != console::keys::KeyDecoder::Status::kKey &&
            r.status != console::keys::KeyDecoder::Status::kMouse) {
          break;
        }
        ++keys;
      }
    }
    ++now;
  }
  benchmark::DoNotOptimize(keys);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

// Typed keys as terminals send them: letters, the cursor and function keys in their forms,
// UTF-8 characters, Alt keys, the kitty protocol's form, SGR mouse reports; 16-byte reads.
void BM_DecodeTypedKeys(benchmark::State& state) {
  std::string bytes;
  while (bytes.size() < 4096) {
    bytes += "abc\x1bOA\x1b[B\x1b[1;5D\x1b[15~\xc3\xa9\x1bx\x1b[97;5u\x1b[<0;12;5M\x1b[<0;12;5m\r";
  }
  DecodeInReads(state, bytes, 16);
}
BENCHMARK(BM_DecodeTypedKeys);

// A bracketed paste of 256 KiB of text, in 4 KiB reads.
void BM_DecodePaste(benchmark::State& state) {
  std::string text;
  while (text.size() < 256 * 1024) text += "pasted text, with a line\r";
  DecodeInReads(state, "\x1b[200~" + text + "\x1b[201~", 4096);
}
BENCHMARK(BM_DecodePaste);

// A string of 4000 bytes (an OSC, a terminal's answer), in 512-byte reads.
void BM_DecodeLongString(benchmark::State& state) {
  DecodeInReads(state, "\x1b]52;c;" + std::string(4000, 'Q') + "\x07", 512);
}
BENCHMARK(BM_DecodeLongString);

}  // namespace

BENCHMARK_MAIN();
