// Starting the command interpreter through CreateProcess, and the environment lookup.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/platform.h"
#include "platform/win32/windows_api.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::expectRunError;
using testing::readFileBytes;
using testing::ScopedTempDir;

std::string systemInterpreter() {
  char path[MAX_PATH];
  const UINT n = GetSystemDirectoryA(path, MAX_PATH);
  return std::string(path, n) + "\\cmd.exe";
}

TEST(Win32CommandRunner, StartFailuresBecomeTheirErrorNumbers) {
  ScopedTempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  auto runner = makeSystemCommandRunner();
  expectRunError(
      [&] {
        runner->runAndWait((dir.path() / "missing.exe").string(), {"/C", "dir ??????st.* /w"});
      },
      err::fileNotFound, Location::listingStart);
  expectRunError(
      [&] {
        runner->runAndWait((dir.path() / "nodir" / "cmd.exe").string(),
                           {"/C", "dir ??????st.* /w"});
      },
      err::pathNotFound, Location::listingStart);
  expectRunError(
      [&] {
        runner->runAndWait((dir.path() / "sub").string(), {"/C", "dir ??????st.* /w"});
      },
      err::pathFileAccess, Location::listingStart);
}

TEST(Win32CommandRunner, RunsTheCommandUnquotedAndWaitsForIt) {
  // The words after "/C" reach the interpreter as one command line; had they been quoted,
  // "echo one two>out.txt" would be taken for the name of a program and write nothing.
  ScopedTempDir dir(/*enter=*/true);
  auto runner = makeSystemCommandRunner();
  runner->runAndWait(systemInterpreter(), {"/C", "echo one two>out.txt"});
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "out.txt"));
  EXPECT_EQ(readFileBytes(dir.path() / "out.txt"), "one two\r\n");
}

// Answers that come from a pipe are ours: the interpreter reads NUL instead, so a command that
// reads its input takes nothing from them.
TEST(Win32CommandRunner, AnInputThatIsNotTheConsoleIsNotHandedOn) {
  ScopedTempDir dir(/*enter=*/true);
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  const std::string answers = "answers\r\n";
  DWORD done = 0;
  ASSERT_TRUE(
      WriteFile(writer, answers.data(), static_cast<DWORD>(answers.size()), &done, nullptr));
  CloseHandle(writer);
  const HANDLE previous = GetStdHandle(STD_INPUT_HANDLE);
  ASSERT_TRUE(SetStdHandle(STD_INPUT_HANDLE, reader));
  auto runner = makeSystemCommandRunner();
  runner->runAndWait(systemInterpreter(), {"/C", "more > out.txt"});
  SetStdHandle(STD_INPUT_HANDLE, previous);
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "out.txt"));
  EXPECT_EQ(readFileBytes(dir.path() / "out.txt"), "");
  char buffer[32] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &got, nullptr));
  EXPECT_EQ(std::string(buffer, got), answers);
  CloseHandle(reader);
}

TEST(Win32CommandRunner, FindsTheInterpreterWhateverTheCaseOfItsVariable) {
  auto runner = makeSystemCommandRunner();
  // Windows spells it "ComSpec"; names of environment variables ignore case there.
  const auto comspec = runner->environmentVariable("COMSPEC");
  ASSERT_TRUE(comspec.has_value());
  EXPECT_FALSE(comspec->empty());

  ASSERT_TRUE(SetEnvironmentVariableA("HSCOMPARE_PROBE", std::string(600, 'v').c_str()));
  EXPECT_EQ(runner->environmentVariable("HSCOMPARE_PROBE"), std::string(600, 'v'));
  ASSERT_TRUE(SetEnvironmentVariableA("HSCOMPARE_PROBE", nullptr));
  EXPECT_EQ(runner->environmentVariable("HSCOMPARE_PROBE"), std::nullopt);
}

}  // namespace
}  // namespace hscompare
