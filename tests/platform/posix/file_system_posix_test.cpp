// The POSIX file system against real files in a temporary directory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system_contract.h"
#include "platform/platform.h"
#include "platform/posix/system_error_posix.h"
#include "support/child_process.h"
#include "support/role_files.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

namespace fs = std::filesystem;
using testing::expectRunError;
using testing::namesIn;
using testing::readFileBytes;
using testing::RoleFiles;
using testing::runErrorOf;
using testing::runningAsRoot;
using testing::ScopedTempDir;
using testing::statusOfChild;
using testing::writeFileBytes;

// The POSIX file system under the shared file-system tests (file_system_contract.h), in a
// temporary directory.
class PosixSubject final : public testing::FileSystemSubject {
 public:
  FileSystem& files() override { return *files_; }
  [[nodiscard]] std::string nameOf(const std::string& relative) const override {
    return relative.empty() ? relative : (dir_.path() / relative).string();
  }
  void putFile(const std::string& relative, std::string_view bytes) override {
    writeFileBytes(dir_.path() / relative, bytes);
  }
  void putDirectory(const std::string& relative) override {
    fs::create_directory(dir_.path() / relative);
  }
  [[nodiscard]] std::optional<std::string> bytesOf(const std::string& relative) const override {
    if (!fs::is_regular_file(dir_.path() / relative)) return std::nullopt;
    return readFileBytes(dir_.path() / relative);
  }
  [[nodiscard]] std::vector<std::string> names() const override { return namesIn(dir_.path()); }
  bool putDirectoryLink(const std::string& relative, const std::string& target) override {
    std::error_code failed;
    fs::create_directory_symlink(dir_.path() / target, dir_.path() / relative, failed);
    return !failed;
  }
  bool forbidWriting(const std::string& relative) override {
    if (runningAsRoot()) return false;
    fs::permissions(dir_.path() / relative, fs::perms::owner_read);
    return true;
  }

 private:
  ScopedTempDir dir_;
  std::unique_ptr<FileSystem> files_ = makeSystemFileSystem();
};

// A temporary directory holding a regular file "plain" (with "old\r\n"), an empty directory
// "sub" and a link "dangling" to a name that does not exist.
class PosixFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    writeFileBytes(dir.path() / "plain", "old\r\n");
    fs::create_directory(dir.path() / "sub");
    fs::create_symlink("nowhere", dir.path() / "dangling");
  }
  [[nodiscard]] std::string at(const std::string& name) const {
    return name.empty() ? name : (dir.path() / name).string();
  }
  [[nodiscard]] mode_t modeOf(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(at(name).c_str(), &st), 0);
    return st.st_mode & 07777;
  }

  ScopedTempDir dir;
  std::unique_ptr<FileSystem> files = makeSystemFileSystem();
};

// The longest window the tests ask for.
constexpr std::size_t windowLength = 2 << 20;

struct OpenCase {
  const char* name;  // relative to the temporary directory; "" stays empty
  int errorNumber;
};

TEST_F(PosixFileSystemTest, OpenReadFailuresGiveTheErrorOfTheReason) {
  const OpenCase cases[] = {
      {"missing", err::fileNotFound},    {"dangling", err::fileNotFound},
      {"nodir/file", err::pathNotFound}, {"nodir/deeper/file", err::pathNotFound},
      {"plain/file", err::pathNotFound},  // a path through a regular file
      {"sub", err::pathFileAccess},       // a directory of that name
      {"sub/", err::pathFileAccess},     {"", err::badFileName},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectRunError([&] { RoleFiles(*files).openRead(at(c.name), FileRole::nodelist); },
                   c.errorNumber, Location::nodelistOpen);
  }
  // The role decides the location.
  expectRunError(
      [&] { RoleFiles(*files).openRegularFileForReading(at("missing"), FileRole::historyIn); },
      err::fileNotFound, Location::historyOpen);
}

TEST_F(PosixFileSystemTest, AFileWithoutReadPermissionIsRefused) {
  if (runningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  fs::permissions(dir.path() / "plain", fs::perms::none);
  expectRunError([&] { RoleFiles(*files).openRead(at("plain"), FileRole::nodelist); },
                 err::pathFileAccess, Location::nodelistOpen);
}

TEST_F(PosixFileSystemTest, WindowsShowTheBytesOfARegularFileInPlace) {
  std::string data;
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>((i * 13 + i / 4099) % 256));
  writeFileBytes(dir.path() / "data", data);
  auto in = RoleFiles(*files).openRead(at("data"), FileRole::nodelist);
  std::unique_ptr<FileWindows> windows = in->windows(windowLength);
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(windows->size(), data.size());
  struct Case {
    std::uint64_t offset;
    std::size_t length;
  };
  // Offsets on and off the page boundaries; windows that reach past the end are cut there.
  for (const Case c : {Case{0, 1}, Case{0, 70000}, Case{4095, 2}, Case{4096, 8192},
                       Case{12345, 1 << 20}, Case{299999, 10}, Case{300000, 10}, Case{400000, 1}}) {
    SCOPED_TRACE(c.offset);
    const std::span<char> w = windows->window(c.offset, c.length);
    const std::size_t from = std::min<std::size_t>(c.offset, data.size());
    EXPECT_EQ(std::string(w.data(), w.size()), data.substr(from, c.length));
    EXPECT_NO_THROW(windows->check());
  }
  // What is written into a window stays in memory: a later window over the same bytes may show
  // it, the file never does.
  for (const Case c : {Case{0, 1}, Case{4096, 8192}, Case{299999, 10}}) {
    const std::span<char> w = windows->window(c.offset, c.length);
    w[0] = static_cast<char>(w[0] + 1);
  }
  EXPECT_EQ(readFileBytes(dir.path() / "data"), data);
  windows.reset();  // a thread looks at one file's windows at a time
  in->close();
  auto again = RoleFiles(*files).openRead(at("data"), FileRole::nodelist);
  const std::unique_ptr<FileWindows> fresh = again->windows(windowLength);
  ASSERT_NE(fresh, nullptr);
  const std::span<char> whole = fresh->window(0, data.size());
  EXPECT_EQ(std::string(whole.data(), whole.size()), data);
}

