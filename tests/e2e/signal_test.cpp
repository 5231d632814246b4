// Signals and a vanished console on the real program: SIGINT and SIGTERM while a line is typed
// on a terminal (a tmux pane) leave the terminal's settings as they were; a standard output
// whose reader has gone, or that is not open at all, ends the program without a crash message
// and without a stray byte in any file.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/tmux_pane.h"
#include "support/child_process.h"
#include "support/test_support.h"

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

using Output = ChildLaunch::Output;

// Runs the program with the answers on its standard input and the given standard output; with
// ignorePipe it starts with SIGPIPE ignored, as some environments start their children.
ChildResult runWithoutConsole(const std::string& binary, const fs::path& dir, Output output,
                              bool ignorePipe) {
  ChildLaunch launch;
  launch.program = binary;
  launch.workingDirectory = dir;
  launch.input = "NODELIST.351\n2\nreport.txt\n";
  launch.environment["COMSPEC"] = "/bin/true";
  launch.output = output;
  launch.ignoreBrokenPipe = ignorePipe;
  launch.timeout = 30s;
  const ChildResult ended = runChild(launch);
  EXPECT_FALSE(ended.timedOut) << "the program did not end";
  return ended;
}

class WithoutConsole : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir_.path() / "NODELIST.351");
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
  const ChildResult ended = runWithoutConsole(binary_, dir_.path(), Output::readerGone, false);
  // The first line break of the screen meets the broken pipe: the program ends there, as any
  // program writing into a pipe nobody reads, before the first question.
  EXPECT_EQ(ended.exitStatus, 128 + SIGPIPE);
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351"}));
}

TEST_F(WithoutConsole, WithBrokenPipesIgnoredTheRunGoesOnWithoutItsConsole) {
  const ChildResult ended = runWithoutConsole(binary_, dir_.path(), Output::readerGone, true);
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat", "report.txt"}));
  EXPECT_EQ(readFileBytes(dir_.path() / "lastnl.dat"), currentHistory);
  EXPECT_EQ(readFileBytes(dir_.path() / "report.txt").rfind("HS Protocol Comparison", 0), 0u);
}

TEST_F(WithoutConsole, AClosedOutputWritesNothingIntoTheFiles) {
  // With descriptor 1 closed, the files the run opens could take its place; the console's text
  // must land in none of them.
  const ChildResult ended = runWithoutConsole(binary_, dir_.path(), Output::closed, false);
  EXPECT_EQ(ended.exitStatus, 0);
  EXPECT_EQ(ended.errors, "");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat", "report.txt"}));
  EXPECT_EQ(readFileBytes(dir_.path() / "lastnl.dat"), currentHistory);
  const std::string report = readFileBytes(dir_.path() / "report.txt");
  EXPECT_EQ(report.rfind("HS Protocol Comparison for NODELIST.351 Zone 2 ", 0), 0u);
  EXPECT_EQ(report.find("Enter"), std::string::npos);
  // The same report as a run with its console, from the second line on (the first has the date).
  ScopedTempDir clean;
  fs::copy_file(fixturePath("e2e/march_1994.nodelist"), clean.path() / "NODELIST.351");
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
