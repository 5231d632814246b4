#include "archive/archive_walk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/archive_format.h"
#include "archive/archive_walk_members.h"
#include "common/reason_text.h"

namespace hscompare {
namespace {

// The longest window a walked file is looked at in: more than the scan's windows of 2 MiB, so
// that a plain list's windows can be lent to its scan.
constexpr std::size_t walkWindow = std::size_t{4} << 20;

// A file that is no archive, after its first bytes were looked at, as the visitor reads it: the
// head again, then the rest; or its windows, when it is shown in them and nothing was read yet.
// Closing it closes nothing: the walk closes what it opened.
class FoundFile final : public InputFile {
 public:
  FoundFile(InputFile& file, FileWindows* windows, std::string_view head)
      : file_(file), windows_(windows), head_(head) {}

  std::size_t read(std::span<char> buffer) override {
    if (windows_ != nullptr) {
      const std::span<char> window = windows_->window(offset_, std::min(buffer.size(), walkWindow));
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
      read_ = true;
      return n;
    }
    read_ = true;
    return file_.read(buffer);
  }
  // The rest is read for the checks at its end (a member's check sum, a stream's length). A
  // file shown in windows has none.
  void close() override {
    if (lent_) return;
    std::vector<char> rest(std::size_t{64} * 1024);
    while (read(std::span<char>(rest)) > 0) {
    }
  }
  // The windows of a file shown in them, lent for the call: the walk keeps them.
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    if (read_ || windows_ == nullptr || longestWindow > walkWindow) return nullptr;
    read_ = true;
    lent_ = true;
    return std::make_unique<LentWindows>(*windows_);
  }

 private:
  InputFile& file_;
  FileWindows* windows_;
  std::string_view head_;
  std::uint64_t offset_ = 0;
  bool read_ = false;
  bool lent_ = false;  // the windows, to the reader
};

// The first bytes of the content, up to archiveHeadLength: from its windows, or read.
std::string headOf(InputFile& content, FileWindows* windows) {
  std::string head;
  if (windows != nullptr) {
    const std::span<char> first = windows->window(0, archiveHeadLength);
    head.assign(first.data(), first.size());
    windows->check();
    return head;
  }
  head.resize(archiveHeadLength);
  std::size_t got = 0;
  while (got < head.size()) {
    const std::size_t n = content.read(std::span<char>(head.data() + got, head.size() - got));
    if (n == 0) break;
    got += n;
  }
  head.resize(got);
  return head;
}

}  // namespace

void walkContent(InputFile& content, FileWindows* windows, const std::string& whereFound, int depth,
                 bool member, MemberVisitor& visitor) {
  std::string head;
  ArchiveFormat format = ArchiveFormat::none;
  const bool looked = reportedStep(visitor, whereFound, [&] {
    head = headOf(content, windows);
    format = recogniseArchive(head);
    if (format != ArchiveFormat::none && depth >= deepestArchive) {
      raiseArchiveError(err::osOther, Location::nodelistOpen,
                        quotedName(whereFound) + " is " + describeArchive(format) + " inside " +
                            std::to_string(depth) +
                            " others, deeper than hscompare looks: unpack it first");
    }
  });
  if (!looked) return;
  if (format != ArchiveFormat::none) {
    // A head read from the content is handed on with it; shown in windows, it is shown again.
    if (windows != nullptr) head.clear();
    walkMembers(format, content, windows, std::move(head), whereFound, depth + 1, visitor);
    return;
  }
  FoundFile found(content, windows, head);
  reportedStep(visitor, whereFound, [&] { visitor.file(whereFound, head, found, member); });
}

void walkArchive(std::unique_ptr<InputFile> file, const std::string& whereFound,
                 MemberVisitor& visitor) {
  reportedStep(visitor, whereFound, [&] {
    const std::unique_ptr<FileWindows> windows = file->windows(walkWindow);
    walkContent(*file, windows.get(), whereFound, 0, false, visitor);
  });
  reportedStep(visitor, whereFound, [&] { file->close(); });
}

}  // namespace hscompare
