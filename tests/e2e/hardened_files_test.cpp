// The real program under the limits, signals and file kinds that a hostile or unlucky machine
// offers: a file-size limit, a crash between the history's write and its rename (seen as the
// order of the system calls), a FIFO in place of lastnl.dat, signals while the history is
// written, links planted in a shared directory, a directory that refuses new files, an
// address-space limit, and a listing program that changes the terminal or eats the input.
//
// System calls are watched and signals injected with strace; rows that need it are skipped when
// it is missing or may not trace. Rows that need an unprivileged user run the program as nobody
// when the tests run as root, from a copy in a directory nobody can reach.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

const std::string oldHistory = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
const std::string newHistory = "\"NODELIST.351\",41,22,0,5,4,1,40,35,30,2,1,0,3\r\n";
const std::string answers = "NODELIST.351\n2\nreport.txt\n";

bool endsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The names in a directory, sorted.
std::vector<std::string> namesIn(const fs::path& dir) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(dir)) {
    out.push_back(entry.path().filename().string());
  }
  std::sort(out.begin(), out.end());
  return out;
}

constexpr uid_t nobody = 65534;

// The program run as nobody in `dir`, with the answers piped in.
ChildResult runAsNobody(const NobodysProgram& asNobody, const fs::path& dir) {
  ChildLaunch launch;
  launch.program = asNobody.setpriv;
  launch.arguments = {"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                      "--clear-groups", asNobody.program};
  launch.workingDirectory = dir;
  launch.input = answers;
  launch.environment["COMSPEC"] = "/bin/true";
  return runChild(launch);
}

// The program's run in a directory of its own that holds the worked example as NODELIST.351
// and last week's lastnl.dat.
class HardenedRun : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir_.path() / "NODELIST.351");
    writeFileBytes(dir_.path() / "lastnl.dat", oldHistory);
  }

  // The program started by `words` (the program's path among them), with the answers piped in.
  ChildResult run(std::vector<std::string> words, const std::string& input = answers) {
    ChildLaunch launch;
    launch.program = words.front();
    launch.arguments.assign(words.begin() + 1, words.end());
    launch.workingDirectory = dir_.path();
    launch.input = input;
    launch.environment["COMSPEC"] = "/bin/true";
    // LeakSanitizer can't work while strace traces the program (started by a shell or not).
    if (std::any_of(words.begin(), words.end(), [](const std::string& word) {
          return word.find("strace") != std::string::npos;
        })) {
      launch.environment["ASAN_OPTIONS"] = "detect_leaks=0";
    }
    launch.timeout = std::chrono::seconds(30);
    return runChild(launch);
  }

  // The program started by sh after the given commands (e.g. "ulimit -f 0").
  ChildResult runAfter(const std::string& commands, const std::string& input = answers) {
    // "$@": an emulator in front of the program (runChild's) takes it as its argument.
    return run({"/bin/sh", "-c", commands + "; exec \"$0\" \"$@\"", binary_}, input);
  }

  // The names in the run's directory, sorted.
  [[nodiscard]] std::vector<std::string> names() const { return namesIn(dir_.path()); }

  [[nodiscard]] std::string history() const { return readFileBytes(dir_.path() / "lastnl.dat"); }

  // strace, when it is there and may trace here.
  std::optional<std::string> strace() {
    const std::optional<fs::path> found = findProgram("strace");
    if (!found) return std::nullopt;
    ChildLaunch probe;
    probe.program = found->string();
    probe.arguments = {"-o", "/dev/null", "/bin/true"};
    if (runChild(probe).exitStatus != 0) return std::nullopt;
    return found->string();
  }

  std::string binary_;
  ScopedTempDir dir_;
};

// --- A file-size limit -------------------------------------------------------------------------

TEST_F(HardenedRun, AFileSizeLimitFailsTheWriteLikeAFullDisk) {
  // No file may grow at all: the history's first write fails, the rewrite fails again.
  const ChildResult result = runAfter("ulimit -f 0");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts) + "\nError 61  at pgm-ctr: 412 "))
      << result.output;
  EXPECT_EQ(result.errors, "hscompare: cannot write history file 'lastnl.dat': File too large\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
  EXPECT_EQ(history(), oldHistory);
}

TEST_F(HardenedRun, AFileSizeLimitThatStopsTheReportKeepsTheOldHistory) {
  // One block of 512 bytes (sh counts in those): the history's record fits, the report does
  // not; the rewrite meets the limit again.
  const ChildResult result = runAfter("ulimit -f 1");
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts) + "\nError 61  at pgm-ctr: 502 "))
      << result.output;
  EXPECT_EQ(result.errors, "hscompare: cannot write report 'report.txt': File too large\n");
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat", "report.txt"}));
  EXPECT_EQ(history(), oldHistory);
  EXPECT_EQ(readFileBytes(dir_.path() / "report.txt").size(), 512u);
}

// --- Power loss --------------------------------------------------------------------------------

TEST_F(HardenedRun, TheNewHistoryIsOnTheDiskBeforeItTakesTheName) {
  const std::optional<std::string> tracer = strace();
  if (!tracer) GTEST_SKIP() << "strace is not installed or may not trace here";
  const ChildResult result =
      run({*tracer, "-o", (dir_.path() / "trace").string(), "-e",
           "trace=open,openat,fsync,fdatasync,close,rename,renameat,renameat2", binary_});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(history(), newHistory);

  // The temporary file's descriptor, its sync, its close and its rename, in the order made.
  std::istringstream trace(readFileBytes(dir_.path() / "trace"));
  std::string temporary;
  std::string fd;
  std::vector<std::string> steps;
  for (std::string line; std::getline(trace, line);) {
    const std::size_t name = line.find("/.hscompare-");
    if (temporary.empty() && line.rfind("open", 0) == 0 && name != std::string::npos &&
        line.find("O_CREAT") != std::string::npos && line.find(" = ") != std::string::npos) {
      const std::size_t open = line.rfind('"', name) + 1;
      temporary = line.substr(open, line.find('"', open) - open);
      fd = line.substr(line.rfind(" = ") + 3);
      steps.push_back("create");
    } else if (!fd.empty() && (line.rfind("fdatasync(" + fd + ")", 0) == 0 ||
                               line.rfind("fsync(" + fd + ")", 0) == 0)) {
      steps.push_back(line.find("= 0") != std::string::npos ? "sync" : "sync failed");
    } else if (!fd.empty() && line.rfind("close(" + fd + ")", 0) == 0 && steps.size() < 4) {
      steps.push_back("close");
    } else if (!temporary.empty() && line.find("rename") != std::string::npos &&
               line.find(temporary) != std::string::npos) {
      steps.push_back(line.find("\"lastnl.dat\"") != std::string::npos ? "rename" : line);
    }
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"create", "sync", "close", "rename"}));
}

