// gzip decoded by zlib in its gzip mode, which compares the CRC and the length of every member
// with its trailer; xz by liblzma's stream decoder, which checks every block and the index, with
// the memory ceiling as its limit. Both are plain C libraries that work the same on every
// system the program is built for.
#include "archive/archive_decode.h"

#include <lzma.h>
// zlib's input pointer as const, as it is read only.
#define ZLIB_CONST
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/archive_input.h"

namespace hscompare {
namespace {

// What one call of a decoder came to.
enum class Outcome {
  going,        // more to decode
  memberEnd,    // a member ended; another may follow (gzip)
  streamEnd,    // the stream ended, all checks passed
  truncated,    // the input ended inside the stream
  damaged,      // the data or a check sum is wrong
  unsupported,  // options this decoder does not know
  noMemory,     // the memory could not be had
  overCeiling,  // the decoder would need more than decoderMemoryCeiling
};

// The bytes in and out of one call.
struct Buffers {
  const char* in;
  std::size_t inLeft;
  char* out;
  std::size_t outLeft;
  bool inputEnded;  // no byte comes after those in `in`
};

class DecodedStream : public RestartableInput {
 public:
  DecodedStream(ArchiveFormat format, std::unique_ptr<InputFile> file,
                std::unique_ptr<FileWindows> windows, std::size_t longestWindow, std::string head,
                std::string name)
      : format_(format),
        name_(std::move(name)),
        file_(std::move(file)),
        windows_(std::move(windows)),
        bytes_(*file_, windows_.get(), longestWindow, std::move(head)) {}

  std::size_t read(std::span<char> buffer) override {
    if (ended_ || buffer.empty()) return 0;
    Buffers b{in_, inLeft_, buffer.data(), buffer.size(), inputEnded_};
    while (b.outLeft == buffer.size() && !ended_) {
      if (b.inLeft == 0 && !inputEnded_) {
        const std::span<const char> piece = bytes_.next();
        b.in = piece.data();
        b.inLeft = piece.size();
        inputEnded_ = piece.empty();
        b.inputEnded = inputEnded_;
      }
      if (betweenMembers_) {
        afterMember(b);
        continue;
      }
      const std::size_t inBefore = b.inLeft;
      const std::size_t outBefore = b.outLeft;
      const Outcome outcome = decode(b);
      switch (outcome) {
        case Outcome::going:
          // No progress: the decoder needs more input, and there is none.
          if (inputEnded_ && b.inLeft == inBefore && b.outLeft == outBefore) {
            fail(Outcome::truncated);
          }
          break;
        case Outcome::memberEnd:
          betweenMembers_ = true;
          break;
        case Outcome::streamEnd:
          ended_ = true;
          break;
        default:
          fail(outcome);
      }
    }
    in_ = b.in;
    inLeft_ = b.inLeft;
    if (ended_) bytes_.check();
    return buffer.size() - b.outLeft;
  }

  void close() override {
    readToEnd(*this);
    end();
    windows_.reset();
    file_->close();
  }

  [[nodiscard]] bool restartable() const override { return bytes_.windowed(); }
  void restart() override {
    bytes_.check();
    bytes_.moveTo(0);
    in_ = nullptr;
    inLeft_ = 0;
    inputEnded_ = false;
    ended_ = false;
    betweenMembers_ = false;
    padding_ = false;
    reset();
  }
  void opened() override { where_ = Location::nodelistRead; }

 protected:
  // Starts the decoder again at the beginning of a stream.
  virtual void reset() = 0;
  // Decodes what it can of b.in into b.out, advancing both.
  virtual Outcome decode(Buffers& b) = 0;
  // Frees the decoder.
  virtual void end() = 0;
  // The decoder's words for the last damage, and the memory it asked for over the ceiling.
  [[nodiscard]] virtual std::string damage() const = 0;
  [[nodiscard]] virtual std::uint64_t memoryAskedFor() const { return 0; }

  [[nodiscard]] const std::string& name() const { return name_; }
  [[nodiscard]] ArchiveFormat format() const { return format_; }

