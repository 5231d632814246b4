// The POSIX console over pseudo-terminals, pipes and files.
#include "platform/posix/console_posix.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using posix::PosixConsole;
using testing::startInChild;
using testing::waitForChild;
using Kind = Key::Kind;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Everything that arrives on fd until nothing more comes for a moment.
std::string drain(int fd, int quietMs = 100) {
  std::string got;
  char buffer[4096];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, quietMs) <= 0) return got;
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) return got;
    got.append(buffer, static_cast<std::size_t>(n));
  }
}

bool sameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc);
}

termios modeOf(int fd) {
  termios mode{};
  EXPECT_EQ(::tcgetattr(fd, &mode), 0);
  return mode;
}

bool isRaw(const termios& mode) {
  return (mode.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 &&
         (mode.c_iflag & (ICRNL | IXON)) == 0;
}

// Waits until the terminal has been put into raw mode, for at most a few seconds.
bool waitForRaw(int fd) {
  for (int i = 0; i < 500; ++i) {
    termios mode{};
    if (::tcgetattr(fd, &mode) == 0 && isRaw(mode)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::string describe(const Key& key) {
  switch (key.kind) {
    case Kind::character:
      return "character " + std::to_string(static_cast<unsigned char>(key.ch));
    case Kind::enter:
      return "enter";
    case Kind::backspace:
      return "backspace";
    case Kind::left:
      return "left";
    case Kind::escape:
      return "escape";
    case Kind::ignored:
      return "ignored";
    case Kind::endOfInput:
      return "endOfInput";
  }
  return "?";
}

// A pseudo-terminal; the console works on the slave side, the test types and reads on the
// master side.
class PtyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    initial = modeOf(slave);
  }
  void TearDown() override {
    ::close(master);
    ::close(slave);
  }
  // Receive bytes as the console's raw mode would, so that they can be typed ahead.
  void makeSlaveRaw() {
    termios raw = initial;
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);
  }
  int master = -1;
  int slave = -1;
  termios initial{};
};

TEST_F(PtyTest, KeysAreDecodedFromTheBytesOfTheTerminal) {
  makeSlaveRaw();
  PosixConsole console(slave, slave);
  ASSERT_TRUE(console.interactive());
  struct Case {
    const char* bytes;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"a", {"character 97"}},
      {"\t", {"ignored"}},  // control characters add nothing to the line
      {"\x01", {"ignored"}},
      {"\x1a", {"ignored"}},  // Ctrl-Z: no signal keys in raw mode, and not a character
      {"\x1f", {"ignored"}},
      {" ", {"character 32"}},
      {"\xe9", {"character 233"}},
      {"\r", {"enter"}},
      {"\n", {"enter"}},
      {"\r\n", {"enter"}},  // pasted line end
      {"\n\n", {"enter", "enter"}},
      {"\x7f", {"backspace"}},
      {"\b", {"backspace"}},
      {"\x1b[D", {"left"}},
      {"\x1bOD", {"left"}},
      {"\x1b", {"escape"}},  // nothing follows within the wait
      {"\x1b\x1b[D", {"escape", "left"}},
      {"\x1b[A", {"ignored"}},
      {"\x1b[C", {"ignored"}},
      {"\x1b[1;5D", {"ignored"}},  // Ctrl with the left arrow
      {"\x1b[15~", {"ignored"}},   // F5
      {"\x1bOP", {"ignored"}},     // F1
      {"\x1b[[A", {"ignored"}},    // F1 of the Linux console
      {"\x1bx", {"ignored"}},      // Alt with a key
      {"ab\x1b[Dc", {"character 97", "character 98", "left", "character 99"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    writeAll(master, c.bytes);
    for (const std::string& expected : c.keys) EXPECT_EQ(describe(console.readKey()), expected);
    // Nothing of the sequence is left over for the next key.
    writeAll(master, "z");
    EXPECT_EQ(describe(console.readKey()), "character 122");
  }
}

// The terminal's own erase and kill characters, as stty sets them, edit the line.
TEST_F(PtyTest, TheTerminalsEraseAndKillCharactersAreBackspaceAndEsc) {
  struct Case {
    cc_t erase;
    cc_t kill;
    const char* bytes;
    std::vector<std::string> keys;
  };
  const cc_t off = _POSIX_VDISABLE;
  const std::vector<Case> cases = {
      {0x7f, 0x15, "\x7f\x15", {"backspace", "escape"}},  // Debian's defaults
      {0x08, 0x15, "\b\x7f", {"backspace", "backspace"}},
      {0x17, 0x18, "\x17\x18\x15", {"backspace", "escape", "ignored"}},  // stty erase ^W kill ^X
      {'#', '@', "#@", {"backspace", "escape"}},                         // the old printing ones
      {0x7f, off, "\x15", {"ignored"}},                                  // no kill character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
    // Raw already, as the console would make it, so that the line discipline does not apply
    // the characters itself to the keys typed ahead.
    termios mode = initial;
    ::cfmakeraw(&mode);
    mode.c_cc[VERASE] = c.erase;
    mode.c_cc[VKILL] = c.kill;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &mode), 0);
    {
      PosixConsole console(slave, slave);  // takes the mode it finds
      writeAll(master, c.bytes);
      for (const std::string& expected : c.keys) EXPECT_EQ(describe(console.readKey()), expected);
      writeAll(master, "\r");
      EXPECT_EQ(describe(console.readKey()), "enter");
    }
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &initial), 0);
  }
}