// --- What every run costs --------------------------------------------------------------------

// The descriptor a traced call returned ("... = 3"), for a line of strace's output.
std::string returnedDescriptor(const std::string& line) {
  return line.substr(line.rfind(" = ") + 3);
}

// A run on a small list: the report and the history's record each reach their file in one
// write; the list is shown in place, the whole list in one window, the one that showed that the
// file maps (the look at its first bytes and the scan take it as it is);
// each run-ending signal's action is exchanged once when the temporary file is made and once
// when it is renamed, and the bus error action, which guards the windows, once more each way.
// An old, longer report is written over and cut to its new length, never emptied first (ext4
// flushes a file emptied and written again to the disk when it is closed).
TEST_F(HardenedRun, TheReportAndTheRecordTakeOneWriteEach) {
  const std::optional<std::string> tracer = strace();
  if (!tracer) GTEST_SKIP() << "strace is not installed or may not trace here";
  const std::string tracePath = (dir_.path() / "trace").string();
  const fs::path report = dir_.path() / "report.txt";
  writeFileBytes(report, std::string(8000, '-'));
  const ChildResult result = run({*tracer, "-o", tracePath, "-e",
                                  "trace=openat,write,close,mmap,rt_sigaction,ftruncate", binary_});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  EXPECT_EQ(history(), newHistory);
  const std::string reportBytes = readFileBytes(report);
  EXPECT_LT(reportBytes.size(), 8000u);
  EXPECT_EQ(reportBytes.find('\0'), std::string::npos);
  EXPECT_EQ(reportBytes.substr(reportBytes.size() - 2), "\r\n");

  std::istringstream trace(readFileBytes(tracePath));
  fs::remove(tracePath);
  std::string nodelistFd, reportFd, temporaryFd;
  int reportWrites = 0, recordWrites = 0, nodelistMappings = 0;
  std::vector<std::string> reportCuts;  // the length of each ftruncate of the report
  bool afterTheNodelist = false;
  std::map<std::string, int> exchanges;  // rt_sigaction calls by signal, once the list is open
  for (std::string line; std::getline(trace, line);) {
    if (line.rfind("openat(", 0) == 0 && line.find(" = ") != std::string::npos &&
        line.find(" = -") == std::string::npos) {
      if (line.find("\"NODELIST.351\"") != std::string::npos) {
        nodelistFd = returnedDescriptor(line);
        afterTheNodelist = true;
      } else if (line.find("\"report.txt\"") != std::string::npos) {
        reportFd = returnedDescriptor(line);
      } else if (line.find("/.hscompare-") != std::string::npos) {
        temporaryFd = returnedDescriptor(line);
      }
    } else if (line.rfind("close(", 0) == 0) {
      const std::string fd = line.substr(6, line.find(')') - 6);
      if (fd == nodelistFd) nodelistFd = "closed";
      if (fd == reportFd) reportFd = "closed";
      if (fd == temporaryFd) temporaryFd = "closed";
    } else if (line.rfind("write(", 0) == 0) {
      const std::string fd = line.substr(6, line.find(',') - 6);
      if (fd == reportFd) ++reportWrites;
      if (fd == temporaryFd) ++recordWrites;
    } else if (line.rfind("ftruncate(", 0) == 0) {
      const std::string fd = line.substr(10, line.find(',') - 10);
      const std::size_t length = line.find(',') + 2;
      if (fd == reportFd) reportCuts.push_back(line.substr(length, line.find(')') - length));
    } else if (line.rfind("mmap(", 0) == 0 && !nodelistFd.empty() && nodelistFd != "closed") {
      // mmap(ADDR, LENGTH, PROT, FLAGS, FD, OFFSET)
      std::istringstream arguments(line.substr(5));
      std::string word;
      for (int i = 0; i < 5 && std::getline(arguments, word, ','); ++i) {
      }
      if (word == " " + nodelistFd) ++nodelistMappings;
    } else if (line.rfind("rt_sigaction(", 0) == 0 && afterTheNodelist) {
      ++exchanges[line.substr(13, line.find(',') - 13)];
    }
  }
  EXPECT_EQ(reportWrites, 1);
  EXPECT_EQ(recordWrites, 1);
  EXPECT_EQ(reportCuts, (std::vector<std::string>{std::to_string(reportBytes.size())}));
  EXPECT_EQ(nodelistMappings, 1);
  EXPECT_FALSE(exchanges.empty());
  for (const auto& [signalName, calls] : exchanges) {
    EXPECT_EQ(calls, signalName == "SIGBUS" ? 4 : 2) << signalName;
  }
  std::cout << "a run on a small list: " << exchanges.size()
            << " run-ending signals caught while the temporary file exists, each in one "
               "exchange and out in another\n";
}

// --- System calls that fail ------------------------------------------------------------------

// A run whose system calls strace makes fail. The answers come from a file on standard input
// (so that strace can pick their reads by the file's name) and the nodelist lies in the
// directory, or reaches the program through a FIFO, which it reads in blocks instead of seeing
// the file in place.
struct FailedCallCase {
  std::string what;
  std::vector<std::string> strace;     // the options that choose the calls and fail them
  std::vector<std::string> arguments;  // the program's; none for the dialog
  bool nodelistThroughFifo = false;
  // Empty when everything is as after a clean run made the same way. Otherwise the run fails
  // with this reason line, the dialog's console ends with consoleEnd, lastnl.dat keeps its old
  // bytes and the report, made before the record is put in place, is whole.
  std::string reason = {};
  std::string consoleEnd = {};
};

