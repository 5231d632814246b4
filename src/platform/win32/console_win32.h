// The console on a pair of Windows handles.
#pragma once

#include <memory>

#include "platform/console.h"

namespace hscompare::win32 {

// A console that reads from `input` and writes to `output` (HANDLE values). Either may be a
// console, a pipe or a file; keys are read one by one only from a console, and screen control
// (clearing, positions, erasing) reaches only a console.
std::unique_ptr<Console> makeConsoleOn(void* input, void* output);

// True when the handle is a console (not a file or a pipe).
bool isConsoleHandle(void* handle);

}  // namespace hscompare::win32
