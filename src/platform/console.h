// The console: screen output with a tracked column, and the keyboard.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hscompare {

// One key as the typing rules see it.
struct Key {
  enum class Kind {
    character,   // a key that produces a character (a control character only from redirected input)
    enter,       // ends the typed line
    backspace,   // Backspace, or the terminal's erase character: removes the last character
    left,        // the left-arrow key: same as Backspace
    escape,      // Esc alone, or the terminal's kill character: removes the whole line
    ignored,     // other cursor and function keys, and typed control characters: add nothing
    endOfInput,  // the keyboard has nothing more to give; ends the line like Enter
  };
  Kind kind = Kind::ignored;
  char ch = 0;  // the character, for Kind::character
};

class Console {
 public:
  virtual ~Console() = default;

  virtual void clearScreen() = 0;                 // output position to the top-left corner
  virtual void write(std::string_view text) = 0;  // from the output position; column grows
  virtual void lineBreak() = 0;                   // first column of the next line
  virtual void savePosition() = 0;                // remembers the output position
  virtual void restorePosition() = 0;             // puts the remembered position back
  // Erases the last `count` characters of the current line, moving the position back.
  virtual void eraseBack(std::size_t count) = 0;
  // Clears the current line from the output position to its end, where the console can, so that
  // what is written next is not read together with what stood there; the position stays.
  virtual void clearLineEnd() = 0;

  // Writes one line on standard error: the text, then a line break. When standard error shows
  // on the same terminal as the output and the output stands in mid-line, the line is ended
  // first, so that the text starts on a line of its own.
  virtual void writeErrorLine(std::string_view text) = 0;
  // True when the output goes to a terminal (a console window), not to a file or a pipe.
  [[nodiscard]] virtual bool outputIsTerminal() const = 0;

  // Characters written since the last line break, and the width of the screen.
  [[nodiscard]] virtual std::size_t column() const = 0;
  [[nodiscard]] virtual std::size_t width() const = 0;

  // True when the keyboard is a terminal on which the typing rules apply key by key.
  [[nodiscard]] virtual bool interactive() const = 0;
  // Interactive: the next key (blocks).
  virtual Key readKey() = 0;
  // Not interactive: the next input line without its line end, cut to maxBytes; nullopt when
  // the input has ended.
  virtual std::optional<std::string> readInputLine(std::size_t maxBytes) = 0;
};

}  // namespace hscompare
