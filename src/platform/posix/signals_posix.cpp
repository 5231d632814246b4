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

// A signal whose default action ends the process, caught to put things right first.
struct Caught {
  int number;
  bool forTerminal;  // caught also while a terminal mode is kept, not only for a temporary file
};

constexpr Caught caughtSignals[] = {
    {SIGINT, true},     {SIGTERM, true},  {SIGHUP, true},   {SIGQUIT, true},  {SIGPIPE, true},
    {SIGILL, false},    {SIGTRAP, false}, {SIGABRT, false}, {SIGBUS, false},  {SIGFPE, false},
    {SIGUSR1, false},   {SIGSEGV, false}, {SIGUSR2, false}, {SIGALRM, false}, {SIGXCPU, false},
    {SIGVTALRM, false}, {SIGPROF, false}, {SIGSYS, false},
#if defined(__linux__)
    {SIGSTKFLT, false}, {SIGIO, false},   {SIGPWR, false},
#endif
};
constexpr std::size_t caughtCount = std::size(caughtSignals);

// What the handler reads. Changed only while the caught signals are held back.
struct sigaction previousActions[caughtCount];
volatile std::sig_atomic_t handlerInstalled[caughtCount] = {};
struct sigaction previousFileSizeAction {};
volatile std::sig_atomic_t fileSizeSignalChanged = 0;

volatile std::sig_atomic_t terminalKept = 0;
int terminalFd = -1;
termios keptMode{};

volatile std::sig_atomic_t temporaryKept = 0;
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

// A fault of the program's own instructions, which the same instruction meets again when the
// handler returns: a signal the kernel raised for the instruction, with the code of that fault.
// One that was sent, or that the kernel sends for some other cause (SI_KERNEL: a tracer's, say)
// is not met again.
bool isFault(int signalNumber, const siginfo_t* info) noexcept {
  const bool faultSignal = signalNumber == SIGSEGV || signalNumber == SIGBUS ||
                           signalNumber == SIGILL || signalNumber == SIGFPE;
  if (!faultSignal || info == nullptr || info->si_code <= 0) return false;
#if defined(SI_KERNEL)
  if (info->si_code == SI_KERNEL) return false;
#endif
  return true;
}

extern "C" void onEndingSignal(int signalNumber, siginfo_t* info, void*) {
  const int savedErrno = errno;
  if (const char* path = temporaryPath.exchange(nullptr)) ::unlink(path);
  putTerminalBack();
  // The signal's own course: the action it had before ours (the default, or the handler of
  // whoever was there first, a sanitizer's say).
  bool chained = false;
  for (std::size_t i = 0; i < caughtCount; ++i) {
    if (caughtSignals[i].number == signalNumber && handlerInstalled[i] != 0) {
      handlerInstalled[i] = 0;
      ::sigaction(signalNumber, &previousActions[i], nullptr);
      chained = true;
    }
  }
  if (!chained) ::signal(signalNumber, SIG_DFL);
  // A fault is met again under that action as soon as this handler returns, where it happened;
  // a signal that was sent is sent again, and arrives then.
  if (!isFault(signalNumber, info)) ::raise(signalNumber);
  errno = savedErrno;
}

extern "C" void restoreTerminalAtExit() {
  restoreTerminalMode();
}

void fillExitSignalSet(sigset_t& set) noexcept {
  sigemptyset(&set);
  for (const Caught& c : caughtSignals) sigaddset(&set, c.number);
  sigaddset(&set, SIGTTOU);
}

bool isOurs(const struct sigaction& action) noexcept {
  return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == onEndingSignal;
}

// Puts our handler in place for each signal that needs it now and gives every other its previous
// action back. A signal that is ignored stays ignored: it ends nothing. Where another action was
// put over ours since, ours stays beneath it and hands on to the action it found. Called with
// the caught signals held back.
void putHandlers() noexcept {
  for (std::size_t i = 0; i < caughtCount; ++i) {
    const int number = caughtSignals[i].number;
    const bool wanted = temporaryKept != 0 || (terminalKept != 0 && caughtSignals[i].forTerminal);
    if (wanted && handlerInstalled[i] == 0) {
      struct sigaction previous {};
      if (::sigaction(number, nullptr, &previous) != 0) continue;
      if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
      if (isOurs(previous)) continue;
      struct sigaction handler {};
      handler.sa_sigaction = onEndingSignal;
      handler.sa_flags = SA_SIGINFO | SA_ONSTACK;  // a sanitizer's alternate stack, if any
      fillExitSignalSet(handler.sa_mask);
      previousActions[i] = previous;
      if (::sigaction(number, &handler, nullptr) == 0) handlerInstalled[i] = 1;
    } else if (!wanted && handlerInstalled[i] != 0) {
      struct sigaction now {};
      if (::sigaction(number, nullptr, &now) != 0 || !isOurs(now)) continue;
      if (::sigaction(number, &previousActions[i], nullptr) == 0) handlerInstalled[i] = 0;
    }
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
  terminalFd = fd;
  keptMode = mode;
  terminalKept = 1;
  putHandlers();
}

void restoreTerminalMode() noexcept {
  const ExitSignalBlock block;
  putTerminalBack();
}

void releaseTerminalMode() noexcept {
  const ExitSignalBlock block;
  putTerminalBack();
  terminalKept = 0;
  putHandlers();
}

void noteTemporaryFile(const std::string& path) {
  temporaryPath.store(nullptr);
  static std::string kept;  // the handler's copy, changed only while it can't run
  kept = path;
  temporaryPath.store(kept.c_str());
  temporaryKept = 1;
  putHandlers();
}

void forgetTemporaryFile() noexcept {
  temporaryPath.store(nullptr);
  temporaryKept = 0;
  putHandlers();
}

void restoreSignalsInChild() noexcept {
  // The memory is the parent's (vfork): read it, never write it.
  for (std::size_t i = 0; i < caughtCount; ++i) {
    if (handlerInstalled[i] != 0)
      ::sigaction(caughtSignals[i].number, &previousActions[i], nullptr);
  }
  if (fileSizeSignalChanged != 0) ::sigaction(SIGXFSZ, &previousFileSizeAction, nullptr);
}

}  // namespace hscompare::posix
