// A console's keyboard and display for tests: keys come from a script, nothing is drawn.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

namespace testing_support {

class ScriptedIo : public console::Io {
 public:
  ScriptedIo() = default;
  explicit ScriptedIo(std::vector<std::string> keys) : keys_(keys.begin(), keys.end()) {}

  // An empty key stands for a call that found no key waiting.
  void Add(std::string key) { keys_.push_back(std::move(key)); }
  void Add(std::initializer_list<std::string> keys) {
    for (const auto& k : keys) keys_.push_back(k);
  }

  // When the script is used up the program ends, as at the end of redirected input.
  std::string ReadKey(console::Console& console) override {
    ++reads;
    pages.push_back(console.Page());
    dirty.push_back(console.Dirty());
    if (keys_.empty()) {
      console.Present();
      throw console::ProgramExit{0};
    }
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    if (key.empty()) console.Present();
    return key;
  }
  void Show(const console::View&) override { ++shows; }
  void ReportFailure(const console::View&, std::string_view text) override { report.assign(text); }
  void Finish(const console::View&) override { ++finishes; }

  std::size_t Remaining() const { return keys_.size(); }

  // The page and the rows written since the last update, as each read found them.
  std::vector<console::PageImage> pages;
  std::vector<console::RowMask> dirty;
  int reads = 0;
  int shows = 0;
  int finishes = 0;
  std::string report;

 private:
  std::deque<std::string> keys_;
};

}  // namespace testing_support
