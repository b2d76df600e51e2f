// A console's keyboard and display for tests: keys come from a script, nothing is drawn; each
// read keeps the page it found. Touches nothing outside itself.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/core/display.h"
#include "console/core/failure.h"
#include "console/core/key_results.h"

namespace testing_support {

class ScriptedDisplay : public console::Display {
 public:
  ScriptedDisplay() = default;
  explicit ScriptedDisplay(std::vector<std::string> keys) : keys_(keys.begin(), keys.end()) {}

  // An empty key stands for a call that found no key waiting.
  void Add(std::string key) { keys_.push_back(std::move(key)); }
  // A click on the cell: the key kKeyClick, with the cell LastClick gives once it is read.
  void Click(int row, int col) {
    keys_.push_back(std::string(console::kKeyClick));
    clicks_.push_back(console::Cell{row, col});
  }
  void Add(std::initializer_list<std::string> keys) {
    for (const auto& k : keys) keys_.push_back(k);
  }

  // When the script is used up the program ends, as at the end of redirected input.
  std::string ReadKey(const console::View& view) override;
  void Show(const console::View&) override;
  void ReportFailure(const console::View&, std::string_view text) override;
  void GiveBack(const console::View&) override;
  console::Cell LastClick() const override { return lastClick_; }

  std::size_t Remaining() const { return keys_.size(); }

  // The page as each read found it, and where the terminal's cursor was to rest.
  std::vector<console::PageImage> pages;
  std::vector<console::Cell> rests;
  // Where the terminal's hidden cursor rests then: the rest, or the console's cursor (a pending
  // wrap in column 80).
  std::vector<console::Cell> restingAt;
  // Called at each read, after its page is kept, with the number of the read (from 1): a test
  // may change the console's page here to see what the program writes after the key.
  std::function<void(int)> beforeKey;
  int reads = 0;
  int shows = 0;
  int givenBack = 0;
  std::string report;

 private:
  std::deque<std::string> keys_;
  std::deque<console::Cell> clicks_;
  console::Cell lastClick_;
};

}  // namespace testing_support
