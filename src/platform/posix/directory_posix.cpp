/*
 * Reduces stat modes to a few file kinds, for a single name or for the entries of a directory. A
 * name that can't be looked at yields a kind, not an exception, while listDirectory throws
 * SystemFailure when the directory can't be opened or read. An entry whose own look fails stays in
 * the list as other.
 */
#include "platform/posix/directory_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/posix/system_error_posix.h"

namespace hscompare::posix {
namespace {

FileKind kindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::regularFile;
  if (S_ISDIR(mode)) return FileKind::directory;
  return FileKind::other;
}

struct DirectoryClose {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

// The kind of the entry `name` of the open directory: a link is looked through, and one that
// leads to a directory is told apart.
FileKind entryKind(int dirFd, const char* name) {
  struct stat st {};
  if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::other;
  if (!S_ISLNK(st.st_mode)) return kindOfMode(st.st_mode);
  if (::fstatat(dirFd, name, &st, 0) != 0) return FileKind::other;  // it leads nowhere
  const FileKind target = kindOfMode(st.st_mode);
  return target == FileKind::directory ? FileKind::directoryLink : target;
}

}  // namespace

FileKind kindOf(const std::string& name) {
  // A NUL would end the name early at c_str(): "a\0b" would be looked up as "a".
  if (name.empty() || name.find('\0') != std::string::npos) return FileKind::missing;
  struct stat st {};
  if (::stat(name.c_str(), &st) == 0) return kindOfMode(st.st_mode);
  // ENOTDIR arises when a file stands where the path needs a directory, as in "file/x".
  return errno == ENOENT || errno == ENOTDIR ? FileKind::missing : FileKind::other;
}

std::vector<DirectoryEntry> listDirectory(const std::string& name) {
  checkFileName(name);
  const std::unique_ptr<DIR, DirectoryClose> dir(::opendir(name.c_str()));
  if (!dir) {
    const int e = errno;
    throw SystemFailure(FileOp::open, fileErrorNumberForPath(e, name, false), name,
                        systemReason(e));
  }
  // Owned by the stream: closedir closes it too.
  const int dirFd = ::dirfd(dir.get());
  std::vector<DirectoryEntry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure, and a failed fstatat in entryKind may
    // have left errno set.
    errno = 0;
    const dirent* entry = ::readdir(dir.get());
    if (entry == nullptr) {
      if (errno != 0) {
        const int e = errno;
        throw SystemFailure(FileOp::read, fileErrorNumber(e), name, systemReason(e));
      }
      return entries;
    }
    const std::string entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    entries.push_back({entryName, entryKind(dirFd, entry->d_name)});
  }
}

}  // namespace hscompare::posix