// What a run leaves: its status, its standard streams and the files of its directory.
struct LeftByRun {
  int status = -1;
  std::string output;
  std::string errors;
  std::string report;
  std::string history;
  std::vector<std::string> names;
  int injected = 0;  // calls that strace failed
};

// A call that the system interrupts is made again, and a failure that it reports is the
// failure of that operation: the report, lastnl.dat, the console and standard error show
// nothing of an interrupted call, and a failed sync leaves the old lastnl.dat and no temporary
// file.
TEST_F(HardenedRun, SystemCallsThatFailAreMadeAgainOrEndTheRunWithTheirFailure) {
  const std::optional<std::string> tracer = strace();
  if (!tracer) GTEST_SKIP() << "strace is not installed or may not trace here";
  if (!targetEmulator().empty()) {
    GTEST_SKIP() << "under qemu-user strace traces the emulator, whose own calls the injection "
                    "would meet";
  }
  const fs::path dir = dir_.path();
  writeFileBytes(dir / "answers.txt", answers);
  fs::rename(dir / "NODELIST.351", dir / "list.src");

  const std::string everyOther = ":error=EINTR:when=1+2";
  const std::vector<std::string> writes = {"-e", "trace=write", "-e", "inject=write" + everyOther};
  const FailedCallCase cases[] = {
      {"EINTR on every other read of the answers, the nodelist and lastnl.dat",
       {"-P", "answers.txt", "-P", "NODELIST.351", "-P", "lastnl.dat", "-e", "trace=read", "-e",
        "inject=read" + everyOther},
       {},
       true},
      {"EINTR on every other write: the console, the new record, the report", writes, {}},
      {"EINTR on every other write of a report on standard output",
       writes,
       {"-z", "2", "NODELIST.351"}},
      {"EINTR on every other write of the help", writes, {"--help"}},
      {"EINTR on the sync of the new record",
       {"-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EINTR:when=1"},
       {}},
      {"EIO on the first sync of the new record: written again, the second sync holds",
       {"-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO:when=1"},
       {}},
      {"EIO on every sync of the new record",
       {"-e", "trace=fdatasync", "-e", "inject=fdatasync:error=EIO"},
       {},
       false,
       "hscompare: cannot close history file 'lastnl.dat': Input/output error\n",
       "\nError 57  at pgm-ctr: 413 "},
  };

  const fs::path trace = dir / "trace";
  const auto runArranged = [&](const FailedCallCase& c, bool failing) {
    writeFileBytes(dir / "lastnl.dat", oldHistory);
    fs::remove(dir / "report.txt");
    fs::remove(dir / "NODELIST.351");
    std::string feed;
    if (c.nodelistThroughFifo) {
      EXPECT_EQ(::mkfifo((dir / "NODELIST.351").c_str(), 0600), 0);
      feed = "cat list.src > NODELIST.351 & ";
    } else {
      fs::copy_file(dir / "list.src", dir / "NODELIST.351");
    }
    std::vector<std::string> words = {"/bin/sh", "-c", feed + "exec \"$@\" < answers.txt", "sh"};
    if (failing) {
      words.insert(words.end(), {*tracer, "--quiet=all", "-o", trace.string()});
      words.insert(words.end(), c.strace.begin(), c.strace.end());
    }
    words.push_back(binary_);
    words.insert(words.end(), c.arguments.begin(), c.arguments.end());
    const ChildResult result = run(words);
    LeftByRun left;
    left.status = result.exitStatus;
    left.output = result.output;
    left.errors = result.errors;
    if (fs::exists(dir / "report.txt")) left.report = readFileBytes(dir / "report.txt");
    left.history = history();
    if (failing) {
      const std::string calls = readFileBytes(trace);
      for (std::size_t at = 0; (at = calls.find("(INJECTED)", at)) != std::string::npos; ++at) {
        ++left.injected;
      }
      fs::remove(trace);
    }
    left.names = names();
    return left;
  };

  for (const FailedCallCase& c : cases) {
    SCOPED_TRACE(c.what);
    const LeftByRun clean = runArranged(c, false);
    ASSERT_EQ(clean.status, 0) << clean.errors;
    const LeftByRun failed = runArranged(c, true);
    std::cout << c.what << ": " << failed.injected << " calls failed\n";
    EXPECT_GE(failed.injected, 1) << "no call was failed";
    for (const std::string& name : failed.names) {
      EXPECT_EQ(name.rfind(".hscompare-", 0), std::string::npos) << name;
    }
    EXPECT_EQ(failed.names, clean.names);
    EXPECT_EQ(failed.report, clean.report);
    if (c.reason.empty()) {
      EXPECT_EQ(failed.status, 0) << failed.errors;
      EXPECT_EQ(failed.output, clean.output);
      EXPECT_EQ(failed.errors, clean.errors);
      EXPECT_EQ(failed.history, clean.history);
      continue;
    }
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.errors, c.reason);
    EXPECT_TRUE(endsWith(failed.output, std::string(pipedPrompts) + c.consoleEnd)) << failed.output;
    EXPECT_EQ(failed.history, oldHistory);
  }
}

// --- Links planted in a shared directory -----------------------------------------------------

const std::string precious = "\"SECRET\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n";

// One directory and one link in it: lastnl.dat (or report.txt) leading to a file elsewhere.
struct LinkCase {
  std::string what;
  bool sticky;           // the directory is sticky and writable by all, like /tmp
  uid_t directoryOwner;  // 0 (root) or nobody
  uid_t linkOwner;
  std::string linkName;  // "lastnl.dat" or "report.txt"
  bool followed;
};

