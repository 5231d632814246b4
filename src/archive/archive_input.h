// The bytes of an archive or compressed file as its decoder takes them: the file's windows in
// turn, in place, or, for a file that must be read, the first bytes already read from it and
// then blocks of the rest. libarchive and the zlib and liblzma decoders read their input so.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace hscompare {

// A file shown in windows is handed on a window of this size at a time (or of the longest the
// file is shown in, when shorter); a file that must be read is read in blocks of this size.
inline constexpr std::size_t archiveInputWindow = std::size_t{1} << 20;
inline constexpr std::size_t archiveInputBlock = std::size_t{64} * 1024;

class ArchiveInput {
 public:
  // `head` holds the first bytes of a file that is read (not shown in `windows`).
  ArchiveInput(InputFile& file, FileWindows* windows, std::size_t longestWindow, std::string head)
      : file_(file),
        windows_(windows),
        windowLength_(std::min(archiveInputWindow, longestWindow)),
        head_(std::move(head)) {}

  // The next bytes; none at the end of the file. They stay valid until the next call.
  std::span<const char> next() {
    if (windows_ != nullptr) {
      check();
      const std::span<char> window = windows_->window(offset_, windowLength_);
      shown_ = !window.empty();
      offset_ += window.size();
      return window;
    }
    if (headTaken_ < head_.size()) {
      const std::span<const char> rest(head_.data() + headTaken_, head_.size() - headTaken_);
      headTaken_ = head_.size();
      return rest;
    }
    block_.resize(archiveInputBlock);
    const std::size_t n = file_.read(std::span<char>(block_));
    return {block_.data(), n};
  }

  // Raises a read failure of the bytes of the last window, once the decoder has looked at them.
  void check() {
    if (windows_ != nullptr && shown_) windows_->check();
  }

  // The file is shown in windows: it can be read again from its start, and moved in.
  [[nodiscard]] bool windowed() const { return windows_ != nullptr; }
  [[nodiscard]] std::uint64_t size() const { return windows_->size(); }
  [[nodiscard]] std::uint64_t offset() const { return offset_; }
  void moveTo(std::uint64_t offset) { offset_ = offset; }
  // The first bytes are given again by what now reads the file: they are not handed on twice.
  void dropHead() {
    head_.clear();
    headTaken_ = 0;
  }

 private:
  InputFile& file_;
  FileWindows* windows_;
  std::size_t windowLength_;
  std::string head_;
  std::size_t headTaken_ = 0;
  std::vector<char> block_;
  std::uint64_t offset_ = 0;
  bool shown_ = false;
};

}  // namespace hscompare
