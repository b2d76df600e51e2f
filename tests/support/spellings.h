// Which spellings of the terminal's sequences the searches for the least bytes count (see
// move_search.h and sgr_search.h): the renderer's own, or also the two shorter ones with a
// parameter left out, which a terminal takes as the parameter's default but the renderer does
// not send: CUP to row 1 as ESC [ ; c H, and the reset as a left-out first parameter of SGR
// (ESC [ m, ESC [ ; 31 m). The renderer's tests hold it to its own spellings; the benchmark's
// floors count both. No I/O.
#pragma once

#include <cstdint>

namespace testing_support {

enum class Spellings : std::uint8_t {
  kRenderers,        // CUP as ESC [ 1 ; c H, the reset as ESC [ 0 m
  kLeftOutDefaults,  // also ESC [ ; c H and ESC [ m, ESC [ ; ... m
};

}  // namespace testing_support
