#include "platform/posix/console_posix.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <string_view>

#include "common/exit_status.h"
#include "platform/platform.h"
#include "platform/posix/signals_posix.h"
#include "platform/posix/system_error_posix.h"

namespace hscompare::posix {

namespace {

// A terminal that TERM calls dumb moves its cursor no other way than by the bytes of text, line
// breaks and backspaces.
bool isDumbTerminal(const char* terminalKind) {
  return terminalKind != nullptr && std::string_view(terminalKind) == "dumb";
}

bool namesTerminal(const char* terminalKind) {
  return terminalKind != nullptr && *terminalKind != '\0';
}

// Writes all of bytes to fd: again after an interruption, and after waiting when a non-blocking
// descriptor is full. Returns 0, or the error that ended the writing (ENOSPC for a write that
// took nothing).
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, -1);
    } else {
      return n < 0 ? errno : ENOSPC;
    }
  }
  return 0;
}

}  // namespace

PosixConsole::PosixConsole(int inputFd, int outputFd, int errorFd, const char* terminalKind)
    : in_(inputFd),
      out_(outputFd),
      err_(errorFd),
      inputIsTerminal_(::isatty(inputFd) == 1),
      outputIsTerminal_(::isatty(outputFd) == 1),
      cursorControl_(outputIsTerminal_ && !isDumbTerminal(terminalKind)),
      clearsLineEnd_(cursorControl_ && namesTerminal(terminalKind)) {
  // The terminal's mode as we find it, before anything else runs on it (the listing included):
  // whatever changes it during the run, this is what it gets back at the end.
  const int terminal = inputIsTerminal_ ? in_ : outputIsTerminal_ ? out_ : -1;
  if (terminal >= 0 && ::tcgetattr(terminal, &foundMode_) == 0) {
    keepsMode_ = true;
    keepTerminalMode(terminal, foundMode_);
  }
}

PosixConsole::~PosixConsole() {
  raw_ = false;
  if (keepsMode_) releaseTerminalMode();
}

namespace {

// True when both descriptors are the same terminal.
bool sameTerminal(int a, int b) {
  struct stat sa {};
  struct stat sb {};
  return ::isatty(a) == 1 && ::isatty(b) == 1 && ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 &&
         sa.st_rdev == sb.st_rdev;
}

}  // namespace

void PosixConsole::writeErrorLine(std::string_view text) {
  if (column_ != 0 && sameTerminal(out_, err_)) lineBreak();
  std::string line(text);
  line += '\n';
  output(err_, line);
}

void PosixConsole::output(std::string_view bytes) const {
  output(out_, bytes);
}

void PosixConsole::output(int fd, std::string_view bytes) {
  // A console that is gone leaves nowhere to tell about it.
  static_cast<void>(writeAll(fd, bytes));
}

void PosixConsole::track(std::string_view text) {
  const std::size_t lastBreak = text.find_last_of("\r\n");
  if (lastBreak == std::string_view::npos) {
    column_ += text.size();
  } else {
    column_ = text.size() - lastBreak - 1;
  }
}

void PosixConsole::clearScreen() {
  if (cursorControl_) output("\x1b[H\x1b[2J");
  column_ = 0;
}

void PosixConsole::write(std::string_view text) {
  output(text);
  track(text);
}

void PosixConsole::lineBreak() {
  // A carriage return first, so the line starts at the left whatever the terminal's output
  // processing is set to.
  output(outputIsTerminal_ ? "\r\n" : "\n");
  column_ = 0;
}

void PosixConsole::savePosition() {
  if (cursorControl_)
    output(
        "\x1b"
        "7");
  savedColumn_ = column_;
}

void PosixConsole::restorePosition() {
  if (cursorControl_)
    output(
        "\x1b"
        "8");
  column_ = savedColumn_;
}

void PosixConsole::clearLineEnd() {
  if (clearsLineEnd_) output("\x1b[K");
}

void PosixConsole::eraseBack(std::size_t count) {
  if (outputIsTerminal_) {
    std::string erase;
    erase.reserve(3 * count);
    for (std::size_t i = 0; i < count; ++i) erase += "\b \b";
    output(erase);
  }
  column_ -= std::min(count, column_);
}

