// The listing of candidate nodelist files, shown through the command interpreter.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace hscompare {

// The command line handed to the interpreter after "/C".
inline constexpr std::string_view listingCommand = "dir ??????st.* /w";

// The environment variable that names the command interpreter.
inline constexpr std::string_view interpreterVariable = "COMSPEC";

// Runs commandLine through the interpreter that COMSPEC names (blanks at the start of its value
// skipped), or the system's own listing program when COMSPEC is not set, waits for it and puts
// the console output position back where it stood before. Raises RunError with
// err::noInterpreter when there is neither, and the interpreter's start failure when it can't
// be started.
void showListing(Platform& platform, std::string_view commandLine);

}  // namespace hscompare
