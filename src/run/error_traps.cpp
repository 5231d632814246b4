/*
 * Writes the start handler's message and the fatal error report to the console, and tests before a
 * run whether its memory can be had. startupCheck passes the sum from runMemoryNeed to a reserve
 * function and takes std::bad_alloc as the refusal; other exceptions pass through.
 */
#include "run/error_traps.h"

#include <memory>
#include <new>

#include "common/text_limits.h"
#include "report/numeric_format.h"
#include "run/operator_dialog.h"
#include "scan/nodelist_reader.h"

namespace hscompare {

void startHandler(Console& console) {
  if (console.column() > 0 && console.column() + startTrapMessage.size() > console.width()) {
    console.lineBreak();
  }
  console.write(startTrapMessage);
  console.lineBreak();
}

void reportFatalError(Console& console, const RunError& error) {
  console.lineBreak();
  console.write("Error");
  console.write(PlainNumber(error.errorNumber()));
  console.write(" at pgm-ctr:");
  console.write(PlainNumber(error.locationNumber()));
}

std::size_t runMemoryNeed() {
  constexpr std::size_t answers = 3;
  constexpr std::size_t historyLine = 2 * (longestLine + 1);
  // Besides the block this is seven line buffers: one for the line, four from the answers and two
  // for the history line.
  return nodelistBlockSize + (longestLine + 1) + (answers + 1) * (longestLine + 1) + historyLine;
}

void reserveMemory(std::size_t bytes) {
  // Zero bytes have no last byte: bytes - 1 below would wrap around.
  if (bytes == 0) return;
  std::unique_ptr<char[]> block(new char[bytes]);
  // Touch both ends so that the memory is really handed out, not merely promised.
  volatile char* touch = block.get();
  // Writing through a volatile pointer keeps the compiler from dropping stores that nobody reads.
  // The block is freed on return.
  touch[0] = 0;
  touch[bytes - 1] = 0;
}

bool startupCheck(std::FILE* out, MemoryReserve reserve) {
  try {
    reserve(runMemoryNeed());
    return true;
  } catch (const std::bad_alloc&) {
    std::fwrite(startupRefusal.data(), 1, startupRefusal.size(), out);
    std::fflush(out);
    return false;
  }
}

}  // namespace hscompare
