// The signals of the POSIX file system while a replacement waits beside the file it replaces:
// which ones are caught and when, and where a caught one goes on to.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/platform.h"
#include "support/child_process.h"
#include "support/role_files.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

namespace fs = std::filesystem;
using testing::namesIn;
using testing::readFileBytes;
using testing::RoleFiles;
using testing::ScopedTempDir;
using testing::statusOfChild;
using testing::writeFileBytes;

bool sameAction(const struct sigaction& a, const struct sigaction& b) {
  if ((a.sa_flags & SA_SIGINFO) != (b.sa_flags & SA_SIGINFO)) return false;
  return (a.sa_flags & SA_SIGINFO) != 0 ? a.sa_sigaction == b.sa_sigaction
                                        : a.sa_handler == b.sa_handler;
}

struct sigaction actionOf(int signalNumber) {
  struct sigaction action {};
  EXPECT_EQ(::sigaction(signalNumber, nullptr, &action), 0);
  return action;
}

extern "C" void endWith42(int) {
  ::_exit(42);
}

// The page the fault test touches, and the action that sees the fault where it happened.
void* volatile forbiddenPage = nullptr;
extern "C" void endWith43AtThePage(int, siginfo_t* info, void*) {
  ::_exit(info->si_addr == forbiddenPage ? 43 : 44);
}

class ReplacementSignals : public ::testing::Test {
 protected:
  void SetUp() override { writeFileBytes(dir.path() / "history", "old\r\n"); }
  [[nodiscard]] std::string history() const { return (dir.path() / "history").string(); }
  // The names in the directory: the history alone once nothing is left beside it.
  [[nodiscard]] std::vector<std::string> names() const { return namesIn(dir.path()); }

  ScopedTempDir dir;
  std::unique_ptr<FileSystem> files = makeSystemFileSystem();
};

// Each signal whose default action ends the process has our handler from the moment the new
// file exists until it is put in place or dropped, and the action it had before at other times.
// An ignored signal, SIGXFSZ (ignored so that a write past the size limit fails) and the
// real-time signals are left as they are.
TEST_F(ReplacementSignals, EndingSignalsAreCaughtOnlyWhileTheNewFileExists) {
  const int caught[] = {SIGXCPU, SIGALRM, SIGUSR1, SIGVTALRM, SIGPROF, SIGPWR, SIGSTKFLT,
                        SIGTRAP, SIGSYS,  SIGABRT, SIGSEGV,   SIGBUS,  SIGILL, SIGFPE,
                        SIGIO,   SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGPIPE};
  const int leftAlone[] = {SIGUSR2, SIGXFSZ, SIGRTMIN, SIGRTMAX, SIGCHLD, SIGWINCH};
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  struct sigaction wasUsr2 {};
  ASSERT_EQ(::sigaction(SIGUSR2, &ignore, &wasUsr2), 0);  // ignored: it ends nothing

  std::vector<struct sigaction> before;
  for (const int s : caught) before.push_back(actionOf(s));
  std::vector<struct sigaction> beforeLeft;
  for (const int s : leftAlone) beforeLeft.push_back(actionOf(s));
  const auto expectAsBefore = [&](const char* when) {
    SCOPED_TRACE(when);
    for (std::size_t i = 0; i < std::size(caught); ++i) {
      EXPECT_TRUE(sameAction(actionOf(caught[i]), before[i])) << "signal " << caught[i];
    }
  };

  for (const bool putInPlace : {true, false}) {
    SCOPED_TRACE(putInPlace ? "put in place" : "dropped");
    auto out = RoleFiles(*files).replace(history(), FileRole::historyOut, nullptr);
    for (std::size_t i = 0; i < std::size(caught); ++i) {
      const struct sigaction now = actionOf(caught[i]);
      EXPECT_FALSE(sameAction(now, before[i])) << "signal " << caught[i] << " is not caught";
    }
    for (std::size_t i = 0; i < std::size(leftAlone); ++i) {
      EXPECT_TRUE(sameAction(actionOf(leftAlone[i]), beforeLeft[i])) << "signal " << leftAlone[i];
    }
    out->write("new\r\n");
    if (putInPlace) {
      out->close();
      expectAsBefore("after the rename");
    } else {
      out.reset();
      expectAsBefore("after the new file was dropped");
    }
  }
  EXPECT_EQ(readFileBytes(history()), "new\r\n");
  EXPECT_EQ(names(), std::vector<std::string>{"history"});
  ::sigaction(SIGUSR2, &wasUsr2, nullptr);
}

