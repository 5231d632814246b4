/*
 * Words the reason for a lock wait that ran out, and rejects unusable file names before they are
 * opened.
 */
#include "platform/file_system.h"

#include <utility>

namespace hscompare {

std::string lockWaitReason(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  // 30000 ms reads "30 seconds", 1500 ms stays "1500 ms".
  return "another run has held it locked for " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms");
}

void checkFileName(const std::string& name) {
  if (name.empty()) {
    throw SystemFailure(
        FileFailure{FileFailure::Kind::emptyName, FileOp::open, err::badFileName, {}, {}, {}, {}});
  }
  if (name.find('\0') != std::string::npos) {
    // The failure carries only the part before the NUL.
    throw SystemFailure(FileOp::open, err::osOther, name.substr(0, name.find('\0')),
                        "the name holds a NUL byte");
  }
}

}  // namespace hscompare
