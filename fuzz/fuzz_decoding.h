// The fuzz target's harness: the rules it checks on every answer of the key decoder, and the
// ways it feeds an input to one (in pieces, with pauses). Test code only; a broken rule prints
// the bytes and aborts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/decoder.h"

namespace keys_fuzz {

using console::keys::KeyDecoder;
using console::keys::MouseEvent;
using Keys = std::vector<std::string>;
using Events = std::vector<MouseEvent>;

inline constexpr std::int64_t kWait = KeyDecoder::kEscapeWaitMs;

// Stops the run with the rule and the bytes when `ok` is false.
void Check(bool ok, const char* rule, std::string_view input);

// A small generator for the pieces and the pauses, seeded from the input itself.
struct Rng {
  std::uint64_t state;
  std::uint64_t Next();
};
std::uint64_t Hash(std::string_view s);

// Takes every key (and, into `events`, every mouse event) the decoder has at `now`, checking
// each answer.
void Drain(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input,
           Events* events = nullptr);

// Asks once the wait is over and once more when a string's stall would be over; a paste still
// open (only its end marker, or a sequence that is not its end, ends it) holds no more than the
// start of its end marker and is ended. Then nothing is left, and the capability answers and
// position reports are within their bounds.
void Finish(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input,
            Events* events = nullptr);

// Pushes `bytes` at `now` in pieces of up to 7 bytes, each within the wait of the one before.
void PushInPieces(KeyDecoder& d, std::string_view bytes, std::int64_t& now, Rng& rng, Keys& keys,
                  std::string_view input);

enum class Pauses { kWithinTheWait, kAny };

// Pushes the input in pieces of up to `maxPiece` bytes, asking for keys after each; then asks
// once the wait is over. With `events`, mouse events are asked for and kept there. The decoder
// is made with `options`, and expects `positions` cursor position reports.
Keys Decode(std::string_view input, Rng& rng, Pauses pauses, std::size_t maxPiece,
            Events* events = nullptr, KeyDecoder::Options options = {}, std::size_t positions = 0);

}  // namespace keys_fuzz
