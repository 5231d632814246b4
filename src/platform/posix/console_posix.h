// The console on a POSIX system: a terminal, or plain streams when input or output is redirected.
//
// Output is written unbuffered, so nothing waits in a buffer when the program blocks for a key,
// starts another program or ends. The tracked column counts the bytes written since the last
// line break; a carriage return or line feed inside written text starts the count again. Tabs and
// other control characters count as one column each.
//
// When the output is a terminal, clearScreen writes ESC [H ESC [2J, savePosition ESC 7,
// restorePosition ESC 8, clearLineEnd ESC [K and eraseBack "\b \b" per character, with two
// exceptions that follow TERM, the terminal's kind: a "dumb" terminal knows none of these
// sequences and gets none (only "\b \b", text and line breaks), and without TERM (unset or
// empty) clearLineEnd writes nothing, as before it was known, while the others are written. No
// terminal description is looked up. When the output is not a terminal, only texts and line
// breaks ("\n") are written; the column is tracked (and saved and restored) all the same.
//
// The mode of the terminal (the input's, else the output's) is saved when the console is made,
// before anything else of the run has started, and put back when the console is destroyed, at
// exit and when SIGINT, SIGTERM, SIGHUP, SIGQUIT or SIGPIPE arrives (the signal then takes its
// usual course): a program started in between that changes the mode can't leave it changed.
// When the input is a terminal, readKey puts it into raw mode (no echo, no line editing of its
// own, no signal keys), made from the saved mode, and keeps it there while a line is typed; the
// saved mode is put back when a key ends the line (Enter, end of input). Ctrl-C (byte 3) typed
// in raw mode ends the process with exit status 130, the terminal restored. The terminal's own
// erase character (VERASE of the saved mode) acts as Backspace, as do DEL and Ctrl-H, and its
// kill character (VKILL, usually Ctrl-U) as Esc; every other control character, Tab included,
// adds nothing to the line. Only one console at a time may hold a terminal.
//
// When the input is not a terminal, readInputLine takes one line at a time: a line ends at a
// line feed or at the end of the input; one carriage return right before that end is dropped;
// bytes past maxBytes are read and dropped.
#pragma once

#include <termios.h>

#include <array>
#include <cstddef>

#include "platform/console.h"

namespace hscompare::posix {

class PosixConsole final : public Console {
 public:
  // A console reading from inputFd and writing to outputFd, with errorFd as its standard error;
  // the descriptors stay open after it. `terminalKind` is TERM's value, nullptr when it is unset.
  PosixConsole(int inputFd, int outputFd, int errorFd = 2, const char* terminalKind = nullptr);
  ~PosixConsole() override;
  PosixConsole(const PosixConsole&) = delete;
  PosixConsole& operator=(const PosixConsole&) = delete;

  void clearScreen() override;
  void write(std::string_view text) override;
  void lineBreak() override;
  void savePosition() override;
  void restorePosition() override;
  void eraseBack(std::size_t count) override;
  void clearLineEnd() override;
  void writeErrorLine(std::string_view text) override;
  [[nodiscard]] bool outputIsTerminal() const override { return outputIsTerminal_; }

  [[nodiscard]] std::size_t column() const override { return column_; }
  [[nodiscard]] std::size_t width() const override;

  [[nodiscard]] bool interactive() const override { return inputIsTerminal_; }
  Key readKey() override;
  std::optional<std::string> readInputLine(std::size_t maxBytes) override;

  // How long readKey waits for the rest of an escape sequence before it takes Esc alone.
  static constexpr int escapeWaitMs = 50;

 private:
  static constexpr int endOfInput = -1;
  static constexpr int timedOut = -2;

  // The next input byte without taking it: a byte, endOfInput, or timedOut when nothing
  // arrives within timeoutMs (a negative timeout waits for ever).
  int peekByte(int timeoutMs);
  void takeByte() { ++start_; }
  int nextByte(int timeoutMs);

  Key decodeEscape();
  [[nodiscard]] Key terminalKey(int b) const;
  void enterRawMode();
  void leaveRawMode();
  [[noreturn]] void interrupted();
  void output(std::string_view bytes) const;
  static void output(int fd, std::string_view bytes);
  void track(std::string_view text);

  int in_;
  int out_;
  int err_;
  bool inputIsTerminal_;
  bool outputIsTerminal_;
  bool cursorControl_;  // the terminal takes the sequences of clearScreen and the position
  bool clearsLineEnd_;  // the terminal is known to take ESC [K
  bool raw_ = false;
  bool keepsMode_ = false;  // foundMode_ holds the terminal's mode from before the run
  termios foundMode_{};
  std::size_t column_ = 0;
  std::size_t savedColumn_ = 0;

  std::array<char, 4096> buffer_{};
  std::size_t start_ = 0;  // next unread byte in buffer_
  std::size_t end_ = 0;    // end of the bytes read into buffer_
  bool ended_ = false;     // the input has ended (or failed for good)
};

}  // namespace hscompare::posix
