// How the reasons that Windows gives for a failure (GetLastError codes) become error numbers.
#pragma once

#include <cstdint>
#include <string>

namespace hscompare::win32 {

// The error number of a failed file operation (open, create, read, write, close, rename).
int fileErrorNumber(std::uint32_t systemError);

// The error number of a failure to start the command interpreter.
int startErrorNumber(std::uint32_t systemError);

// The system's words for the failure ("The system cannot find the file specified"), without the
// full stop and line end of its message.
std::string systemReason(std::uint32_t systemError);

}  // namespace hscompare::win32