std::size_t PosixConsole::width() const {
  winsize size{};
  if (::ioctl(out_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

int PosixConsole::peekByte(int timeoutMs) {
  if (start_ < end_) return static_cast<unsigned char>(buffer_[start_]);
  if (ended_) return endOfInput;
  start_ = end_ = 0;
  for (;;) {
    if (timeoutMs >= 0) {
      pollfd p{in_, POLLIN, 0};
      const int ready = ::poll(&p, 1, timeoutMs);
      if (ready == 0) return timedOut;
      if (ready < 0 && errno == EINTR) continue;
      // Ready, hung up or failed: read() tells which.
    }
    const ssize_t n = ::read(in_, buffer_.data(), buffer_.size());
    if (n > 0) {
      end_ = static_cast<std::size_t>(n);
      return static_cast<unsigned char>(buffer_[0]);
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (timeoutMs < 0) {
        pollfd p{in_, POLLIN, 0};
        ::poll(&p, 1, -1);
      }
      continue;
    }
    // The end of the input; a read failure (a terminal that hung up) ends it for good too.
    ended_ = true;
    return endOfInput;
  }
}

int PosixConsole::nextByte(int timeoutMs) {
  const int b = peekByte(timeoutMs);
  if (b >= 0) takeByte();
  return b;
}

void PosixConsole::enterRawMode() {
  if (raw_ || !keepsMode_ || !inputIsTerminal_) return;  // no mode: read the input as it is
  struct termios raw = foundMode_;
  raw.c_iflag &=
      ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  const ExitSignalBlock block;
  while (::tcsetattr(in_, TCSANOW, &raw) != 0 && errno == EINTR) {
  }
  raw_ = true;
}

void PosixConsole::leaveRawMode() {
  if (!raw_) return;
  raw_ = false;
  restoreTerminalMode();
}

void PosixConsole::interrupted() {
  leaveRawMode();
  if (outputIsTerminal_ && column_ != 0) output("\r\n");
  std::exit(exitInterrupted);
}

Key PosixConsole::readKey() {
  using Kind = Key::Kind;
  if (!inputIsTerminal_) {
    // Redirected input has no keys: each byte is one, a line end is Enter.
    const int b = nextByte(-1);
    if (b == endOfInput) return {Kind::endOfInput, 0};
    if (b == '\r' || b == '\n') return {Kind::enter, 0};
    return {Kind::character, static_cast<char>(b)};
  }

  enterRawMode();
  Key key;
  const int b = nextByte(-1);
  switch (b) {
    case endOfInput:
      key.kind = Kind::endOfInput;
      break;
    case '\r':
      key.kind = Kind::enter;
      if (peekByte(0) == '\n') takeByte();  // a pasted CR LF is one line end
      break;
    case '\n':
      key.kind = Kind::enter;
      break;
    case 3:
      interrupted();
    case 27:
      key = decodeEscape();
      break;
    default:
      key = terminalKey(b);
      break;
  }
  if (key.kind == Kind::enter || key.kind == Kind::endOfInput) leaveRawMode();
  return key;
}

// A byte typed on the terminal that is not Enter, Esc or Ctrl-C: the terminal's own erase
// character (and the two bytes Backspace keys send, DEL and Ctrl-H) is Backspace, its kill
// character (usually Ctrl-U) is Esc, any other control character (Tab included) adds nothing.
Key PosixConsole::terminalKey(int b) const {
  using Kind = Key::Kind;
  const auto isSet = [b](cc_t c) { return c != _POSIX_VDISABLE && b == c; };
  if (keepsMode_ && isSet(foundMode_.c_cc[VERASE])) return {Kind::backspace, 0};
  if (keepsMode_ && isSet(foundMode_.c_cc[VKILL])) return {Kind::escape, 0};
  if (b == 127 || b == '\b') return {Kind::backspace, 0};
  if (b < 0x20) return {Kind::ignored, 0};
  return {Kind::character, static_cast<char>(b)};
}

// After an ESC: Esc alone when nothing follows in time, the left-arrow key for ESC [ D and
// ESC O D, and any other sequence (cursor and function keys, with or without parameters, Alt
// with a key) taken whole and ignored.
Key PosixConsole::decodeEscape() {
  using Kind = Key::Kind;
  const int introducer = peekByte(escapeWaitMs);
  if (introducer < 0 || introducer == 27) return {Kind::escape, 0};
  takeByte();
  if (introducer != '[' && introducer != 'O') return {Kind::ignored, 0};

  bool withParameters = false;
  for (int length = 0; length < 32; ++length) {
    const int c = peekByte(escapeWaitMs);
    if (c < 0x20 || c > 0x7E) return {Kind::ignored, 0};  // cut short: keep what follows
    takeByte();
    if (introducer == '[' && length == 0 && c == '[') {
      // The Linux console's function keys: ESC [ [ and one letter.
      if (peekByte(escapeWaitMs) >= 0x20) takeByte();
      return {Kind::ignored, 0};
    }
    if (c <= 0x3F) {  // parameter and intermediate bytes
      withParameters = true;
      continue;
    }
    return {!withParameters && c == 'D' ? Kind::left : Kind::ignored, 0};
  }
  return {Kind::ignored, 0};
}

std::optional<std::string> PosixConsole::readInputLine(std::size_t maxBytes) {
  int b = nextByte(-1);
  if (b == endOfInput) return std::nullopt;
  std::string line;
  std::size_t length = 0;  // of the whole line, kept or not
  int last = -1;
  while (b != endOfInput && b != '\n') {
    if (line.size() < maxBytes) line.push_back(static_cast<char>(b));
    ++length;
    last = b;
    b = nextByte(-1);
  }
  if (last == '\r') line.resize(std::min(line.size(), length - 1));
  return line;
}

}  // namespace hscompare::posix

namespace hscompare {

std::unique_ptr<Console> makeSystemConsole() {
  return std::make_unique<posix::PosixConsole>(STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO,
                                               std::getenv("TERM"));
}

bool standardOutputIsTerminal() {
  return ::isatty(STDOUT_FILENO) == 1;
}

bool standardErrorIsTerminal() {
  return ::isatty(STDERR_FILENO) == 1;
}

std::string writeToStandardStream(StandardStream stream, std::string_view text) {
  const int fd = stream == StandardStream::output ? STDOUT_FILENO : STDERR_FILENO;
  const int error = posix::writeAll(fd, text);
  return error == 0 ? std::string() : posix::systemReason(error);
}

}  // namespace hscompare
