// The real program on a real terminal: a tmux pane, keys sent to it and the screen read back.
// Skipped where tmux is not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "e2e/tmux_pane.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int screenWidth = 80;
constexpr int screenHeight = 24;

class TerminalRun : public TmuxPaneTest {
 protected:
  // Starts the program in a new pane, with the terminal's settings noted before and after it
  // and its exit status written to a file. `setup` runs first (e.g. stty settings); after the
  // program a "$ " stands for the shell's prompt.
  void start(const std::string& comspec, const std::string& setup = "",
             const std::string& redirection = "") {
    startScript(setup +
                    "\nstty -g > before.stty\n"
                    "COMSPEC='" +
                    comspec + "' '" + binary_ + "' " + redirection +
                    "\n"
                    "echo $? > status\n"
                    "stty -g > after.stty\n"
                    "printf '$ '\n"
                    "echo > finished\n"
                    "exec sleep 600\n",
                screenWidth, screenHeight);
  }

  // The row after the first one that begins with `start`.
  std::string rowAfter(const std::string& start) {
    const std::vector<std::string> rows = screen();
    for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
      if (rows[i].rfind(start, 0) == 0) return rows[i + 1];
    }
    return "(no row after one that begins with \"" + start + "\")";
  }

  void send(std::vector<std::string> keys) {
    std::vector<std::string> arguments{"send-keys", "-t", "run"};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    ASSERT_EQ(tmux(arguments).exitStatus, 0);
  }
  void type(const std::string& text) { send({"-l", text}); }

  // The screen, one entry per row, wrapped lines joined, blanks at the end of a row dropped
  // (erasing a character leaves a blank in its place).
  std::vector<std::string> screen() {
    std::vector<std::string> rows;
    std::istringstream in(tmux({"capture-pane", "-p", "-J", "-t", "run"}).output);
    for (std::string row; std::getline(in, row);) {
      row.erase(row.find_last_not_of(' ') + 1);
      rows.push_back(row);
    }
    return rows;
  }

  static bool waitUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(50ms);
    }
    return done();
  }

  // Waits until a row of the screen begins with the text, then a little longer so that the
  // program is reading keys when the next ones arrive.
  bool waitForRow(std::string start) {
    start.erase(start.find_last_not_of(' ') + 1);
    const bool found = waitUntil([&] {
      for (const std::string& row : screen()) {
        if (row.rfind(start, 0) == 0) return true;
      }
      return false;
    });
    std::this_thread::sleep_for(200ms);
    return found;
  }

  std::string rowStarting(const std::string& start) {
    for (const std::string& row : screen()) {
      if (row.rfind(start, 0) == 0) return row;
    }
    return "(no row begins with \"" + start + "\")";
  }

  // Starts the program with a listing program that puts the terminal into raw mode without
  // echo and leaves it so, answers the questions, and returns the exit status once it has ended.
  std::string runAfterAListingThatBreaksTheTerminal(const std::string& nodelist) {
    writeScript(dir_.path() / "listing.sh", "stty raw -echo\n");
    start((dir_.path() / "listing.sh").string());
    for (const auto& [prompt, answer] :
         {std::pair<std::string, std::string>{"Enter nodelist", nodelist},
          {"Enter Zone", "2"},
          {"Enter Output", "report.txt"}}) {
      if (!waitForRow(prompt)) return "(no prompt " + prompt + ")";
      type(answer);
      send({"Enter"});
    }
    if (!waitForEnd()) return "(did not end)";
    return file("status");
  }

  // Answers the questions, lets the run fail, and checks the rows under the classic text.
  // With `errorsToFile` standard error goes to errors.txt, and the prompt follows the classic
  // text directly.
  void expectFailureOnTheTerminal(const std::string& nodelist, const std::string& report,
                                  const std::string& classic, const std::string& reason,
                                  bool errorsToFile = false) {
    start("/bin/true", "", errorsToFile ? "2> errors.txt" : "");
    for (const auto& [prompt, answer] :
         {std::pair<std::string, std::string>{"Enter nodelist", nodelist},
          {"Enter Zone", "2"},
          {"Enter Output", report}}) {
      ASSERT_TRUE(waitForRow(prompt));
      if (!answer.empty()) type(answer);
      send({"Enter"});
    }
    ASSERT_TRUE(waitForEnd());
    EXPECT_EQ(file("status"), "1");
    if (errorsToFile) {
      EXPECT_EQ(rowAfter(classic), "$");
      EXPECT_EQ(file("errors.txt"), reason);
      return;
    }
    EXPECT_EQ(rowAfter(classic), reason);
    EXPECT_EQ(rowAfter(reason), "$");
  }

  bool waitForEnd() {
    return waitUntil([&] { return fs::exists(dir_.path() / "finished"); });
  }
  std::string file(const std::string& name) const {
    std::string text = readFileBytes(dir_.path() / name);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
  }
};

