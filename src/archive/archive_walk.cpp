#include "archive/archive_walk.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "archive/archive_format.h"
#include "archive/archive_walk_members.h"
#include "common/reason_text.h"

namespace hscompare {
namespace {

// The longest window an archive is looked at in.
constexpr std::size_t walkWindow = std::size_t{4} << 20;

// A file that is no archive, after its first bytes were looked at, as the visitor reads it: the
// head again, then the rest. Closing it closes nothing: the walk closes what it opened.
class FoundFile final : public InputFile {
 public:
  FoundFile(InputFile& file, std::string_view head) : file_(file), head_(head) {}

  std::size_t read(std::span<char> buffer) override {
    if (offset_ < head_.size()) {
      const std::size_t n = std::min(buffer.size(), head_.size() - offset_);
      std::memcpy(buffer.data(), head_.data() + offset_, n);
      offset_ += n;
      return n;
    }
    return file_.read(buffer);
  }
  // The rest is read for the checks at its end (a member's check sum, a stream's length).
  void close() override {
    std::vector<char> rest(std::size_t{64} * 1024);
    while (read(std::span<char>(rest)) > 0) {
    }
  }

 private:
  InputFile& file_;
  std::string_view head_;
  std::size_t offset_ = 0;
};

// The first bytes of the content, up to archiveHeadLength.
std::string headOf(InputFile& content) {
  std::string head(archiveHeadLength, '\0');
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

void walkContent(InputFile& content, const std::string& whereFound, int depth, bool member,
                 MemberVisitor& visitor) {
  std::string head;
  ArchiveFormat format = ArchiveFormat::none;
  const bool looked = reportedStep(visitor, whereFound, [&] {
    head = headOf(content);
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
    // The walked file, an archive, is shown in windows when it can be: its reader then seeks
    // to the directory at its end. A plain list is read on in blocks, never mapped: mapping
    // and unmapping a window at a time stalls every other thread of the process.
    const std::unique_ptr<FileWindows> windows = depth == 0 ? content.windows(walkWindow) : nullptr;
    // A head read from the content is handed on with it; shown in windows, it is shown again.
    if (windows) head.clear();
    walkMembers(format, content, windows.get(), std::move(head), whereFound, depth + 1, visitor);
    return;
  }
  FoundFile found(content, head);
  reportedStep(visitor, whereFound, [&] { visitor.file(whereFound, head, found, member); });
}

void walkArchive(std::unique_ptr<InputFile> file, const std::string& whereFound,
                 MemberVisitor& visitor) {
  reportedStep(visitor, whereFound, [&] { walkContent(*file, whereFound, 0, false, visitor); });
  reportedStep(visitor, whereFound, [&] { file->close(); });
}

}  // namespace hscompare