TEST_F(PtyTest, EndOfInputWhenTheOtherSideCloses) {
  makeSlaveRaw();
  PosixConsole console(slave, slave);
  writeAll(master, "q");
  EXPECT_EQ(describe(console.readKey()), "character 113");
  ::close(master);
  master = ::open("/dev/null", O_RDONLY);  // for TearDown
  EXPECT_EQ(describe(console.readKey()), "endOfInput");
  EXPECT_EQ(describe(console.readKey()), "endOfInput");
}

TEST_F(PtyTest, RawModeLastsWhileALineIsTypedAndIsPutBackAtItsEnd) {
  ASSERT_FALSE(isRaw(initial));
  PosixConsole console(slave, slave);
  termios whileReading{};
  std::thread typist([&] {
    if (waitForRaw(slave)) whileReading = modeOf(slave);
    writeAll(master, "a");
  });
  const Key first = console.readKey();
  typist.join();
  EXPECT_EQ(describe(first), "character 97");
  EXPECT_TRUE(isRaw(whileReading));
  EXPECT_EQ(whileReading.c_oflag, initial.c_oflag) << "output processing is left alone";
  EXPECT_TRUE(isRaw(modeOf(slave))) << "still inside the typed line";

  writeAll(master, "\x7f\r");  // cooked mode would have taken the DEL itself
  EXPECT_EQ(describe(console.readKey()), "backspace");
  EXPECT_EQ(describe(console.readKey()), "enter");
  EXPECT_TRUE(sameMode(modeOf(slave), initial));
  EXPECT_EQ(drain(master, 20), "") << "no echo from the terminal itself";
}

TEST_F(PtyTest, DestroyingTheConsoleInsideALinePutsTheModeBack) {
  {
    PosixConsole console(slave, slave);
    std::thread typist([&] {
      waitForRaw(slave);
      writeAll(master, "b");
    });
    const Key key = console.readKey();
    typist.join();
    EXPECT_EQ(describe(key), "character 98");
    EXPECT_TRUE(isRaw(modeOf(slave)));
  }
  EXPECT_TRUE(sameMode(modeOf(slave), initial));
}

TEST_F(PtyTest, CtrlCEndsTheProcessWithStatus130AndTheModePutBack) {
  const pid_t child = startInChild([&] {
    PosixConsole console(slave, slave);
    console.write("abc");
    console.readKey();
    return 1;
  });
  ASSERT_TRUE(waitForRaw(slave));
  writeAll(master, "\x03");
  const int status = waitForChild(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 130);
  EXPECT_TRUE(sameMode(modeOf(slave), initial));
  // The shell's prompt starts on a line of its own (the terminal makes CR LF of the LF).
  EXPECT_EQ(drain(master), "abc\r\r\n");
}

