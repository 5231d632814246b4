// Archives read through libarchive: the formats and most of the decompression are its own; here
// the archive's bytes are handed to it and the member's bytes taken from it, block by block.
// gzip and xz streams are decoded by zlib and liblzma (archive_decode.h), whose checks and
// memory limit are sure; libarchive reads the Unix archive a stream may hold from the decoded
// bytes.
#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_decode.h"
#include "archive/archive_input.h"
#include "archive/archive_reader.h"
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

// The shortest whole bzip2 stream: "BZh", the level, the end marker (6 bytes) and the check sum
// of the stream (4 bytes). libarchive takes a shorter one for an empty stream.
constexpr std::uint64_t shortestBzip2 = 14;

// The member of an archive, its bytes as they are decompressed. `outer` is the compressed stream
// the archive came in (none when it is the file itself); `decoded`, that stream when it can be
// decoded again.
class ArchiveMember final : public RestartableInput {
 public:
  ArchiveMember(ArchiveFormat format, ArchiveFormat outer, std::unique_ptr<InputFile> file,
                std::unique_ptr<FileWindows> windows, std::size_t longestWindow, std::string head,
                std::string name, RestartableInput* decoded = nullptr)
      : format_(format),
        outer_(outer),
        kind_(outer == ArchiveFormat::none
                  ? archiveKind(format)
                  : std::string(archiveFormatName(outer)) + "-compressed " + archiveKind(format)),
        name_(std::move(name)),
        file_(std::move(file)),
        windows_(std::move(windows)),
        bytes_(*file_, windows_.get(), longestWindow, std::move(head), decoded) {
    // A compressed stream holds one member: the first pass would decompress it all.
    if (bytes_.rereadable() && !isCompressedStream(format_)) {
      openChosenMember();
    } else {
      openStreamedMember();
    }
  }

  std::size_t read(std::span<char> buffer) override {
    if (ended_ || buffer.empty()) return 0;
    errno = 0;  // see fail()
    const la_ssize_t n = archive_read_data(reader_.get(), buffer.data(), buffer.size());
    if (n < 0) fail(Location::nodelistRead);
    if (n > 0) return static_cast<std::size_t>(n);
    ended_ = true;
    bytes_.check();
    checkStreamLength(Location::nodelistRead);
    if (!bytes_.rereadable() && !isCompressedStream(format_)) checkRest();
    return 0;
  }

  // The member is read to its end first, past a Ctrl-Z that ended the scan: its check sum is
  // there, and so is the end of the stream it came in.
  void close() override {
    readToEnd(*this);
    reader_.reset();
    windows_.reset();
    file_->close();
  }

  [[nodiscard]] bool restartable() const override {
    return isCompressedStream(format_) && bytes_.rereadable();
  }
  void restart() override {
    bytes_.rewind();
    ended_ = false;
    openStreamedMember();
  }
  void opened() override {}

 private:
  void start() {
    reader_.reset(archive_read_new());
    if (!reader_) {
      raiseArchiveError(err::outOfMemory, Location::nodelistOpen,
                        "not enough memory to read the " + kind_ + " " + quotedName(name_));
    }
    archive* const a = reader_.get();
    if (!supportArchiveFormat(a, format_, bytes_.seekable())) refuse();
    readFrom(a, bytes_);
    errno = 0;  // see fail()
    if (archive_read_open1(a) != ARCHIVE_OK) fail(Location::nodelistOpen);
    // A stream that gave nothing may have failed before its first byte (a bzip2 or xz block is
    // decompressed whole): that is told by the error it left, an empty stream leaves none.
    if (isCompressedStream(format_) && archive_errno(a) != 0) fail(Location::nodelistOpen);
  }

  // The next entry; nullptr after the last.
  archive_entry* nextEntry(Location where) {
    archive_entry* entry = nullptr;
    errno = 0;  // see fail()
    const int r = archive_read_next_header(reader_.get(), &entry);
    if (r == ARCHIVE_EOF) return nullptr;
    if (r != ARCHIVE_OK && r != ARCHIVE_WARN) fail(where);
    return entry;
  }

  // The entry's name in the archive; empty when it has none.
  static std::string pathOf(archive_entry* entry) {
    const char* const path = archive_entry_pathname(entry);
    return path != nullptr ? path : "";
  }

  [[nodiscard]] ArchiveEntry describe(archive_entry* entry) const {
    return {pathOf(entry), isRegularEntry(entry, format_)};
  }

