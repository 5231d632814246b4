// The console through the Windows console API. Text is taken and given as bytes of the ANSI
// code page, the one the file functions read names in; only at the console itself is it turned
// into the UTF-16 that the console shows and the keyboard produces.
#include "platform/win32/console_win32.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>
#include <string>

#include "common/exit_status.h"
#include "platform/platform.h"
#include "platform/win32/temporary_file_win32.h"
#include "platform/win32/windows_api.h"

namespace hscompare {

namespace win32 {

namespace {

// The status a process ends with when the operator breaks it off with Ctrl-C, as a shell
// reports a program ended by an interrupt.
constexpr UINT interruptedStatus = static_cast<UINT>(exitInterrupted);

// The console that Ctrl-C leaves: when its output stands in the middle of a line, the line is
// ended first, so that whatever the console shows next starts on a line of its own.
std::atomic<HANDLE> interruptedOutput{nullptr};
std::atomic<bool> outputMidLine{false};

[[noreturn]] void interrupted() {
  removeTemporaryFiles();
  HANDLE out = interruptedOutput.load();
  if (out != nullptr && outputMidLine.load()) {
    DWORD done = 0;
    WriteConsoleW(out, L"\r\n", 2, &done, nullptr);
  }
  ExitProcess(interruptedStatus);
}

BOOL WINAPI onControlEvent(DWORD event) {
  if (event == CTRL_C_EVENT) interrupted();
  // Ctrl-Break, closing the console, logging off: the system's own handling ends the process,
  // after the temporary file of a replacement has gone.
  removeTemporaryFiles();
  return FALSE;
}

bool isConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode) != 0;
}

}  // namespace

bool isConsoleHandle(void* h) {
  return isConsole(static_cast<HANDLE>(h));
}

namespace {

// Whether a UTF-16 unit from the keyboard adds a character to a typed line: control characters
// (Tab, Ctrl and a letter, DEL) add nothing.
bool addsCharacter(wchar_t unit) {
  return unit >= 0x20 && unit != 0x7F;
}

class Win32Console final : public Console {
 public:
  Win32Console(HANDLE in, HANDLE out)
      : in_(in), out_(out), inConsole_(isConsole(in)), outConsole_(isConsole(out)) {
    if (outConsole_) interruptedOutput.store(out_);
    // Ctrl-C reaches every program on the console, whether it reads keys from it or not.
    static const bool handlerInstalled = SetConsoleCtrlHandler(onControlEvent, TRUE) != 0;
    static_cast<void>(handlerInstalled);
  }

  void clearScreen() override {
    setColumn(0);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screenInfo(info)) return;
    const COORD home{0, 0};
    const auto cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', cells, home, &done);
    FillConsoleOutputAttribute(out_, info.wAttributes, cells, home, &done);
    SetConsoleCursorPosition(out_, home);
  }

  void write(std::string_view text) override {
    if (text.empty()) return;
    setColumn(column_ + text.size());
    if (!outConsole_) {
      writeBytes(out_, text);
      return;
    }
    writeConsoleText(out_, text);
  }

  void lineBreak() override {
    setColumn(0);
    if (outConsole_) {
      DWORD done = 0;
      WriteConsoleW(out_, L"\r\n", 2, &done, nullptr);
    } else {
      writeBytes(out_, "\r\n");
    }
  }

  void savePosition() override {
    savedColumn_ = column_;
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (screenInfo(info)) saved_ = info.dwCursorPosition;
  }

  void restorePosition() override {
    setColumn(savedColumn_);
    if (outConsole_ && saved_) SetConsoleCursorPosition(out_, *saved_);
  }