TEST_F(PtyTest, ATerminatingSignalPutsTheModeBackAndTakesItsCourse) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(signalNumber);
    const pid_t child = startInChild([&] {
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      PosixConsole console(slave, slave);
      console.readKey();
      return 1;
    });
    ASSERT_TRUE(waitForRaw(slave));
    ::kill(child, signalNumber);
    const int status = waitForChild(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signalNumber);
    EXPECT_TRUE(sameMode(modeOf(slave), initial));
  }
}

TEST_F(PtyTest, AnIgnoredSignalStaysIgnored) {
  const pid_t child = startInChild([&] {
    std::signal(SIGHUP, SIG_IGN);
    PosixConsole console(slave, slave);
    return console.readKey().kind == Kind::enter ? 7 : 1;
  });
  ASSERT_TRUE(waitForRaw(slave));
  ::kill(child, SIGHUP);
  writeAll(master, "\r");
  const int status = waitForChild(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 7);
}

TEST_F(PtyTest, ExitInsideALinePutsTheModeBack) {
  const pid_t child = startInChild([&] {
    // The console is never destroyed: exit() leaves it behind.
    auto* console = new PosixConsole(slave, slave);
    console->readKey();
    std::exit(5);
    return 1;
  });
  ASSERT_TRUE(waitForRaw(slave));
  writeAll(master, "a");
  const int status = waitForChild(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 5);
  EXPECT_TRUE(sameMode(modeOf(slave), initial));
}

TEST_F(PtyTest, ControlSequencesAndTheTrackedColumnOnATerminal) {
  makeSlaveRaw();  // no output processing: the bytes arrive as written
  PosixConsole console(slave, slave);
  console.clearScreen();
  EXPECT_EQ(console.column(), 0U);
  console.write("abc");
  console.savePosition();
  console.write("de");
  EXPECT_EQ(console.column(), 5U);
  console.restorePosition();
  EXPECT_EQ(console.column(), 3U);
  console.eraseBack(2);
  EXPECT_EQ(console.column(), 1U);
  console.lineBreak();
  EXPECT_EQ(console.column(), 0U);
  EXPECT_EQ(drain(master),
            "\x1b[H\x1b[2Jabc\x1b"
            "7de\x1b"
            "8\b \b\b \b\r\n");
}

// TERM decides which sequences a terminal gets: all of them for a terminal it names, none but
// the backspaces of an erase for a dumb one, and without TERM all but the newer ESC [K.
TEST_F(PtyTest, TheTerminalsKindDecidesWhichControlSequencesAreWritten) {
  makeSlaveRaw();
  struct Case {
    const char* term;
    std::string bytes;
  };
  const Case cases[] = {
      {"xterm",
       "\x1b[H\x1b[2J\x1b"
       "7ab\x1b"
       "8\x1b[KQ? \b \b\r\n"},
      {"screen",
       "\x1b[H\x1b[2J\x1b"
       "7ab\x1b"
       "8\x1b[KQ? \b \b\r\n"},
      {"dumb", "abQ? \b \b\r\n"},
      {nullptr,
       "\x1b[H\x1b[2J\x1b"
       "7ab\x1b"
       "8Q? \b \b\r\n"},
      {"",
       "\x1b[H\x1b[2J\x1b"
       "7ab\x1b"
       "8Q? \b \b\r\n"},
  };
  for (const Case& c : cases) {
    {
      PosixConsole console(slave, slave, STDERR_FILENO, c.term);
      console.clearScreen();
      console.savePosition();
      console.write("ab");
      console.restorePosition();
      console.clearLineEnd();
      console.write("Q? ");
      EXPECT_EQ(console.column(), 3U);
      console.eraseBack(1);
      console.lineBreak();
    }
    EXPECT_EQ(drain(master), c.bytes) << "TERM=" << (c.term == nullptr ? "(unset)" : c.term);
  }
}

TEST_F(PtyTest, WidthComesFromTheTerminal) {
  PosixConsole console(slave, slave);
  winsize size{};
  size.ws_row = 50;
  size.ws_col = 132;
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(console.width(), 132U);
  size.ws_col = 0;  // unknown
  ASSERT_EQ(::ioctl(master, TIOCSWINSZ, &size), 0);
  EXPECT_EQ(console.width(), 80U);
}

