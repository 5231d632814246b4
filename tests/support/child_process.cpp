#include "support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "support/test_support.h"

extern char** environ;

namespace hscompare::testing {
namespace {

constexpr std::size_t maxInput = 64 * 1024;

void closeQuietly(int fd) {
  if (fd >= 0) ::close(fd);
}

std::vector<std::string> childEnvironment(
    const std::map<std::string, std::optional<std::string>>& changes) {
  std::vector<std::string> env;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    const std::string name = text.substr(0, text.find('='));
    if (changes.count(name) == 0) env.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (value) env.push_back(name + "=" + *value);
  }
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

// The words of a command line written with blanks between them.
std::vector<std::string> wordsOf(const std::string& all) {
  std::vector<std::string> words;
  std::size_t start = 0;
  while ((start = all.find_first_not_of(" \t", start)) != std::string::npos) {
    const std::size_t end = all.find_first_of(" \t", start);
    words.push_back(all.substr(start, end - start));
    start = end;
  }
  return words;
}

// The words of HSCOMPARE_E2E_WRAPPER (e.g. "valgrind --error-exitcode=99 -q"), which go in front
// of the program under test wherever it is started; its first word is looked up on PATH.
std::vector<std::string> wrapperWords() {
  const char* text = std::getenv("HSCOMPARE_E2E_WRAPPER");
  if (text == nullptr) return {};
  std::vector<std::string> words = wordsOf(text);
  if (!words.empty() && words[0].find('/') == std::string::npos) {
    if (const std::optional<std::filesystem::path> found = findProgram(words[0])) {
      words[0] = found->string();
    }
  }
  return words;
}

}  // namespace

std::string programWrapper() {
  std::string text;
  for (const std::string& word : wrapperWords()) text += (text.empty() ? "" : " ") + word;
  return text;
}

namespace {

// The copy of programUnderTestForAnyUser, once made; its directory goes when the tests end.
// Only the process that made it removes it, not a child that ends with exit().
struct ProgramCopy {
  std::filesystem::path directory;
  std::string program;
  pid_t owner = 0;
  ~ProgramCopy() {
    std::error_code ec;
    if (!directory.empty() && owner == ::getpid()) std::filesystem::remove_all(directory, ec);
  }
};
ProgramCopy programCopy;

// The first directory on the way to `path` that users other than its owner may not pass
// through; nullopt when there is none.
std::optional<std::filesystem::path> closedDirectoryOnTheWay(const std::filesystem::path& path) {
  for (std::filesystem::path dir = path;; dir = dir.parent_path()) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || (st.st_mode & S_IXOTH) == 0) return dir;
    if (dir == dir.root_path()) return std::nullopt;
  }
}

bool isProgramUnderTest(const std::string& word) {
  return word == programUnderTest() ||
         (!programCopy.program.empty() && word == programCopy.program);
}

// The command line with the wrapper in front of the program under test or its copy, when it is
// one of them (directly or through a program that starts it, such as setpriv).
std::vector<std::string> wrapped(std::vector<std::string> command) {
  const std::vector<std::string> words = wrapperWords();
  if (words.empty()) return command;
  for (auto it = command.begin(); it != command.end(); ++it) {
    if (isProgramUnderTest(*it)) {
      command.insert(it, words.begin(), words.end());
      break;
    }
  }
  return command;
}

// The first bytes of an ELF file up to its machine (e_ident, e_type, e_machine); empty for a
// file that is no ELF file or can't be read.
std::string elfMachineHeader(const std::string& path) {
  constexpr std::size_t headerBytes = 20;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string header(headerBytes, '\0');
  const ssize_t n = ::read(fd, header.data(), headerBytes);
  ::close(fd);
  if (n != static_cast<ssize_t>(headerBytes) || header.compare(0, 4,
                                                               "\x7f"
                                                               "ELF") != 0)
    return {};
  header.erase(7, 11);  // the OS ABI, its version, the padding and the file type may differ
  return header;
}

// Whether `program` is an ELF program for the processor that this test binary is built for.
bool builtForTheTestsMachine(const std::string& program) {
  static const std::string own = elfMachineHeader("/proc/self/exe");
  return !own.empty() && elfMachineHeader(program) == own;
}

// The command line with the emulator of a cross build (HSCOMPARE_TARGET_EMULATOR, CMake's
// CMAKE_CROSSCOMPILING_EMULATOR, e.g. "qemu-aarch64 -L /usr/aarch64-linux-gnu") in front of the
// first program built for the tests' processor: the program under test, its copy, the helper
// programs, directly or through a program of the system that starts it (such as setpriv).
// Where the system can't start such a program by itself, the emulator runs it, as it runs the
// tests; a native build has no emulator and leaves the command line alone.
std::vector<std::string> emulated(std::vector<std::string> command) {
  static const std::vector<std::string> emulator = wordsOf(HSCOMPARE_TARGET_EMULATOR);
  if (emulator.empty()) return command;
  for (auto it = command.begin(); it != command.end(); ++it) {
    if (builtForTheTestsMachine(*it)) {
      command.insert(it, emulator.begin(), emulator.end());
      break;
    }
  }
  return command;
}

}  // namespace