TEST_F(PosixFileSystemTest, OnlyNonEmptyRegularFilesAreShownInWindowsOneAtATime) {
  writeFileBytes(dir.path() / "empty", "");
  EXPECT_EQ(RoleFiles(*files).openRead(at("empty"), FileRole::nodelist)->windows(windowLength),
            nullptr);
  EXPECT_EQ(RoleFiles(*files).openRead("/dev/null", FileRole::nodelist)->windows(windowLength),
            nullptr);
  // A file of the system that reads as empty but is not (here: our own memory) is read.
  EXPECT_EQ(RoleFiles(*files).openRead("/proc/self/mem", FileRole::nodelist)->windows(windowLength),
            nullptr);

  auto first = RoleFiles(*files).openRead(at("plain"), FileRole::nodelist);
  auto second = RoleFiles(*files).openRead(at("plain"), FileRole::nodelist);
  auto windows = first->windows(windowLength);
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(second->windows(windowLength),
            nullptr);  // while the first is shown, the second is read
  windows.reset();
  EXPECT_NE(second->windows(windowLength), nullptr);
}

// Puts a file on a standard descriptor for the lifetime of the object.
class StandardStreamOnFile {
 public:
  StandardStreamOnFile(int stream, const std::string& path, int flags)
      : stream_(stream), saved_(::dup(stream)) {
    std::fflush(stdout);
    const int fd = ::open(path.c_str(), flags);
    EXPECT_GE(fd, 0);
    ::dup2(fd, stream_);
    ::close(fd);
  }
  ~StandardStreamOnFile() {
    ::dup2(saved_, stream_);
    ::close(saved_);
  }
  StandardStreamOnFile(const StandardStreamOnFile&) = delete;
  StandardStreamOnFile& operator=(const StandardStreamOnFile&) = delete;

 private:
  int stream_;
  int saved_;
};

TEST_F(PosixFileSystemTest, StandardStreamsAreReadAndWrittenWhereTheyStandAndStayOpen) {
  writeFileBytes(dir.path() / "input", "skipped|the rest\r\n");
  {
    const StandardStreamOnFile input(STDIN_FILENO, at("input"), O_RDONLY);
    ASSERT_EQ(::lseek(STDIN_FILENO, 8, SEEK_SET), 8);
    auto in = RoleFiles(*files).openStandardInput(FileRole::nodelist);
    EXPECT_EQ(in->windows(windowLength), nullptr);  // windows would show the skipped bytes
    std::string got(64, '\0');
    got.resize(in->read(got));
    EXPECT_EQ(got, "the rest\r\n");
    in->close();
    EXPECT_NE(::fcntl(STDIN_FILENO, F_GETFD), -1);
  }
  {
    const StandardStreamOnFile output(STDOUT_FILENO, at("plain"), O_WRONLY | O_APPEND);
    auto out = RoleFiles(*files).openStandardOutput(FileRole::report, nullptr);
    out->write("new\r\n");
    out->close();
    EXPECT_NE(::fcntl(STDOUT_FILENO, F_GETFD), -1);
  }
  EXPECT_EQ(readFileBytes(dir.path() / "plain"), "old\r\nnew\r\n");
}

