// What the program's console holds for the benchmark's keys: see pages.h.
#include "pages.h"

#include "app/app.h"
#include "app/run.h"
#include "console/core/console.h"
#include "support/scripted_display.h"

namespace bench {
namespace {

using console::PageImage;

// Takes the character byte of each cell and leaves its attribute out, so index 0 of the result is
// column 1 of the row.
std::string PageRow(const PageImage& page, int row) {
  std::string text;
  for (int c = 1; c <= console::kCols; ++c) {
    text.push_back(static_cast<char>(page[static_cast<std::size_t>(console::CellOffset(row, c))]));
  }
  return text;
}

}  // namespace

// Runs the real main program over the scripted keys and keeps the last page the display recorded;
// a blank-initialised PageImage comes back when it recorded none.
PageImage PageAfter(const std::vector<std::string>& keys) {
  testing_support::ScriptedDisplay io(keys);
  console::Console con(io);
  app::Program program(con);
  app::Run(io, con, [&] { app::Main(program); });
  return io.pages.empty() ? PageImage{} : io.pages.back();
}

int RowWith(const PageImage& page, std::string_view text) {
  for (int r = 1; r <= console::kRows; ++r) {
    if (PageRow(page, r).find(text) != std::string::npos) return r;
  }
  return 0;
}

int AttributeAtText(const PageImage& page, std::string_view text) {
  const int r = RowWith(page, text);
  if (r == 0) return -1;
  // find counts from 0 and columns from 1: text at index 4 starts in column 5. The attribute is
  // the byte after that cell's character.
  const int c = static_cast<int>(PageRow(page, r).find(text)) + 1;
  return page[static_cast<std::size_t>(console::CellOffset(r, c) + 1)];
}

}  // namespace bench
