// The members of an archive, walked through libarchive one after the other in a single pass:
// each member is decompressed block by block as it is read, and what is not read is skipped.
// gzip and xz streams are decoded by zlib and liblzma (archive_decode.h), and what they hold is
// walked in turn.
#include <archive.h>
#include <archive_entry.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_decode.h"
#include "archive/archive_input.h"
#include "archive/archive_reader.h"
#include "archive/archive_walk_members.h"
#include "archive/libarchive_reading.h"
#include "common/reason_text.h"

namespace hscompare {
namespace {

using libarchive_reading::ArchiveBytes;
using libarchive_reading::ArchiveHandle;
using libarchive_reading::Failure;
using libarchive_reading::isRegularEntry;
using libarchive_reading::readFrom;
using libarchive_reading::supportArchiveFormat;

// libarchive's account of a failure, as a RunError whose reason names `name`, the archive (or
// its member) found there, of the kind `kind` ("ZIP archive").
RunError failureOf(archive* a, int lastErrno, Location where, const std::string& name,
                   const std::string& kind, bool member) {
  const Failure failure = libarchive_reading::failureOf(a, lastErrno, false);
  std::string reason = quotedName(name);
  int number = err::osOther;
  switch (failure.kind) {
    case Failure::Kind::memory:
      return {err::outOfMemory, where,
              "not enough memory to read the " + kind + " " + quotedName(name)};
    case Failure::Kind::encrypted:
      reason += member ? " is encrypted: unpack it first" : " is an encrypted " + kind;
      break;
    case Failure::Kind::unsupported:
      reason += (member ? " is a member of a " : " is a ") + kind + " that hscompare can't read";
      break;
    case Failure::Kind::seek:  // not told apart here
    case Failure::Kind::damaged:
      reason += member ? " is a damaged or truncated member of a " + kind
                       : " is a damaged or truncated " + kind;
      number = err::deviceIo;
      break;
  }
  if (!failure.words.empty()) reason += " (" + failure.words + ")";
  return {number, where, std::move(reason)};
}

// A member's bytes as they are decompressed. A failure names the member.
class MemberData final : public InputFile {
 public:
  MemberData(archive* a, ArchiveBytes& bytes, const std::string& whereFound,
             const std::string& kind)
      : reader_(a), bytes_(bytes), whereFound_(whereFound), kind_(kind) {}

  std::size_t read(std::span<char> buffer) override {
    if (ended_ || buffer.empty()) return 0;
    errno = 0;
    const la_ssize_t n = archive_read_data(reader_, buffer.data(), buffer.size());
    if (n < 0) {
      failed_ = true;
      bytes_.raiseKeptFailure();
      throw failureOf(reader_, errno, Location::nodelistRead, whereFound_, kind_, true);
    }
    if (n == 0) ended_ = true;
    return static_cast<std::size_t>(n);
  }
  // The rest is read for the check sum at the member's end.
  void close() override {
    std::vector<char> rest(std::size_t{64} * 1024);
    while (read(std::span<char>(rest)) > 0) {
    }
  }
  // Whether reading it failed: the archive may then be past reading on.
  [[nodiscard]] bool failed() const { return failed_; }

 private:
  archive* reader_;
  ArchiveBytes& bytes_;
  const std::string& whereFound_;
  const std::string& kind_;
  bool ended_ = false;
  bool failed_ = false;
};

class MemberWalk {
 public:
  MemberWalk(ArchiveFormat format, InputFile& content, FileWindows* windows, std::string head,
             const std::string& whereFound, int depth, MemberVisitor& visitor)
      : format_(format),
        kind_(archiveKind(format)),
        whereFound_(whereFound),
        depth_(depth),
        visitor_(visitor),
        bytes_(content, windows, archiveInputWindow, std::move(head), nullptr) {}