TEST_F(TerminalRun, TypedLinesAreEchoedAndEditedKeyByKey) {
  start("/bin/true");
  ASSERT_TRUE(waitForRow("Enter nodelist path and name to check? "));
  type("abc");
  send({"BSpace", "BSpace", "BSpace", "BSpace"});  // the fourth on an empty line
  type("NODEX");
  send({"Left"});
  type("LIST.351");
  send({"Enter"});

  ASSERT_TRUE(waitForRow("Enter Zone # to check (defaults to all)? "));
  EXPECT_EQ(rowStarting("Enter nodelist"), "Enter nodelist path and name to check? NODELIST.351");
  type("99");
  send({"Escape"});
  std::this_thread::sleep_for(300ms);  // Esc alone, not the start of a key sequence
  type("2");
  send({"Enter"});

  ASSERT_TRUE(waitForRow("Enter Output Filename? "));
  EXPECT_EQ(rowStarting("Enter Zone"), "Enter Zone # to check (defaults to all)? 2");
  type(std::string(255, 'r') + "stuvw");  // the last five go beyond the 255 characters
  send({"BSpace"});
  type("Z");
  const std::string reportName = std::string(254, 'r') + "Z";
  EXPECT_TRUE(waitUntil([&] {
    return rowStarting("Enter Output") == "Enter Output Filename? " + reportName;
  })) << rowStarting("Enter Output");
  send({"Enter"});

  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(file("status"), "0");
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  ASSERT_TRUE(fs::exists(dir_.path() / reportName));
  const std::string report = readFileBytes(dir_.path() / reportName);
  EXPECT_EQ(report.rfind("HS Protocol Comparison for NODELIST.351 Zone 2 ", 0), 0u);
}

