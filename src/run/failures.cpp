/*
 * Holds the texts a failed run leaves behind and the memory test made before a run. The console
 * functions write the classic texts and the reason line; startupCheck works on C streams instead,
 * since no console is in use yet. It passes the sum from runMemoryNeed to the reserve function, by
 * default reserveMemory, and turns std::bad_alloc into the refusal and a false result.
 */
#include "run/failures.h"

#include <algorithm>
#include <memory>
#include <new>

#include "common/reason_text.h"
#include "common/text_limits.h"
#include "report/numeric_format.h"
#include "run/operator_dialog.h"
#include "scan/nodelist_reader.h"

namespace hscompare {

void showEarlyFailure(Console& console) {
  // The text has 27 characters: on 80 columns it still fits from column 53 (53 + 27 = 80), while
  // column 54 breaks first. At column 0 a break would only add an empty line.
  if (console.column() > 0 && console.column() + earlyFailureText.size() > console.width()) {
    console.lineBreak();
  }
  console.write(earlyFailureText);
  console.lineBreak();
}

void reportFatalError(Console& console, const RunError& error) {
  console.lineBreak();
  console.write("Error");
  console.write(PlainNumber(error.errorNumber()));
  console.write(" at pgm-ctr:");
  console.write(PlainNumber(error.locationNumber()));
  if (console.outputIsTerminal()) console.lineBreak();
}

std::string reasonLine(const RunError& error) {
  if (!error.reason().empty()) return "hscompare: " + oneSafeLine(error.reason());
  return "hscompare: error " + std::to_string(error.errorNumber()) + " at " +
         std::to_string(error.locationNumber());
}

void reportReason(Console& console, const RunError& error) {
  console.writeErrorLine(reasonLine(error));
}

std::size_t runMemoryNeed() {
  constexpr std::size_t answers = 3;
  constexpr std::size_t historyLine = 2 * (longestLine + 1);
  return nodelistBlockSize + (longestLine + 1) + (answers + 1) * (longestLine + 1) + historyLine;
}

void reserveMemory(std::size_t bytes) {
  // The nodelist block, the most of it, is taken now and kept for the scan; the rest is only
  // tried.
  reserveScanBlock();
  // The min keeps the unsigned count from wrapping when fewer bytes than a block are asked for.
  // For runMemoryNeed's sum, seven line buffers remain.
  bytes -= std::min(bytes, nodelistBlockSize);
  if (bytes == 0) return;
  std::unique_ptr<char[]> block(new char[bytes]);
  // Touch both ends so that the memory is really handed out, not merely promised.
  volatile char* touch = block.get();
  touch[0] = 0;
  touch[bytes - 1] = 0;
}

bool startupCheck(std::FILE* out, std::FILE* errors, bool outIsTerminal, MemoryReserve reserve) {
  // Computed outside the try because the reason line below names the same number.
  const std::size_t need = runMemoryNeed();
  try {
    reserve(need);
    return true;
  } catch (const std::bad_alloc&) {
    if (out != nullptr) {
      std::fwrite(startupRefusal.data(), 1, startupRefusal.size(), out);
      if (outIsTerminal) std::fputc('\n', out);
      std::fflush(out);
    }
    std::fprintf(errors, "hscompare: not enough memory: a run needs %zu bytes at once\n", need);
    std::fflush(errors);
    return false;
  }
}

}  // namespace hscompare
