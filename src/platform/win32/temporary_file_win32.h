// The temporary files of the replacements in progress, shared with the console's control
// handler: when Ctrl-C, Ctrl-Break or closing the console ends the process, they go first.
#pragma once

#include <string>

namespace hscompare::win32 {

// The files to remove if the process is ended from the console: the run's own, and those of
// runs in other threads. Forgetting a file that is not noted does nothing.
void noteTemporaryFile(const std::string& path);
void forgetTemporaryFile(const std::string& path);
// Removes every noted file (called by the control handler, on its own thread).
void removeTemporaryFiles();

}  // namespace hscompare::win32