std::vector<std::string> targetEmulator() {
  return wordsOf(HSCOMPARE_TARGET_EMULATOR);
}

std::string asTextLines(const std::string& text) {
  return text;
}

std::string quietInterpreter() {
  return "/bin/true";
}

std::string programUnderTest() {
  return HSCOMPARE_BINARY;
}

std::string programUnderTestForAnyUser() {
  namespace fs = std::filesystem;
  if (!programCopy.program.empty()) return programCopy.program;
  const std::string program = programUnderTest();
  std::string pattern = (fs::temp_directory_path() / "hscompare-program-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a directory for a copy of the program in " +
                             fs::temp_directory_path().string());
  }
  programCopy.directory = pattern;
  programCopy.owner = ::getpid();
  const fs::perms readAndSearch = fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec;
  fs::permissions(programCopy.directory, readAndSearch);
  if (const std::optional<fs::path> closed = closedDirectoryOnTheWay(programCopy.directory)) {
    throw std::runtime_error("other users can't enter " + closed->string());
  }
  const fs::path copy = programCopy.directory / fs::path(program).filename();
  fs::copy_file(program, copy);
  fs::permissions(copy, readAndSearch);
  programCopy.program = copy.string();
  return programCopy.program;
}

ChildResult runChild(const ChildLaunch& launch) {
  // The pipes below must not land on the standard descriptors of this process.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1) ::open("/dev/null", O_RDWR);
  }
  if (launch.input.size() > maxInput) throw std::invalid_argument("child input too long");

  // The whole input goes into the pipe before the child starts, so nothing here blocks on it
  // and the child can't make this process receive SIGPIPE.
  int inPipe[2];
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(inPipe, O_CLOEXEC) != 0 || ::pipe2(outPipe, O_CLOEXEC) != 0 ||
      ::pipe2(errPipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  if (!launch.input.empty() && ::write(inPipe[1], launch.input.data(), launch.input.size()) !=
                                   static_cast<ssize_t>(launch.input.size())) {
    throw std::runtime_error("cannot fill the input pipe");
  }
  closeQuietly(inPipe[1]);

  std::vector<std::string> argTexts{launch.program};
  argTexts.insert(argTexts.end(), launch.arguments.begin(), launch.arguments.end());
  argTexts = emulated(wrapped(std::move(argTexts)));
  std::vector<std::string> envTexts = childEnvironment(launch.environment);
  std::vector<char*> argv = pointers(argTexts);
  std::vector<char*> envp = pointers(envTexts);
  const std::string dir = launch.workingDirectory.string();
  const bool captured = launch.output == ChildLaunch::Output::captured;
  if (!captured) {
    closeQuietly(outPipe[0]);  // nobody will ever read the child's output
    outPipe[0] = -1;
  }

  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(inPipe[0], STDIN_FILENO);
    if (launch.output == ChildLaunch::Output::closed) {
      ::close(STDOUT_FILENO);
    } else {
      ::dup2(outPipe[1], STDOUT_FILENO);
    }
    ::dup2(errPipe[1], STDERR_FILENO);
    ::signal(SIGPIPE, launch.ignoreBrokenPipe ? SIG_IGN : SIG_DFL);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  closeQuietly(inPipe[0]);
  closeQuietly(outPipe[1]);
  closeQuietly(errPipe[1]);

  ChildResult result;
  const auto deadline = std::chrono::steady_clock::now() + launch.timeout;
  pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&result.output, &result.errors};
  int open = captured ? 2 : 1;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, 2, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        closeQuietly(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd& p : fds) closeQuietly(p.fd);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) {
    result.exitStatus = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.exitStatus = 128 + WTERMSIG(status);
  }
  return result;
}

std::optional<std::filesystem::path> findProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::filesystem::path candidate =
        std::filesystem::path(dirs.substr(start, end - start)) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return std::nullopt;
}

void writeScript(const std::filesystem::path& path, const std::string& body) {
  writeFileBytes(path, "#!/bin/sh\n" + body);
  std::filesystem::permissions(path, std::filesystem::perms::owner_all);
}

NobodysProgram nobodysProgram() {
  if (::geteuid() != 0) return {{}, {}, "runs as another user (nobody) need root"};
  const std::optional<std::filesystem::path> setpriv = findProgram("setpriv");
  if (!setpriv) return {{}, {}, "no setpriv to run the program as nobody"};
  try {
    return {setpriv->string(), programUnderTestForAnyUser(), {}};
  } catch (const std::exception& e) {
    return {{}, {}, std::string("nobody can't run the program: ") + e.what()};
  }
}

}  // namespace hscompare::testing
