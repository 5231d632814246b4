// The temporary file of a replacement in progress, shared with the console's control handler:
// when Ctrl-C, Ctrl-Break or closing the console ends the process, the file goes first.
#pragma once

#include <string>

namespace hscompare::win32 {

// The file to remove if the process is ended from the console (one at a time).
void noteTemporaryFile(const std::string& path);
void forgetTemporaryFile();
// Removes the noted file, if any (called by the control handler, on its own thread).
void removeTemporaryFile();

}  // namespace hscompare::win32
