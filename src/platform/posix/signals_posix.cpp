#include "platform/posix/signals_posix.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>

namespace hscompare::posix {
namespace {

constexpr int exitSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE};
constexpr std::size_t exitSignalCount = std::size(exitSignals);

// What the handler reads. Changed only while the run-ending signals are held back.
struct sigaction previousExitActions[exitSignalCount];
volatile std::sig_atomic_t exitHandlerInstalled[exitSignalCount] = {};
struct sigaction previousFileSizeAction {};
volatile std::sig_atomic_t fileSizeSignalChanged = 0;

volatile std::sig_atomic_t terminalKept = 0;
int terminalFd = -1;
termios keptMode{};

std::atomic<const char*> temporaryPath{nullptr};
static_assert(std::atomic<const char*>::is_always_lock_free);

bool sameMode(const termios& a, const termios& b) noexcept {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), b.c_cc) &&
         ::cfgetispeed(&a) == ::cfgetispeed(&b) && ::cfgetospeed(&a) == ::cfgetospeed(&b);
}

// Async-signal-safe; SIGTTOU must be held back by the caller.
void putTerminalBack() noexcept {
  if (terminalKept == 0) return;
  termios now{};
  if (::tcgetattr(terminalFd, &now) == 0 && sameMode(now, keptMode)) return;
  while (::tcsetattr(terminalFd, TCSANOW, &keptMode) != 0 && errno == EINTR) {
  }
}

extern "C" void onExitSignal(int signalNumber) {
  const int savedErrno = errno;
  if (const char* path = temporaryPath.load()) ::unlink(path);
  putTerminalBack();
  // The signal's own course: the action it had before ours, raised again; it arrives as soon as
  // this handler returns.
  for (std::size_t i = 0; i < exitSignalCount; ++i) {
    if (exitSignals[i] == signalNumber && exitHandlerInstalled[i] != 0) {
      exitHandlerInstalled[i] = 0;
      ::sigaction(signalNumber, &previousExitActions[i], nullptr);
    }
  }
  ::raise(signalNumber);
  errno = savedErrno;
}

extern "C" void restoreTerminalAtExit() {
  restoreTerminalMode();
}

void fillExitSignalSet(sigset_t& set) noexcept {
  sigemptyset(&set);
  for (int s : exitSignals) sigaddset(&set, s);
  sigaddset(&set, SIGTTOU);
}

// Called with the run-ending signals held back.
void installExitHandlers() noexcept {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (std::size_t i = 0; i < exitSignalCount; ++i) {
    struct sigaction previous {};
    if (::sigaction(exitSignals[i], nullptr, &previous) != 0) continue;
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    struct sigaction handler {};
    handler.sa_handler = onExitSignal;
    fillExitSignalSet(handler.sa_mask);
    previousExitActions[i] = previous;
    if (::sigaction(exitSignals[i], &handler, nullptr) == 0) exitHandlerInstalled[i] = 1;
  }
}

}  // namespace

ExitSignalBlock::ExitSignalBlock() noexcept {
  sigset_t set;
  fillExitSignalSet(set);
  ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

ExitSignalBlock::~ExitSignalBlock() {
  ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

void ignoreFileSizeSignal() noexcept {
  const ExitSignalBlock block;
  if (fileSizeSignalChanged != 0) return;
  struct sigaction previous {};
  if (::sigaction(SIGXFSZ, nullptr, &previous) != 0) return;
  if ((previous.sa_flags & SA_SIGINFO) != 0 || previous.sa_handler != SIG_DFL) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  previousFileSizeAction = previous;
  if (::sigaction(SIGXFSZ, &ignore, nullptr) == 0) fileSizeSignalChanged = 1;
}

void keepTerminalMode(int fd, const termios& mode) noexcept {
  const ExitSignalBlock block;
  static const bool exitHookRegistered = std::atexit(restoreTerminalAtExit) == 0;
  static_cast<void>(exitHookRegistered);
  installExitHandlers();
  terminalFd = fd;
  keptMode = mode;
  terminalKept = 1;
}

void restoreTerminalMode() noexcept {
  const ExitSignalBlock block;
  putTerminalBack();
}

void releaseTerminalMode() noexcept {
  const ExitSignalBlock block;
  putTerminalBack();
  terminalKept = 0;
}

void noteTemporaryFile(const std::string& path) {
  installExitHandlers();
  temporaryPath.store(nullptr);
  static std::string kept;  // the handler's copy, changed only while it can't run
  kept = path;
  temporaryPath.store(kept.c_str());
}

void forgetTemporaryFile() noexcept {
  temporaryPath.store(nullptr);
}

void restoreSignalsInChild() noexcept {
  // The memory is the parent's (vfork): read it, never write it.
  for (std::size_t i = 0; i < exitSignalCount; ++i) {
    if (exitHandlerInstalled[i] != 0) ::sigaction(exitSignals[i], &previousExitActions[i], nullptr);
  }
  if (fileSizeSignalChanged != 0) ::sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
}

}  // namespace hscompare::posix
