// Archives recognised by their first bytes, and the names of nodelists inside them.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/reason_text.h"  // quotedName, for the reasons of archives
#include "common/run_error.h"

namespace hscompare {

enum class ArchiveFormat {
  none,  // no archive: the file is read as it is
  // Read when the program is built with archives.
  zip,
  gzip,
  xz,
  bzip2,
  sevenZip,
  rar,
  lzh,
  // The Unix archives, plain or inside a gzip, xz or bzip2 stream.
  tar,  // ustar, GNU, pax and the old v7 form
  cpio,
  ar,
  // Recognised only to be named in the refusal.
  arc,
  arj,
  zoo,
  zstd,
  lz4,
  compress,  // the old Unix compress (.Z)
};

// How many bytes from the start of a file recogniseArchive looks at (fewer in a shorter file):
// a tar header's block, whose magic stands at byte 257.
inline constexpr std::size_t archiveHeadLength = 512;

// The archive whose header `head` (the first bytes of a file) begins with; none when it is no
// archive we know of. An ARC file is taken for one only when its first header is whole and
// sound, since any text may begin with a Ctrl-Z; a tar file only when its first block of 512
// bytes is whole and its check sum is right, and a cpio or ar file only when its first header
// has the form of one, so that no text is taken for one.
ArchiveFormat recogniseArchive(std::string_view head);

// The Unix archive (tar, cpio, ar) whose header the first bytes of a decompressed stream begin
// with; none when the stream holds no such archive and is the member itself.
ArchiveFormat recogniseContainer(std::string_view head);

// Whether the format is one of the Unix archives that may also come inside a compressed stream.
bool isContainer(ArchiveFormat format);

// Whether `head`, the first bytes of a file read so far, may still turn out to begin an archive
// once more bytes come: only then is more read from a pipe before anything is decided, so that
// a plain nodelist through a pipe is not held up waiting for bytes that are not there yet. Any
// short text may be the start of a tar header's name; its numeric fields, from byte 100 on,
// rule most texts out.
bool mayBeginArchive(std::string_view head);
// The same for the first bytes of a decompressed stream, which may begin only a Unix archive.
bool mayBeginContainer(std::string_view head);

// "ZIP", "gzip", "7z", ... as the reason lines name the format.
std::string_view archiveFormatName(ArchiveFormat format);
// The kind of file: "ZIP archive", "xz-compressed file".
std::string archiveKind(ArchiveFormat format);
// The same with its article: "a ZIP archive", "an xz-compressed file".
std::string describeArchive(ArchiveFormat format);
// The article the format's name takes: "a" or "an".
std::string_view articleOf(ArchiveFormat format);

// Whether the formats are single compressed streams (gzip, xz, bzip2): their one member is
// the data itself, whatever its name.
bool isCompressedStream(ArchiveFormat format);

// A nodelist's name: one to eight characters, a dot and three digits ("NODELIST.351"). Only
// the part after the last '/' (or '\') of a member's path counts.
bool isNodelistName(std::string_view path);

// Which member of an archive is the nodelist: the only regular file, else the only one with a
// nodelist's name.
struct ArchiveEntry {
  std::string path;
  bool regular = true;  // false for directories, links, devices
};
struct MemberChoice {
  enum class Outcome { chosen, noNodelist, severalNodelists } outcome = Outcome::noNodelist;
  std::size_t member = 0;              // index into the entries, when chosen
  std::size_t regularFiles = 0;        // how many regular files the archive holds
  std::vector<std::string> nodelists;  // the paths of the nodelists, when there are several
};
MemberChoice chooseArchiveMember(std::span<const ArchiveEntry> entries);

// Raises the failure of reading an archive, with its reason (for standard error): err::osOther
// at the open when the archive is refused (a format not read, no or several nodelists, an
// encrypted member), err::deviceIo where its data is found damaged.
[[noreturn]] void raiseArchiveError(int errorNumber, Location location, std::string reason);

}  // namespace hscompare