// A file read is known by its device and inode, under any name: a hard link, /dev/stdin while it
// is standard input. A pipe holds nothing a write could destroy and has no identity. Files are
// opened and read through one file system in many threads at once, each with its own identity.
TEST_F(PosixFileSystemTest, AFileReadIsKnownByItsIdentityAlsoWhenThreadsOpenFilesAtOnce) {
  writeFileBytes(dir.path() / "input", "list\r\n");
  fs::create_hard_link(dir.path() / "input", dir.path() / "hard");
  {
    const StandardStreamOnFile input(STDIN_FILENO, at("input"), O_RDONLY);
    const std::optional<FileIdentity> identity =
        RoleFiles(*files).openStandardInput(FileRole::nodelist)->identity();
    ASSERT_TRUE(identity.has_value());
    EXPECT_EQ(files->identityOf("/dev/stdin"), identity);
    EXPECT_EQ(files->identityOf(at("hard")), identity);
    EXPECT_EQ(RoleFiles(*files).openRead(at("hard"), FileRole::nodelist)->identity(), identity);
  }
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  {
    const StandardStreamOnFile input(STDIN_FILENO, "/proc/self/fd/" + std::to_string(ends[0]),
                                     O_RDONLY);
    EXPECT_EQ(RoleFiles(*files).openStandardInput(FileRole::nodelist)->identity(), std::nullopt);
  }
  ::close(ends[0]);
  ::close(ends[1]);

  constexpr int threads = 8;
  constexpr int rounds = 50;
  const auto contentOf = [](int t) {
    return std::string(static_cast<std::size_t>(1000 + t), static_cast<char>('a' + t));
  };
  for (int t = 0; t < threads; ++t) {
    writeFileBytes(dir.path() / ("list" + std::to_string(t)), contentOf(t));
  }
  std::vector<int> wrong(threads, 0);
  std::vector<std::thread> readers;
  for (int t = 0; t < threads; ++t) {
    readers.emplace_back([&, t] {
      const auto slot = static_cast<std::size_t>(t);
      const std::string name = at("list" + std::to_string(t));
      const std::optional<FileIdentity> expected = files->identityOf(name);
      for (int round = 0; round < rounds; ++round) {
        const std::unique_ptr<InputFile> file =
            RoleFiles(*files).openRead(name, FileRole::nodelist);
        std::string got(4096, '\0');
        got.resize(file->read(got));
        file->close();
        if (got != contentOf(t) || file->identity() != expected) ++wrong[slot];
      }
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(wrong, std::vector<int>(threads, 0));
}

TEST_F(PosixFileSystemTest, AStandardOutputClosedAtTheStartIsNotTheFileThatTookItsNumber) {
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  ASSERT_GE(saved, 0);
  ::close(STDOUT_FILENO);
  const std::unique_ptr<FileSystem> system = makeSystemFileSystem();
  // A file of the run, opened after the start, gets the lowest free number: 1.
  const int taken = ::open(at("plain").c_str(), O_WRONLY | O_APPEND);
  const std::optional<RunError> refused = runErrorOf([&] {
    RoleFiles(*system).openStandardOutput(FileRole::report, nullptr)->write("report\r\n");
  });
  ::close(taken);
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  EXPECT_EQ(taken, STDOUT_FILENO);
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->location(), Location::reportCreate);
  EXPECT_EQ(refused->reason(), "cannot create report '-': " + std::string(std::strerror(EBADF)));
  EXPECT_EQ(readFileBytes(dir.path() / "plain"), "old\r\n");
}

TEST_F(PosixFileSystemTest, AFileCutShortWhileShownReadsAsZeroAndFailsTheCheck) {
  struct sigaction before {};
  ASSERT_EQ(::sigaction(SIGBUS, nullptr, &before), 0);
  const std::string data(std::size_t{5} * 4096 + 100, 'n');
  writeFileBytes(dir.path() / "data", data);
  {
    auto in = RoleFiles(*files).openRead(at("data"), FileRole::nodelist);
    auto windows = in->windows(windowLength);
    ASSERT_NE(windows, nullptr);
    const std::span<char> w = windows->window(0, data.size());
    ASSERT_EQ(w.size(), data.size());
    fs::resize_file(dir.path() / "data", 4096);  // by someone else
    EXPECT_EQ(w[100], 'n');
    volatile char* const bytes = w.data();
    EXPECT_EQ(bytes[3 * 4096 + 5], 0);  // the pages past the new end are gone
    EXPECT_EQ(bytes[w.size() - 1], 0);
    expectRunError([&] { windows->check(); }, err::deviceIo, Location::nodelistRead);
    EXPECT_NO_THROW(windows->check());  // told once
    // The next window starts afresh, within the file as it is now.
    const std::span<char> again = windows->window(0, data.size());
    EXPECT_EQ(again[0], 'n');
    EXPECT_NO_THROW(windows->check());
    volatile char* const afresh = again.data();
    EXPECT_EQ(afresh[3 * 4096 + 5], 0);
    expectRunError([&] { windows->check(); }, err::deviceIo, Location::nodelistRead);
  }
  // The action for bus errors is the one from before.
  struct sigaction after {};
  ASSERT_EQ(::sigaction(SIGBUS, nullptr, &after), 0);
  EXPECT_EQ(after.sa_handler, before.sa_handler);
}

TEST_F(PosixFileSystemTest, ABusErrorOutsideTheWindowStillEndsTheProgram) {
  // A fault of the program's own, in a mapping that is not a window, is not swallowed.
  const std::string data(std::size_t{3} * 4096, 'n');
  writeFileBytes(dir.path() / "data", data);
  writeFileBytes(dir.path() / "other", data);
  const int status = statusOfChild([&]() -> int {
    const int quiet = ::open("/dev/null", O_WRONLY);  // a sanitizer's report is not ours to show
    if (quiet >= 0) ::dup2(quiet, 2);
    auto in = RoleFiles(*files).openRead(at("data"), FileRole::nodelist);
    auto windows = in->windows(windowLength);
    if (windows == nullptr) return 3;
    windows->window(0, data.size());
    const int fd = ::open(at("other").c_str(), O_RDONLY);
    void* const p = ::mmap(nullptr, data.size(), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) return 4;
    fs::resize_file(dir.path() / "other", 0);
    const volatile char* const bytes = static_cast<const char*>(p);
    return bytes[4096 + 1];
  });
  // Killed by the signal, or (under a sanitizer, whose handler comes first) made to fail.
  if (WIFSIGNALED(status)) {
    EXPECT_EQ(WTERMSIG(status), SIGBUS);
  } else {
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 0) << "the fault was swallowed";
    EXPECT_NE(WEXITSTATUS(status), 3) << "no windows";
    EXPECT_NE(WEXITSTATUS(status), 4) << "no mapping";
  }
}

TEST_F(PosixFileSystemTest, CreateFailuresGiveTheErrorOfTheReason) {
  const OpenCase cases[] = {
      {"nodir/file", err::pathNotFound},
      {"plain/file", err::pathNotFound},
      {"sub", err::pathFileAccess},
      {"", err::badFileName},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectRunError([&] { RoleFiles(*files).create(at(c.name), FileRole::report, nullptr); },
                   c.errorNumber, Location::reportCreate);
  }
}

TEST_F(PosixFileSystemTest, CreatingAReadOnlyFileOrInAReadOnlyDirectoryIsRefused) {
  if (runningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  fs::permissions(dir.path() / "plain", fs::perms::owner_read);
  fs::permissions(dir.path() / "sub", fs::perms::owner_read | fs::perms::owner_exec);
  for (const char* name : {"plain", "sub/new"}) {
    SCOPED_TRACE(name);
    expectRunError([&] { RoleFiles(*files).create(at(name), FileRole::historyOut, nullptr); },
                   err::pathFileAccess, Location::historyCreate);
  }
  EXPECT_EQ(readFileBytes(dir.path() / "plain"), "old\r\n");
}

TEST_F(PosixFileSystemTest, WritingToAFullDeviceIsDiskFull) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  auto out = RoleFiles(*files).create("/dev/full", FileRole::report, nullptr);
  expectRunError([&] { out->write("some text"); }, err::diskFull, Location::reportWrite);
}

// In a child whose file size limit is a few bytes, a write past the limit fails like a full disk.
// The file then holds everything before the failure, and nothing of an old, longer file it was
// written over (the old bytes past the new ones go as the file closes).
TEST_F(PosixFileSystemTest, AWriteThatTheSystemCutsShortIsDiskFull) {
  for (const std::string& old : {std::string(), std::string(100, 'o')}) {
    SCOPED_TRACE(old.size());
    const std::string target = at("limited");
    fs::remove(target);
    if (!old.empty()) writeFileBytes(target, old);
    const int status = statusOfChild([&] {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{16, 16};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 97;
      auto out = RoleFiles(*files).create(target, FileRole::report, nullptr);
      out->write("0123456789");
      const auto failure = runErrorOf([&] { out->write("0123456789"); });
      if (!failure) return 1;
      return failure->errorNumber() == err::diskFull ? 0 : 2;
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFileBytes(target), "0123456789012345");
  }
}

// A report written over a longer old one is not emptied first: it holds the new bytes over the
// old until it is closed, and then what was written and nothing more.
TEST_F(PosixFileSystemTest, AFileWrittenOverALongerOneKeepsNothingOfItsOldTail) {
  const std::string target = at("old report");
  writeFileBytes(target, std::string(100, 'o'));
  auto shorter = RoleFiles(*files).create(target, FileRole::report, nullptr);
  shorter->write("new");
  EXPECT_EQ(readFileBytes(target), "new" + std::string(97, 'o'));
  shorter->close();
  EXPECT_EQ(readFileBytes(target), "new");
}

TEST_F(PosixFileSystemTest, OpeningWithEveryDescriptorInUseIsTooManyFiles) {
  const std::string plain = at("plain");
  const std::string missing = at("missing");
  const int status = statusOfChild([&] {
    // A first failure while descriptors are free: a sanitizer build looks up the type of the
    // first RunError it sees, and needs a descriptor for that.
    if (!runErrorOf([&] { RoleFiles(*files).openRead(missing, FileRole::nodelist); })) return 95;
    const rlimit limit{32, 32};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 97;
    while (::open("/dev/null", O_RDONLY) >= 0) {
    }
    if (errno != EMFILE) return 96;
    int code = 0;
    const std::function<void()> opens[] = {
        [&] { RoleFiles(*files).openRead(plain, FileRole::nodelist); },
        [&] { RoleFiles(*files).create(plain, FileRole::report, nullptr); },
        [&] { RoleFiles(*files).replace(plain, FileRole::historyOut, nullptr); },
    };
    for (const auto& open : opens) {
      ++code;
      const auto failure = runErrorOf(open);
      if (!failure || failure->errorNumber() != err::tooManyFiles) return code;
    }
    return 0;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the failing open, counted from 1";
}

// The mapping of the failure reasons that a test can't bring about on demand.
TEST(PosixErrorNumbers, ReasonsOfTheSystemMapToErrorNumbers) {
  const std::pair<int, int> cases[] = {
      {ENOENT, err::fileNotFound},  {ENOTDIR, err::pathNotFound},  {EACCES, err::pathFileAccess},
      {EPERM, err::pathFileAccess}, {EISDIR, err::pathFileAccess}, {EROFS, err::writeProtected},
      {ENOSPC, err::diskFull},      {EDQUOT, err::diskFull},       {EIO, err::deviceIo},
      {EMFILE, err::tooManyFiles},  {ENFILE, err::tooManyFiles},   {EINVAL, err::osOther},
      {ENAMETOOLONG, err::osOther}, {ELOOP, err::osOther},
  };
  for (const auto& [reason, number] : cases) {
    SCOPED_TRACE(reason);
    EXPECT_EQ(posix::fileErrorNumber(reason), number);
  }
  EXPECT_EQ(posix::startErrorNumber(ENOMEM, "/bin/x"), err::outOfMemory);
  EXPECT_EQ(posix::startErrorNumber(EMFILE, "/bin/x"), err::tooManyFiles);
  EXPECT_EQ(posix::startErrorNumber(EACCES, "/bin/x"), err::pathFileAccess);
}

TEST(PosixErrorNumbers, DirectoryOfAPath) {
  const std::pair<const char*, const char*> cases[] = {
      {"name", "."}, {"a/b", "a"},  {"a/b/c", "a/b"}, {"/a", "/"},
      {"/", "/"},    {"a/b/", "a"}, {"", "."},        {"./x", "."},
  };
  for (const auto& [path, directory] : cases) {
    EXPECT_EQ(posix::directoryOf(path), directory) << path;
  }
}

// --- replace ---

TEST_F(PosixFileSystemTest, AReplacementWhoseWriteFailsLeavesTheOldFile) {
  const std::string target = at("plain");
  const int status = statusOfChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 97;
    auto out = RoleFiles(*files).replace(target, FileRole::historyOut, nullptr);
    const auto failure = runErrorOf([&] { out->write("a line too long for the limit"); });
    if (!failure) return 1;
    if (failure->errorNumber() != err::diskFull) return 2;
    return failure->location() == Location::historyWrite ? 0 : 3;
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readFileBytes(target), "old\r\n");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "plain", "sub"}));
}