// The terminal's own erase and kill characters (here stty erase ^W kill ^X) edit the line like
// Backspace and Esc; Tab and the other control characters add nothing to it.
TEST_F(TerminalRun, TheTerminalsEraseAndKillCharactersEditTheLineAndControlCharactersAddNothing) {
  start("/bin/true", "stty erase '^W' kill '^X'");
  ASSERT_TRUE(waitForRow("Enter nodelist path and name to check? "));
  type("NODEX");
  send({"C-w"});  // erase
  type("LIST");
  send({"Tab", "C-u", "C-a"});  // no kill character now, and nothing else either
  type(".351");
  send({"BSpace"});  // DEL still erases
  type("1");
  send({"Enter"});

  ASSERT_TRUE(waitForRow("Enter Zone # to check (defaults to all)? "));
  EXPECT_EQ(rowStarting("Enter nodelist"), "Enter nodelist path and name to check? NODELIST.351");
  type("99");
  send({"C-x"});  // kill
  type("2");
  send({"Tab", "Enter"});

  ASSERT_TRUE(waitForRow("Enter Output Filename? "));
  EXPECT_EQ(rowStarting("Enter Zone"), "Enter Zone # to check (defaults to all)? 2");
  type("report.txt");
  send({"Enter"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(file("status"), "0");
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  const std::string report = readFileBytes(dir_.path() / "report.txt");
  EXPECT_EQ(report.rfind("HS Protocol Comparison for NODELIST.351 Zone 2 ", 0), 0u);
}

// On a terminal a failure's classic text ends its line, the reason follows on a line of its
// own, and the shell's prompt starts on the next.
TEST_F(TerminalRun, AFatalReportEndsItsLineAndGivesItsReasonOnALineOfItsOwn) {
  expectFailureOnTheTerminal("NODELIST.351", "", "Error 64  at pgm-ctr: 501",
                             "hscompare: the report file name is empty");
}

TEST_F(TerminalRun, AFatalReportEndsItsLineAlsoWhenTheReasonGoesElsewhere) {
  expectFailureOnTheTerminal("NODELIST.351", "", "Error 64  at pgm-ctr: 501",
                             "hscompare: the report file name is empty", true);
}

TEST_F(TerminalRun, TheEarlyFailureGivesItsReasonOnALineOfItsOwn) {
  expectFailureOnTheTerminal(
      "NODELIST.999", "report.txt", "Error Oh NO! What did I do?",
      "hscompare: cannot open nodelist 'NODELIST.999': No such file or directory");
}

// The banner goes over the listing's ninth line, and each prompt clears the rest of its line
// first, so that the typed answer is not read together with the listing's text.
TEST_F(TerminalRun, TheBannerAndPromptsAreWrittenOverTheListingFromItsNinthLine) {
  const std::string tail = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-";
  std::vector<std::string> listing;
  for (int i = 1; i <= 12; ++i) {
    std::string line =
        "listing line " + std::string(i < 10 ? "0" : "") + std::to_string(i) + " " + tail;
    listing.push_back(line);
  }
  ASSERT_EQ(listing[0].size(), 79u);
  writeScript(dir_.path() / "listing.sh",
              "i=1\nwhile [ $i -le 12 ]; do printf 'listing line %02d %s\\n' $i '" + tail +
                  "'; i=$((i+1)); done\n");
  start((dir_.path() / "listing.sh").string());

  const std::string prompt = "Enter nodelist path and name to check? ";
  ASSERT_TRUE(waitForRow(prompt));
  std::vector<std::string> rows = screen();
  ASSERT_GE(rows.size(), 12u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(rows[i], listing[i]);
  const std::string banner =
      "   hscompare " HSCOMPARE_VERSION " - high-speed protocol comparison for FidoNet nodelists";
  EXPECT_EQ(rows[8], banner + listing[8].substr(banner.size()));
  EXPECT_EQ(rows[9], prompt.substr(0, prompt.size() - 1));  // the rest of the line is cleared
  EXPECT_EQ(rows[10], listing[10]);
  EXPECT_EQ(rows[11], listing[11]);

  type("NODELIST.351");
  send({"Enter"});
  ASSERT_TRUE(waitForRow("Enter Zone"));
  type("2");
  send({"Enter"});
  ASSERT_TRUE(waitForRow("Enter Output"));
  type("report.txt");
  send({"Enter"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(file("status"), "0");
  rows = screen();
  ASSERT_GE(rows.size(), 12u);
  EXPECT_EQ(rows[8], banner + listing[8].substr(banner.size()));
  EXPECT_EQ(rows[9], prompt + "NODELIST.351");
  EXPECT_EQ(rows[10], "Enter Zone # to check (defaults to all)? 2");
  EXPECT_EQ(rows[11], "Enter Output Filename? report.txt");
  EXPECT_TRUE(fs::exists(dir_.path() / "report.txt"));
}

// A terminal that TERM calls dumb gets no control sequence from the dialog: the screen is not
// cleared, the listing stays where it was written, nothing is cleared before the prompts. Every
// byte the pane receives is recorded (tmux pipe-pane) from before the program starts.
TEST_F(TerminalRun, ADumbTerminalGetsNoControlSequences) {
  writeScript(dir_.path() / "listing.sh", "echo 'the listing'\n");
  const fs::path bytes = dir_.path() / "pane.bytes";
  start((dir_.path() / "listing.sh").string(),
        "export TERM=dumb\n"
        "while [ ! -e go ]; do sleep 0.05; done\n"
        "echo 'before the run'");
  ASSERT_EQ(tmux({"pipe-pane", "-o", "-t", "run", "cat >> '" + bytes.string() + "'"}).exitStatus,
            0);
  writeFileBytes(dir_.path() / "go", "");
  for (const auto& [prompt, answer] :
       {std::pair<std::string, std::string>{"Enter nodelist", "NODELIST.351"},
        {"Enter Zone", "2"},
        {"Enter Output", "report.txt"}}) {
    ASSERT_TRUE(waitForRow(prompt));
    type(answer);
    if (answer == "2") send({"BSpace"});  // erasing goes back with a backspace and a blank
    if (answer == "2") type("2");
    send({"Enter"});
  }
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(file("status"), "0");
  EXPECT_TRUE(fs::exists(dir_.path() / "report.txt"));

  const std::vector<std::string> rows = screen();
  ASSERT_GE(rows.size(), 2u);
  EXPECT_EQ(rows[0], "before the run");  // not cleared away
  EXPECT_EQ(rows[1], "the listing");
  EXPECT_EQ(rowStarting("Enter Zone"), "Enter Zone # to check (defaults to all)? 2");

  std::this_thread::sleep_for(200ms);  // what tmux has read reaches the file
  const std::string received = readFileBytes(bytes);
  EXPECT_NE(received.find("Enter Output Filename? report.txt"), std::string::npos) << received;
  EXPECT_NE(received.find("2\b \b2"), std::string::npos) << received;
  EXPECT_EQ(received.find('\x1b'), std::string::npos) << received;
}

// The terminal's mode from before the run comes back however the run ends, whatever the
// listing program did to it.
TEST_F(TerminalRun, AListingThatChangesTheTerminalLeavesItAsFoundAfterARun) {
  EXPECT_EQ(runAfterAListingThatBreaksTheTerminal("NODELIST.351"), "0");
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  EXPECT_TRUE(fs::exists(dir_.path() / "report.txt"));
}

TEST_F(TerminalRun, AListingThatChangesTheTerminalLeavesItAsFoundAfterAFailedRun) {
  EXPECT_EQ(runAfterAListingThatBreaksTheTerminal("NODELIST.999"), "1");
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  EXPECT_FALSE(fs::exists(dir_.path() / "report.txt"));
}

TEST_F(TerminalRun, CtrlCEndsTheRunAndPutsTheTerminalBack) {
  start("/bin/true");
  ASSERT_TRUE(waitForRow("Enter nodelist path and name to check? "));
  type("NODE");
  send({"C-c"});
  ASSERT_TRUE(waitForEnd());
  EXPECT_EQ(file("status"), "130");
  EXPECT_EQ(file("after.stty"), file("before.stty"));
  EXPECT_FALSE(fs::exists(dir_.path() / "lastnl.dat"));
}

}  // namespace
}  // namespace hscompare::testing
