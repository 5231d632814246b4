// A console for tests: fed with keys or input lines, recording everything written. Line breaks
// are recorded as "\n" and the other screen operations as markers: "<clear>", "<save>",
// "<restore>", "<erase N>" and, on a console whose output counts as a terminal, "<clear line
// end>" (the real consoles clear nothing in a file or a pipe; leaving the marker out there keeps
// what the tests of piped dialogs expect as it is).
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace hscompare::testing {

class FakeConsole : public Console {
 public:
  explicit FakeConsole(bool interactive = false, std::size_t width = 80)
      : interactive_(interactive), width_(width) {}

  // Everything written, with the markers above.
  std::string output;
  // Everything written on standard error.
  std::string errors;
  // Whether the output counts as a terminal.
  bool terminalOutput = false;
  // Keys for an interactive console; endOfInput once they run out.
  std::deque<Key> keys;
  // Lines for a console that is not interactive; the input ends once they run out.
  std::deque<std::string> inputLines;
  // The limit asked for by every readInputLine call.
  std::vector<std::size_t> lineLimits;
  // Called before every key or line is handed out (e.g. to look at the output so far).
  std::function<void()> beforeInput;

  // Queues one character key for each byte of text.
  void type(std::string_view text);
  void press(Key::Kind kind) { keys.push_back(Key{kind, 0}); }

  void clearScreen() override;
  void write(std::string_view text) override;
  void lineBreak() override;
  void savePosition() override;
  void restorePosition() override;
  void eraseBack(std::size_t count) override;
  void clearLineEnd() override;
  void writeErrorLine(std::string_view text) override;
  [[nodiscard]] bool outputIsTerminal() const override { return terminalOutput; }
  [[nodiscard]] std::size_t column() const override { return column_; }
  [[nodiscard]] std::size_t width() const override { return width_; }
  [[nodiscard]] bool interactive() const override { return interactive_; }
  Key readKey() override;
  std::optional<std::string> readInputLine(std::size_t maxBytes) override;

 private:
  bool interactive_;
  std::size_t width_;
  std::size_t column_ = 0;
  std::size_t savedColumn_ = 0;
};

}  // namespace hscompare::testing
