// A call site: the file and line a console operation was called from, which a run-time failure
// reports as its address. Filled in by the compiler through default arguments, on g++ and clang
// alike (their __builtin_FILE and __builtin_LINE name the caller of the function whose default
// argument they stand in). Touches nothing.
#pragma once

namespace console {

struct Site {
  const char* file = "";
  unsigned line = 0;

  // The site of the call that this stands in a default argument of.
  static constexpr Site Here(const char* file = __builtin_FILE(),
                             unsigned line = __builtin_LINE()) {
    return Site{file, line};
  }
};

}  // namespace console
