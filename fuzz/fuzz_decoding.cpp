// The fuzz target's harness.
#include "fuzz/fuzz_decoding.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "fuzz/broken.h"

namespace keys_fuzz {
namespace {

using fuzzing::Broken;

void CheckEvent(const MouseEvent& e, std::string_view input) {
  Check(e.row >= 1 && e.row <= 65535 && e.col >= 1 && e.col <= 65535, "a mouse event's cell",
        input);
  Check(e.button >= -1 && e.button <= 14, "a mouse event's button", input);
  Check(static_cast<int>(e.kind) <= static_cast<int>(MouseEvent::Kind::kWheelDown),
        "a mouse event's kind", input);
  Check((e.mods & ~(MouseEvent::kShift | MouseEvent::kAlt | MouseEvent::kCtrl)) == 0,
        "a mouse event's modifiers", input);
}

// Reports taken and reports still awaited share one budget: with 2 expected and 1 taken, at most 1
// may still be awaited.
void CheckPositionReports(KeyDecoder& d, std::size_t expected, std::string_view input) {
  const std::vector<console::keys::PositionReport> reports = d.TakePositionReports();
  Check(reports.size() <= KeyDecoder::kMaxPositionReports, "position reports bounded", input);
  Check(reports.size() + d.PositionReportsExpected() <= expected,
        "no more position reports than expected", input);
  for (const console::keys::PositionReport& r : reports) {
    Check(r.row >= 1 && r.row <= 65535 && r.col >= 1 && r.col <= 65535, "a position report's cell",
          input);
  }
}

void CheckCapabilities(KeyDecoder& d, std::string_view input) {
  const std::vector<console::keys::Capability> caps = d.TakeCapabilities();
  Check(caps.size() <= KeyDecoder::kMaxCapabilities, "capability answers bounded", input);
  for (const console::keys::Capability& c : caps) {
    Check(c.name.size() <= 32 && (!c.value || c.value->size() <= 256), "a capability answer's size",
          input);
    Check(c.present || !c.value, "a capability it has not has no value", input);
  }
}

}  // namespace

void Check(bool ok, const char* rule, std::string_view input) {
  if (!ok) Broken(rule, input);
}

// The state moves on by a fixed odd step and the shifts and multiplications mix a copy of it, all
// modulo 2^64. The same seed gives the same numbers, so an input that broke a rule is cut and
// timed the same way when run again.
std::uint64_t Rng::Next() {
  state += 0x9E3779B97F4A7C15ull;
  std::uint64_t z = state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// Reading the bytes as unsigned keeps those from 0x80 up from being sign-extended into the high
// bits.
std::uint64_t Hash(std::string_view s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
  return h;
}

// Loops until the decoder answers with neither a key nor a mouse event. The keys and events add up
// over calls, so `input` must be all the bytes the decoder gets, not the latest piece, or the size
// checks would fail on good answers.
void Drain(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input, Events* events) {
  for (;;) {
    KeyDecoder::Result r = d.Next(now);
    if (r.status == KeyDecoder::Status::kMouse) {
      Check(events != nullptr, "a mouse event only when asked for", input);
      CheckEvent(r.mouse, input);
      events->push_back(r.mouse);
      Check(events->size() <= input.size(), "more mouse events than bytes", input);
      continue;
    }
    if (r.status == KeyDecoder::Status::kKey) {
      const std::string& k = r.key;
      // "z" passes as a plain key and "\0P" as 0 with a scan code; a lone 0 byte or an empty key
      // breaks the rule.
      Check((k.size() == 1 && k[0] != '\0') || (k.size() == 2 && k[0] == '\0' && k[1] != '\0'),
            "key result format", input);
      keys.push_back(std::move(r.key));
      Check(keys.size() <= input.size(), "more keys than bytes", input);
      continue;
    }
    Check(d.Buffered() < KeyDecoder::kMaxPending, "buffered bytes bounded", input);
    if (r.status == KeyDecoder::Status::kNone) {
      Check(d.Buffered() == 0, "nothing buffered when there is no key", input);
    } else {
      // A deadline at or before `now` would make a caller that waits for it ask again at once,
      // without end.
      Check(r.deadlineMs > now, "deadline in the future", input);
    }
    return;
  }
}

// Time moves on in two steps with nothing pushed: first past the wait after an ESC, then past the
// stall of an unfinished string. `now` is a copy, so the caller's clock stays where it was.
void Finish(KeyDecoder& d, std::int64_t now, Keys& keys, std::string_view input, Events* events) {
  now += kWait;
  Drain(d, now, keys, input, events);
  now += KeyDecoder::kLinkStallMs;
  Drain(d, now, keys, input, events);
  if (d.InPaste()) {
    Check(d.Buffered() < 6, "an open paste keeps at most the start of its end marker", input);
    const std::size_t before = keys.size();
    // What it keeps is the start of the marker, and the rest of the marker completes it.
    constexpr std::string_view kEnd = "\x1b[201~";
    // With 2 bytes buffered, ESC and [, only "201~" is pushed; with none, the whole marker is.
    // Pushing all of it after a kept start would repeat that start.
    d.Push(kEnd.substr(std::min(d.Buffered(), kEnd.size())), now);
    Drain(d, now, keys, input, events);
    Check(keys.size() == before && !d.InPaste(), "a paste's end marker ends it", input);
  }
  Check(d.Next(now).status == KeyDecoder::Status::kNone, "nothing left after the wait", input);
  CheckCapabilities(d, input);
}

// `now` is a reference, so the caller goes on from the time of the last piece. It moves by 0 or 1
// ms after each. Drain gets no events here, so a mouse event from the decoder would break a rule.
void PushInPieces(KeyDecoder& d, std::string_view bytes, std::int64_t& now, Rng& rng, Keys& keys,
                  std::string_view input) {
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(bytes.size() - at, 1 + rng.Next() % 7);
    d.Push(bytes.substr(at, n), now);
    at += n;
    Drain(d, now, keys, input);
    now += static_cast<std::int64_t>(rng.Next() % 2);
  }
}

Keys Decode(std::string_view input, Rng& rng, Pauses pauses, std::size_t maxPiece, Events* events,
            KeyDecoder::Options options, std::size_t positions) {
  KeyDecoder d(options);
  // Both requests come before the first byte is pushed, so they hold for the whole input. Mouse
  // reports are asked for only when there is somewhere to keep them, as Drain demands.
  d.ReportMouse(events != nullptr);
  d.ExpectPositionReports(positions);
  Keys keys;
  std::int64_t now = 0;
  for (std::size_t at = 0; at < input.size();) {
    // `maxPiece` must be at least 1, since it is a divisor; callers pass the size plus 1 so that
    // an empty input keeps to this. The added 1 makes every piece non-empty, so the loop ends.
    const std::size_t n = std::min(input.size() - at, 1 + rng.Next() % maxPiece);
    d.Push(input.substr(at, n), now);
    at += n;
    Drain(d, now, keys, input, events);
    static constexpr std::int64_t kGaps[] = {0, 1, kWait - 1, kWait, kWait + 1, 5000};
    // The order of kGaps matters: within the wait only the first three are drawn, the longest
    // being kWait - 1, while kAny also draws the wait itself and longer gaps.
    const std::int64_t gap = kGaps[rng.Next() % (pauses == Pauses::kAny ? 6 : 3)];
    now += gap;
  }
  Finish(d, now, keys, input, events);
  // Reports are taken once, after Finish, so the check sees the total for the whole input.
  CheckPositionReports(d, positions, input);
  return keys;
}

}  // namespace keys_fuzz
