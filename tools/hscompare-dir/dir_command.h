// The one command of hscompare-dir: "dir [PATTERN] [/w]" over the current directory.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hscompare::dir {

// One name of a directory.
struct DirEntry {
  std::string name;
  bool directory = false;
  std::uintmax_t size = 0;  // 0 for directories
  std::string stamp;        // "MM-DD-YYYY  HH:MM", local time of the last change
};

// True when `name` matches the wildcard `pattern` by the 8.3 rules: both are split at their
// last dot into a name part and an extension part (no dot: an empty extension for a name, an
// extension of "*" for a pattern); each part matches on its own, ASCII letters compared
// without regard to case. '?' matches one character, or none once the name's part has ended;
// '*' matches the rest of its part, and whatever follows it in the pattern's part is ignored.
// Names beginning with a dot match only patterns that begin with a dot.
[[nodiscard]] bool matchesPattern(std::string_view pattern, std::string_view name);

// The wide form: names across the line in columns of 16, five to a line of 80 characters,
// directories in brackets; a name too long for its column takes the next ones as well.
[[nodiscard]] std::string formatWide(const std::vector<DirEntry>& entries);
// The plain form: one entry a line with its date, time and size, or <DIR>.
[[nodiscard]] std::string formatPlain(const std::vector<DirEntry>& entries);
// "     2 file(s)      4,912,345 bytes", with its line end.
[[nodiscard]] std::string countLine(std::size_t count, std::uintmax_t bytes);
// 4912345 as "4,912,345".
[[nodiscard]] std::string groupDigits(std::uintmax_t value);

struct Result {
  std::string out;  // for standard output
  std::string err;  // for standard error
  int status = 0;
};

// Where the names come from: the directory's name for the heading, and its entries (only the
// entries of that one directory, never of another).
struct Directory {
  std::function<std::string()> displayName;
  std::function<std::vector<DirEntry>()> entries;
};

// Runs one command line. Only "dir" (any case) is known; it takes at most one pattern (default
// "*.*") and the switch /w, in any order, a switch also directly after the command or the
// pattern ("dir/w", "*.*/w"). Patterns never reach beyond the directory: one with a backslash
// or one that is ".." is refused; "/" always begins a switch.
[[nodiscard]] Result runCommandLine(std::string_view commandLine, const Directory& directory);

// The current directory of the process, read through std::filesystem.
[[nodiscard]] Directory currentDirectory();

}  // namespace hscompare::dir