// A signal sent while the new file waits removes it, then goes on to the action it had before
// ours: the process's own handler, or the default, which ends the process by the signal.
TEST_F(ReplacementSignals, ASignalRemovesTheNewFileAndGoesOnToTheActionFoundBefore) {
  const int toHandler = statusOfChild([&] {
    ::signal(SIGUSR1, endWith42);
    auto out = RoleFiles(*files).replace(history(), FileRole::historyOut, nullptr);
    out->write("new\r\n");
    ::raise(SIGUSR1);
    return 1;  // the handler found before ours ends the process
  });
  EXPECT_TRUE(WIFEXITED(toHandler) && WEXITSTATUS(toHandler) == 42) << toHandler;
  EXPECT_EQ(names(), std::vector<std::string>{"history"});

  for (const int s : {SIGTERM, SIGALRM, SIGPROF}) {
    SCOPED_TRACE(s);
    const int toDefault = statusOfChild([&] {
      ::signal(s, SIG_DFL);
      auto out = RoleFiles(*files).replace(history(), FileRole::historyOut, nullptr);
      ::raise(s);
      return 1;
    });
    EXPECT_TRUE(WIFSIGNALED(toDefault) && WTERMSIG(toDefault) == s) << toDefault;
    EXPECT_EQ(names(), std::vector<std::string>{"history"});
  }
  EXPECT_EQ(readFileBytes(history()), "old\r\n");
}

// Replacements that wait side by side, made in threads of their own as runs in threads make
// them, are each removed by a signal; one that was put in place before it stays, with its new
// content, and so does every file that is no temporary one.
TEST_F(ReplacementSignals, ASignalRemovesEveryNewFileThatWaitsAndNoOther) {
  writeFileBytes(dir.path() / "second", "old 2\r\n");
  writeFileBytes(dir.path() / "third", "old 3\r\n");
  const int status = statusOfChild([&] {
    ::signal(SIGTERM, SIG_DFL);
    std::unique_ptr<OutputFile> waiting[3];
    const std::string targets[3] = {history(), (dir.path() / "second").string(),
                                    (dir.path() / "third").string()};
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) {
      threads.emplace_back([&, i] {
        waiting[i] = RoleFiles(*files).replace(targets[i], FileRole::historyOut, nullptr);
        waiting[i]->write("new\r\n");
      });
    }
    for (std::thread& t : threads) t.join();
    if (namesIn(dir.path()).size() != 6) return 2;  // three new files beside their targets
    waiting[1]->close();  // "second" is in place: its file is no longer ours
    ::raise(SIGTERM);
    return 1;
  });
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_EQ(names(), (std::vector<std::string>{"history", "second", "third"}));
  EXPECT_EQ(readFileBytes(history()), "old\r\n");
  EXPECT_EQ(readFileBytes(dir.path() / "second"), "new\r\n");
  EXPECT_EQ(readFileBytes(dir.path() / "third"), "old 3\r\n");
}

// A fault of the program's own while the new file waits removes the file, and the faulting
// access then meets the action found before ours where it happened (a sanitizer's handler sees
// the address that faulted).
TEST_F(ReplacementSignals, AFaultRemovesTheNewFileAndMeetsThePreviousActionWhereItHappened) {
  const int status = statusOfChild([&] {
    void* const page = ::mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return 2;
    forbiddenPage = page;
    struct sigaction seen {};
    seen.sa_sigaction = endWith43AtThePage;
    seen.sa_flags = SA_SIGINFO;
    sigemptyset(&seen.sa_mask);
    ::sigaction(SIGSEGV, &seen, nullptr);
    auto out = RoleFiles(*files).replace(history(), FileRole::historyOut, nullptr);
    *static_cast<volatile char*>(page) = 1;
    return 1;
  });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 43) << status;
  EXPECT_EQ(names(), std::vector<std::string>{"history"});
  EXPECT_EQ(readFileBytes(history()), "old\r\n");
}

}  // namespace
}  // namespace hscompare