TEST_F(HardenedRun, ALinkInASharedDirectoryIsFollowedOnlyWhenItsOwnerMayLeadUsThere) {
  if (::geteuid() != 0) GTEST_SKIP() << "the links must belong to other users: needs root";
  const LinkCase cases[] = {
      {"another user's history link, sticky directory", true, 0, nobody, "lastnl.dat", false},
      {"our own history link, sticky directory", true, 0, 0, "lastnl.dat", true},
      {"another user's history link, no sticky bit", false, 0, nobody, "lastnl.dat", true},
      {"the directory owner's history link", true, nobody, nobody, "lastnl.dat", true},
      {"another user's report link, sticky directory", true, 0, nobody, "report.txt", false},
      {"our own report link, sticky directory", true, 0, 0, "report.txt", true},
  };
  for (const LinkCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir shared;
    ScopedTempDir home;  // where the link leads: a file of the other user's choosing
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), shared.path() / "NODELIST.351");
    const fs::path target = home.path() / "precious";
    writeFileBytes(target, precious);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (c.linkName == "report.txt") writeFileBytes(shared.path() / "lastnl.dat", oldHistory);
    fs::create_symlink(target, shared.path() / c.linkName);
    ASSERT_EQ(::lchown((shared.path() / c.linkName).c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(::chown(shared.path().c_str(), c.directoryOwner, c.directoryOwner), 0);
    ASSERT_EQ(::chmod(shared.path().c_str(), c.sticky ? 01777 : 0777), 0);

    ChildLaunch launch;
    launch.program = binary_;
    launch.workingDirectory = shared.path();
    launch.input = answers;
    launch.environment["COMSPEC"] = "/bin/true";
    const ChildResult result = runChild(launch);
    ::chmod(shared.path().c_str(), 0700);

    EXPECT_TRUE(fs::is_symlink(shared.path() / c.linkName));
    EXPECT_EQ(fs::status(target).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    if (!c.followed) {
      const bool history = c.linkName == "lastnl.dat";
      EXPECT_EQ(result.exitStatus, 1);
      EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts) + "\nError 75  at pgm-ctr: " +
                                              (history ? "411 " : "501 ")))
          << result.output;
      EXPECT_EQ(result.errors, "hscompare: cannot create " +
                                   std::string(history ? "history file" : "report") + " '" +
                                   c.linkName +
                                   "': it is a link in a shared directory ('.', "
                                   "sticky and writable by all) that belongs to another user, "
                                   "and such a link is not followed\n");
      EXPECT_EQ(readFileBytes(target), precious);
      continue;
    }
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(result.errors, "");
    if (c.linkName == "lastnl.dat") {
      // Read through the link and replaced where it leads, with the old file's permissions.
      EXPECT_EQ(readFileBytes(target), newHistory);
      const std::string report = readFileBytes(shared.path() / "report.txt");
      EXPECT_NE(report.find("| SECRET\r\n"), std::string::npos) << report;
    } else {
      EXPECT_EQ(readFileBytes(target).rfind("HS Protocol Comparison for NODELIST.351", 0), 0u);
    }
  }
}

// One run on the command line whose report or history lies in a shared directory S (sticky,
// writable by all, root's) below a path the case arranges.
struct SharedPathCase {
  std::string what;
  std::vector<std::string> arguments;  // "S" stands for the shared directory
  std::string refused;                 // the reason's end; "" when the run is to succeed
};

// A symbolic link that another user planted in S for a directory on the report's or the
// history's path is not followed: the file it would lead to is not made, and the run says why.
// A link of our own there is followed, as a link outside S is.
TEST_F(HardenedRun, ALinkInASharedDirectoryIsNotFollowedAnywhereOnThePath) {
  if (::geteuid() != 0) GTEST_SKIP() << "the link must belong to another user: needs root";
  const std::string refusedLink =
      "': it is a link in a shared directory ('S', sticky and writable by all) that belongs to "
      "another user, and such a link is not followed\n";
  const SharedPathCase cases[] = {
      {"the report below another user's link",
       {"-o", "S/out/target", "NODELIST.351"},
       "hscompare: cannot create report 'S/out" + refusedLink},
      {"the history below another user's link",
       {"--history", "S/out/target", "-o", "report.txt", "NODELIST.351"},
       "hscompare: cannot create history file 'S/out" + refusedLink},
      {"a link of ours leading to another user's link",
       {"-o", "S/ours/out/target", "NODELIST.351"},
       "hscompare: cannot create report 'S/out" + refusedLink},
      {"the report below a link of our own", {"-o", "S/mine/target", "NODELIST.351"}, ""},
      {"the history below a link of our own",
       {"--history", "S/mine/target", "-o", "report.txt", "NODELIST.351"},
       ""},
  };
  for (const SharedPathCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir shared;
    ScopedTempDir victim;  // where the planted link leads
    const std::string s = shared.path().string();
    ASSERT_EQ(::symlink(victim.path().c_str(), (shared.path() / "out").c_str()), 0);
    ASSERT_EQ(::lchown((shared.path() / "out").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::symlink(victim.path().c_str(), (shared.path() / "mine").c_str()), 0);
    ASSERT_EQ(::symlink(s.c_str(), (shared.path() / "ours").c_str()), 0);  // S/ours/out is S/out
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) {
      arguments.push_back(a.rfind("S/", 0) == 0 ? s + a.substr(1) : a);
    }
    ChildLaunch launch;
    launch.program = binary_;
    launch.arguments = arguments;
    launch.workingDirectory = dir_.path();
    launch.timeout = std::chrono::seconds(20);
    const ChildResult result = runChild(launch);
    ::chmod(shared.path().c_str(), 0700);
    if (c.refused.empty()) {
      EXPECT_EQ(result.exitStatus, 0) << result.errors;
      EXPECT_EQ(namesIn(victim.path()), std::vector<std::string>{"target"});
      continue;
    }
    std::string expected = c.refused;
    for (std::size_t at; (at = expected.find("'S")) != std::string::npos;) {
      expected.replace(at + 1, 1, s);
    }
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, expected);
    EXPECT_TRUE(namesIn(victim.path()).empty());
    EXPECT_EQ(history(), oldHistory);
  }
}

