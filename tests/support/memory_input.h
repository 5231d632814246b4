// Bytes in memory as an input file: read in pieces of at most a chosen size, or seen in windows
// (each a copy of its own, or the memory itself), and failing at a chosen read or window when
// asked. The unit tests, the fuzz targets and the benchmark read their nodelists and history
// files through it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "platform/file_system.h"
#include "support/copied_windows.h"

namespace hscompare::testing {

class MemoryInput final : public InputFile {
 public:
  // Holds its own copy of the bytes.
  explicit MemoryInput(std::string data, std::size_t chunk = std::size_t{1} << 20)
      : own_(std::move(data)),
        data_(own_.data(), own_.size()),
        chunk_(std::max<std::size_t>(chunk, 1)) {}
  // Shows the caller's bytes, which must outlive it; windows shown in place may be written.
  explicit MemoryInput(std::span<char> data, std::size_t chunk = std::size_t{1} << 20)
      : data_(data), chunk_(std::max<std::size_t>(chunk, 1)) {}
  MemoryInput(const MemoryInput&) = delete;
  MemoryInput& operator=(const MemoryInput&) = delete;

  // The read with index n (from 0) raises errorNumber at location instead of handing out bytes.
  void failRead(int n, int errorNumber = err::mediaError,
                Location location = Location::nodelistRead) {
    failingRead_ = n;
    readError_ = RunError(errorNumber, location);
  }

  // From now on the data is also shown in windows (none when it is empty), as CopiedWindows
  // shows them: with failingWindow n, the check after window n (from 1) fails with
  // err::deviceIo.
  void showWindows(int failingWindow = 0) {
    windows_ = Windows::copied;
    failingWindow_ = failingWindow;
  }
  // From now on the data is also shown in windows that are the memory itself, as a mapped file
  // is: nothing is copied, and nothing fails.
  void showInPlace() { windows_ = Windows::inPlace; }

  std::size_t read(std::span<char> buffer) override {
    if (failingRead_ && reads_ == *failingRead_) throw readError_;
    ++reads_;
    const std::size_t n = std::min({buffer.size(), data_.size() - pos_, chunk_});
    if (n > 0) std::memcpy(buffer.data(), data_.data() + pos_, n);
    pos_ += n;
    return n;
  }
  void close() override {}
  std::unique_ptr<FileWindows> windows(std::size_t /*longestWindow*/) override {
    if (data_.empty()) return nullptr;
    switch (windows_) {
      case Windows::none:
        return nullptr;
      case Windows::copied:
        return std::make_unique<CopiedWindows>(std::string_view(data_.data(), data_.size()),
                                               failingWindow_, &requests_);
      case Windows::inPlace:
        return std::make_unique<InPlaceWindows>(data_);
    }
    return nullptr;
  }

  // How many bytes were read, and in how many reads.
  [[nodiscard]] std::size_t consumed() const { return pos_; }
  [[nodiscard]] int reads() const { return reads_; }
  // How many copied windows were asked for, and which.
  [[nodiscard]] int windowsShown() const { return static_cast<int>(requests_.size()); }
  [[nodiscard]] const std::vector<WindowRequest>& windowRequests() const { return requests_; }

 private:
  enum class Windows { none, copied, inPlace };

  class InPlaceWindows final : public FileWindows {
   public:
    explicit InPlaceWindows(std::span<char> data) : data_(data) {}
    [[nodiscard]] std::uint64_t size() const override { return data_.size(); }
    std::span<char> window(std::uint64_t offset, std::size_t length) override {
      const std::size_t from = std::min<std::uint64_t>(offset, data_.size());
      return data_.subspan(from, std::min(length, data_.size() - from));
    }
    void check() override {}

   private:
    std::span<char> data_;
  };

  std::string own_;
  std::span<char> data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  int reads_ = 0;
  std::optional<int> failingRead_;
  RunError readError_{0, Location::none};
  Windows windows_ = Windows::none;
  int failingWindow_ = 0;
  std::vector<WindowRequest> requests_;
};

}  // namespace hscompare::testing
