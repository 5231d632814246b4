// The gzip and xz streams, decoded by zlib and liblzma (in builds with archives): each stream is
// decoded to its end, its check sums and lengths compared, and no decoder takes more memory
// than decoderMemoryCeiling. What a stream holds is either the nodelist itself or a Unix
// archive (tar, cpio, ar) that libarchive reads from the decoded bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "archive/archive_format.h"
#include "platform/file_system.h"

namespace hscompare {

// The most memory a member's decoder may take. xz -9 asks for about 65 MiB, so every list
// compressed by the usual tools is decoded; a stream that asks for more is refused before the
// memory is taken.
inline constexpr std::uint64_t decoderMemoryCeiling = std::uint64_t{128} << 20;

// Decoded bytes that can be decoded once more from their first byte when their file can be
// read again (it is shown in windows): an archive inside them is first listed, then read up to
// its member.
class RestartableInput : public InputFile {
 public:
  [[nodiscard]] virtual bool restartable() const = 0;
  // Decodes again from the first byte. Only when restartable().
  virtual void restart() = 0;
  // From now on a failure is one of reading the nodelist, no longer of opening it.
  virtual void opened() = 0;
};

// The decoded bytes of the gzip or xz stream in `file` (whose first bytes `head` holds when it
// is read, not shown in `windows`). Damage, a stream cut short, a lack of memory and a stream
// whose decoder would need more than decoderMemoryCeiling each raise a RunError whose reason
// names `name`. close() reads the rest of the stream first: its checks are at its end.
std::unique_ptr<RestartableInput> openDecodedStream(ArchiveFormat format,
                                                    std::unique_ptr<InputFile> file,
                                                    std::unique_ptr<FileWindows> windows,
                                                    std::size_t longestWindow, std::string head,
                                                    const std::string& name);

// Reads and drops what is left of `file`, for the checks at its end.
void readToEnd(InputFile& file);

}  // namespace hscompare