// A FIFO or a file that another user put in a shared directory under the name of the report or
// of the history is not written, in the dialog as on the command line: the run fails with error
// 75 at once (a FIFO nobody reads does not hold it) and the file is left as it was. A history
// of theirs may still be read. The directory owner's file and our own are written.
TEST_F(HardenedRun, AFifoOrFileAnotherUserPutInASharedDirectoryTakesNoWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "the files must belong to another user: needs root";
  struct PlantedCase {
    std::string what;
    std::string name;  // in the shared directory
    bool fifo;
    uid_t owner;  // of the file
    uid_t directoryOwner;
    bool dialog;          // the answers name S/report.txt, the history is S/lastnl.dat
    std::string refused;  // the reason after the file's name; "" when it is written
  };
  const std::string theirFifo =
      ": it is a FIFO in a shared directory ('S', sticky and writable by all) that belongs to "
      "another user, and such a file is not written\n";
  const std::string theirFile =
      ": it is a file in a shared directory ('S', sticky and writable by all) that belongs to "
      "another user, and such a file is not written\n";
  const PlantedCase cases[] = {
      {"another user's FIFO as the report", "report.txt", true, nobody, 0, false, theirFifo},
      {"another user's FIFO as the report, in the dialog", "report.txt", true, nobody, 0, true,
       theirFifo},
      {"another user's file as the report", "report.txt", false, nobody, 0, false, theirFile},
      {"another user's FIFO as the history", "lastnl.dat", true, nobody, 0, false, theirFifo},
      {"another user's file as the history", "lastnl.dat", false, nobody, 0, false, theirFile},
      {"another user's file as the history, in the dialog", "lastnl.dat", false, nobody, 0, true,
       theirFile},
      {"the directory owner's file as the report", "report.txt", false, nobody, nobody, false, ""},
      {"the directory owner's file as the history", "lastnl.dat", false, nobody, nobody, false, ""},
      {"our own file as the report", "report.txt", false, 0, 0, false, ""},
  };
  const std::string theirs = "\"THEIRS\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n";
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir shared;
    const std::string s = shared.path().string();
    const fs::path planted = shared.path() / c.name;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(planted.c_str(), 0666), 0);
    } else {
      writeFileBytes(planted, theirs);
      ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
    }
    ASSERT_EQ(::chown(planted.c_str(), c.owner, c.owner), 0);
    ASSERT_EQ(::chown(shared.path().c_str(), c.directoryOwner, c.directoryOwner), 0);
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    const bool history = c.name == "lastnl.dat";
    const std::string report = history ? "report.txt" : s + "/report.txt";
    ChildLaunch launch;
    launch.program = binary_;
    launch.workingDirectory = c.dialog && history ? shared.path() : dir_.path();
    if (c.dialog) {
      launch.input = (dir_.path() / "NODELIST.351").string() + "\n2\n" +
                     (history ? (dir_.path() / "report.txt").string() : report) + "\n";
      launch.environment["COMSPEC"] = "/bin/true";
    } else {
      launch.arguments = {"-z",          "2",
                          "-o",          report,
                          "--history",   history ? s + "/lastnl.dat" : std::string("lastnl.dat"),
                          "NODELIST.351"};
    }
    launch.timeout = std::chrono::seconds(10);  // a FIFO used to hold the run for ever
    const ChildResult result = runChild(launch);
    ::chmod(shared.path().c_str(), 0700);
    EXPECT_FALSE(result.timedOut);
    if (c.refused.empty()) {
      EXPECT_EQ(result.exitStatus, 0) << result.errors;
      const std::string now = readFileBytes(planted);
      EXPECT_EQ(history ? now : now.substr(0, 22), history ? newHistory : "HS Protocol Comparison");
      continue;
    }
    // The dialog's history is lastnl.dat in the shared directory, its current directory.
    const bool here = c.dialog && history;
    std::string reason = c.refused;
    reason.replace(reason.find("'S'") + 1, 1, here ? "." : s);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, "hscompare: cannot create " +
                                 std::string(history ? "history file '" : "report '") +
                                 (here ? c.name : planted.string()) + "'" + reason);
    if (c.dialog) {
      EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts) + "\nError 75  at pgm-ctr: " +
                                              (history ? "411 " : "501 ")))
          << result.output;
    }
    if (c.fifo) {
      EXPECT_TRUE(fs::is_fifo(planted));
    } else {
      EXPECT_EQ(readFileBytes(planted), theirs);
    }
    EXPECT_EQ(namesIn(shared.path()), std::vector<std::string>{c.name});
    EXPECT_FALSE(fs::exists(dir_.path() / "report.txt") && history);
    EXPECT_EQ(this->history(), oldHistory);
  }
}

// Run as nobody in root's shared directory, with a lastnl.dat of a third user that anyone may
// write: the directory refuses the rename, and the rewrite in place that a file of root's would
// get is refused too, because the file is neither ours nor the directory owner's.
TEST_F(HardenedRun, AThirdUsersHistoryInASharedDirectoryIsNotRewrittenInPlace) {
  const NobodysProgram asNobody = nobodysProgram();
  if (!asNobody.why.empty()) GTEST_SKIP() << asNobody.why;
  constexpr uid_t daemonUser = 1;
  ScopedTempDir dir;
  const fs::path history = dir.path() / "lastnl.dat";
  fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir.path() / "NODELIST.351");
  writeFileBytes(history, oldHistory);
  ASSERT_EQ(::chown(history.c_str(), daemonUser, daemonUser), 0);
  ASSERT_EQ(::chmod(history.c_str(), 0666), 0);
  ASSERT_EQ(::chmod(dir.path().c_str(), 01777), 0);
  const ChildResult result = runAsNobody(asNobody, dir.path());
  ::chmod(dir.path().c_str(), 0700);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts) + "\nError 75  at pgm-ctr: 411 "))
      << result.output;
  EXPECT_EQ(result.errors,
            "hscompare: cannot create history file 'lastnl.dat': it is a file in a shared "
            "directory ('.', sticky and writable by all) that belongs to another user, and such "
            "a file is not written\n");
  EXPECT_EQ(readFileBytes(history), oldHistory);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
}

// --- Signals while the history is written ---------------------------------------------------

// The numbers (from 1, counted over all write calls of the run) of the writes that go into the
// new history's temporary file, read from a trace of openat, write and close.
std::vector<int> historyWrites(const std::string& trace) {
  std::istringstream in(trace);
  std::vector<int> found;
  int writes = 0;
  std::string fd;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("write(", 0) == 0) {
      ++writes;
      if (!fd.empty() && line.rfind("write(" + fd + ",", 0) == 0) found.push_back(writes);
    } else if (line.rfind("open", 0) == 0 && line.find("/.hscompare-") != std::string::npos &&
               line.find(" = ") != std::string::npos) {
      fd = line.substr(line.rfind(" = ") + 3);
    } else if (!fd.empty() && line.rfind("close(" + fd + ")", 0) == 0) {
      fd.clear();
    }
  }
  return found;
}