  // A file that can be read again: the entries are listed first, then the archive is opened
  // again up to the chosen one.
  void openChosenMember() {
    start();
    std::vector<ArchiveEntry> entries;
    while (archive_entry* entry = nextEntry(Location::nodelistOpen)) {
      entries.push_back(describe(entry));
    }
    const MemberChoice choice = chooseArchiveMember(entries);
    if (choice.outcome == MemberChoice::Outcome::severalNodelists) refuseSeveral(choice.nodelists);
    if (choice.outcome == MemberChoice::Outcome::noNodelist) refuseNone(choice.regularFiles);
    bytes_.rewind();
    start();
    archive_entry* entry = nullptr;
    for (std::size_t i = 0; i <= choice.member; ++i) {
      entry = nextEntry(Location::nodelistOpen);
      if (entry == nullptr) fail(Location::nodelistOpen);  // the archive changed under us
    }
    enter(entry);
  }

  // A pipe, or a compressed stream: one pass. A compressed stream's data is taken at once; in
  // an archive the first regular file with a nodelist's name is taken, and the rest is looked
  // through after it. The only regular file without such a name is known as such only at the
  // end, too late.
  void openStreamedMember() {
    start();
    std::vector<ArchiveEntry> passed;
    while (archive_entry* entry = nextEntry(Location::nodelistOpen)) {
      ArchiveEntry seen = describe(entry);
      if (seen.regular && (isCompressedStream(format_) || isNodelistName(seen.path))) {
        member_ = seen.path;
        enter(entry);
        return;
      }
      if (seen.regular) passed.push_back(std::move(seen));
    }
    if (isCompressedStream(format_)) {
      checkStreamLength(Location::nodelistOpen);
      ended_ = true;  // the empty member
      return;
    }
    if (passed.size() == 1) {
      raiseArchiveError(err::osOther, Location::nodelistOpen,
                        quotedName(passed.front().path) + ", the only file of the " + kind_ + " " +
                            quotedName(name_) +
                            ", has no nodelist's name and can't be read back from a pipe: "
                            "give the archive by its file name");
    }
    refuseNone(passed.size());
  }

  // A bzip2 stream shorter than any whole one is cut short, however libarchive took it.
  void checkStreamLength(Location where) {
    if (format_ == ArchiveFormat::bzip2 && bytes_.handedOut() < shortestBzip2) {
      raiseArchiveError(err::deviceIo, where, quotedName(name_) + " is a truncated " + kind_);
    }
  }

  void checkRest() {
    std::vector<std::string> nodelists{member_};
    while (archive_entry* entry = nextEntry(Location::nodelistRead)) {
      ArchiveEntry seen = describe(entry);
      if (seen.regular && isNodelistName(seen.path)) nodelists.push_back(std::move(seen.path));
    }
    if (nodelists.size() > 1) refuseSeveral(nodelists, Location::nodelistRead);
  }

  void enter(archive_entry* entry) {
    if (archive_entry_is_encrypted(entry) != 0) {
      raiseArchiveError(err::osOther, Location::nodelistOpen,
                        quotedName(pathOf(entry)) + " in the " + kind_ + " " + quotedName(name_) +
                            " is encrypted: unpack it first");
    }
  }

  // The kind with its article: "a gzip-compressed tar archive".
  [[nodiscard]] std::string described() const {
    return std::string(articleOf(outer_ == ArchiveFormat::none ? format_ : outer_)) + " " + kind_;
  }

  [[noreturn]] void refuse() {
    std::string reason = quotedName(name_) + " is " + described() +
                         ", which hscompare does not read: unpack it first";
    if (format_ == ArchiveFormat::arc) reason += " (with arc or nomarch, for example)";
    raiseArchiveError(err::osOther, Location::nodelistOpen, std::move(reason));
  }

  [[noreturn]] void refuseNone(std::size_t regularFiles) {
    std::string reason = "the " + kind_ + " " + quotedName(name_);
    if (regularFiles == 0) {
      reason += " holds no file";
    } else {
      reason += " holds no nodelist: none of its " + std::to_string(regularFiles) +
                " files is named like NODELIST.351";
    }
    raiseArchiveError(err::osOther, Location::nodelistOpen, std::move(reason));
  }

  [[noreturn]] void refuseSeveral(const std::vector<std::string>& nodelists,
                                  Location where = Location::nodelistOpen) {
    std::string reason = "the " + kind_ + " " + quotedName(name_) + " holds several nodelists (";
    for (std::size_t i = 0; i < nodelists.size(); ++i) {
      if (i > 0) reason += ", ";
      reason += quotedName(nodelists[i]);
    }
    reason += "): unpack the one to read";
    raiseArchiveError(err::osOther, where, std::move(reason));
  }