  [[noreturn]] void fail(Outcome outcome) {
    const std::string kind = archiveKind(format_);
    switch (outcome) {
      case Outcome::truncated:
        raiseArchiveError(err::deviceIo, where_, quotedName(name_) + " is a truncated " + kind);
      case Outcome::noMemory:
        raiseArchiveError(err::outOfMemory, where_,
                          "not enough memory to decode the " + kind + " " + quotedName(name_));
      case Outcome::overCeiling: {
        const std::uint64_t mib = std::uint64_t{1} << 20;
        raiseArchiveError(err::osOther, where_,
                          quotedName(name_) + " is " + describeArchive(format_) +
                              " whose decoder would need " +
                              std::to_string((memoryAskedFor() + mib - 1) / mib) +
                              " MiB of memory, more than the " +
                              std::to_string(decoderMemoryCeiling / mib) + " MiB hscompare allows");
      }
      case Outcome::unsupported:
        raiseArchiveError(err::osOther, where_,
                          quotedName(name_) + " is " + describeArchive(format_) +
                              " that hscompare can't read (" + damage() + ")");
      default:
        raiseArchiveError(err::deviceIo, where_,
                          quotedName(name_) + " is a damaged " + kind + " (" + damage() + ")");
    }
  }

 private:
  // After a gzip member: the end, another member, or NUL bytes up to the end (as tapes pad).
  void afterMember(Buffers& b) {
    if (b.inLeft == 0) {
      if (inputEnded_) ended_ = true;
      return;
    }
    if (!padding_ && *b.in != '\0') {
      if (static_cast<unsigned char>(*b.in) != 0x1F) {
        raiseArchiveError(err::deviceIo, where_,
                          quotedName(name_) + " is a damaged " + archiveKind(format_) +
                              " (data after the end of its compressed data)");
      }
      betweenMembers_ = false;
      reset();
      return;
    }
    padding_ = true;
    const std::string_view rest(b.in, b.inLeft);
    if (rest.find_first_not_of('\0') != std::string_view::npos) {
      raiseArchiveError(err::deviceIo, where_,
                        quotedName(name_) + " is a damaged " + archiveKind(format_) +
                            " (data after the end of its compressed data)");
    }
    b.in += b.inLeft;
    b.inLeft = 0;
  }

  ArchiveFormat format_;
  std::string name_;
  std::unique_ptr<InputFile> file_;
  std::unique_ptr<FileWindows> windows_;
  ArchiveInput bytes_;
  const char* in_ = nullptr;
  std::size_t inLeft_ = 0;
  bool inputEnded_ = false;
  bool ended_ = false;
  bool betweenMembers_ = false;
  bool padding_ = false;
  Location where_ = Location::nodelistOpen;
};

// zlib's counts are unsigned int: a call takes at most this much at a time.
constexpr std::size_t zlibMost = UINT_MAX;

class GzipStream final : public DecodedStream {
 public:
  template <typename... Args>
  explicit GzipStream(Args&&... args) : DecodedStream(std::forward<Args>(args)...) {
    // 16 + the largest window: a gzip header and trailer around the deflate data, nothing else.
    const int r = inflateInit2(&z_, 16 + MAX_WBITS);
    if (r == Z_MEM_ERROR) fail(Outcome::noMemory);
    if (r != Z_OK) fail(Outcome::damaged);
    live_ = true;
  }
  ~GzipStream() override { GzipStream::end(); }
  GzipStream(const GzipStream&) = delete;
  GzipStream& operator=(const GzipStream&) = delete;

 private:
  void reset() override { inflateReset(&z_); }
  void end() override {
    if (live_) inflateEnd(&z_);
    live_ = false;
  }

  Outcome decode(Buffers& b) override {
    z_.next_in = reinterpret_cast<const Bytef*>(b.in);
    z_.avail_in = static_cast<uInt>(std::min(b.inLeft, zlibMost));
    z_.next_out = reinterpret_cast<Bytef*>(b.out);
    z_.avail_out = static_cast<uInt>(std::min(b.outLeft, zlibMost));
    const uInt inBefore = z_.avail_in;
    const uInt outBefore = z_.avail_out;
    const int r = inflate(&z_, Z_NO_FLUSH);
    b.in += inBefore - z_.avail_in;
    b.inLeft -= inBefore - z_.avail_in;
    b.out += outBefore - z_.avail_out;
    b.outLeft -= outBefore - z_.avail_out;
    message_ = z_.msg != nullptr ? z_.msg : "";
    switch (r) {
      case Z_OK:
      case Z_BUF_ERROR:  // no progress for want of input: going, and the caller tells the end
        return Outcome::going;
      case Z_STREAM_END:
        return Outcome::memberEnd;
      case Z_MEM_ERROR:
        return Outcome::noMemory;
      default:  // Z_DATA_ERROR, Z_NEED_DICT, Z_STREAM_ERROR
        if (message_.empty()) message_ = "invalid compressed data";
        return Outcome::damaged;
    }
  }

