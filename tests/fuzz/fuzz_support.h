// Helpers shared by the fuzz targets: an in-memory input file that hands out its bytes in
// pieces (and can fail on a chosen read), a reader of the fuzzer's bytes, and the check that
// stops the fuzzer with a readable message.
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
#include "platform/copied_windows.h"
#include "platform/file_system.h"

namespace hscompare::fuzz {

// Bytes in memory as an InputFile: every read hands out at most `chunk` bytes; with failAt set,
// that read (0-based) raises err::mediaError at `failLocation` instead.
class ChunkedInput final : public InputFile {
 public:
  ChunkedInput(std::string_view data, std::size_t chunk, std::optional<int> failAt = std::nullopt,
               Location failLocation = Location::none)
      : data_(data),
        chunk_(std::max<std::size_t>(chunk, 1)),
        failAt_(failAt),
        failLocation_(failLocation) {}

  std::size_t read(std::span<char> buffer) override {
    if (failAt_ && reads_ == *failAt_) raiseRunError(err::mediaError, failLocation_);
    ++reads_;
    const std::size_t n = std::min({buffer.size(), data_.size() - pos_, chunk_});
    if (n > 0) std::memcpy(buffer.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  void close() override {}

  [[nodiscard]] std::size_t consumed() const { return pos_; }
  [[nodiscard]] int reads() const { return reads_; }

 private:
  std::string_view data_;
  std::size_t chunk_;
  std::optional<int> failAt_;
  Location failLocation_;
  std::size_t pos_ = 0;
  int reads_ = 0;
};

// Bytes in memory as an InputFile seen in windows (testing::CopiedWindows), never read.
class WindowedInput final : public InputFile {
 public:
  explicit WindowedInput(std::string_view data) : data_(data) {}
  std::size_t read(std::span<char>) override { return 0; }
  void close() override {}
  std::unique_ptr<FileWindows> windows(std::size_t /*longestWindow*/) override {
    if (data_.empty()) return nullptr;
    return std::make_unique<testing::CopiedWindows>(data_);
  }

 private:
  std::string_view data_;
};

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
