// What the two readers of archives through libarchive share (archive_libarchive.cpp, which takes
// the nodelist out of an archive, and archive_walk_libarchive.cpp, which walks every member): the
// archive's bytes handed to libarchive, its handle, the formats it is told to read, which
// entries are files, and what libarchive says went wrong when it gives up.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <utility>

#include "archive/archive_decode.h"
#include "archive/archive_format.h"
#include "archive/archive_input.h"
#include "common/reason_text.h"

namespace hscompare::libarchive_reading {

// The bytes of the archive file as libarchive asks for them. libarchive is C: nothing may be
// thrown through it, so a failure of the file is kept here, libarchive is told that the read
// failed, and the kept failure is raised again once libarchive has given up.
class ArchiveBytes {
 public:
  // `decoded`, when the bytes are those of a decoded stream, can start them again.
  ArchiveBytes(InputFile& file, FileWindows* windows, std::size_t longestWindow, std::string head,
               RestartableInput* decoded)
      : input_(file, windows, longestWindow, std::move(head)), decoded_(decoded) {}

  // A file shown in windows can be seeked in, and read again from its start.
  [[nodiscard]] bool seekable() const { return input_.windowed(); }
  // The bytes can be had again from their start: a file shown in windows, or a stream decoded
  // again from such a file.
  [[nodiscard]] bool rereadable() const {
    return seekable() || (decoded_ != nullptr && decoded_->restartable());
  }
  void rewind() {
    input_.moveTo(0);
    if (decoded_ != nullptr && !input_.windowed()) {
      decoded_->restart();
      input_.dropHead();  // the stream gives these bytes again
    }
  }
  // How many bytes were handed to libarchive.
  [[nodiscard]] std::uint64_t handedOut() const { return handedOut_; }

  // Raises the failure that ended the last read, if any.
  void raiseKeptFailure() {
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }
  // Raises a read failure of the bytes of the last window: libarchive has looked at them.
  void check() { input_.check(); }

  static la_ssize_t onRead(archive* a, void* self, const void** data) {
    ArchiveBytes& bytes = *static_cast<ArchiveBytes*>(self);
    return bytes.guarded(a, la_ssize_t{-1}, [&] { return bytes.read(data); });
  }
  static la_int64_t onSkip(archive* a, void* self, la_int64_t request) {
    ArchiveBytes& bytes = *static_cast<ArchiveBytes*>(self);
    return bytes.guarded(a, la_int64_t{ARCHIVE_FATAL}, [&] { return bytes.skip(request); });
  }
  static la_int64_t onSeek(archive* a, void* self, la_int64_t offset, int whence) {
    ArchiveBytes& bytes = *static_cast<ArchiveBytes*>(self);
    return bytes.guarded(a, la_int64_t{ARCHIVE_FATAL}, [&] { return bytes.seek(offset, whence); });
  }

 private:
  template <typename Result, typename Step>
  Result guarded(archive* a, Result failed, Step step) {
    try {
      return step();
    } catch (...) {
      failure_ = std::current_exception();
      archive_set_error(a, EIO, "the archive file could not be read");
      return failed;
    }
  }

  la_ssize_t read(const void** data) {
    const std::size_t n = next(data);
    handedOut_ += n;
    return static_cast<la_ssize_t>(n);
  }
  std::size_t next(const void** data) {
    const std::span<const char> bytes = input_.next();
    *data = bytes.data();
    return bytes.size();
  }

  la_int64_t skip(la_int64_t request) {
    if (!input_.windowed() || request <= 0) return 0;
    const std::uint64_t left = input_.size() - std::min(input_.offset(), input_.size());
    const std::uint64_t n = std::min<std::uint64_t>(static_cast<std::uint64_t>(request), left);
    input_.moveTo(input_.offset() + n);
    return static_cast<la_int64_t>(n);
  }

  la_int64_t seek(la_int64_t offset, int whence) {
    const auto size = static_cast<la_int64_t>(input_.size());
    la_int64_t to = offset;
    if (whence == SEEK_CUR) to += static_cast<la_int64_t>(input_.offset());
    if (whence == SEEK_END) to += size;
    if (to < 0) return ARCHIVE_FATAL;
    input_.moveTo(static_cast<std::uint64_t>(std::min(to, size)));
    return static_cast<la_int64_t>(input_.offset());
  }

