/*
 * Turns errno values into the program's error numbers and into hints for the operator. A plain
 * switch gives the general mapping; the functions that know the path settle ENOENT first, by
 * asking the file system whether the directory part exists, and pass the rest on to that switch.
 * The question is asked after the failure, so the answer describes the directory at that later
 * moment.
 */
#include "platform/posix/system_error_posix.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "common/reason_text.h"

namespace hscompare::posix {

int fileErrorNumber(int errnoValue) {
  switch (errnoValue) {
    case ENOENT:
      return err::fileNotFound;
    case ENOTDIR:
      return err::pathNotFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
      return err::pathFileAccess;
    case EROFS:
      return err::writeProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return err::diskFull;
    case EIO:
      return err::deviceIo;
    case EMFILE:
    case ENFILE:
      return err::tooManyFiles;
#ifdef ENOMEDIUM
    case ENOMEDIUM:
      return err::diskNotReady;
#endif
    default:
      return err::osOther;
  }
}

std::string directoryOf(const std::string& path) {
  std::string::size_type end = path.size();
  if (end == 0) return ".";
  while (end > 1 && path[end - 1] == '/') --end;  // "dir/" names dir
  // The search starts before any trailing slashes: for "a/b/" end is 3, the slash is found at 1
  // and the result is "a". Since end is at least 1 here, end - 1 cannot wrap.
  const std::string::size_type slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link to a directory counts; any failure of stat gives false.
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int fileErrorNumberForPath(int errnoValue, const std::string& path, bool creating) {
  if (errnoValue == ENOENT && (creating || !isDirectory(directoryOf(path)))) {
    return err::pathNotFound;
  }
  return fileErrorNumber(errnoValue);
}

std::string systemReason(int errnoValue) {
  return std::strerror(errnoValue);
}

// The last part of a path, without the slashes after it.
std::string lastPart(const std::string& path) {
  std::string::size_type end = path.size();
  while (end > 1 && path[end - 1] == '/') --end;
  // For "/" the slash is at 0 and end is 1, so the part is empty.
  const std::string::size_type slash = path.rfind('/', end == 0 ? 0 : end - 1);
  return slash == std::string::npos ? path.substr(0, end) : path.substr(slash + 1, end - slash - 1);
}

namespace {

// A name in `directory` that differs from `name` in case only; empty when there is none.
std::string sameNameInOtherCase(const std::string& directory, const std::string& name) {
  DIR* const dir = ::opendir(directory.c_str());
  if (dir == nullptr) return {};
  std::string found;
  while (const dirent* entry = ::readdir(dir)) {
    // An entry spelled exactly like the name is passed over, as a dangling link would be; the
    // first other match in directory order wins.
    if (::strcasecmp(entry->d_name, name.c_str()) == 0 && name != entry->d_name) {
      found = entry->d_name;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::string openFailureHint(int errnoValue, const std::string& path, bool creating) {
  if (errnoValue != ENOENT || path.empty()) return {};
  const std::string directory = directoryOf(path);
  if (!isDirectory(directory)) return "there is no directory " + quotedName(directory);
  if (creating) return {};
  const std::string other = sameNameInOtherCase(directory, lastPart(path));
  if (other.empty()) return {};
  // A bare name was looked up in ".", but is suggested without "./" in front.
  const bool bare = path.find('/') == std::string::npos;
  return "did you mean " +
         quotedName(bare ? other : directory + (directory == "/" ? "" : "/") + other) + "?";
}

int startErrorNumber(int errnoValue, const std::string& program) {
  switch (errnoValue) {
    case ENOMEM:
    case E2BIG:
      return err::outOfMemory;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
    case EROFS:
      return err::osOther;  // not reasons a program fails to start for
    default:
      return fileErrorNumberForPath(errnoValue, program, false);
  }
}

}  // namespace hscompare::posix
