// Signals and a vanished console on the real program: SIGINT and SIGTERM while a line is typed
// on a terminal (a tmux pane) leave the terminal's settings as they were; a standard output
// whose reader has gone, or that is not open at all, ends the program without a crash message
// and without a stray byte in any file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/child_process.h"
#include "e2e/tmux_pane.h"
#include "test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string currentHistory = "\"NODELIST.351\",41,22,0,5,4,1,40,35,30,2,1,0,3\r\n";

bool waitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return done();
}

std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// --- Signals while the operator types ------------------------------------------------------

class SignalOnTerminal : public TmuxPaneTest {
 protected:
  // The program in a pane, started from a shell that notes the terminal's settings before and
  // after it, its process id (the inner shell execs the program) and its exit status.
  void start() {
    startScript(
        "stty -g > before.stty\n"
        "COMSPEC=/bin/true sh -c 'echo $$ > pid.tmp; mv pid.tmp pid; exec \"$0\"' '" +
        binary_ +
        "'\n"
        "echo $? > status\n"
        "stty -g > after.stty\n"
        "echo > finished\n"
        "exec sleep 600\n");
  }

  bool screenShows(const std::string& text) {
    return tmux({"capture-pane", "-p", "-t", "run"}).output.find(text) != std::string::npos;
  }

  std::string file(const std::string& name) const {
    return trimmed(readFileBytes(dir_.path() / name));
  }

  // The settings of the pane's terminal right now.
  std::string paneSettings() {
    const std::string tty =
        trimmed(tmux({"display-message", "-p", "-t", "run", "#{pane_tty}"}).output);
    ChildLaunch launch;
    launch.program = findProgram("stty").value_or("/bin/stty").string();
    launch.arguments = {"-g", "-F", tty};
    return trimmed(runChild(launch).output);
  }

  // Types part of the first answer, then sends the signal to the program; returns the exit
  // status its shell saw.
  std::string interruptWhileTyping(int signalNumber) {
    start();
    EXPECT_TRUE(waitUntil([&] { return screenShows("Enter nodelist path and name to check?"); }));
    EXPECT_EQ(tmux({"send-keys", "-t", "run", "-l", "NODE"}).exitStatus, 0);
    EXPECT_TRUE(waitUntil([&] { return screenShows("check? NODE"); }));
    // The program holds the terminal in its own mode while a line is typed.
    EXPECT_NE(paneSettings(), file("before.stty"));
    EXPECT_TRUE(waitUntil([&] { return fs::exists(dir_.path() / "pid"); }));
    const pid_t pid = static_cast<pid_t>(std::stol(file("pid")));
    EXPECT_GT(pid, 1);
    if (pid > 1) {
      EXPECT_EQ(::kill(pid, signalNumber), 0);
    }
    EXPECT_TRUE(waitUntil([&] { return fs::exists(dir_.path() / "finished"); }));
    return file("status");
  }

  void expectNothingWritten() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      names.push_back(entry.path().filename().string());
    }
    for (const std::string& name : names) {
      EXPECT_TRUE(name == "NODELIST.351" || name == "run.sh" || name == "tmux.sock" ||
                  name.find(".stty") != std::string::npos || name == "pid" || name == "status" ||
                  name == "finished")
          << name;
    }
  }
};

TEST_F(SignalOnTerminal, SigintWhileTypingPutsTheTerminalBack) {
  EXPECT_EQ(interruptWhileTyping(SIGINT), std::to_string(128 + SIGINT));
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  expectNothingWritten();
}

TEST_F(SignalOnTerminal, SigtermWhileTypingPutsTheTerminalBack) {
  EXPECT_EQ(interruptWhileTyping(SIGTERM), std::to_string(128 + SIGTERM));
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  expectNothingWritten();
}

TEST_F(SignalOnTerminal, CtrlCTypedPutsTheTerminalBack) {
  start();
  ASSERT_TRUE(waitUntil([&] { return screenShows("Enter nodelist path and name to check?"); }));
  ASSERT_EQ(tmux({"send-keys", "-t", "run", "-l", "NODE"}).exitStatus, 0);
  ASSERT_TRUE(waitUntil([&] { return screenShows("check? NODE"); }));
  ASSERT_EQ(tmux({"send-keys", "-t", "run", "C-c"}).exitStatus, 0);
  ASSERT_TRUE(waitUntil([&] { return fs::exists(dir_.path() / "finished"); }));
  EXPECT_EQ(file("status"), "130");
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  expectNothingWritten();
}

// --- A standard output that is gone --------------------------------------------------------