  ArchiveInput input_;
  std::exception_ptr failure_;
  RestartableInput* decoded_;
  std::uint64_t handedOut_ = 0;
};

struct ArchiveFree {
  void operator()(archive* a) const { archive_read_free(a); }
};
using ArchiveHandle = std::unique_ptr<archive, ArchiveFree>;

// Tells libarchive to read the archive of `format` (from the directory at the end of a ZIP when
// the bytes can be seeked in); false for a format that libarchive does not read here.
inline bool supportArchiveFormat(archive* a, ArchiveFormat format, bool seekable) {
  switch (format) {
    // The one filter named, not detected: what it gives is the member, even when that is
    // compressed in turn.
    case ArchiveFormat::gzip:
      archive_read_append_filter(a, ARCHIVE_FILTER_GZIP);
      break;
    case ArchiveFormat::xz:
      archive_read_append_filter(a, ARCHIVE_FILTER_XZ);
      break;
    case ArchiveFormat::bzip2:
      archive_read_append_filter(a, ARCHIVE_FILTER_BZIP2);
      break;
    case ArchiveFormat::zip:
      // From the directory at the end where it can be reached; from the headers in front of the
      // members where it can't (a pipe) or isn't there (an archive cut short).
      if (seekable) archive_read_support_format_zip_seekable(a);
      archive_read_support_format_zip_streamable(a);
      break;
    case ArchiveFormat::sevenZip:
      archive_read_support_format_7zip(a);
      break;
    case ArchiveFormat::rar:
      archive_read_support_format_rar(a);
      archive_read_support_format_rar5(a);
      break;
    case ArchiveFormat::lzh:
      archive_read_support_format_lha(a);
      break;
    // Inside a stream they come decoded; no filter is asked for.
    case ArchiveFormat::tar:
      archive_read_support_format_tar(a);  // ustar, GNU, pax and v7
      break;
    case ArchiveFormat::cpio:
      archive_read_support_format_cpio(a);
      break;
    case ArchiveFormat::ar:
      archive_read_support_format_ar(a);
      break;
    default:
      return false;
  }
  if (isCompressedStream(format)) {
    archive_read_support_format_raw(a);
    archive_read_support_format_empty(a);  // nothing compressed: no entry
  }
  return true;
}

// Hands `bytes` to libarchive, seeking in them when they can be seeked in.
inline void readFrom(archive* a, ArchiveBytes& bytes) {
  archive_read_set_callback_data(a, &bytes);
  archive_read_set_read_callback(a, &ArchiveBytes::onRead);
  if (bytes.seekable()) {
    archive_read_set_skip_callback(a, &ArchiveBytes::onSkip);
    archive_read_set_seek_callback(a, &ArchiveBytes::onSeek);
  }
}

// Whether the entry is a file. An ar archive holds only files, and some ar programs leave the
// type out of the mode; its index ("/", "/SYM64/") is no file.
inline bool isRegularEntry(archive_entry* entry, ArchiveFormat format) {
  const auto type = archive_entry_filetype(entry);
  if (type == AE_IFREG) return true;
  const char* const path = archive_entry_pathname(entry);
  const std::string name = path != nullptr ? path : "";
  return format == ArchiveFormat::ar && type == 0 && !name.empty() && !name.ends_with('/');
}

// What libarchive's account of a failure says went wrong, and its words on one line (some end in
// a line end). A lack of memory is told by libarchive's error number, or by the one the failed
// allocation left (`lastErrno`, cleared before each call of libarchive): some of its decoders
// report it in words of their own ("lzma stream initialization error"). With `tellSeek` false a
// format that needs to seek in its bytes is taken by its other words.
struct Failure {
  enum class Kind { memory, seek, encrypted, unsupported, damaged };
  Kind kind;
  std::string words;
};

inline Failure failureOf(archive* a, int lastErrno, bool tellSeek) {
  const char* const text = archive_error_string(a);
  const std::string message = text != nullptr ? text : "";
  const auto says = [&](const char* word) { return message.find(word) != std::string::npos; };
  Failure::Kind kind = Failure::Kind::damaged;
  if (archive_errno(a) == ENOMEM || lastErrno == ENOMEM || says("memory")) {
    kind = Failure::Kind::memory;
  } else if (tellSeek && says("seek")) {
    kind = Failure::Kind::seek;
  } else if (says("ncrypt") || says("assphrase")) {
    kind = Failure::Kind::encrypted;
  } else if (says("nsupported") || says("not supported")) {
    kind = Failure::Kind::unsupported;
  }
  return {kind, oneLineMessage(message)};
}

}  // namespace hscompare::libarchive_reading
