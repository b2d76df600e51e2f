// Helpers of the key decoder's tests, header only: bytes written readably, key results shown
// readably, and the decoder drained of its keys and events. Test code only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys/decoder.h"

namespace key_testing {

using console::keys::KeyDecoder;
using Status = KeyDecoder::Status;
using Keys = std::vector<std::string>;

inline constexpr std::int64_t kWait = KeyDecoder::kEscapeWaitMs;
inline constexpr std::int64_t kStall = KeyDecoder::kLinkStallMs;

// The 8-bit controls, raw; U8 gives one as a UTF-8 character (C2 and the byte).
inline const std::string kCsi8 = "\x9b";
inline const std::string kSs38 = "\x8f";
inline const std::string kDcs8 = "\x90";
inline const std::string kOsc8 = "\x9d";
inline const std::string kApc8 = "\x9f";
inline const std::string kPm8 = "\x9e";
inline const std::string kSos8 = "\x98";
inline const std::string kSt8 = "\x9c";
inline std::string U8(std::string_view control) {
  std::string s = "\xc2";
  s.append(control);
  return s;
}

// ESC and the rest of a sequence (keeps "\x1b" from swallowing the hex digits after it).
inline std::string E(std::string_view rest) {
  std::string s(rest.size() + 1, '\x1b');
  rest.copy(s.data() + 1, rest.size());
  return s;
}
// A two-byte result: 0, then the scan code.
inline std::string Pc(int code) {
  return std::string{'\0', static_cast<char>(code)};
}
// A one-byte result.
inline std::string Ch(int code) {
  return std::string(1, static_cast<char>(code));
}

// Bytes as a reader wants them on a failure: ESC [ 1 ; 5 D, é as \xc3 \xa9.
inline std::string Show(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    if (c == 0x1B) {
      out += "ESC";
    } else if (c > 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

// Key results as "[0,72 | a | 27]".
inline std::string ShowKeys(const Keys& keys) {
  std::string out;
  for (const std::string& k : keys) {
    if (!out.empty()) out += " | ";
    for (std::size_t i = 0; i < k.size(); ++i) {
      if (i > 0) out += ',';
      const unsigned char c = static_cast<unsigned char>(k[i]);
      out += (k.size() == 1 && c > 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c))
                                                     : std::to_string(c);
    }
  }
  return "[" + out + "]";
}

// Key results as ShowKeys has them, at most the first 12, with their number: for the many keys
// of a long input that leaks.
inline std::string Brief(const Keys& keys) {
  const Keys first(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(
                                                    std::min<std::size_t>(keys.size(), 12)));
  return std::to_string(keys.size()) + " keys: " + ShowKeys(first) +
         (keys.size() > 12 ? "..." : "");
}

// One byte that is not 0, or 0 and a scan code.
inline bool IsKeyResult(const std::string& k) {
  return (k.size() == 1 && k[0] != '\0') || (k.size() == 2 && k[0] == '\0' && k[1] != '\0');
}

// Every key the decoder gives at the time `now`; `last` is the call that gave none. Mouse
// events are kept apart, in order.
struct Drained {
  Keys keys;
  std::vector<console::keys::MouseEvent> mice;
  KeyDecoder::Result last;
};
inline Drained Drain(KeyDecoder& d, std::int64_t now) {
  Drained out;
  for (;;) {
    KeyDecoder::Result r = d.Next(now);
    if (r.status == Status::kMouse) {
      out.mice.push_back(r.mouse);
    } else if (r.status == Status::kKey) {
      EXPECT_TRUE(IsKeyResult(r.key)) << "result " << Show(r.key);
      out.keys.push_back(r.key);
    } else {
      out.last = r;
      return out;
    }
    if (out.keys.size() + out.mice.size() > 100000) {
      ADD_FAILURE() << "the decoder does not stop giving keys";
      return out;
    }
  }
}

struct Row {
  std::string bytes;
  Keys keys;
};

// Each row's bytes in one push give its keys at once, without waiting for a deadline, and
// leave nothing behind.
inline void ExpectEachDecodesAtOnce(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    KeyDecoder d;
    d.Push(row.bytes, 0);
    Drained got = Drain(d, 0);
    EXPECT_EQ(ShowKeys(got.keys), ShowKeys(row.keys)) << "input: " << Show(row.bytes);
    EXPECT_EQ(got.last.status, Status::kNone) << "input: " << Show(row.bytes);
    EXPECT_EQ(d.Buffered(), 0u) << "input: " << Show(row.bytes);
  }
}

// `bytes` pushed in pieces of `piece` bytes, all at the time 0; the keys they give.
inline Keys DecodeInPiecesOf(std::string_view bytes, std::size_t piece) {
  KeyDecoder d;
  Keys keys;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    d.Push(bytes.substr(at, piece), 0);
    for (std::string& k : Drain(d, 0).keys) keys.push_back(k);
  }
  return keys;
}

}  // namespace key_testing
