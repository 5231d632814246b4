#include "platform/posix/system_error_posix.h"

#include <sys/stat.h>

#include <cerrno>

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
  const std::string::size_type slash = path.rfind('/', end - 1);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool isDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int fileErrorNumberForPath(int errnoValue, const std::string& path, bool creating) {
  if (errnoValue == ENOENT && (creating || !isDirectory(directoryOf(path)))) {
    return err::pathNotFound;
  }
  return fileErrorNumber(errnoValue);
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
