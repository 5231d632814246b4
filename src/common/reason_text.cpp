/*
 * Makes names and outside texts fit for a single line, with isControlByte as the one test of what
 * must not appear raw. quotedName and shownText turn to shellEscaped only when holdsControlBytes
 * finds such a byte, which keeps it readable as an escape; oneLineMessage and oneSafeLine
 * overwrite it instead.
 */
#include "common/reason_text.h"

#include <algorithm>

namespace hscompare {

namespace {

bool isControlByte(char c) {
  // Where char is signed, bytes from 0x80 on are negative and would pass for control bytes without
  // this cast.
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

// The escape of a control byte inside $'...', after its backslash.
std::string escapeOf(char c) {
  switch (c) {
    case '\0':
      return "0";
    case '\a':
      return "a";
    case '\b':
      return "b";
    case '\t':
      return "t";
    case '\n':
      return "n";
    case '\v':
      return "v";
    case '\f':
      return "f";
    case '\r':
      return "r";
    default:
      break;
  }
  const auto byte = static_cast<unsigned char>(c);
  // Three octal digits, highest first: DEL, 0x7F, gives 1, 7, 7.
  return {static_cast<char>('0' + (byte >> 6)), static_cast<char>('0' + ((byte >> 3) & 7)),
          static_cast<char>('0' + (byte & 7))};
}

}  // namespace

bool holdsControlBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), isControlByte);
}

std::string shellEscaped(std::string_view text) {
  std::string quoted = "'";
  // Keeps a run of control bytes in one $'...': a, tab, line feed, b becomes 'a'$'\t\n''b'.
  bool escaping = false;  // inside $'...'
  for (const char c : text) {
    if (isControlByte(c)) {
      if (!escaping) quoted += "'$'";  // the apostrophes end, $'...' begins
      escaping = true;
      quoted += '\\';
      quoted += escapeOf(c);
    } else if (c == '\'') {
      quoted += "'\\''";  // ends the quotes (plain or $'...'), the apostrophe, quotes again
      escaping = false;
    } else {
      if (escaping) quoted += "''";  // $'...' ends, the apostrophes begin again
      escaping = false;
      quoted += c;
    }
  }
  // One apostrophe closes either form of quotes; an empty text gives ''.
  quoted += '\'';
  return quoted;
}

std::string quotedName(std::string_view name) {
  if (holdsControlBytes(name)) return shellEscaped(name);
  std::string quoted = "'";
  quoted += name;
  quoted += '\'';
  return quoted;
}

std::string shownText(std::string_view text) {
  return holdsControlBytes(text) ? shellEscaped(text) : std::string(text);
}

std::string oneLineMessage(std::string_view message) {
  const std::size_t end = message.find_last_not_of(" \t\r\n");
  // A message of blanks and line ends alone finds no last character and becomes empty.
  std::string line(message.substr(0, end == std::string_view::npos ? 0 : end + 1));
  std::replace_if(line.begin(), line.end(), isControlByte, ' ');
  return line;
}

std::string oneSafeLine(std::string_view line) {
  std::string safe(line);
  std::replace_if(safe.begin(), safe.end(), isControlByte, '?');
  return safe;
}

}  // namespace hscompare