TEST_F(PosixFileSystemTest, ReplaceMakesAMissingFileWithTheUsualMode) {
  const mode_t previous = ::umask(027);
  auto out = RoleFiles(*files).replace(at("sub/fresh"), FileRole::historyOut, nullptr);
  out->write("x");
  out->close();
  ::umask(previous);
  EXPECT_EQ(readFileBytes(dir.path() / "sub/fresh"), "x");
  EXPECT_EQ(modeOf("sub/fresh"), 0640U);
  EXPECT_EQ(namesIn(dir.path() / "sub"), std::vector<std::string>{"fresh"});
}

TEST_F(PosixFileSystemTest, ReplaceKeepsThePermissionBitsOfTheOldFile) {
  ASSERT_EQ(::chmod(at("plain").c_str(), 0604), 0);
  auto out = RoleFiles(*files).replace(at("plain"), FileRole::historyOut, nullptr);
  out->write("new");
  out->close();
  EXPECT_EQ(modeOf("plain"), 0604U);
}

TEST_F(PosixFileSystemTest, ReplaceThroughALinkReplacesItsTargetAndKeepsTheLink) {
  writeFileBytes(dir.path() / "sub/real", "old");
  fs::create_symlink("sub/real", dir.path() / "link");  // relative to the link's directory
  fs::create_symlink(dir.path() / "link", dir.path() / "sub/chain");  // a link to the link
  for (const char* name : {"link", "sub/chain"}) {
    SCOPED_TRACE(name);
    auto out = RoleFiles(*files).replace(at(name), FileRole::historyOut, nullptr);
    out->write(name);
    out->close();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "link"));
    EXPECT_EQ(fs::read_symlink(dir.path() / "link"), "sub/real");
    EXPECT_EQ(readFileBytes(dir.path() / "sub/real"), name);
  }
  EXPECT_EQ(namesIn(dir.path() / "sub"), (std::vector<std::string>{"chain", "real"}));
}

