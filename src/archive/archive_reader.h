// What a nodelist file holds: the file itself, or the nodelist inside an archive.
//
// An archive is recognised by its first bytes, never by its name. With archives built in
// (HSCOMPARE_ARCHIVES), ZIP, 7z, RAR, LZH, tar, cpio and ar archives and bzip2 streams are read
// through libarchive, gzip and xz streams are decoded by zlib and liblzma (archive_decode.h),
// and a tar, cpio or ar archive inside a stream is read by libarchive from the decoded bytes:
// the member is decompressed block by block into the reader's buffer, so nothing is unpacked to
// a file or held whole in memory. The member is the only regular file of the archive, else the
// one with a nodelist's name (isNodelistName); directories and other entries don't count. It is
// read to its end when it is closed, for the checks there. Every other archive, and every
// archive in a build without them, is refused with a reason that names its format.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_format.h"
#include "platform/file_system.h"

namespace hscompare {

// `file` (just opened, nothing read yet) as the nodelist it holds: the file itself when it is
// no archive, else its member. `name` is the name the file was opened by, for the reasons.
// Nothing is read here: the first read() or windows() looks at the first bytes, and a refused
// archive raises its RunError (see raiseArchiveError) there.
std::unique_ptr<InputFile> openNodelistContent(std::unique_ptr<InputFile> file,
                                               const std::string& name);

// Whether this build reads archives.
bool archivesBuiltIn();

// The member of the archive in `file`, whose format is known (not none). `windows` shows the
// file, windows of up to longestWindow bytes, when it can be shown so (else nullptr); `head`
// holds the bytes already read from it (empty when it is shown in windows), which come before
// whatever it reads next. One of the variants (archive_libarchive.cpp, archive_none.cpp) is
// built.
std::unique_ptr<InputFile> openArchiveMember(ArchiveFormat format, std::unique_ptr<InputFile> file,
                                             std::unique_ptr<FileWindows> windows,
                                             std::size_t longestWindow, std::string head,
                                             const std::string& name);

}  // namespace hscompare