enum class Output { readerGone, closed };

struct Ended {
  int exitStatus = -1;  // the exit status, or 128 + the signal that ended the program
  std::string errors;   // standard error
};

// Runs the program with the answers on its standard input and the given standard output; with
// ignorePipe it starts with SIGPIPE ignored, as some environments start their children.
Ended runWithoutConsole(const std::string& binary, const fs::path& dir, Output output,
                        bool ignorePipe) {
  const std::string answers = "NODELIST.351\n2\nreport.txt\n";
  int in[2];
  int out[2];
  int err[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0) throw std::runtime_error("pipe");
  if (::write(in[1], answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
    throw std::runtime_error("write");
  }
  ::close(in[1]);
  ::close(out[0]);  // nobody will ever read the program's output
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork");
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(in[0], STDIN_FILENO);
    ::dup2(err[1], STDERR_FILENO);
    if (output == Output::readerGone) {
      ::dup2(out[1], STDOUT_FILENO);
    } else {
      ::close(STDOUT_FILENO);
    }
    for (int fd : {in[0], out[1], err[0], err[1]}) {
      if (fd > STDERR_FILENO) ::close(fd);
    }
    ::signal(SIGPIPE, ignorePipe ? SIG_IGN : SIG_DFL);
    ::setenv("COMSPEC", "/bin/true", 1);
    ::execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  Ended ended;
  char buffer[4096];
  for (;;) {
    pollfd p{err[0], POLLIN, 0};
    if (::poll(&p, 1, 30'000) <= 0) {
      ::kill(pid, SIGKILL);
      ADD_FAILURE() << "the program did not end";
      break;
    }
    const ssize_t n = ::read(err[0], buffer, sizeof buffer);
    if (n <= 0) break;
    ended.errors.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(err[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) ended.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) ended.exitStatus = 128 + WTERMSIG(status);
  return ended;
}

class WithoutConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    fs::copy_file(fixturePath("e2e/worked_example.nodelist"), dir_.path() / "NODELIST.351");
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir_.path())) {
      out.push_back(entry.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::string binary_;
  ScopedTempDir dir_;
};

TEST_F(WithoutConsole, AnOutputWhoseReaderIsGoneEndsTheProgramQuietly) {
  const Ended ended = runWithoutConsole(binary_, dir_.path(), Output::readerGone, false);
  // The first line break of the screen meets the broken pipe: the program ends there, as any
  // program writing into a pipe nobody reads, before the first question.
  EXPECT_EQ(ended.exitStatus, 128 + SIGPIPE);
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351"}));
}

TEST_F(WithoutConsole, WithBrokenPipesIgnoredTheRunGoesOnWithoutItsConsole) {
  const Ended ended = runWithoutConsole(binary_, dir_.path(), Output::readerGone, true);
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat", "report.txt"}));
  EXPECT_EQ(readFileBytes(dir_.path() / "lastnl.dat"), currentHistory);
  EXPECT_EQ(readFileBytes(dir_.path() / "report.txt").rfind("HS Protocol Comparison", 0), 0u);
}

TEST_F(WithoutConsole, AClosedOutputWritesNothingIntoTheFiles) {
  // With descriptor 1 closed, the files the run opens could take its place; the console's text
  // must land in none of them.
  const Ended ended = runWithoutConsole(binary_, dir_.path(), Output::closed, false);
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat", "report.txt"}));
  EXPECT_EQ(readFileBytes(dir_.path() / "lastnl.dat"), currentHistory);
  const std::string report = readFileBytes(dir_.path() / "report.txt");
  EXPECT_EQ(report.rfind("HS Protocol Comparison for NODELIST.351 Zone 2 ", 0), 0u);
  EXPECT_EQ(report.find("Enter"), std::string::npos);
  // The same report as a run with its console, from the second line on (the first has the date).
  ScopedTempDir clean;
  fs::copy_file(fixturePath("e2e/worked_example.nodelist"), clean.path() / "NODELIST.351");
  ChildLaunch launch;
  launch.program = binary_;
  launch.workingDirectory = clean.path();
  launch.input = "NODELIST.351\n2\nreport.txt\n";
  launch.environment["COMSPEC"] = "/bin/true";
  ASSERT_EQ(runChild(launch).exitStatus, 0);
  const std::string expected = readFileBytes(clean.path() / "report.txt");
  EXPECT_EQ(report.substr(report.find('\n')), expected.substr(expected.find('\n')));
}

}  // namespace
}  // namespace hscompare::testing