  void run() {
    std::size_t handled = 0;  // entries looked at, whatever they are
    bool restarted = false;   // at `handled`, after a member that could not be read
    bool lastFailed = false;
    if (!reportedStep(visitor_, whereFound_, [&] { start(); })) return;
    for (;;) {
      archive_entry* entry = nullptr;
      if (const std::optional<RunError> error = walkFailureOf([&] { entry = next(); })) {
        // A member that could not be read may have left libarchive unable to go on; an archive
        // that can be read again from its start is opened again past that member.
        if (lastFailed && !restarted && bytes_.seekable() && restartAfter(handled)) {
          restarted = true;
          lastFailed = false;
          continue;
        }
        // The member's failure has said what is wrong with the archive.
        if (!lastFailed) visitor_.failure(whereFound_, *error);
        return;
      }
      if (entry == nullptr) return;
      ++handled;
      restarted = false;
      lastFailed = false;
      if (!isRegularEntry(entry, format_)) continue;
      const char* const path = archive_entry_pathname(entry);
      // A compressed stream's one member is the stream itself, and adds no name.
      const std::string memberWhere = isCompressedStream(format_)
                                          ? whereFound_
                                          : whereFound_ + "/" + (path != nullptr ? path : "");
      if (archive_entry_is_encrypted(entry) != 0) {
        visitor_.failure(memberWhere,
                         RunError(err::osOther, Location::nodelistOpen,
                                  quotedName(memberWhere) + " is encrypted: unpack it first"));
        continue;
      }
      MemberData data(reader_.get(), bytes_, memberWhere, kind_);
      walkContent(data, memberWhere, depth_, true, visitor_);
      lastFailed = data.failed();
    }
  }

 private:
  void start() {
    reader_.reset(archive_read_new());
    if (!reader_) {
      raiseArchiveError(err::outOfMemory, Location::nodelistOpen,
                        "not enough memory to read the " + kind_ + " " + quotedName(whereFound_));
    }
    archive* const a = reader_.get();
    supportArchiveFormat(a, format_, bytes_.seekable());  // walkedByLibarchive(format_)
    readFrom(a, bytes_);
    errno = 0;
    if (archive_read_open1(a) != ARCHIVE_OK) fail(Location::nodelistOpen);
  }

  // The next entry; nullptr after the last.
  archive_entry* next() {
    archive_entry* entry = nullptr;
    errno = 0;
    const int r = archive_read_next_header(reader_.get(), &entry);
    if (r == ARCHIVE_EOF) return nullptr;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) fail(Location::nodelistRead);
    return entry;
  }

  // Opens the archive again and passes the entries already handled; false when that fails.
  bool restartAfter(std::size_t handled) {
    bool passed = true;
    const std::optional<RunError> failure = walkFailureOf([&] {
      bytes_.rewind();
      start();
      for (std::size_t i = 0; i < handled && passed; ++i) passed = next() != nullptr;
    });
    return !failure && passed;
  }

  [[noreturn]] void fail(Location where) {
    const int lastErrno = errno;
    bytes_.raiseKeptFailure();
    throw failureOf(reader_.get(), lastErrno, where, whereFound_, kind_, false);
  }

  ArchiveFormat format_;
  std::string kind_;
  const std::string& whereFound_;
  int depth_;
  MemberVisitor& visitor_;
  ArchiveBytes bytes_;
  ArchiveHandle reader_;  // freed first
};

// Whether libarchive walks the format here; the others are refused as the single run refuses
// them.
bool walkedByLibarchive(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::bzip2:
    case ArchiveFormat::zip:
    case ArchiveFormat::sevenZip:
    case ArchiveFormat::rar:
    case ArchiveFormat::lzh:
    case ArchiveFormat::tar:
    case ArchiveFormat::cpio:
    case ArchiveFormat::ar:
      return true;
    default:
      return false;
  }
}

}  // namespace

void walkMembers(ArchiveFormat format, InputFile& content, FileWindows* windows, std::string head,
                 const std::string& whereFound, int depth, MemberVisitor& visitor) {
  if (walkedByLibarchive(format)) {
    MemberWalk(format, content, windows, std::move(head), whereFound, depth, visitor).run();
    return;
  }
  reportedStep(visitor, whereFound, [&] {
    std::unique_ptr<FileWindows> lent;
    if (windows != nullptr) lent = std::make_unique<LentWindows>(*windows);
    if (format != ArchiveFormat::gzip && format != ArchiveFormat::xz) {
      // Raises the refusal of the format.
      openArchiveMember(format, std::make_unique<LentFile>(content), std::move(lent),
                        archiveInputWindow, std::move(head), whereFound);
      return;
    }
    const std::unique_ptr<RestartableInput> stream =
        openDecodedStream(format, std::make_unique<LentFile>(content), std::move(lent),
                          archiveInputWindow, std::move(head), whereFound);
    stream->opened();
    walkContent(*stream, whereFound, depth, true, visitor);
    stream->close();
  });
}

}  // namespace hscompare
