// What a name leads to, and a directory's entries, on Windows.
#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"

namespace hscompare::win32 {

// FileSystem::kindOf and FileSystem::listDirectory.
FileKind kindOf(const std::string& name);
std::vector<DirectoryEntry> listDirectory(const std::string& name);

}  // namespace hscompare::win32
