#include "platform/file_system.h"

namespace hscompare {

Location fileLocation(FileRole role, FileOp op) {
  switch (role) {
    case FileRole::nodelist:
      switch (op) {
        case FileOp::open:
          return Location::nodelistOpen;
        case FileOp::read:
          return Location::nodelistRead;
        case FileOp::write:
          return Location::nodelistRead;  // never written
        case FileOp::close:
          return Location::nodelistClose;
      }
      break;
    case FileRole::historyIn:
      switch (op) {
        case FileOp::open:
          return Location::historyOpen;
        case FileOp::read:
          return Location::historyRead;
        case FileOp::write:
          return Location::historyRead;  // never written
        case FileOp::close:
          return Location::historyReadClose;
      }
      break;
    case FileRole::historyOut:
      switch (op) {
        case FileOp::open:
          return Location::historyCreate;
        case FileOp::read:
          return Location::historyWrite;  // never read
        case FileOp::write:
          return Location::historyWrite;
        case FileOp::close:
          return Location::historyWriteClose;
      }
      break;
    case FileRole::report:
      switch (op) {
        case FileOp::open:
          return Location::reportCreate;
        case FileOp::read:
          return Location::reportWrite;  // never read
        case FileOp::write:
          return Location::reportWrite;
        case FileOp::close:
          return Location::reportClose;
      }
      break;
  }
  return Location::none;
}

}  // namespace hscompare