// The history is a regular file or nothing: a FIFO (with or without the other side open) or a
// device is refused at once, for reading and for writing, and stays what it was. A nodelist
// may still come through a FIFO.
TEST_F(PosixFileSystemTest, TheHistoryIsARegularFileOrNothingAndNeverWaits) {
  ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkfifo(at("fifo with other side").c_str(), 0600), 0);
  const int other = ::open(at("fifo with other side").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(other, 0);
  for (const std::string& name :
       {at("fifo"), at("fifo with other side"), std::string("/dev/null")}) {
    SCOPED_TRACE(name);
    expectRunError([&] { RoleFiles(*files).openRegularFileForReading(name, FileRole::historyIn); },
                   err::pathFileAccess, Location::historyOpen);
    expectRunError([&] { RoleFiles(*files).replace(name, FileRole::historyOut, nullptr); },
                   err::pathFileAccess, Location::historyCreate);
  }
  EXPECT_EQ(runErrorOf([&] {
              RoleFiles(*files).replace(at("fifo"), FileRole::historyOut, nullptr);
            })->reason(),
            "cannot create history file '" + at("fifo") +
                "': it is not a regular file (a FIFO, a device or a socket)");
  EXPECT_TRUE(fs::is_fifo(dir.path() / "fifo"));
  ::close(other);

  const int writer = ::open(at("fifo with other side").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_EQ(::write(writer, "list\r\n", 6), 6);
  auto nodelist = RoleFiles(*files).openRead(at("fifo with other side"), FileRole::nodelist);
  char buffer[8] = {};
  EXPECT_EQ(nodelist->read(std::span<char>(buffer, sizeof buffer)), 6u);
  ::close(writer);
}

// In a sticky directory writable by all, another user's link is not followed by any of the
// three ways a run opens a file there; a link of our own is.
TEST_F(PosixFileSystemTest, AnotherUsersLinkInASharedDirectoryIsNotFollowed) {
  if (!runningAsRoot()) GTEST_SKIP() << "the link must belong to another user: needs root";
  constexpr uid_t nobody = 65534;
  fs::create_directory(dir.path() / "shared");
  fs::create_symlink(at("plain"), dir.path() / "shared" / "theirs");
  fs::create_symlink(at("plain"), dir.path() / "shared" / "ours");
  ASSERT_EQ(::lchown(at("shared/theirs").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(at("shared").c_str(), 01777), 0);
  expectRunError(
      [&] {
        RoleFiles(*files).openRegularFileForReading(at("shared/theirs"), FileRole::historyIn);
      },
      err::pathFileAccess, Location::historyOpen);
  expectRunError(
      [&] { RoleFiles(*files).replace(at("shared/theirs"), FileRole::historyOut, nullptr); },
      err::pathFileAccess, Location::historyCreate);
  expectRunError([&] { RoleFiles(*files).create(at("shared/theirs"), FileRole::report, nullptr); },
                 err::pathFileAccess, Location::reportCreate);
  EXPECT_EQ(readFileBytes(dir.path() / "plain"), "old\r\n");
  auto in = RoleFiles(*files).openRegularFileForReading(at("shared/ours"), FileRole::historyIn);
  char buffer[8] = {};
  EXPECT_EQ(in->read(std::span<char>(buffer, sizeof buffer)), 5u);
  ::chmod(at("shared").c_str(), 0700);
}

// A name is resolved part by part as the system resolves it: a replacement through links to
// directories, and ".." after such a link (the parent of where the link leads, not of the link),
// lands in the file that opening the name reaches.
TEST_F(PosixFileSystemTest, AReplacementThroughLinksOnThePathLandsWhereTheNameLeads) {
  fs::create_directories(dir.path() / "sub/deep/er");
  fs::create_symlink("sub/deep/er", dir.path() / "todir");          // relative, two levels
  fs::create_symlink(dir.path() / "sub/deep", dir.path() / "abs");  // absolute
  fs::create_symlink("../todir", dir.path() / "sub/back");          // through ".." to a link
  fs::create_symlink("todir/file", dir.path() / "tofile");          // a file below a link
  const char* const names[] = {"todir/file",  "todir/../file", "abs/er/file",
                               "abs/../file", "sub/back/file", "sub/back/../../file",
                               "tofile",      "./todir//file"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    auto out = RoleFiles(*files).replace(at(name), FileRole::historyOut, nullptr);
    out->write(name);
    out->close();
    EXPECT_EQ(readFileBytes(at(name)), name);  // what the system reads under that name
  }
  EXPECT_EQ(namesIn(dir.path() / "sub/deep/er"), std::vector<std::string>{"file"});
  EXPECT_EQ(namesIn(dir.path() / "sub/deep"), (std::vector<std::string>{"er", "file"}));
  EXPECT_EQ(namesIn(dir.path() / "sub"), (std::vector<std::string>{"back", "deep", "file"}));
}

// In a sticky directory writable by all, another user's link to a directory is not followed on
// the way to the history (read or replaced) or the report, however the name reaches it; a link
// of our own there is, and so is another user's link in a directory that is not shared.
TEST_F(PosixFileSystemTest, AnotherUsersDirectoryLinkInASharedDirectoryIsNotFollowed) {
  if (!runningAsRoot()) GTEST_SKIP() << "the link must belong to another user: needs root";
  constexpr uid_t nobody = 65534;
  fs::create_directory(dir.path() / "shared");
  fs::create_directory(dir.path() / "elsewhere");
  fs::create_directory(dir.path() / "private");
  writeFileBytes(dir.path() / "sub/file", "old\r\n");
  for (const char* link : {"shared/theirs", "shared/ours", "private/theirs"}) {
    fs::create_symlink(dir.path() / "sub", at(link));
  }
  fs::create_symlink("shared", dir.path() / "toshared");
  ASSERT_EQ(::lchown(at("shared/theirs").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::lchown(at("private/theirs").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(at("shared").c_str(), 01777), 0);
  for (const char* name : {"shared/theirs/file", "toshared/theirs/file", "shared/theirs/new",
                           "shared/ours/../shared/theirs/file"}) {
    SCOPED_TRACE(name);
    expectRunError(
        [&] { RoleFiles(*files).openRegularFileForReading(at(name), FileRole::historyIn); },
        err::pathFileAccess, Location::historyOpen);
    expectRunError([&] { RoleFiles(*files).replace(at(name), FileRole::historyOut, nullptr); },
                   err::pathFileAccess, Location::historyCreate);
    expectRunError([&] { RoleFiles(*files).create(at(name), FileRole::report, nullptr); },
                   err::pathFileAccess, Location::reportCreate);
  }
  EXPECT_EQ(runErrorOf([&] {
              RoleFiles(*files).create(at("toshared/theirs/file"), FileRole::report, nullptr);
            })->reason(),
            "cannot create report '" + at("shared/theirs") +
                "': it is a link in a shared directory ('" + at("shared") +
                "', sticky and writable by all) that belongs to another user, and such a link is "
                "not followed");
  EXPECT_EQ(readFileBytes(dir.path() / "sub/file"), "old\r\n");
  EXPECT_EQ(namesIn(dir.path() / "sub"), std::vector<std::string>{"file"});
  for (const char* name : {"shared/ours/file", "private/theirs/file"}) {
    SCOPED_TRACE(name);
    auto out = RoleFiles(*files).create(at(name), FileRole::report, nullptr);
    out->write(name);
    out->close();
    EXPECT_EQ(readFileBytes(dir.path() / "sub/file"), name);
  }
  ::chmod(at("shared").c_str(), 0700);
}

// In a sticky directory writable by all, a FIFO or a regular file that belongs neither to us nor
// to the directory's owner is not opened for writing, as the report or as the history: error 75
// at once (a FIFO without a reader does not hold us), the file unchanged. Such a history is
// still read. The directory owner's file is written.
TEST_F(PosixFileSystemTest, AnotherUsersFifoOrFileInASharedDirectoryIsNotWritten) {
  if (!runningAsRoot()) GTEST_SKIP() << "the files must belong to another user: needs root";
  constexpr uid_t nobody = 65534;
  constexpr uid_t daemonUser = 1;
  fs::create_directory(dir.path() / "shared");
  ASSERT_EQ(::mkfifo(at("shared/fifo").c_str(), 0666), 0);
  writeFileBytes(dir.path() / "shared/file", "theirs\r\n");
  writeFileBytes(dir.path() / "shared/owners", "owner's\r\n");
  ASSERT_EQ(::chown(at("shared/fifo").c_str(), daemonUser, daemonUser), 0);
  ASSERT_EQ(::chown(at("shared/file").c_str(), daemonUser, daemonUser), 0);
  ASSERT_EQ(::chown(at("shared/owners").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chown(at("shared").c_str(), nobody, nobody), 0);
  ASSERT_EQ(::chmod(at("shared").c_str(), 01777), 0);
  for (const char* name : {"shared/fifo", "shared/file"}) {
    SCOPED_TRACE(name);
    // In a copy of this process, which a wait for a reader of the FIFO ends after 10 s.
    const auto refused = [&](const std::function<void()>& call, Location location) {
      const int status = statusOfChild([&] {
        ::alarm(10);
        const std::optional<RunError> error = runErrorOf(call);
        return error && error->errorNumber() == err::pathFileAccess && error->location() == location
                   ? 0
                   : 1;
      });
      return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    };
    EXPECT_TRUE(refused([&] { RoleFiles(*files).create(at(name), FileRole::report, nullptr); },
                        Location::reportCreate));
    EXPECT_TRUE(refused([&] { RoleFiles(*files).replace(at(name), FileRole::historyOut, nullptr); },
                        Location::historyCreate));
  }
  EXPECT_EQ(runErrorOf([&] {
              RoleFiles(*files).create(at("shared/file"), FileRole::report, nullptr);
            })->reason(),
            "cannot create report '" + at("shared/file") +
                "': it is a file in a shared directory ('" + at("shared") +
                "', sticky and writable by all) that belongs to another user, and such a file is "
                "not written");
  EXPECT_TRUE(fs::is_fifo(dir.path() / "shared/fifo"));
  EXPECT_EQ(readFileBytes(dir.path() / "shared/file"), "theirs\r\n");
  auto in = RoleFiles(*files).openRegularFileForReading(at("shared/file"), FileRole::historyIn);
  char buffer[16] = {};
  EXPECT_EQ(in->read(std::span<char>(buffer, sizeof buffer)), 8u);
  in->close();

  auto out = RoleFiles(*files).create(at("shared/owners"), FileRole::report, nullptr);
  out->write("report\r\n");
  out->close();
  EXPECT_EQ(readFileBytes(dir.path() / "shared/owners"), "report\r\n");
  auto made = RoleFiles(*files).create(at("shared/new"), FileRole::report, nullptr);
  made->write("new\r\n");
  made->close();
  EXPECT_EQ(readFileBytes(dir.path() / "shared/new"), "new\r\n");
  EXPECT_EQ(namesIn(dir.path() / "shared"),
            (std::vector<std::string>{"fifo", "file", "new", "owners"}));
  ::chmod(at("shared").c_str(), 0700);
}

TEST_F(PosixFileSystemTest, ReplaceFailuresComeBeforeAnythingIsMade) {
  const OpenCase cases[] = {
      {"nodir/file", err::pathNotFound},
      {"plain/file", err::pathNotFound},
      {"sub", err::pathFileAccess},
      {"", err::badFileName},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    expectRunError([&] { RoleFiles(*files).replace(at(c.name), FileRole::historyOut, nullptr); },
                   c.errorNumber, Location::historyCreate);
  }
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "plain", "sub"}));
  EXPECT_TRUE(namesIn(dir.path() / "sub").empty());
}

TEST_F(PosixFileSystemTest, ReplacingAFileThatMayNotBeWrittenIsRefused) {
  if (runningAsRoot()) GTEST_SKIP() << "permission bits do not bind root";
  fs::permissions(dir.path() / "plain", fs::perms::owner_read);
  expectRunError([&] { RoleFiles(*files).replace(at("plain"), FileRole::historyOut, nullptr); },
                 err::pathFileAccess, Location::historyCreate);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"dangling", "plain", "sub"}));

  fs::permissions(dir.path() / "sub", fs::perms::owner_read | fs::perms::owner_exec);
  expectRunError([&] { RoleFiles(*files).replace(at("sub/new"), FileRole::historyOut, nullptr); },
                 err::pathFileAccess, Location::historyCreate);
}