// --- redirected input and output ---

class Pipe {
 public:
  Pipe() { EXPECT_EQ(::pipe(fds_), 0); }
  ~Pipe() {
    closeWriteEnd();
    ::close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  [[nodiscard]] int readEnd() const { return fds_[0]; }
  [[nodiscard]] int writeEnd() const { return fds_[1]; }
  void closeWriteEnd() {
    if (fds_[1] >= 0) ::close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

TEST(PosixConsoleStreams, NoControlSequencesWhenTheOutputIsNotATerminal) {
  Pipe out;
  Pipe in;
  {
    PosixConsole console(in.readEnd(), out.writeEnd(), STDERR_FILENO, "xterm");
    EXPECT_FALSE(console.interactive());
    console.clearScreen();
    console.clearLineEnd();
    console.write("abc");
    console.savePosition();
    console.write("de");
    console.restorePosition();
    EXPECT_EQ(console.column(), 3U);
    console.eraseBack(2);
    EXPECT_EQ(console.column(), 1U);
    console.eraseBack(5);
    EXPECT_EQ(console.column(), 0U);
    console.write("xy");
    console.lineBreak();
    EXPECT_EQ(console.column(), 0U);
    console.write("1\n23");
    EXPECT_EQ(console.column(), 2U);
    console.write("4\r");
    EXPECT_EQ(console.column(), 0U);
    EXPECT_EQ(console.width(), 80U);
  }
  out.closeWriteEnd();
  EXPECT_EQ(drain(out.readEnd()), "abcdexy\n1\n234\r");
}

std::vector<std::optional<std::string>> linesOf(int fd, std::size_t count) {
  PosixConsole console(fd, STDERR_FILENO);
  std::vector<std::optional<std::string>> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(console.readInputLine(255));
  return lines;
}

TEST(PosixConsoleStreams, InputLinesFromAPipe) {
  using Lines = std::vector<std::optional<std::string>>;
  const std::string x255(255, 'x');
  const std::string x300(300, 'x');
  struct Case {
    std::string input;
    Lines lines;  // then the end of the input
  };
  const Case cases[] = {
      {"", {}},
      {"abc\n", {"abc"}},
      {"abc\r\n", {"abc"}},
      {"abc", {"abc"}},
      {"abc\r", {"abc"}},
      {"\n", {""}},
      {"\r\n\r\n", {"", ""}},
      {"\r", {""}},
      {"one\ntwo\r\nthree", {"one", "two", "three"}},
      {"a\rb\n", {"a\rb"}},      // a carriage return inside the line stays
      {"abc\r\r\n", {"abc\r"}},  // only one is dropped
      {" 2, 3\t\n", {" 2, 3\t"}},
      {x300 + "\nnext\n", {x255, "next"}},
      {x255 + "\r\n", {x255}},
      {std::string(254, 'x') + "\r\n", {std::string(254, 'x')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.input));
    Pipe in;
    writeAll(in.writeEnd(), c.input);
    in.closeWriteEnd();
    Lines expected = c.lines;
    expected.push_back(std::nullopt);
    expected.push_back(std::nullopt);  // and stays ended
    EXPECT_EQ(linesOf(in.readEnd(), expected.size()), expected);
  }
}

TEST(PosixConsoleStreams, InputLinesAcrossManyReads) {
  testing::ScopedTempDir dir;
  std::string input;
  std::vector<std::optional<std::string>> expected;
  for (std::size_t i = 0; i < 400; ++i) {
    std::string line(i % 300, static_cast<char>('a' + i % 26));
    input += line + (i % 2 == 0 ? "\r\n" : "\n");
    line.resize(std::min<std::size_t>(line.size(), 255));
    expected.emplace_back(line);
  }
  expected.emplace_back(std::nullopt);
  testing::writeFileBytes(dir.path() / "input", input);
  const int fd = ::open((dir.path() / "input").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(linesOf(fd, expected.size()), expected);
  ::close(fd);
}

}  // namespace
}  // namespace hscompare
