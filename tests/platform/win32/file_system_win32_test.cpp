// The Windows file layer against the real file system: which error number each refusal gets,
// that a replacement leaves the old file alone until it is closed, and which files are shown in
// windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>

#include "platform/file_system_contract.h"
#include "platform/platform.h"
#include "platform/win32/windows_api.h"
#include "support/role_files.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::expectRunError;
using testing::readFileBytes;
using testing::RoleFiles;
using testing::ScopedTempDir;
using testing::writeFileBytes;

// The Windows file system under the shared file-system tests (file_system_contract.h), in a
// temporary directory.
class Win32Subject final : public testing::FileSystemSubject {
 public:
  // This body runs before the members are destroyed, so the attributes are reset while dir_ still
  // stands.
  ~Win32Subject() override {
    // A read-only file would stay behind in the temporary directory.
    for (const std::string& name : readOnly_) {
      SetFileAttributesA(nameOf(name).c_str(), FILE_ATTRIBUTE_NORMAL);
    }
  }
  FileSystem& files() override { return *files_; }
  // An empty name is handed back empty: joined to the directory it would become the directory's
  // own path, and a test of the empty name would test something else.
  [[nodiscard]] std::string nameOf(const std::string& relative) const override {
    return relative.empty() ? relative : (dir_.path() / relative).string();
  }
  void putFile(const std::string& relative, std::string_view bytes) override {
    writeFileBytes(dir_.path() / relative, bytes);
  }
  void putDirectory(const std::string& relative) override {
    std::filesystem::create_directory(dir_.path() / relative);
  }
  [[nodiscard]] std::optional<std::string> bytesOf(const std::string& relative) const override {
    if (!std::filesystem::is_regular_file(dir_.path() / relative)) return std::nullopt;
    return readFileBytes(dir_.path() / relative);
  }
  [[nodiscard]] std::vector<std::string> names() const override {
    return testing::namesIn(dir_.path());
  }
  bool putDirectoryLink(const std::string& relative, const std::string& target) override {
    std::error_code failed;
    std::filesystem::create_directory_symlink(dir_.path() / target, dir_.path() / relative, failed);
    return !failed;
  }
  bool forbidWriting(const std::string& relative) override {
    readOnly_.push_back(relative);
    return SetFileAttributesA(nameOf(relative).c_str(), FILE_ATTRIBUTE_READONLY) != 0;
  }

 private:
  ScopedTempDir dir_;
  std::unique_ptr<FileSystem> files_ = makeSystemFileSystem();
  std::vector<std::string> readOnly_;
};

class Win32FileSystemTest : public ::testing::Test {
 protected:
  std::string at(const std::string& relative) const { return (dir.path() / relative).string(); }
  ScopedTempDir dir;
  std::unique_ptr<FileSystem> files = makeSystemFileSystem();
};

TEST_F(Win32FileSystemTest, RefusalsToOpenBecomeTheirErrorNumbers) {
  std::filesystem::create_directory(dir.path() / "sub");
  writeFileBytes(dir.path() / "present.txt", "x");

  struct Case {
    const char* what;
    // A std::string, since one case carries a NUL byte inside the name, where a C string would
    // end.
    std::string name;
    int expected;
  };
  // The empty name does not go through at(), which would turn it into the path of the directory.
  const Case cases[] = {
      {"missing file", at("missing.txt"), err::fileNotFound},
      {"missing directory on the path", at("nodir\\missing.txt"), err::pathNotFound},
      {"a directory of that name", at("sub"), err::pathFileAccess},
      {"empty name", "", err::badFileName},
      {"a NUL byte that would cut the name to another file's",
       at("present.txt") + std::string(1, '\0') + "x", err::osOther},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectRunError([&] { RoleFiles(*files).openRead(c.name, FileRole::nodelist); }, c.expected,
                   Location::nodelistOpen);
  }
  // The file named in front of the NUL byte does open, so the refusal above is due to the byte and
  // not to the file.
  EXPECT_NO_THROW(
      RoleFiles(*files).openRegularFileForReading(at("present.txt"), FileRole::historyIn));
}