// A signal that ends the run while the new history is being written (strace delivers it right
// after the chosen write call) removes the temporary file first, and the process still ends by
// the signal. SIGTERM comes after every write of the run; the other signals after the first and
// the last write of the history.
TEST_F(HardenedRun, ASignalDuringTheHistoryWriteLeavesNoTemporaryFile) {
  const std::optional<std::string> tracer = strace();
  if (!tracer) GTEST_SKIP() << "strace is not installed or may not trace here";
  const std::string tracePath = (dir_.path() / "trace").string();
  ASSERT_EQ(
      run({*tracer, "-o", tracePath, "-e", "trace=open,openat,write,close", binary_}).exitStatus,
      0);
  const std::string trace = readFileBytes(tracePath);
  fs::remove(tracePath);
  const std::vector<int> inHistory = historyWrites(trace);
  ASSERT_FALSE(inHistory.empty()) << trace;
  int allWrites = 0;
  for (std::size_t at = 0; (at = trace.find("\nwrite(", at)) != std::string::npos; ++at) {
    ++allWrites;
  }

  struct Shot {
    int signalNumber;
    int afterWrite;
  };
  std::vector<Shot> shots;
  for (int n = 1; n <= allWrites; ++n) shots.push_back({SIGTERM, n});
  for (const int s : {SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
    shots.push_back({s, inHistory.front()});
    shots.push_back({s, inHistory.back()});
  }
  for (const Shot& shot : shots) {
    SCOPED_TRACE("signal " + std::to_string(shot.signalNumber) + " after write " +
                 std::to_string(shot.afterWrite));
    writeFileBytes(dir_.path() / "lastnl.dat", oldHistory);
    fs::remove(dir_.path() / "report.txt");
    const ChildResult result = run({"/bin/sh", "-c", "ulimit -c 0; exec \"$@\"", "sh", *tracer,
                                    "-o", "/dev/null", "-e", "trace=write", "-e",
                                    "inject=write:signal=" + std::to_string(shot.signalNumber) +
                                        ":when=" + std::to_string(shot.afterWrite),
                                    binary_});
    EXPECT_EQ(result.exitStatus, 128 + shot.signalNumber);
    for (const std::string& name : names()) {
      EXPECT_TRUE(name == "NODELIST.351" || name == "lastnl.dat" || name == "report.txt") << name;
    }
    const std::string after = history();
    EXPECT_TRUE(after == oldHistory || after == newHistory) << after;
  }
}

// Every other signal whose default action ends the process, sent while the new history is being
// written, removes the temporary file first and still ends the process by that signal; one that
// was ignored when the program started stays ignored, and the run ends as usual. The sanitizers
// catch a few of these signals themselves: there the program hands the signal on to them, and
// their report ends the process.
TEST_F(HardenedRun, EveryEndingSignalDuringTheHistoryWriteLeavesNoTemporaryFile) {
  const std::optional<std::string> tracer = strace();
  if (!tracer) GTEST_SKIP() << "strace is not installed or may not trace here";
  const std::string tracePath = (dir_.path() / "trace").string();
  ASSERT_EQ(
      run({*tracer, "-o", tracePath, "-e", "trace=open,openat,write,close", binary_}).exitStatus,
      0);
  const std::vector<int> inHistory = historyWrites(readFileBytes(tracePath));
  fs::remove(tracePath);
  ASSERT_FALSE(inHistory.empty());

  struct SignalCase {
    int signalNumber;
    bool ignoredAtStart;
  };
  const SignalCase cases[] = {
      {SIGXCPU, false}, {SIGALRM, false}, {SIGUSR1, false},   {SIGUSR2, false}, {SIGVTALRM, false},
      {SIGPROF, false}, {SIGPWR, false},  {SIGSTKFLT, false}, {SIGTRAP, false}, {SIGSYS, false},
      {SIGABRT, false}, {SIGSEGV, false}, {SIGBUS, false},    {SIGILL, false},  {SIGFPE, false},
      {SIGIO, false},   {SIGUSR1, true},  {SIGALRM, true},
  };
  // Under the emulator of a cross build the signal lands in the emulator, which takes one that
  // the processor raises (SIGSEGV, SIGBUS, SIGILL, SIGFPE) for a fault of its own and ends.
  std::string leftOut;
  for (const SignalCase& c : cases) {
    const std::string number = std::to_string(c.signalNumber);
    const bool raisedByTheProcessor = c.signalNumber == SIGSEGV || c.signalNumber == SIGBUS ||
                                      c.signalNumber == SIGILL || c.signalNumber == SIGFPE;
    if (raisedByTheProcessor && !targetEmulator().empty()) {
      leftOut += " " + number;
      continue;
    }
    SCOPED_TRACE("signal " + number + (c.ignoredAtStart ? ", ignored at the start" : ""));
    writeFileBytes(dir_.path() / "lastnl.dat", oldHistory);
    fs::remove(dir_.path() / "report.txt");
    const std::string ignore = c.ignoredAtStart ? "trap '' " + number + "; " : "";
    const ChildResult result = run(
        {"/bin/sh", "-c", "ulimit -c 0; " + ignore + "exec \"$@\"", "sh", *tracer, "-o",
         "/dev/null", "-e", "trace=write", "-e",
         "inject=write:signal=" + number + ":when=" + std::to_string(inHistory.front()), binary_});
    const std::string temporaryFiles = [&] {
      std::string found;
      for (const std::string& name : names()) {
        if (name.rfind(".hscompare-", 0) == 0) found += name + " ";
      }
      return found;
    }();
    EXPECT_EQ(temporaryFiles, "");
    if (c.ignoredAtStart) {
      EXPECT_EQ(result.exitStatus, 0) << result.errors;
      EXPECT_EQ(history(), newHistory);
      continue;
    }
    EXPECT_EQ(history(), oldHistory);
    EXPECT_FALSE(fs::exists(dir_.path() / "report.txt"));
    const bool sanitizerCatches =
        HSCOMPARE_SANITIZED &&
        (c.signalNumber == SIGSEGV || c.signalNumber == SIGBUS || c.signalNumber == SIGFPE);
    if (sanitizerCatches) {
      EXPECT_NE(result.errors.find("AddressSanitizer"), std::string::npos) << result.errors;
      EXPECT_NE(result.exitStatus, 0);
    } else {
      EXPECT_EQ(result.exitStatus, 128 + c.signalNumber) << result.errors;
    }
  }
  if (!leftOut.empty()) {
    GTEST_SKIP() << "the rows of signals" << leftOut
                 << ": under qemu-user a signal that the processor raises, sent to the emulator, "
                    "ends the emulator itself";
  }
}

// --- A directory that refuses the temporary file -----------------------------------------------

struct InPlaceCase {
  std::string what;
  mode_t directoryMode;  // the directory belongs to root
  uid_t historyOwner;    // lastnl.dat, mode 0666 or 0644
  std::string before;    // what lastnl.dat holds before the run
};

// When the directory takes no new file (read-only), or takes one but refuses its rename over
// lastnl.dat (sticky, lastnl.dat another user's), a writable lastnl.dat is rewritten where it
// is: no temporary file is left, the file keeps its inode and mode, and it ends exactly at the
// new record, whether the old one was longer or shorter. Run as nobody.
TEST_F(HardenedRun, ADirectoryThatRefusesTheTemporaryFileGetsTheHistoryRewrittenInPlace) {
  const NobodysProgram asNobody = nobodysProgram();
  if (!asNobody.why.empty()) GTEST_SKIP() << asNobody.why;
  const InPlaceCase cases[] = {
      {"read-only directory, a longer old record", 0755, nobody,
       "\"NODELIST.344 with a much longer name than the new one\",44,17,0,0,3,1,41,33,30,2,0,0,"
       "4\r\n"},
      {"sticky directory, another user's lastnl.dat", 01777, 0,
       "\"N\",1,2,3,4,5,6,7,8,9,0,1,2,3\r\n"},
  };
  for (const InPlaceCase& c : cases) {
    SCOPED_TRACE(c.what);
    ScopedTempDir dir;
    const fs::path history = dir.path() / "lastnl.dat";
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir.path() / "NODELIST.351");
    writeFileBytes(history, c.before);
    writeFileBytes(dir.path() / "report.txt", "");
    ASSERT_EQ(::chown(history.c_str(), c.historyOwner, c.historyOwner), 0);
    ASSERT_EQ(::chmod(history.c_str(), c.historyOwner == 0 ? 0666 : 0640), 0);
    ASSERT_EQ(::chown((dir.path() / "report.txt").c_str(), nobody, nobody), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), c.directoryMode), 0);
    struct stat before {};
    ASSERT_EQ(::stat(history.c_str(), &before), 0);

    const ChildResult result = runAsNobody(asNobody, dir.path());
    ::chmod(dir.path().c_str(), 0700);

    EXPECT_EQ(result.exitStatus, 0) << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(readFileBytes(history), newHistory);
    struct stat after {};
    ASSERT_EQ(::stat(history.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "rewritten where it is";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(readFileBytes(dir.path() / "report.txt").rfind("HS Protocol Comparison", 0), 0u);
    EXPECT_EQ(namesIn(dir.path()),
              (std::vector<std::string>{"NODELIST.351", "lastnl.dat", "report.txt"}));
  }
}

