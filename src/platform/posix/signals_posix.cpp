#include "platform/posix/signals_posix.h"

#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

// The run's temporary files, each in a slot of its own, so that runs in threads can each keep
// theirs. A slot goes from free to filling (its path being copied in) to kept, and back to free
// when the file is forgotten; the handler takes a kept one (and only a kept one) to removed,
// which nothing frees again: the process is ending. The paths live in the slots themselves, so
// the handler never reads memory that a thread may free meanwhile.
enum SlotState : int { slotFree, slotFilling, slotKept, slotRemoved };
struct TemporarySlot {
  std::atomic<int> state{slotFree};
  char path[PATH_MAX]{};
};
TemporarySlot temporarySlots[temporaryFileSlots];
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> temporaryKept{0};  // how many slots are kept (or filling)

void removeTemporaryFiles() noexcept {
  for (TemporarySlot& slot : temporarySlots) {
    int kept = slotKept;
    if (slot.state.compare_exchange_strong(kept, slotRemoved)) ::unlink(slot.path);
  }
}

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
  removeTemporaryFiles();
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
// the caught signals held back, so that a signal arrives only once each action is settled: each
// action is exchanged in one call, and only an exchange that found what must stay (an ignored
// signal, another's action over ours) is undone by a second.
void putHandlers() noexcept {
  struct sigaction handler {};
  handler.sa_sigaction = onEndingSignal;
  handler.sa_flags = SA_SIGINFO | SA_ONSTACK;  // a sanitizer's alternate stack, if any
  fillExitSignalSet(handler.sa_mask);
  for (std::size_t i = 0; i < caughtCount; ++i) {
    const int number = caughtSignals[i].number;
    const bool wanted =
        temporaryKept.load() != 0 || (terminalKept != 0 && caughtSignals[i].forTerminal);
    if (wanted && handlerInstalled[i] == 0) {
      struct sigaction previous {};
      if (::sigaction(number, &handler, &previous) != 0) continue;
      if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) {
        ::sigaction(number, &previous, nullptr);
        continue;
      }
      if (isOurs(previous)) continue;  // already ours, with nothing beneath to hand on to
      previousActions[i] = previous;
      handlerInstalled[i] = 1;
    } else if (!wanted && handlerInstalled[i] != 0) {
      struct sigaction now {};
      if (::sigaction(number, &previousActions[i], &now) != 0) continue;
      if (!isOurs(now)) {
        ::sigaction(number, &now, nullptr);  // another's action over ours stays
        continue;
      }
      handlerInstalled[i] = 0;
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

bool noteTemporaryFile(const std::string& path) noexcept {
  if (path.empty() || path.size() >= PATH_MAX) return false;
  for (TemporarySlot& slot : temporarySlots) {
    int free = slotFree;
    if (!slot.state.compare_exchange_strong(free, slotFilling)) continue;
    temporaryKept.fetch_add(1);
    std::memcpy(slot.path, path.c_str(), path.size() + 1);
    slot.state.store(slotKept);
    putHandlers();
    return true;
  }
  return false;
}

void forgetTemporaryFile(const std::string& path) noexcept {
  for (TemporarySlot& slot : temporarySlots) {
    if (slot.state.load() != slotKept || std::strcmp(slot.path, path.c_str()) != 0) continue;
    int kept = slotKept;
    if (slot.state.compare_exchange_strong(kept, slotFilling)) {
      slot.path[0] = '\0';
      slot.state.store(slotFree);
      temporaryKept.fetch_sub(1);
      break;
    }
  }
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
