// The benchmark's view of the terminal: the model terminal fed with exactly the bytes the
// program wrote, as the pseudo-terminal hands them over (cut anywhere), and whether it shows
// the page the program's console holds. Bytes in, cells out; no I/O.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/core/page.h"
#include "console/render/colour_profile.h"
#include "support/model_terminal.h"

namespace bench {

// The length of the longest prefix that ends between two whole sequences or characters: the
// model terminal takes each write whole, and the pty may cut the program's writes anywhere.
std::size_t CompletePrefix(std::string_view s);

class Screen {
 public:
  explicit Screen(console::render::ColourProfile profile = console::render::ColourProfile::k16);
  void Feed(std::string_view bytes);
  const testing_support::ModelTerminal& Model() const { return model_; }

  // The model shows the page; otherwise the first cell that differs, in `why`.
  bool Shows(const console::PageImage& page, std::string* why = nullptr) const;

 private:
  console::render::ColourProfile profile_;
  testing_support::ModelTerminal model_;
  std::string pending_;
};

}  // namespace bench