  // libarchive has given up: a failure of the file itself, else the archive's fault.
  [[noreturn]] void fail(Location where) {
    const int lastErrno = errno;
    bytes_.raiseKeptFailure();
    const Failure failure = libarchive_reading::failureOf(reader_.get(), lastErrno, true);
    std::string reason = quotedName(name_) + " is ";
    int number = err::osOther;
    switch (failure.kind) {
      case Failure::Kind::memory:
        raiseArchiveError(err::outOfMemory, where,
                          "not enough memory to read the " + kind_ + " " + quotedName(name_));
      case Failure::Kind::seek:
        raiseArchiveError(
            number, Location::nodelistOpen,
            reason + described() +
                ", which can't be read from a pipe: give the archive by its file name");
      case Failure::Kind::encrypted:
        reason += described() + " with encrypted contents";
        where = Location::nodelistOpen;
        break;
      case Failure::Kind::unsupported:
        reason += described() + " that hscompare can't read";
        break;
      case Failure::Kind::damaged:
        reason += "a damaged or truncated " + kind_;
        number = err::deviceIo;
        break;
    }
    if (!failure.words.empty()) reason += " (" + failure.words + ")";
    raiseArchiveError(number, where, std::move(reason));
  }

  ArchiveFormat format_;
  ArchiveFormat outer_;
  std::string kind_;  // "ZIP archive", "gzip-compressed tar archive"
  std::string name_;
  std::string member_;  // taken from a pipe
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<FileWindows> windows_;
  ArchiveBytes bytes_;
  ArchiveHandle reader_;  // freed first
  bool ended_ = false;
};

// A decoded stream that is the nodelist itself: the bytes looked at first, then the rest.
class DecodedContent final : public InputFile {
 public:
  DecodedContent(std::unique_ptr<InputFile> stream, std::string head)
      : stream_(std::move(stream)), head_(std::move(head)) {}

  std::size_t read(std::span<char> buffer) override {
    if (taken_ < head_.size()) {
      const std::size_t n = std::min(buffer.size(), head_.size() - taken_);
      std::copy_n(head_.data() + taken_, n, buffer.data());
      taken_ += n;
      return n;
    }
    return stream_->read(buffer);
  }
  // The stream is read to its end before it is closed (see ArchiveMember::close).
  void close() override { stream_->close(); }

 private:
  std::unique_ptr<InputFile> stream_;
  std::string head_;
  std::size_t taken_ = 0;
};

}  // namespace

bool archivesBuiltIn() {
  return true;
}

std::unique_ptr<InputFile> openArchiveMember(ArchiveFormat format, std::unique_ptr<InputFile> file,
                                             std::unique_ptr<FileWindows> windows,
                                             std::size_t longestWindow, std::string head,
                                             const std::string& name) {
  if (!isCompressedStream(format)) {
    return std::make_unique<ArchiveMember>(format, ArchiveFormat::none, std::move(file),
                                           std::move(windows), longestWindow, std::move(head),
                                           name);
  }
  std::unique_ptr<RestartableInput> stream;
  if (format == ArchiveFormat::bzip2) {
    stream =
        std::make_unique<ArchiveMember>(format, ArchiveFormat::none, std::move(file),
                                        std::move(windows), longestWindow, std::move(head), name);
  } else {
    stream = openDecodedStream(format, std::move(file), std::move(windows), longestWindow,
                               std::move(head), name);
  }
  // The first decoded bytes tell whether the stream holds a Unix archive or the nodelist.
  std::string inner(archiveHeadLength, '\0');
  std::size_t got = 0;
  while (got < inner.size() && mayBeginContainer(std::string_view(inner).substr(0, got))) {
    const std::size_t n = stream->read(std::span<char>(inner.data() + got, inner.size() - got));
    if (n == 0) break;
    got += n;
  }
  inner.resize(got);
  stream->opened();
  const ArchiveFormat container = recogniseContainer(inner);
  if (container == ArchiveFormat::none) {
    return std::make_unique<DecodedContent>(std::move(stream), std::move(inner));
  }
  RestartableInput* const decoded = stream.get();
  return std::make_unique<ArchiveMember>(container, format, std::move(stream), nullptr, 0,
                                         std::move(inner), name, decoded);
}

}  // namespace hscompare