// The role picks the location in the error: report gives reportCreate, historyOut gives
// historyCreate. replace() refuses a missing directory in the call itself, before anything has
// been written.
TEST_F(Win32FileSystemTest, RefusalsToCreateBecomeTheirErrorNumbers) {
  std::filesystem::create_directory(dir.path() / "sub");
  expectRunError([&] { RoleFiles(*files).create(at("nodir\\r.txt"), FileRole::report, nullptr); },
                 err::pathNotFound, Location::reportCreate);
  expectRunError([&] { RoleFiles(*files).create(at("sub"), FileRole::report, nullptr); },
                 err::pathFileAccess, Location::reportCreate);
  expectRunError([&] { RoleFiles(*files).create("", FileRole::report, nullptr); }, err::badFileName,
                 Location::reportCreate);
  expectRunError(
      [&] {
        RoleFiles(*files).create(at("r") + std::string(1, '\0') + ".txt", FileRole::report,
                                 nullptr);
      },
      err::osOther, Location::reportCreate);
  expectRunError([&] { RoleFiles(*files).replace("", FileRole::historyOut, nullptr); },
                 err::badFileName, Location::historyCreate);
  expectRunError(
      [&] { RoleFiles(*files).replace(at("nodir\\lastnl.dat"), FileRole::historyOut, nullptr); },
      err::pathNotFound, Location::historyCreate);
}

