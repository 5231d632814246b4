// Bytes in memory shown as the windows of a file, each window a copy of its own that is just
// large enough: a look past a window's end shows as a memory error under a sanitizer.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "platform/file_system.h"

namespace hscompare::testing {

// A window asked for: its offset and its length.
using WindowRequest = std::pair<std::uint64_t, std::size_t>;

class CopiedWindows final : public FileWindows {
 public:
  // With failingWindow n, the check after window n (from 1) fails with err::deviceIo.
  // `requests`, when given, lists the windows asked for, beyond the life of this object.
  explicit CopiedWindows(std::string_view data, int failingWindow = 0,
                         std::vector<WindowRequest>* requests = nullptr)
      : data_(data),
        failingWindow_(failingWindow),
        requests_(requests != nullptr ? requests : &own_) {}

  [[nodiscard]] std::uint64_t size() const override { return data_.size(); }

  std::span<char> window(std::uint64_t offset, std::size_t length) override {
    const std::size_t from = std::min<std::uint64_t>(offset, data_.size());
    const std::size_t n = std::min(length, data_.size() - from);
    copy_ = std::make_unique<char[]>(n);
    if (n > 0) std::memcpy(copy_.get(), data_.data() + from, n);
    requests_->emplace_back(offset, length);
    return {copy_.get(), n};
  }

  void check() override {
    if (std::cmp_equal(requests_->size(), failingWindow_)) {
      raiseRunError(err::deviceIo, Location::nodelistRead);
    }
  }

 private:
  std::string_view data_;
  int failingWindow_;
  std::vector<WindowRequest> own_;
  std::vector<WindowRequest>* requests_;
  std::unique_ptr<char[]> copy_;
};

}  // namespace hscompare::testing
