#include "archive/archive_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace hscompare {
namespace {

// A file that is no archive, after its first bytes were looked at: the windows taken for the
// look are handed on, or the bytes read for it come first. A file whose windows were taken is
// not read() any more: what is read then comes from its windows.
class PlainContent final : public InputFile {
 public:
  PlainContent(std::unique_ptr<InputFile> file, std::unique_ptr<FileWindows> windows,
               std::size_t longestWindow, std::string head)
      : file_(std::move(file)),
        windows_(std::move(windows)),
        longestWindow_(longestWindow),
        head_(std::move(head)) {}

  std::size_t read(std::span<char> buffer) override {
    if (windows_) {
      const std::span<char> window =
          windows_->window(offset_, std::min(buffer.size(), longestWindow_));
      if (!window.empty()) std::memcpy(buffer.data(), window.data(), window.size());
      windows_->check();
      offset_ += window.size();
      read_ = true;
      return window.size();
    }
    if (offset_ < head_.size()) {
      const std::size_t n = std::min(buffer.size(), head_.size() - offset_);
      std::memcpy(buffer.data(), head_.data() + offset_, n);
      offset_ += n;
      return n;
    }
    return file_->read(buffer);
  }
  void close() override {
    windows_.reset();
    file_->close();
  }
  // The windows show the whole file, whatever was read before they were asked for; after a
  // read from the windows they stay where they are.
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    if (read_) return nullptr;
    if (windows_ && longestWindow <= longestWindow_) return std::move(windows_);
    windows_.reset();
    return file_->windows(longestWindow);
  }

 private:
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<FileWindows> windows_;
  std::size_t longestWindow_;  // that the windows were taken for
  std::string head_;
  std::uint64_t offset_ = 0;  // in the windows, or in the head
  bool read_ = false;         // from the windows
};

// What the file holds is found out when it is first read or looked at, not when it is opened:
// opening reads nothing.
std::unique_ptr<InputFile> contentOf(std::unique_ptr<InputFile> file,
                                     std::unique_ptr<FileWindows> windows,
                                     std::size_t longestWindow, const std::string& name);

// The windows a file is read through when it is read() at once, without windows asked for.
constexpr std::size_t readingWindow = std::size_t{1} << 20;

class NodelistContent final : public InputFile {
 public:
  NodelistContent(std::unique_ptr<InputFile> file, std::string name)
      : file_(std::move(file)), name_(std::move(name)) {}

  std::size_t read(std::span<char> buffer) override {
    if (!content_) take(nullptr, readingWindow);
    return content_->read(buffer);
  }
  void close() override {
    if (content_) {
      content_->close();
    } else if (file_) {
      file_->close();
    }  // else the look at the file failed, and the file is closed
  }
  // A file that can't be shown in windows is not read here: that waits for read().
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    if (!content_) {
      if (!file_) return nullptr;
      std::unique_ptr<FileWindows> windows = file_->windows(longestWindow);
      if (!windows) return nullptr;
      take(std::move(windows), longestWindow);
    }
    return content_->windows(longestWindow);
  }

 private:
  void take(std::unique_ptr<FileWindows> windows, std::size_t longestWindow) {
    // After a failed look the file is gone; nothing more is read.
    if (!file_) {
      throw SystemFailure(FileOp::read, err::osOther, name_,
                          "it can't be read again after a failed look");
    }
    if (!windows) windows = file_->windows(longestWindow);
    content_ = contentOf(std::move(file_), std::move(windows), longestWindow, name_);
  }

  std::unique_ptr<InputFile> file_;
  std::string name_;
  std::unique_ptr<InputFile> content_;
};

std::unique_ptr<InputFile> contentOf(std::unique_ptr<InputFile> file,
                                     std::unique_ptr<FileWindows> windows,
                                     std::size_t longestWindow, const std::string& name) {
  std::string head;
  if (windows) {
    const std::span<char> first = windows->window(0, archiveHeadLength);
    head.assign(first.data(), first.size());
    windows->check();
  } else {
    // A pipe may hand out fewer bytes at a time; more are waited for only while they may
    // still make an archive's header.
    head.resize(archiveHeadLength);
    std::size_t got = 0;
    while (got < head.size() && mayBeginArchive(std::string_view(head).substr(0, got))) {
      const std::size_t n = file->read(std::span<char>(head.data() + got, head.size() - got));
      if (n == 0) break;
      got += n;
    }
    head.resize(got);
  }
  const ArchiveFormat format = recogniseArchive(head);
  if (windows) head.clear();  // the windows show these bytes again
  if (format == ArchiveFormat::none) {
    return std::make_unique<PlainContent>(std::move(file), std::move(windows), longestWindow,
                                          std::move(head));
  }
  return openArchiveMember(format, std::move(file), std::move(windows), longestWindow,
                           std::move(head), name);
}

}  // namespace

std::unique_ptr<InputFile> openNodelistContent(std::unique_ptr<InputFile> file,
                                               const std::string& name) {
  return std::make_unique<NodelistContent>(std::move(file), name);
}

}  // namespace hscompare
