/*
 * Plays a console from queues: screen calls add text or markers to one string while a column
 * follows them in bytes, and reads take from the front of the queued keys or lines.
 */
#include "fake_console.h"

#include <algorithm>

namespace hscompare::testing {

void FakeConsole::type(std::string_view text) {
  for (char ch : text) keys.push_back(Key{Key::Kind::character, ch});
}

void FakeConsole::clearScreen() {
  output += "<clear>";
  column_ = 0;
}

void FakeConsole::write(std::string_view text) {
  output += text;
  column_ += text.size();
}

void FakeConsole::lineBreak() {
  output += "\n";
  column_ = 0;
}

void FakeConsole::savePosition() {
  output += "<save>";
  savedColumn_ = column_;
}

void FakeConsole::restorePosition() {
  output += "<restore>";
  column_ = savedColumn_;
}

void FakeConsole::eraseBack(std::size_t count) {
  output += "<erase " + std::to_string(count) + ">";
  // Stops at column 0: erasing 5 at column 3 moves back 3, where a plain subtraction would wrap
  // the unsigned column.
  column_ -= std::min(count, column_);
}

void FakeConsole::clearLineEnd() {
  if (terminalOutput) output += "<clear line end>";
}

void FakeConsole::writeErrorLine(std::string_view text) {
  errors += text;
  errors += "\n";
}

Key FakeConsole::readKey() {
  if (beforeInput) beforeInput();
  if (keys.empty()) return Key{Key::Kind::endOfInput, 0};
  Key key = keys.front();
  keys.pop_front();
  return key;
}

std::optional<std::string> FakeConsole::readInputLine(std::size_t maxBytes) {
  if (beforeInput) beforeInput();
  lineLimits.push_back(maxBytes);
  if (inputLines.empty()) return std::nullopt;
  std::string line = std::move(inputLines.front());
  inputLines.pop_front();
  // Bytes past the limit are dropped, not kept for the next call.
  if (line.size() > maxBytes) line.resize(maxBytes);
  return line;
}

}  // namespace hscompare::testing