// A report on standard output whose reader has gone: the first write of the report meets the
// broken pipe while the new history waits beside lastnl.dat; SIGPIPE ends the program as it
// ends any, and the waiting file goes first.
TEST_F(HardenedRun, AReportIntoABrokenPipeLeavesNoTemporaryFile) {
  int out[2];
  ASSERT_EQ(::pipe(out), 0);
  ::close(out[0]);  // nobody will read the report
  // The program, behind the emulator of a cross build (which ends as its program ends).
  std::vector<std::string> command = targetEmulator();
  command.insert(command.end(), {binary_, "NODELIST.351"});
  std::vector<char*> argv;
  for (std::string& word : command) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDWR);
    if (::chdir(dir_.path().c_str()) != 0 || null < 0) ::_exit(126);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::signal(SIGPIPE, SIG_DFL);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
  EXPECT_EQ(history(), oldHistory);  // the new record waited for the report
}

// The in-place rewrite is the last step of a run, like the rename: when the report can't be
// made, lastnl.dat keeps its old record.
TEST_F(HardenedRun, TheInPlaceRewriteWaitsForTheReport) {
  const NobodysProgram asNobody = nobodysProgram();
  if (!asNobody.why.empty()) GTEST_SKIP() << asNobody.why;
  const fs::path history = dir_.path() / "lastnl.dat";
  ASSERT_EQ(::chown(history.c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);  // root's: no new file, no report
  const ChildResult result = runAsNobody(asNobody, dir_.path());
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts) + "\nError 75  at pgm-ctr: 501 "))
      << result.output;
  EXPECT_EQ(result.errors, "hscompare: cannot create report 'report.txt': Permission denied\n");
  EXPECT_EQ(this->history(), oldHistory);
  EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
}

// --- A history that is not a file ------------------------------------------------------------

// A FIFO named lastnl.dat, with nobody at its other end or with a writer holding it open: the
// read is refused at once (and absorbed), the rewrite fails with error 75 and says why, and
// the run ends at once instead of waiting for ever.
TEST_F(HardenedRun, AFifoAsTheHistoryIsRefusedWithoutWaiting) {
  for (const bool withWriter : {false, true}) {
    SCOPED_TRACE(withWriter ? "with a writer" : "without a writer");
    fs::remove(dir_.path() / "lastnl.dat");
    ASSERT_EQ(::mkfifo((dir_.path() / "lastnl.dat").c_str(), 0666), 0);
    const int writer =
        withWriter ? ::open((dir_.path() / "lastnl.dat").c_str(), O_RDWR | O_NONBLOCK) : -1;
    if (withWriter) {
      ASSERT_GE(writer, 0);
      ASSERT_EQ(::write(writer, oldHistory.data(), oldHistory.size()),
                static_cast<ssize_t>(oldHistory.size()));
    }
    ChildLaunch launch;
    launch.program = binary_;
    launch.workingDirectory = dir_.path();
    launch.input = answers;
    launch.environment["COMSPEC"] = "/bin/true";
    launch.timeout = std::chrono::seconds(5);  // it used to wait for ever
    const ChildResult result = runChild(launch);
    if (writer >= 0) ::close(writer);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts) + "\nError 75  at pgm-ctr: 411 "))
        << result.output;
    EXPECT_EQ(result.errors,
              "hscompare: cannot create history file 'lastnl.dat': it is not a regular file (a "
              "FIFO, a device or a socket)\n");
    EXPECT_TRUE(fs::is_fifo(dir_.path() / "lastnl.dat"));
    EXPECT_EQ(names(), (std::vector<std::string>{"NODELIST.351", "lastnl.dat"}));
  }
}

