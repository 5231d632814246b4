// How the failure reasons of the operating system (errno values) become error numbers.
#pragma once

#include <string>

#include "common/run_error.h"

namespace hscompare::posix {

// The error number of a failed file operation. ENOENT gives err::fileNotFound here; use
// fileErrorNumberForPath when the failure concerns a named file.
int fileErrorNumber(int errnoValue);

// The error number of a failed open of `path`. ENOENT becomes err::pathNotFound when the
// directory that should hold `path` does not exist, and always when `creating` is true
// (creating a file can only miss a directory, or a link that leads nowhere).
int fileErrorNumberForPath(int errnoValue, const std::string& path, bool creating);

// The error number of a program that could not be started from `program`: like a file,
// with ENOMEM (and E2BIG) giving err::outOfMemory.
int startErrorNumber(int errnoValue, const std::string& program);

// The system's reason for errnoValue, in its words (strerror).
std::string systemReason(int errnoValue);

// A hint for a name that could not be opened for reading, or could not be created: the name of
// the same spelling in another case ("did you mean 'nodelist.362'?") or the directory that is
// missing ("there is no directory 'x'"). Empty when nothing plain comes to mind.
std::string openFailureHint(int errnoValue, const std::string& path, bool creating);

// The last part of a path ("b" for "a/b" and "a/b/"), the name a file has in its directory.
std::string lastPart(const std::string& path);

// The directory part of a path: "." for a bare name, "/" for a name right under the root.
std::string directoryOf(const std::string& path);

// True when `path` names an existing directory.
bool isDirectory(const std::string& path);

}  // namespace hscompare::posix
