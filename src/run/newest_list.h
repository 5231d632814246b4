// The newest nodelist in a directory, for the command line's run on the week's list as it
// arrives: among the directory's own files and the nodelist each of its archives holds (the
// member the run would read: archive/archive_reader.h), the one whose header has the latest
// date.
#pragma once

#include <string>

#include "platform/file_system.h"

namespace hscompare {

// The name of the newest nodelist in `directory`: the directory as given, '/' and the file's
// name (an archive's own name when it is an archive's member: the run reads that member).
// Among lists of one date a plain file comes before an archive, then the names go in byte
// order. Files that can't be read, that are no nodelist or that are archives the run would
// refuse are passed over. Raises RunError when the directory can't be listed or holds no
// nodelist.
std::string newestListIn(FileSystem& files, const std::string& directory);

}  // namespace hscompare
