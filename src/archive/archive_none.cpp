// The build without archives: an archive is recognised and named, and read no further.
#include "archive/archive_reader.h"
#include "archive/archive_walk_members.h"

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

// No member is seen: the archive is refused as the single run refuses it.
void walkMembers(ArchiveFormat format, InputFile& content, FileWindows*, std::string,
                 const std::string& whereFound, int, MemberVisitor& visitor) {
  reportedStep(visitor, whereFound, [&] {
    openArchiveMember(format, std::make_unique<LentFile>(content), nullptr, 0, {}, whereFound);
  });
}

}  // namespace hscompare
