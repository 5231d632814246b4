// Every file an archive holds, and the files inside the archives it holds in turn (a yearly ZIP
// of weekly ZIPs), each handed over as its bytes while they are decompressed: nothing is
// unpacked to a file or held whole in memory. A gzip or xz stream is decoded by zlib and
// liblzma, and what it holds is the file itself, or a tar, cpio or ar archive whose files are
// walked. A build without archives sees no member: an archive is refused as the single run
// refuses it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/run_error.h"
#include "platform/file_system.h"

namespace hscompare {

// How deep archives are opened inside each other: the file itself is the first.
inline constexpr int deepestArchive = 4;

// What a walk finds, in the order of the archives: each file that is no archive (or an archive
// that is not opened), and each failure.
class MemberVisitor {
 public:
  virtual ~MemberVisitor() = default;
  // A file found at `whereFound`: the walked file's name, then '/' and the name of each member
  // on the way ("yearly.zip/NODELIST.Z62/NODELIST.362"; a compressed stream adds no name).
  // `head` holds its first bytes (up to archiveHeadLength, all of a shorter file); `content`
  // reads it from its first byte, the head's bytes again, and is valid during the call only.
  // `member` is false for the walked file itself, when it is no archive. What the visitor has
  // not read is skipped after it returns (a member's check sum is then not verified: the
  // visitor that wants it reads the content to its end). A RunError raised out of the call, or a
  // file system's SystemFailure (in a nodelist's words), is handed to failure() under
  // `whereFound`, and the walk goes on with the next member.
  virtual void file(const std::string& whereFound, std::string_view head, InputFile& content,
                    bool member) = 0;
  // A failure: the walked file or a member that can't be opened or read, an archive damaged
  // (the walk goes on with the rest when the archive can still be read), refused (a format not
  // read, an encrypted member) or nested deeper than deepestArchive. The reason names
  // `whereFound` as the single run names its nodelist.
  virtual void failure(const std::string& whereFound, const RunError& error) = 0;
};

// Walks `file`, just opened and nothing read yet, found at `whereFound`; closes it. Never
// raises RunError or SystemFailure: every failure goes to the visitor, a file system's in the
// words of a nodelist's ("cannot read nodelist 'NAME': WHY").
void walkArchive(std::unique_ptr<InputFile> file, const std::string& whereFound,
                 MemberVisitor& visitor);

}  // namespace hscompare
