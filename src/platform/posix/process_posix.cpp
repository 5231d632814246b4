// The environment and starting a program, on a POSIX system.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/platform.h"
#include "platform/posix/signals_posix.h"
#include "platform/posix/system_error_posix.h"

extern "C" char** environ;

namespace hscompare {
namespace {

// /dev/null opened for reading, for a child that must not read our input.
int openNothingToRead() {
  int fd;
  do {
    fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    const int e = errno;
    raiseRunError(posix::startErrorNumber(e, "/dev/null"), Location::listingStart,
                  "/dev/null can't be opened: " + posix::systemReason(e));
  }
  return fd;
}

// Raises the failure to start `program` for the system's reason errnoValue.
[[noreturn]] void raiseStartError(int errnoValue, const std::string& program) {
  raiseRunError(posix::startErrorNumber(errnoValue, program), Location::listingStart,
                posix::systemReason(errnoValue));
}

// The listing program of a system without COMSPEC.
constexpr const char* defaultInterpreterName = "hscompare-dir";

// True when `path` names a regular file that we may run.
bool isProgram(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// A name without a slash, looked up along PATH as the shell does: the first directory that holds
// a program of that name (an empty entry is the current directory). Without PATH, the C
// library's default search path applies. nullopt when none holds it.
std::optional<std::string> findOnPath(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::string path;
  if (const char* value = std::getenv("PATH")) {
    path = value;
  } else {
    path.resize(::confstr(_CS_PATH, nullptr, 0));
    if (!path.empty()) {
      ::confstr(_CS_PATH, path.data(), path.size());
      path.pop_back();  // the terminating NUL
    }
  }
  for (std::size_t start = 0;;) {
    const std::size_t colon = path.find(':', start);
    const std::string directory = path.substr(start, colon - start);
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (isProgram(candidate)) return candidate;
    if (colon == std::string::npos) return std::nullopt;
    start = colon + 1;
  }
}

// The directory this program was started from; empty when the system does not say.
std::string ownDirectory() {
  std::string path(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return {};
  path.resize(static_cast<std::size_t>(n));
  return posix::directoryOf(path);
}

class PosixCommandRunner final : public CommandRunner {
 public:
  // The value exactly as the environment holds it, leading blanks included.
  [[nodiscard]] std::optional<std::string> environmentVariable(
      const std::string& name) const override {
    if (name.empty() || name.find('\0') != std::string::npos ||
        name.find('=') != std::string::npos) {
      return std::nullopt;
    }
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return std::string(value);
  }

  // hscompare-dir beside this program, else the first one on PATH.
  [[nodiscard]] std::optional<std::string> defaultInterpreter() const override {
    if (const std::string own = ownDirectory(); !own.empty()) {
      const std::string beside = own + "/" + defaultInterpreterName;
      if (isProgram(beside)) return beside;
    }
    return findOnPath(defaultInterpreterName);
  }

  // The program is started from the path given, or, for a name without a slash, from the first
  // directory of PATH that holds it, as the shell would (never through a shell). It shares our
  // standard output and error. It shares our standard input only when that is a
  // terminal: answers that come from a pipe or a file are ours, and a program that reads its
  // input would take them; it reads /dev/null instead.
  void runAndWait(const std::string& name, const std::vector<std::string>& arguments) override {
    std::string program = name;
    if (name.find('/') == std::string::npos) {
      const std::optional<std::string> found = findOnPath(name);
      if (!found) {
        raiseRunError(err::fileNotFound, Location::listingStart,
                      posix::systemReason(ENOENT) + " (not found on PATH)");
      }
      program = *found;
    }
    std::vector<std::string> texts;
    texts.reserve(arguments.size() + 1);
    texts.push_back(name);
    texts.insert(texts.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);

    // What we wrote must be on the screen before the program writes there.
    std::fflush(nullptr);

    // Under valgrind the child is a copy of this process, which reports a program that can't be
    // started only through the child's exit status. Looking first makes a missing or refused
    // interpreter a failure to start everywhere.
    if (::access(program.c_str(), X_OK) != 0) {
      const int e = errno;
      raiseStartError(e, program);
    }

    // The child runs on our memory, with us suspended, until it execs or ends (vfork): nothing
    // is copied, and the child makes nothing but system calls. The C library's posix_spawn works
    // the same way but first visits every signal in the child, two system calls each (about a
    // tenth of a millisecond of every run), so that no signal handler of the parent's can run
    // there. The child starts with every signal blocked, gives the few signals this program
    // changes their dispositions from before, and unblocks them just before it execs.
    // volatile: vfork returns twice, and a value kept in a register across it may be lost.
    const volatile int input = ::isatty(STDIN_FILENO) == 1 ? -1 : openNothingToRead();

    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::sigprocmask(SIG_SETMASK, &all, &previous);
    volatile int execFailure = 0;  // written by the child when exec fails
    const char* const programPath = program.c_str();
    const pid_t child = ::vfork();
    if (child == 0) {
      if (input >= 0 && ::dup2(input, STDIN_FILENO) < 0) {
        execFailure = errno;
        ::_exit(127);
      }
      posix::restoreSignalsInChild();
      ::sigprocmask(SIG_SETMASK, &previous, nullptr);
      ::execve(programPath, argv.data(), environ);
      execFailure = errno;
      ::_exit(127);
    }
    const int forkFailure = child < 0 ? errno : 0;
    ::sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (input >= 0) ::close(input);
    if (child < 0) {
      raiseStartError(forkFailure, program);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (execFailure != 0) {
      raiseStartError(execFailure, program);
    }
  }
};

}  // namespace

std::unique_ptr<CommandRunner> makeSystemCommandRunner() {
  return std::make_unique<PosixCommandRunner>();
}

}  // namespace hscompare
