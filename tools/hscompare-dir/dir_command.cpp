/*
 * Carries out one "dir" command line and returns its text and status instead of printing them. The
 * line is split into words, then into one pattern and its switches; entries from the given
 * Directory are filtered, sorted without regard to case, and laid out in wide or plain form
 * between a heading and a totals line. Errors in the command line return before the directory is
 * read. Matching and sorting use the raw names, and control characters are replaced only when text
 * is laid out. The Directory is a pair of callbacks, so the command itself touches no file system.
 */
#include "dir_command.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace hscompare::dir {
namespace {

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 sequences pass unchanged.
char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

std::string upperCopy(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), upper);
  return result;
}

bool matchPart(std::string_view pattern, std::string_view part) {
  std::size_t j = 0;
  for (char p : pattern) {
    if (p == '*') {
      return true;
    }
    if (p == '?') {
      if (j < part.size()) {
        ++j;  // one character, or none past the end of the part
      }
      continue;
    }
    if (j >= part.size() || upper(part[j]) != upper(p)) {
      return false;
    }
    ++j;
  }
  return j == part.size();
}

struct Parts {
  std::string_view base;
  std::string_view extension;
};

// Only the last dot divides, so "a.b.c" gives "a.b" and "c". The parts are views and stay valid
// only as long as the texts passed in.
Parts split(std::string_view text, std::string_view noDotExtension) {
  std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos) {
    return {text, noDotExtension};
  }
  return {text.substr(0, dot), text.substr(dot + 1)};
}

// A name as it is shown: control characters, which would upset the terminal, as '?'.
std::string shown(std::string_view name) {
  std::string text(name);
  for (char& c : text) {
    // Where plain char is signed, bytes from 128 up would be negative and count as below 32; the
    // cast keeps UTF-8 names intact.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      c = '?';
    }
  }
  return text;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && upperCopy(a) == upperCopy(b);
}

// The words are views into the line, which must outlive them. Runs of blanks give no empty words.
std::vector<std::string_view> splitBlanks(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) {
      ++i;
    }
    std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
      ++i;
    }
    if (i > start) {
      words.push_back(line.substr(start, i - start));
    }
  }
  return words;
}

Result failure(std::string message) {
  return Result{"", std::move(message) + "\n", 1};
}

std::string stampOf(std::filesystem::file_time_type when) {
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before to_time_t, which accepts only the system clock's own duration.
  auto system = std::chrono::file_clock::to_sys(when);
  std::time_t seconds = std::chrono::system_clock::to_time_t(
      std::chrono::time_point_cast<std::chrono::system_clock::duration>(system));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) {
    return "00-00-0000  00:00";
  }
  char text[80];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d  %02d:%02d", local.tm_mon + 1, local.tm_mday,
                local.tm_year + 1900, local.tm_hour, local.tm_min);
  return text;
}

}  // namespace

bool matchesPattern(std::string_view pattern, std::string_view name) {
  if (!name.empty() && name.front() == '.' && (pattern.empty() || pattern.front() != '.')) {
    return false;
  }
  // A pattern without a dot gets the extension "*", so "read" finds "READ.ME" as well as "read".
  // "*.*" also finds names with no dot, since '*' matches an empty extension.
  Parts p = split(pattern, "*");
  Parts n = split(name, "");
  return matchPart(p.base, n.base) && matchPart(p.extension, n.extension);
}

std::string groupDigits(std::uintmax_t value) {
  std::string digits = std::to_string(value);
  std::string result;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in where the digits still to come are a multiple of three: for 4912345, before
    // i = 1 (six left) and i = 4 (three left).
    if (i > 0 && (digits.size() - i) % 3 == 0) {
      result += ',';
    }
    result += digits[i];
  }
  return result;
}

std::string countLine(std::size_t count, std::uintmax_t bytes) {
  char text[96];
  std::snprintf(text, sizeof text, "%6zu file(s)%15s bytes\n", count, groupDigits(bytes).c_str());
  return text;
}

std::string formatWide(const std::vector<DirEntry>& entries) {
  constexpr std::size_t columnWidth = 16;
  constexpr std::size_t columns = 5;
  std::string out;
  std::string line;
  std::size_t used = 0;  // columns taken on the current line
  auto endLine = [&] {
    while (!line.empty() && line.back() == ' ') {
      line.pop_back();
    }
    out += line + "\n";
    line.clear();
    used = 0;
  };
  for (const DirEntry& entry : entries) {
    std::string cell = entry.directory ? "[" + shown(entry.name) + "]" : shown(entry.name);
    // At least one blank between a name and the next column.
    std::size_t span = (cell.size() + 1 + columnWidth - 1) / columnWidth;
    // The span counts one blank after the name: 15 characters take (15 + 1 + 15) / 16 = 1 column,
    // 16 take 2. A name wider than all five columns still gets a line, because an empty line is
    // never ended here.
    if (used > 0 && used + span > columns) {
      endLine();
    }
    cell.resize(span * columnWidth, ' ');
    line += cell;
    used += span;
    if (used >= columns) {
      endLine();
    }
  }
  if (used > 0) {
    endLine();
  }
  return out;
}

