// Helpers shared by the fuzz targets: a reader of the fuzzer's bytes, and the check that stops
// the fuzzer with a readable message. The in-memory input file is the tests' own
// (support/memory_input.h).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/run_error.h"

namespace hscompare::fuzz {

// Takes values from the front of the fuzzer's bytes; zeros once they run out.
class FuzzBytes {
 public:
  FuzzBytes(const std::uint8_t* data, std::size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}

  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    const auto b = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return b;
  }
  std::uint64_t u64() {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= std::uint64_t{byte()} << (8 * i);
    return v;
  }
  std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
  // Up to n bytes, fewer when the data runs out.
  std::string_view take(std::size_t n) {
    const std::string_view piece = rest_.substr(0, n);
    rest_.remove_prefix(piece.size());
    return piece;
  }
  [[nodiscard]] std::string_view rest() const { return rest_; }

 private:
  std::string_view rest_;
};

// A printable form of bytes for the messages below.
inline std::string printable(std::string_view bytes, std::size_t limit = 400) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (c >= 32 && c < 127 && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  if (bytes.size() > limit) out += "...(" + std::to_string(bytes.size()) + " bytes)";
  return out;
}

// Stops the fuzzer with the message when the condition does not hold.
inline void check(bool condition, const std::string& message) {
  if (condition) return;
  std::fprintf(stderr, "\nFUZZ FINDING: %s\n", message.c_str());
  std::abort();
}

inline std::string errorText(const std::optional<RunError>& error) {
  if (!error) return "no error";
  return "error " + std::to_string(error->errorNumber()) + " at " +
         std::to_string(error->locationNumber());
}

inline bool sameError(const std::optional<RunError>& a, const std::optional<RunError>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->errorNumber() == b->errorNumber() && a->location() == b->location());
}

}  // namespace hscompare::fuzz
