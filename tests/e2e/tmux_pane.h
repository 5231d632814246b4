// A terminal for end-to-end tests: a tmux server of the test's own, whose one session "run"
// starts a script in a temporary directory that holds the worked-example nodelist as
// NODELIST.351. Tests derived from it are skipped where tmux or the program is missing, and in a
// cross build that runs under an emulator.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {

class TmuxPaneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    const std::optional<std::filesystem::path> tmux = findProgram("tmux");
    if (!tmux) GTEST_SKIP() << "tmux is not installed";
    if (!targetEmulator().empty()) {
      GTEST_SKIP() << "the program is built for another processor: the shell in the tmux pane "
                      "can't start it without the emulator that runs the tests";
    }
    tmux_ = tmux->string();
    socket_ = (dir_.path() / "tmux.sock").string();
    std::filesystem::copy_file(fixturePath("e2e/march_1994.nodelist"),
                               dir_.path() / "NODELIST.351");
  }

  void TearDown() override {
    if (started_) tmux({"kill-server"});
  }

  // Runs a tmux command against the test's own server.
  ChildResult tmux(std::vector<std::string> arguments) {
    ChildLaunch launch;
    launch.program = tmux_;
    launch.arguments = {"-S", socket_, "-f", "/dev/null"};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.environment["TMUX"] = std::nullopt;
    launch.environment["TERM"] = "xterm";
    launch.timeout = std::chrono::seconds(20);
    return runChild(launch);
  }

  // Writes the script as run.sh and starts it in the session "run", in a pane of that size.
  void startScript(const std::string& script, int width = 80, int height = 24) {
    writeScript(dir_.path() / "run.sh", script);
    const ChildResult result =
        tmux({"new-session", "-d", "-s", "run", "-x", std::to_string(width), "-y",
              std::to_string(height), "-c", dir_.path().string(), "sh ./run.sh"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    started_ = true;
  }

  std::string binary_;
  std::string tmux_;
  std::string socket_;
  ScopedTempDir dir_;
  bool started_ = false;
};

}  // namespace hscompare::testing