std::string formatPlain(const std::vector<DirEntry>& entries) {
  std::string out;
  for (const DirEntry& entry : entries) {
    char size[32];
    if (entry.directory) {
      // Padded to the same 14 characters as a size, so that the names line up.
      std::snprintf(size, sizeof size, "%-14s", "<DIR>");
    } else {
      std::snprintf(size, sizeof size, "%14s", groupDigits(entry.size).c_str());
    }
    out += entry.stamp + "  " + size + " " + shown(entry.name) + "\n";
  }
  return out;
}

Result runCommandLine(std::string_view commandLine, const Directory& directory) {
  std::vector<std::string_view> words = splitBlanks(commandLine);
  if (words.empty()) {
    return {};
  }

  // The command word may carry switches: "dir/w".
  std::string_view first = words.front();
  // Without a slash find returns npos and the whole word is the command. A line starting with "/w"
  // gives an empty command and is refused.
  std::string_view command = first.substr(0, first.find('/'));
  if (!equalsIgnoringCase(command, "dir")) {
    return failure("Bad command or file name");
  }

  bool wide = false;
  std::string pattern;
  bool havePattern = false;
  for (std::size_t w = 0; w < words.size(); ++w) {
    std::string_view word = words[w];
    // Dropping "dir" leaves "/w" of "dir/w", or nothing, so the first word goes through the same
    // parsing as the others.
    if (w == 0) {
      word.remove_prefix(command.size());
    }
    // A word is a pattern (perhaps empty) followed by switches, each beginning with '/'.
    std::size_t slash = word.find('/');
    std::string_view piece = word.substr(0, slash);
    if (!piece.empty()) {
      if (havePattern) {
        return failure("Too many parameters - " + shown(piece));
      }
      if (piece == ".." || piece.find('\\') != std::string_view::npos) {
        return failure("Invalid directory");
      }
      pattern = piece == "." ? "*.*" : std::string(piece);
      havePattern = true;
    }
    // Each turn cuts off everything up to the slash and looks for the next one in what remains. A
    // slash with nothing after it gives an empty option, which is refused.
    while (slash != std::string_view::npos) {
      word.remove_prefix(slash + 1);
      slash = word.find('/');
      std::string_view option = word.substr(0, slash);
      if (equalsIgnoringCase(option, "w")) {
        wide = true;
      } else {
        return failure("Invalid switch - /" + shown(option));
      }
    }
  }
  if (!havePattern) {
    pattern = "*.*";
  }

  std::vector<DirEntry> matched;
  for (DirEntry& entry : directory.entries()) {
    if (matchesPattern(pattern, entry.name)) {
      matched.push_back(std::move(entry));
    }
  }
  // Names differing only in case fall back to their exact bytes; otherwise their order would be
  // left to std::sort, which isn't stable.
  std::sort(matched.begin(), matched.end(), [](const DirEntry& a, const DirEntry& b) {
    std::string ua = upperCopy(a.name);
    std::string ub = upperCopy(b.name);
    return ua != ub ? ua < ub : a.name < b.name;
  });

  Result result;
  result.out = " Directory of " + shown(directory.displayName()) + "\n\n";
  // No match is not an error: the message follows the heading on standard output and the status
  // stays 0.
  if (matched.empty()) {
    result.out += "File not found\n";
    return result;
  }
  result.out += wide ? formatWide(matched) : formatPlain(matched);
  std::uintmax_t bytes = 0;
  for (const DirEntry& entry : matched) {
    bytes += entry.size;
  }
  result.out += countLine(matched.size(), bytes);
  return result;
}

Directory currentDirectory() {
  Directory directory;
  directory.displayName = [] {
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
  };
  // Runs at each call, so the list shows the directory as it is then. If it can't be opened, the
  // list is empty.
  directory.entries = [] {
    std::vector<DirEntry> entries;
    std::error_code ec;
    // Only this one directory is opened; nothing below or above it.
    std::filesystem::directory_iterator it(".", ec);
    // increment with an error code doesn't throw; a failure ends the loop and keeps the entries
    // read so far.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
      const std::filesystem::directory_entry& item = *it;
      DirEntry entry;
      entry.name = item.path().filename().string();
      // Kept apart from ec, so that an entry whose details can't be read is still listed and
      // doesn't end the loop.
      std::error_code itemError;
      entry.directory = item.is_directory(itemError);
      if (!entry.directory && item.is_regular_file(itemError)) {
        std::uintmax_t size = item.file_size(itemError);
        // On failure file_size returns the largest value of its type, which would spoil the total.
        entry.size = itemError ? 0 : size;
      }
      auto when = item.last_write_time(itemError);
      entry.stamp = itemError ? "00-00-0000  00:00" : stampOf(when);
      entries.push_back(std::move(entry));
    }
    return entries;
  };
  return directory;
}

}  // namespace hscompare::dir