  [[nodiscard]] std::string damage() const override { return message_; }

  z_stream z_{};
  bool live_ = false;
  std::string message_;
};

class XzStream final : public DecodedStream {
 public:
  template <typename... Args>
  explicit XzStream(Args&&... args) : DecodedStream(std::forward<Args>(args)...) {
    XzStream::reset();
  }
  ~XzStream() override { XzStream::end(); }
  XzStream(const XzStream&) = delete;
  XzStream& operator=(const XzStream&) = delete;

 private:
  void reset() override {
    end();
    // Concatenated streams and the padding between them, as xz writes and reads them.
    const lzma_ret r = lzma_stream_decoder(&s_, decoderMemoryCeiling, LZMA_CONCATENATED);
    if (r == LZMA_MEM_ERROR) fail(Outcome::noMemory);
    if (r != LZMA_OK) fail(Outcome::unsupported);
    live_ = true;
  }
  void end() override {
    if (live_) lzma_end(&s_);
    s_ = LZMA_STREAM_INIT;
    live_ = false;
  }

  Outcome decode(Buffers& b) override {
    s_.next_in = reinterpret_cast<const std::uint8_t*>(b.in);
    s_.avail_in = b.inLeft;
    s_.next_out = reinterpret_cast<std::uint8_t*>(b.out);
    s_.avail_out = b.outLeft;
    const lzma_ret r = lzma_code(&s_, b.inputEnded ? LZMA_FINISH : LZMA_RUN);
    b.in += b.inLeft - s_.avail_in;
    b.inLeft = s_.avail_in;
    b.out += b.outLeft - s_.avail_out;
    b.outLeft = s_.avail_out;
    last_ = r;
    switch (r) {
      case LZMA_OK:
        return Outcome::going;
      case LZMA_STREAM_END:
        return Outcome::streamEnd;
      case LZMA_BUF_ERROR:  // finishing, and the input ended inside the stream
        return Outcome::truncated;
      case LZMA_MEM_ERROR:
        return Outcome::noMemory;
      case LZMA_MEMLIMIT_ERROR:
        return Outcome::overCeiling;
      case LZMA_OPTIONS_ERROR:
        return Outcome::unsupported;
      default:  // LZMA_DATA_ERROR, LZMA_FORMAT_ERROR, ...
        return Outcome::damaged;
    }
  }

  [[nodiscard]] std::string damage() const override {
    switch (last_) {
      case LZMA_FORMAT_ERROR:
        return "no xz stream where one should begin";
      case LZMA_OPTIONS_ERROR:
        return "options of a kind liblzma does not know";
      default:
        return "its data or a check sum is wrong";
    }
  }
  [[nodiscard]] std::uint64_t memoryAskedFor() const override { return lzma_memusage(&s_); }

  lzma_stream s_ = LZMA_STREAM_INIT;
  bool live_ = false;
  lzma_ret last_ = LZMA_OK;
};

}  // namespace

void readToEnd(InputFile& file) {
  std::vector<char> scratch(archiveInputBlock);
  while (file.read(std::span<char>(scratch)) != 0) {
  }
}

std::unique_ptr<RestartableInput> openDecodedStream(ArchiveFormat format,
                                                    std::unique_ptr<InputFile> file,
                                                    std::unique_ptr<FileWindows> windows,
                                                    std::size_t longestWindow, std::string head,
                                                    const std::string& name) {
  if (format == ArchiveFormat::gzip) {
    return std::make_unique<GzipStream>(format, std::move(file), std::move(windows), longestWindow,
                                        std::move(head), name);
  }
  return std::make_unique<XzStream>(format, std::move(file), std::move(windows), longestWindow,
                                    std::move(head), name);
}

}  // namespace hscompare
