// The Windows file layer against the real file system: which error number each refusal gets,
// and that a replacement leaves the old file alone until it is closed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/win32/windows_api.h"
#include "support/run_errors.h"
#include "test_support.h"

namespace hscompare {
namespace {

using testing::expectRunError;
using testing::readFileBytes;
using testing::ScopedTempDir;
using testing::writeFileBytes;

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
    std::string name;
    int expected;
  };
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
    expectRunError([&] { files->openRead(c.name, FileRole::nodelist); }, c.expected,
                   Location::nodelistOpen);
  }
  EXPECT_NO_THROW(files->openRead(at("present.txt"), FileRole::historyIn));
}

TEST_F(Win32FileSystemTest, RefusalsToCreateBecomeTheirErrorNumbers) {
  std::filesystem::create_directory(dir.path() / "sub");
  expectRunError([&] { files->create(at("nodir\\r.txt"), FileRole::report); }, err::pathNotFound,
                 Location::reportCreate);
  expectRunError([&] { files->create(at("sub"), FileRole::report); }, err::pathFileAccess,
                 Location::reportCreate);
  expectRunError([&] { files->create("", FileRole::report); }, err::badFileName,
                 Location::reportCreate);
  expectRunError([&] { files->create(at("r") + std::string(1, '\0') + ".txt", FileRole::report); },
                 err::osOther, Location::reportCreate);
  expectRunError([&] { files->replace("", FileRole::historyOut); }, err::badFileName,
                 Location::historyCreate);
  expectRunError([&] { files->replace(at("nodir\\lastnl.dat"), FileRole::historyOut); },
                 err::pathNotFound, Location::historyCreate);
}

TEST_F(Win32FileSystemTest, AFileHeldExclusivelyByAnotherIsRefusedWithAccessError) {
  writeFileBytes(dir.path() / "locked.txt", "x");
  HANDLE holder = CreateFileA(at("locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  expectRunError([&] { files->openRead(at("locked.txt"), FileRole::nodelist); },
                 err::pathFileAccess, Location::nodelistOpen);
  expectRunError([&] { files->create(at("locked.txt"), FileRole::report); }, err::pathFileAccess,
                 Location::reportCreate);
  CloseHandle(holder);
}

TEST_F(Win32FileSystemTest, WrittenBytesReadBackUnchanged) {
  // Line ends and byte 26 are data to this layer: nothing is translated or cut.
  const std::string bytes = std::string("a\r\nb\nc\x1A tail\r\n") + std::string(70000, 'z');
  auto out = files->create(at("data.bin"), FileRole::report);
  out->write(bytes.substr(0, 5));
  out->write(bytes.substr(5));
  out->close();
  EXPECT_EQ(readFileBytes(dir.path() / "data.bin"), bytes);

  auto in = files->openRead(at("data.bin"), FileRole::nodelist);
  std::string back;
  char buffer[4096];
  while (std::size_t n = in->read(buffer)) back.append(buffer, n);
  in->close();
  in->close();  // a second close does nothing
  EXPECT_EQ(back, bytes);
}

TEST_F(Win32FileSystemTest, CreateTruncatesAnExistingFile) {
  writeFileBytes(dir.path() / "report.txt", "old and longer contents");
  auto out = files->create(at("report.txt"), FileRole::report);
  out->write("new");
  out->close();
  EXPECT_EQ(readFileBytes(dir.path() / "report.txt"), "new");
}

TEST_F(Win32FileSystemTest, ReplacementTakesEffectOnlyOnClose) {
  writeFileBytes(dir.path() / "lastnl.dat", "old\r\n");
  auto out = files->replace(at("lastnl.dat"), FileRole::historyOut);
  out->write("new\r\n");
  EXPECT_EQ(readFileBytes(dir.path() / "lastnl.dat"), "old\r\n");
  out->close();
  EXPECT_EQ(readFileBytes(dir.path() / "lastnl.dat"), "new\r\n");
  // Nothing but the file itself is left in the directory.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Win32FileSystemTest, AbandonedReplacementLeavesTheOldFileAndNoTrace) {
  writeFileBytes(dir.path() / "lastnl.dat", "old\r\n");
  {
    auto out = files->replace(at("lastnl.dat"), FileRole::historyOut);
    out->write("half of a new");
  }
  EXPECT_EQ(readFileBytes(dir.path() / "lastnl.dat"), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Win32FileSystemTest, ReplacementOfAMissingFileCreatesIt) {
  auto out = files->replace(at("lastnl.dat"), FileRole::historyOut);
  out->write("first\r\n");
  out->close();
  EXPECT_EQ(readFileBytes(dir.path() / "lastnl.dat"), "first\r\n");
}

TEST_F(Win32FileSystemTest, ReadOnlyTargetIsRefusedBeforeAnythingIsWritten) {
  writeFileBytes(dir.path() / "lastnl.dat", "old\r\n");
  const std::string name = at("lastnl.dat");
  ASSERT_TRUE(SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_READONLY));
  expectRunError([&] { files->replace(name, FileRole::historyOut); }, err::pathFileAccess,
                 Location::historyCreate);
  expectRunError([&] { files->create(name, FileRole::report); }, err::pathFileAccess,
                 Location::reportCreate);
  SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(readFileBytes(dir.path() / "lastnl.dat"), "old\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(Win32FileSystemTest, BareNamesAreRelativeToTheCurrentDirectory) {
  ScopedTempDir here(/*enter=*/true);
  auto out = files->replace("lastnl.dat", FileRole::historyOut);
  out->write("here\r\n");
  out->close();
  EXPECT_EQ(readFileBytes(here.path() / "lastnl.dat"), "here\r\n");
}

}  // namespace
}  // namespace hscompare
