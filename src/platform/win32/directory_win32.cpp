// What a name leads to, and a directory's entries, through the Windows API (its ANSI functions,
// as the rest of the file system here).
#include "platform/win32/directory_win32.h"

#include "platform/win32/system_error_win32.h"
#include "platform/win32/windows_api.h"

namespace hscompare::win32 {
namespace {

// A directory that is a reparse point (a symbolic link, a junction) is a link to a directory;
// a file that is one is taken for the file it leads to.
FileKind kindOfAttributes(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return FileKind::regularFile;
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? FileKind::directoryLink
                                                          : FileKind::directory;
}

}  // namespace

FileKind kindOf(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return FileKind::missing;
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileKind::missing
                                                                        : FileKind::other;
  }
  // Named on its own, a link to a directory is followed.
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::directory : FileKind::regularFile;
}

std::vector<DirectoryEntry> listDirectory(const std::string& name) {
  checkFileName(name);
  const bool separated = name.ends_with('/') || name.ends_with('\\');
  const std::string pattern = name + (separated ? "*" : "\\*");
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // An empty directory has no first entry; a drive's root holds no "." and "..".
    if (code == ERROR_FILE_NOT_FOUND) return {};
    throw SystemFailure(FileOp::open, fileErrorNumber(code), name, systemReason(code));
  }
  std::vector<DirectoryEntry> entries;
  do {
    const std::string entry = found.cFileName;
    if (entry != "." && entry != "..") {
      entries.push_back({entry, kindOfAttributes(found.dwFileAttributes)});
    }
  } while (FindNextFileA(search, &found) != 0);
  const DWORD code = GetLastError();
  FindClose(search);
  if (code != ERROR_NO_MORE_FILES) {
    throw SystemFailure(FileOp::read, fileErrorNumber(code), name, systemReason(code));
  }
  return entries;
}

}  // namespace hscompare::win32
