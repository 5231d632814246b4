/*
 * Maps Windows failure codes to the program's own error numbers with two switches that hold no
 * state, one for file operations and one for starting the command interpreter. Codes that get the
 * same answer share a case, and a code without a case becomes err::osOther, so a number comes back
 * for whatever value goes in.
 */
#include "platform/win32/system_error_win32.h"

#include "common/run_error.h"

namespace hscompare::win32 {

namespace {

// The codes of winerror.h that are looked at, by value, so that this table can be read and
// tested without <windows.h>.
enum : std::uint32_t {
  // Some of these names also exist in err::, and these convert to int silently: without the
  // prefix, a return of fileNotFound would still compile and give 2, the Windows code.
  fileNotFound = 2,
  pathNotFound = 3,
  tooManyOpenFiles = 4,
  accessDenied = 5,
  notEnoughMemory = 8,
  outOfMemory = 14,
  invalidDrive = 15,
  writeProtect = 19,
  notReady = 21,
  crc = 23,
  seek = 25,
  sectorNotFound = 27,
  writeFault = 29,
  readFault = 30,
  genFailure = 31,
  sharingViolation = 32,
  lockViolation = 33,
  handleDiskFull = 39,
  badNetPath = 53,
  diskFull = 112,
  invalidName = 123,
  ioDevice = 1117,
};

}  // namespace

int fileErrorNumber(std::uint32_t systemError) {
  switch (systemError) {
    case fileNotFound:
    case invalidDrive:
      return err::fileNotFound;
    case pathNotFound:
    case badNetPath:
      return err::pathNotFound;
    case accessDenied:
    case sharingViolation:
    case lockViolation:
      return err::pathFileAccess;
    case writeProtect:
      return err::writeProtected;
    case notReady:
      return err::diskNotReady;
    case crc:
    case seek:
    case sectorNotFound:
    case writeFault:
    case readFault:
      return err::mediaError;
    case genFailure:
    case ioDevice:
      return err::deviceIo;
    case diskFull:
    case handleDiskFull:
      return err::diskFull;
    case tooManyOpenFiles:
      return err::tooManyFiles;
    case invalidName:  // a name Windows rejects is not an empty one: 64 is for those alone
    default:
      return err::osOther;
  }
}

// The two memory codes have a number here, where fileErrorNumber gives osOther; 33 and 53, which
// have cases there, fall to the default here.
int startErrorNumber(std::uint32_t systemError) {
  switch (systemError) {
    case fileNotFound:
    case invalidDrive:
      return err::fileNotFound;
    case pathNotFound:
      return err::pathNotFound;
    case accessDenied:
    case sharingViolation:
      return err::pathFileAccess;
    case tooManyOpenFiles:
      return err::tooManyFiles;
    case notEnoughMemory:
    case outOfMemory:
      return err::outOfMemory;
    default:
      return err::osOther;
  }
}

}  // namespace hscompare::win32