  void eraseBack(std::size_t count) override {
    count = std::min(count, column_);
    if (count == 0) return;
    setColumn(column_ - count);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screenInfo(info) || info.dwSize.X <= 0) return;
    // Positions counted along the buffer, so that a line wrapped at the right edge is followed
    // back onto the row above.
    const long rowWidth = info.dwSize.X;
    long at = info.dwCursorPosition.Y * rowWidth + info.dwCursorPosition.X;
    at = std::max(0L, at - static_cast<long>(count));
    const COORD from{static_cast<SHORT>(at % rowWidth), static_cast<SHORT>(at / rowWidth)};
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', static_cast<DWORD>(count), from, &done);
    SetConsoleCursorPosition(out_, from);
  }

  // The rest of the cursor's row, in the screen buffer's width, becomes blanks of the current
  // colours; the cursor stays.
  void clearLineEnd() override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!screenInfo(info) || info.dwSize.X <= info.dwCursorPosition.X) return;
    const auto cells = static_cast<DWORD>(info.dwSize.X - info.dwCursorPosition.X);
    DWORD done = 0;
    FillConsoleOutputCharacterW(out_, L' ', cells, info.dwCursorPosition, &done);
    FillConsoleOutputAttribute(out_, info.wAttributes, cells, info.dwCursorPosition, &done);
  }

  void writeErrorLine(std::string_view text) override {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    const bool errConsole = isConsole(err);
    if (column_ != 0 && outConsole_ && errConsole) lineBreak();
    const std::string line = std::string(text) + "\r\n";
    if (errConsole) {
      writeConsoleText(err, line);
      return;
    }
    writeBytes(err, line);
  }

  [[nodiscard]] bool outputIsTerminal() const override { return outConsole_; }

  [[nodiscard]] std::size_t column() const override { return column_; }

  [[nodiscard]] std::size_t width() const override {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (outConsole_ && GetConsoleScreenBufferInfo(out_, &info) && info.dwSize.X > 0) {
      return static_cast<std::size_t>(info.dwSize.X);
    }
    return 80;
  }

  [[nodiscard]] bool interactive() const override { return inConsole_; }

  Key readKey() override {
    while (pending_.empty()) {
      INPUT_RECORD record{};
      DWORD got = 0;
      if (!ReadConsoleInputW(in_, &record, 1, &got) || got == 0) {
        return Key{Key::Kind::endOfInput, 0};
      }
      if (record.EventType == KEY_EVENT) takeKeyEvent(record.Event.KeyEvent);
    }
    Key key = pending_.front();
    pending_.pop_front();
    return key;
  }

  std::optional<std::string> readInputLine(std::size_t maxBytes) override {
    std::string line;
    std::size_t length = 0;  // of the whole line, also the part beyond maxBytes
    for (;;) {
      if (inPos_ == inBuffer_.size() && !fillInput()) {
        if (length == 0) return std::nullopt;
        break;
      }
      const char c = inBuffer_[inPos_++];
      if (c == '\n') break;
      if (line.size() < maxBytes) line.push_back(c);
      ++length;
    }
    // A carriage return before the line feed (or at the end of the input) belongs to the line
    // end; when the line was longer than maxBytes it is already cut away.
    if (length <= maxBytes && !line.empty() && line.back() == '\r') line.pop_back();
    return line;
  }

 private:
  void setColumn(std::size_t column) {
    column_ = column;
    outputMidLine.store(column != 0);
  }

  bool screenInfo(CONSOLE_SCREEN_BUFFER_INFO& info) const {
    return outConsole_ && GetConsoleScreenBufferInfo(out_, &info) != 0;
  }

  // Text in the ANSI code page, shown on a console as the UTF-16 it stands for.
  static void writeConsoleText(HANDLE console, std::string_view text) {
    const int length = static_cast<int>(text.size());
    const int wide = MultiByteToWideChar(CP_ACP, 0, text.data(), length, nullptr, 0);
    if (wide <= 0) return;
    std::wstring converted(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.data(), length, converted.data(), wide);
    DWORD done = 0;
    WriteConsoleW(console, converted.data(), static_cast<DWORD>(converted.size()), &done, nullptr);
  }

  static void writeBytes(HANDLE handle, std::string_view bytes) {
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) return;
    while (!bytes.empty()) {
      DWORD done = 0;
      if (!WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr) ||
          done == 0) {
        return;  // nobody reads the output any more; the run goes on without it
      }
      bytes.remove_prefix(done);
    }
  }

  bool fillInput() {
    if (inEnded_) return false;
    inBuffer_.resize(4096);
    inPos_ = 0;
    DWORD got = 0;
    if (in_ == nullptr || in_ == INVALID_HANDLE_VALUE ||
        !ReadFile(in_, inBuffer_.data(), static_cast<DWORD>(inBuffer_.size()), &got, nullptr) ||
        got == 0) {
      inBuffer_.clear();
      inEnded_ = true;
      return false;
    }
    inBuffer_.resize(got);
    return true;
  }

  void pushCharacter(wchar_t unit) {
    wchar_t units[2] = {unit, 0};
    int count = 1;
    if (unit >= 0xD800 && unit < 0xDC00) {  // the first half of a pair: wait for the second
      highSurrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit < 0xE000 && highSurrogate_ != 0) {
      units[0] = highSurrogate_;
      units[1] = unit;
      count = 2;
    }
    highSurrogate_ = 0;
    char bytes[8];
    const int n =
        WideCharToMultiByte(CP_ACP, 0, units, count, bytes, sizeof bytes, nullptr, nullptr);
    for (int i = 0; i < n; ++i) pending_.push_back(Key{Key::Kind::character, bytes[i]});
  }

  void takeKeyEvent(const KEY_EVENT_RECORD& event) {
    const WORD key = event.wVirtualKeyCode;
    const wchar_t unit = event.uChar.UnicodeChar;
    if (!event.bKeyDown) {
      // A character typed as Alt and digits on the keypad arrives when Alt is let go.
      if (key == VK_MENU && addsCharacter(unit)) pushCharacter(unit);
      return;
    }
    if (unit == 3 && key == 'C') interrupted();  // Ctrl-C, when the console passes it on as a key
    const WORD repeat = std::max<WORD>(event.wRepeatCount, 1);
    for (WORD i = 0; i < repeat; ++i) {
      switch (key) {
        case VK_RETURN:
          pending_.push_back(Key{Key::Kind::enter, 0});
          break;
        case VK_BACK:
          pending_.push_back(Key{Key::Kind::backspace, 0});
          break;
        case VK_LEFT:
          pending_.push_back(Key{Key::Kind::left, 0});
          break;
        case VK_ESCAPE:
          pending_.push_back(Key{Key::Kind::escape, 0});
          break;
        case VK_SHIFT:
        case VK_CONTROL:
        case VK_MENU:
        case VK_CAPITAL:
        case VK_NUMLOCK:
        case VK_SCROLL:
        case VK_LWIN:
        case VK_RWIN:
          return;  // modifiers alone add nothing and are not keys of their own
        default:
          if (addsCharacter(unit)) {
            pushCharacter(unit);
          } else {
            pending_.push_back(Key{Key::Kind::ignored, 0});
          }
      }
    }
  }

  HANDLE in_;
  HANDLE out_;
  bool inConsole_;
  bool outConsole_;
  std::size_t column_ = 0;
  std::size_t savedColumn_ = 0;
  std::optional<COORD> saved_;
  std::deque<Key> pending_;
  wchar_t highSurrogate_ = 0;
  std::string inBuffer_;
  std::size_t inPos_ = 0;
  bool inEnded_ = false;
};

}  // namespace

std::unique_ptr<Console> makeConsoleOn(void* input, void* output) {
  return std::make_unique<Win32Console>(static_cast<HANDLE>(input), static_cast<HANDLE>(output));
}

}  // namespace win32

bool standardOutputIsTerminal() {
  return win32::isConsoleHandle(GetStdHandle(STD_OUTPUT_HANDLE));
}

bool standardErrorIsTerminal() {
  return win32::isConsoleHandle(GetStdHandle(STD_ERROR_HANDLE));
}

// Through the C library's streams, whose text mode gives each line feed its carriage return.
std::string writeToStandardStream(StandardStream stream, std::string_view text) {
  std::FILE* const to = stream == StandardStream::output ? stdout : stderr;
  if (std::fwrite(text.data(), 1, text.size(), to) == text.size() && std::fflush(to) == 0) {
    return {};
  }
  return std::strerror(errno);
}

std::unique_ptr<Console> makeSystemConsole() {
  return win32::makeConsoleOn(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE));
}

}  // namespace hscompare
