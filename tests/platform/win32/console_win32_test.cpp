// The console when standard input and output are pipes: answers line by line, and output
// without any screen control.
#include "platform/win32/console_win32.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/windows_api.h"

namespace hscompare {
namespace {

// An anonymous pipe; either end can be closed early.
struct Pipe {
  Pipe() {
    // The buffer asks for 1 MiB (1 << 20 bytes) because each test writes its whole input before
    // anything reads it, on one thread: a write that found the pipe full would block for good. On
    // failure both handles are null, so the destructor closes nothing.
    if (!CreatePipe(&read, &write, nullptr, 1 << 20)) read = write = nullptr;
  }
  ~Pipe() {
    closeWrite();
    if (read) CloseHandle(read);
  }
  // A copy would close the same two handles a second time.
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  void put(const std::string& bytes) {
    DWORD done = 0;
    WriteFile(write, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
  }
  void closeWrite() {
    if (write) CloseHandle(write);
    // Null marks the end as closed, so an early close, drain() and the destructor can follow one
    // another.
    write = nullptr;
  }
  std::string drain() {
    // While a write handle is open, ReadFile on an empty pipe waits. Once it is closed, the loop
    // gets the remaining bytes and then a failed read, which ends it.
    closeWrite();
    std::string all;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(read, buffer, sizeof buffer, &got, nullptr) && got > 0) all.append(buffer, got);
    return all;
  }
  HANDLE read = nullptr;
  HANDLE write = nullptr;
};

// Every line the console gives for the piped input, until it reports the end.
std::vector<std::string> linesOf(const std::string& input, std::size_t maxBytes = 255) {
  Pipe in;
  Pipe out;
  in.put(input);
  in.closeWrite();
  // The console works on handles the pipes own. Declared after them, it is destroyed before they
  // close.
  auto console = win32::makeConsoleOn(in.read, out.write);
  EXPECT_FALSE(console->interactive());
  std::vector<std::string> lines;
  while (auto line = console->readInputLine(maxBytes)) {
    lines.push_back(*line);
    if (lines.size() > 100000) break;  // never ends: fail, not hang
  }
  EXPECT_EQ(console->readInputLine(maxBytes), std::nullopt);  // the end stays the end
  return lines;
}

using Lines = std::vector<std::string>;

TEST(Win32PipedConsole, TakesOneAnswerPerLine) {
  struct Case {
    const char* what;
    std::string input;
    Lines expected;
  };
  // At most one carriage return goes with each line end: "\r\r\n" gives "\r".
  const Case cases[] = {
      {"line feeds", "NODELIST.351\n2\nreport.txt\n", {"NODELIST.351", "2", "report.txt"}},
      {"carriage return before line feed", "a\r\nb\r\n", {"a", "b"}},
      {"last line without line end", "a\nlast", {"a", "last"}},
      {"carriage return at the very end", "a\nb\r", {"a", "b"}},
      {"a lone carriage return is kept", "a\rb\n\r\r\n", {"a\rb", "\r"}},
      {"empty lines are empty answers", "\n\r\n\n", {"", "", ""}},
      {"blanks and quotes are kept", "  \"x, y\" , z \t\n", {"  \"x, y\" , z \t"}},
      {"no input at all", "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(linesOf(c.input), c.expected);
  }
}

TEST(Win32PipedConsole, KeepsTheFirstBytesOfALongLineAndDropsTheRest) {
  const std::string longLine = std::string(255, 'a') + std::string(5000, 'b');
  EXPECT_EQ(linesOf(longLine + "\r\nnext\n"), (Lines{std::string(255, 'a'), "next"}));
  // The carriage return of the line end never counts among the bytes kept.
  EXPECT_EQ(linesOf(std::string(255, 'c') + "\r\n"), (Lines{std::string(255, 'c')}));
  // Here 254 bytes and the carriage return exactly fill the limit of 255, yet the return must
  // still go.
  EXPECT_EQ(linesOf(std::string(254, 'c') + "\r\n"), (Lines{std::string(254, 'c')}));
  EXPECT_EQ(linesOf("abcdef\r\n", 3), (Lines{"abc"}));
}

TEST(Win32PipedConsole, ReadsLinesAcrossBufferRefills) {
  std::string input;
  Lines expected;
  for (int i = 0; i < 2000; ++i) {
    expected.push_back("line " + std::to_string(i));
    input += expected.back() + "\r\n";
  }
  // The input is 20,890 bytes in lines of 8 to 11, so lines straddle the edges of a smaller read
  // buffer.
  EXPECT_EQ(linesOf(input), expected);
}

TEST(Win32PipedConsole, OutputToAPipeCarriesTextAndLineBreaksOnly) {
  Pipe in;
  Pipe out;
  in.closeWrite();
  auto console = win32::makeConsoleOn(in.read, out.write);
  console->clearScreen();
  console->savePosition();
  console->write("Enter Output Filename");
  console->write("? ");
  EXPECT_EQ(console->column(), 23U);
  // Only the column moves back, 23 - 2 = 21; the "? " already sent stays in the pipe, as the
  // drained text shows.
  console->eraseBack(2);
  EXPECT_EQ(console->column(), 21U);
  // The position was saved at column 0, before any text.
  console->restorePosition();
  EXPECT_EQ(console->column(), 0U);
  console->write("abc");
  console->lineBreak();
  EXPECT_EQ(console->column(), 0U);
  EXPECT_EQ(console->width(), 80U);
  EXPECT_EQ(out.drain(), "Enter Output Filename? abc\r\n");
}

}  // namespace
}  // namespace hscompare
