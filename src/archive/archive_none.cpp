// The build without archives: an archive is recognised and named, and read no further.
#include "archive/archive_reader.h"

namespace hscompare {

bool archivesBuiltIn() {
  return false;
}

std::unique_ptr<InputFile> openArchiveMember(ArchiveFormat format, std::unique_ptr<InputFile>,
                                             std::unique_ptr<FileWindows>, std::size_t, std::string,
                                             const std::string& name) {
  std::string reason = quotedName(name) + " is " + describeArchive(format) +
                       ", and this build of hscompare reads no archives: unpack it first";
  raiseArchiveError(err::osOther, Location::nodelistOpen, std::move(reason));
}

}  // namespace hscompare