TEST_F(Win32FileSystemTest, AFileHeldExclusivelyByAnotherIsRefusedWithAccessError) {
  writeFileBytes(dir.path() / "locked.txt", "x");
  // Share mode 0 refuses other opens of the file for as long as this handle is open, also those
  // from the same process.
  HANDLE holder = CreateFileA(at("locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  expectRunError([&] { RoleFiles(*files).openRead(at("locked.txt"), FileRole::nodelist); },
                 err::pathFileAccess, Location::nodelistOpen);
  expectRunError([&] { RoleFiles(*files).create(at("locked.txt"), FileRole::report, nullptr); },
                 err::pathFileAccess, Location::reportCreate);
  // Closed before the fixture removes its directory, since Windows does not delete a file held
  // open without FILE_SHARE_DELETE.
  CloseHandle(holder);
}

TEST_F(Win32FileSystemTest, BareNamesAreRelativeToTheCurrentDirectory) {
  // This directory is not the fixture's dir, so a bare name wrongly joined to that one would leave
  // nothing to read here.
  ScopedTempDir here(/*enter=*/true);
  auto out = RoleFiles(*files).replace("lastnl.dat", FileRole::historyOut, nullptr);
  out->write("here\r\n");
  out->close();
  EXPECT_EQ(readFileBytes(here.path() / "lastnl.dat"), "here\r\n");
}

constexpr std::size_t windowLength = std::size_t{1} << 20;

TEST_F(Win32FileSystemTest, WindowsShowTheBytesOfAFileOnDiskInPlace) {
  std::string data;
  // Without i / 4099 the bytes would repeat every 256, and a window at 65536 would look like one
  // at 0. With it, byte 0 is 0 and byte 65536 is 15, so a view at the wrong offset shows.
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>((i * 13 + i / 4099) % 256));
  writeFileBytes(dir.path() / "data", data);
  auto in = RoleFiles(*files).openRead(at("data"), FileRole::nodelist);
  const std::unique_ptr<FileWindows> windows = in->windows(windowLength);
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(windows->size(), data.size());
  struct Case {
    std::uint64_t offset;
    std::size_t length;
  };
  // Offsets on and off the 64 KiB boundaries that views begin on; windows that reach past the
  // end are cut there.
  for (const Case c : {Case{0, 1}, Case{0, 70000}, Case{65535, 2}, Case{65536, 8192},
                       Case{70000, 1 << 20}, Case{299999, 10}, Case{300000, 10}, Case{400000, 1}}) {
    SCOPED_TRACE(c.offset);
    const std::span<char> w = windows->window(c.offset, c.length);
    // substr() throws for a start past the end, so the offset is held to the size: 400000 becomes
    // 300000 and gives an empty string. At offset 299999 a request for 10 bytes gives 1.
    const std::size_t from = std::min<std::size_t>(c.offset, data.size());
    EXPECT_EQ(std::string(w.data(), w.size()), data.substr(from, c.length));
    // The first case changes byte 0 and the second expects its old value again, so a change must
    // not show in a later window either. An empty window has no w[0] to touch.
    if (!w.empty()) w[0] = static_cast<char>(w[0] + 1);  // stays in memory
    EXPECT_NO_THROW(windows->check());
  }
  // While the windows are there, the file can't be cut short under them.
  HANDLE other = CreateFileA(at("data").c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  // Moving the pointer changes nothing yet. SetEndOfFile() would cut the file to 1000 bytes, which
  // Windows refuses while a view of the file is mapped.
  EXPECT_NE(SetFilePointer(other, 1000, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  EXPECT_FALSE(SetEndOfFile(other));
  CloseHandle(other);
  EXPECT_EQ(readFileBytes(dir.path() / "data"), data);
  in->close();
}

// Puts a file on a standard handle for the lifetime of the object.
class StandardHandleOnFile {
 public:
  // The old handle is fetched before SetStdHandle() puts the new one in its place. The file must
  // exist already, as OPEN_EXISTING creates none.
  StandardHandleOnFile(DWORD stream, const std::string& path, DWORD access)
      : stream_(stream), saved_(GetStdHandle(stream)) {
    file_ = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file_, INVALID_HANDLE_VALUE);
    SetStdHandle(stream_, file_);
  }
  // The saved handle goes back first, so the standard handle does not name a closed file in
  // between.
  ~StandardHandleOnFile() {
    SetStdHandle(stream_, saved_);
    CloseHandle(file_);
  }
  StandardHandleOnFile(const StandardHandleOnFile&) = delete;
  StandardHandleOnFile& operator=(const StandardHandleOnFile&) = delete;
  [[nodiscard]] HANDLE file() const { return file_; }

 private:
  DWORD stream_;
  HANDLE saved_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

TEST_F(Win32FileSystemTest, StandardStreamsAreReadAndWrittenWhereTheyStandAndStayOpen) {
  writeFileBytes(dir.path() / "input", "skipped|the rest\r\n");
  writeFileBytes(dir.path() / "output", "old\r\n");
  {
    const StandardHandleOnFile input(STD_INPUT_HANDLE, at("input"), GENERIC_READ);
    // The 8 bytes passed over are "skipped|"; reading has to begin at the handle's position and
    // not at the start of the file.
    ASSERT_NE(SetFilePointer(input.file(), 8, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    auto in = RoleFiles(*files).openStandardInput(FileRole::nodelist);
    EXPECT_EQ(in->windows(windowLength), nullptr);  // windows would show the skipped bytes
    std::string got(64, '\0');
    got.resize(in->read(got));
    EXPECT_EQ(got, "the rest\r\n");
    in->close();
    DWORD flags = 0;
    // GetHandleInformation() fails for a closed handle, so success here means that in->close()
    // left the standard handle open.
    EXPECT_TRUE(GetHandleInformation(input.file(), &flags));
  }
  {
    const StandardHandleOnFile output(STD_OUTPUT_HANDLE, at("output"), GENERIC_WRITE);
    // The pointer stands after the 5 bytes of "old\r\n". Output that began at 0 would overwrite
    // them exactly, since "new\r\n" is just as long.
    ASSERT_NE(SetFilePointer(output.file(), 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
    auto out = RoleFiles(*files).openStandardOutput(FileRole::report, nullptr);
    out->write("new\r\n");
    out->close();
    DWORD flags = 0;
    EXPECT_TRUE(GetHandleInformation(output.file(), &flags));
  }
  EXPECT_EQ(readFileBytes(dir.path() / "output"), "old\r\nnew\r\n");
}

TEST_F(Win32FileSystemTest, AnEmptyFileAndAPipeAreRead) {
  writeFileBytes(dir.path() / "empty", "");
  // Windows cannot map a file of length zero, so there are no windows to give and the caller gets
  // a null pointer.
  EXPECT_EQ(RoleFiles(*files).openRead(at("empty"), FileRole::nodelist)->windows(windowLength),
            nullptr);
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writer, "piped\r\n", 7, &written, nullptr));
  // With the writing end closed, a reader that has taken the 7 bytes meets the end of the input
  // instead of waiting for more.
  CloseHandle(writer);
  {
    const HANDLE saved = GetStdHandle(STD_INPUT_HANDLE);
    SetStdHandle(STD_INPUT_HANDLE, reader);
    auto in = RoleFiles(*files).openStandardInput(FileRole::nodelist);
    // Restored before the first read: the opened input has to keep the handle it found when it was
    // opened.
    SetStdHandle(STD_INPUT_HANDLE, saved);
    EXPECT_EQ(in->windows(windowLength), nullptr);
    std::string got(64, '\0');
    got.resize(in->read(got));
    EXPECT_EQ(got, "piped\r\n");
    in->close();
  }
  CloseHandle(reader);
}

}  // namespace
}  // namespace hscompare

namespace hscompare::testing {

// Stands outside the unnamed namespace so that other source files can call it. Each call of the
// factory makes a new Win32Subject with a temporary directory of its own, so tests do not see each
// other's files.
FileSystemKind systemFileSystem() {
  return {"Win32", [] { return std::make_unique<Win32Subject>(); }};
}

}  // namespace hscompare::testing