// A run that waits for the hold on the history while the run holding it renames its new record
// into place gets the hold on that new file, not on the old one that no name leads to any more:
// a third hold waits for the waiter's. The history read through a link is held where it leads.
TEST_F(PosixFileSystemTest, AWaitingHoldEndsOnTheFileRenamedIntoPlaceMeanwhile) {
  fs::create_symlink("plain", dir.path() / "link");
  std::unique_ptr<FileLock> first =
      RoleFiles(*files).lockHistory(at("plain"), std::chrono::seconds(1));
  ASSERT_NE(first, nullptr);
  expectRunError([&] { RoleFiles(*files).lockHistory(at("link"), std::chrono::milliseconds(20)); },
                 err::pathFileAccess, Location::historyCreate);
  struct stat old {};
  ASSERT_EQ(::stat(at("plain").c_str(), &old), 0);

  std::unique_ptr<FileLock> second;
  std::thread waiter(
      [&] { second = RoleFiles(*files).lockHistory(at("plain"), std::chrono::seconds(20)); });
  // The waiter opens the old file and waits on it; then the new record takes the name.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto out = RoleFiles(*files).replace(at("plain"), FileRole::historyOut, nullptr);
  out->write("new\r\n");
  out->close();
  struct stat renamed {};
  ASSERT_EQ(::stat(at("plain").c_str(), &renamed), 0);
  ASSERT_NE(renamed.st_ino, old.st_ino);
  first.reset();
  waiter.join();
  ASSERT_NE(second, nullptr);
  expectRunError([&] { RoleFiles(*files).lockHistory(at("plain"), std::chrono::milliseconds(20)); },
                 err::pathFileAccess, Location::historyCreate);
  second.reset();
  EXPECT_NE(RoleFiles(*files).lockHistory(at("plain"), std::chrono::milliseconds(20)), nullptr);
  EXPECT_EQ(readFileBytes(dir.path() / "plain"), "new\r\n");
}

// The hold is one that other programs see and take part in: flock(2) on the history, as
// flock(1) takes it.
TEST_F(PosixFileSystemTest, TheHoldIsAFlockOfTheHistory) {
  const int fd = ::open(at("plain").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    std::unique_ptr<FileLock> held =
        RoleFiles(*files).lockHistory(at("plain"), std::chrono::seconds(1));
    ASSERT_NE(held, nullptr);
    EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errno, EWOULDBLOCK);
  }
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  expectRunError([&] { RoleFiles(*files).lockHistory(at("plain"), std::chrono::milliseconds(20)); },
                 err::pathFileAccess, Location::historyCreate);
  ::close(fd);
  EXPECT_NE(RoleFiles(*files).lockHistory(at("plain"), std::chrono::milliseconds(20)), nullptr);
}

}  // namespace
}  // namespace hscompare

namespace hscompare::testing {

FileSystemKind systemFileSystem() {
  return {"Posix", [] { return std::make_unique<PosixSubject>(); }};
}

}  // namespace hscompare::testing
