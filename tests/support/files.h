// Files for a test: a whole file read or written, a directory of the test's own that goes with
// everything in it, a word quoted for /bin/sh. Touches the file system only.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace testing_support {

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

void WriteFile(const std::filesystem::path& path, std::string_view bytes);

// A directory of its own for one test, removed with everything in it at the end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A word for /bin/sh, quoted.
std::string ShellQuote(std::string_view word);

}  // namespace testing_support