// --- An address-space limit ------------------------------------------------------------------

#if defined(__SANITIZE_ADDRESS__)
constexpr bool underAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool underAddressSanitizer = true;
#else
constexpr bool underAddressSanitizer = false;
#endif
#else
constexpr bool underAddressSanitizer = false;
#endif

// Under an address-space limit that leaves room for the run but not for a window of the file in
// memory, the nodelist is read in blocks and gives the same report.
TEST_F(HardenedRun, AMemoryLimitThatRefusesTheMappingReadsTheListInBlocks) {
  if (underAddressSanitizer) {
    GTEST_SKIP() << "AddressSanitizer can't start under an address-space limit (ulimit -v)";
  }
  if (!targetEmulator().empty()) {
    GTEST_SKIP() << "under the emulator of a cross build the address space is the emulator's, "
                    "which maps the program's memory its own way";
  }
  // The worked example, then 8 MiB of comment lines that the scan drops: windows of 2 MiB.
  std::string big = readFileBytes(dir_.path() / "NODELIST.351");
  const std::string comment = ";S a comment line that the scan drops\r\n";
  while (big.size() < (8u << 20)) big += comment;
  writeFileBytes(dir_.path() / "BIG.351", big);

  // The smallest limit (KiB) under which the run on the small list works: its windows are a
  // few KiB, and the memory a run needs besides is what the start-up check has asked for.
  const auto works = [&](unsigned long kib, const std::string& list) {
    fs::remove(dir_.path() / "report.txt");
    writeFileBytes(dir_.path() / "lastnl.dat", oldHistory);
    const ChildResult r = runAfter("ulimit -v " + std::to_string(kib), list + "\n2\nreport.txt\n");
    return r.exitStatus == 0 && fs::exists(dir_.path() / "report.txt");
  };
  unsigned long low = 1024;
  unsigned long high = 1UL << 20;
  if (!works(high, "NODELIST.351")) GTEST_SKIP() << "the program does not run under ulimit -v";
  while (high - low > 16) {
    const unsigned long middle = low + (high - low) / 2;
    (works(middle, "NODELIST.351") ? high : low) = middle;
  }

  // Half a MiB more: not enough for a window of 2 MiB, plenty for the block buffer.
  const unsigned long limit = high + 512;
  ASSERT_TRUE(works(high, "NODELIST.351"));
  const std::string expected = readFileBytes(dir_.path() / "report.txt");
  writeFileBytes(dir_.path() / "lastnl.dat", oldHistory);
  const ChildResult result =
      runAfter("ulimit -v " + std::to_string(limit), "BIG.351\n2\nreport.txt\n");
  EXPECT_EQ(result.exitStatus, 0) << "ulimit -v " << limit << ": " << result.output;
  EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts))) << result.output;
  const std::string report = readFileBytes(dir_.path() / "report.txt");
  // The same report but for the list's name in its first line.
  EXPECT_EQ(report.substr(report.find('\n')), expected.substr(expected.find('\n')));
  std::cout << "ulimit -v: the small list runs from " << high << " KiB; the 8 MiB list ran at "
            << limit << " KiB\n";
}

// --- The listing and the answers ------------------------------------------------------------

TEST_F(HardenedRun, AListingThatReadsItsInputLeavesThePipedAnswersAlone) {
  writeScript(dir_.path() / "listing.sh", "cat > eaten.txt\necho listed\n");
  ChildLaunch launch;
  launch.program = binary_;
  launch.workingDirectory = dir_.path();
  launch.input = answers;
  launch.environment["COMSPEC"] = (dir_.path() / "listing.sh").string();
  const ChildResult result = runChild(launch);
  EXPECT_EQ(result.exitStatus, 0) << result.output;
  EXPECT_EQ(result.output.rfind("listed\n", 0), 0u) << result.output;
  EXPECT_TRUE(endsWith(result.output, std::string(pipedPrompts))) << result.output;
  EXPECT_EQ(readFileBytes(dir_.path() / "eaten.txt"), "");
  EXPECT_EQ(history(), newHistory);
  EXPECT_TRUE(fs::exists(dir_.path() / "report.txt"));
}

// The signals the program changes for itself (SIGXFSZ ignored, the run-ending ones caught) are
// not handed on: the listing starts with the dispositions the program started with.
TEST_F(HardenedRun, TheListingStartsWithTheSignalsAsTheProgramFoundThem) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "no /proc to read dispositions from";
  writeScript(dir_.path() / "listing.sh", "grep -E '^Sig(Ign|Cgt):' /proc/$$/status > $1\n");
  ChildLaunch direct;
  direct.program = (dir_.path() / "listing.sh").string();
  direct.arguments = {(dir_.path() / "direct.txt").string()};
  ASSERT_EQ(runChild(direct).exitStatus, 0);

  // The program starts the listing as "listing.sh /C dir...": its $1 is "/C"; a wrapper script
  // gives it the file name instead.
  writeScript(dir_.path() / "comspec.sh", "exec '" + (dir_.path() / "listing.sh").string() + "' '" +
                                              (dir_.path() / "listed.txt").string() + "'\n");
  ChildLaunch launch;
  launch.program = binary_;
  launch.workingDirectory = dir_.path();
  launch.input = answers;
  launch.environment["COMSPEC"] = (dir_.path() / "comspec.sh").string();
  ASSERT_EQ(runChild(launch).exitStatus, 0);
  EXPECT_EQ(readFileBytes(dir_.path() / "listed.txt"), readFileBytes(dir_.path() / "direct.txt"));
}

}  // namespace
}  // namespace hscompare::testing
