// The built hscompare-dir program, run the way hscompare runs its listing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

// Gives each test its own directory tree and makes work_ the current directory, because the
// program is started without a path and lists the place where it runs.
class HscompareDirBinary : public ::testing::Test {
 protected:
  // Members are initialised in this order: the old directory is noted before SetUp leaves it, and
  // root_ exists before work_ is built from it.
  std::filesystem::path previous_ = std::filesystem::current_path();
  ScopedTempDir root_;
  std::filesystem::path work_ = root_.path() / "work";

  void SetUp() override {
    std::filesystem::create_directory(work_);
    // Beside the working directory and below it: names that must never be listed.
    writeFileBytes(root_.path() / "OUTSIDE.351", "x");
    std::filesystem::create_directory(work_ / "OLD");
    writeFileBytes(work_ / "OLD" / "BURIED.351", "x");
    // The sizes are chosen for the totals below: 4000 + 912 gives the 4,912 bytes of the two
    // nodelists, and the one byte of README makes 4,913.
    writeFileBytes(work_ / "NODELIST.351", std::string(4000, 'n'));
    writeFileBytes(work_ / "nodelist.344", std::string(912, 'n'));
    writeFileBytes(work_ / "README", "r");
    writeFileBytes(work_ / ".hidden.351", "h");
    std::filesystem::current_path(work_);
  }
  // Runs before the members are destroyed, so the process has left work_ by the time root_ removes
  // the tree.
  void TearDown() override { std::filesystem::current_path(previous_); }

  static ChildResult dir(const std::vector<std::string>& arguments) {
    ChildLaunch launch;
    launch.program = HSCOMPARE_DIR_BINARY;
    launch.arguments = arguments;
    return runChild(launch);
  }
};

TEST_F(HscompareDirBinary, ListsTheCandidateNodelistsAsHscompareAsksForThem) {
  ChildResult r = dir({"/C", "dir ??????st.* /w"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_EQ(r.errors, "");
  // Asked of the system instead of taken from work_: the temporary path may lead through a
  // symbolic link, and the two texts would then differ.
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(r.output,
            " Directory of " + here +
                "\n\nnodelist.344    NODELIST.351\n     2 file(s)          4,912 bytes\n");
}

TEST_F(HscompareDirBinary, TakesTheCommandSplitOverSeveralArguments) {
  ChildResult joined = dir({"/C", "dir ??????st.* /w"});
  // The lower-case /c is deliberate here, as the switch must work in either case.
  ChildResult split = dir({"/c", "dir", "??????st.*", "/w"});
  EXPECT_EQ(split.exitStatus, 0);
  EXPECT_EQ(split.output, joined.output);
}

TEST_F(HscompareDirBinary, PlainDirListsEverythingButDotFilesAndMarksDirectories) {
  ChildResult r = dir({"/C", "dir"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find("<DIR>          OLD\n"), std::string::npos) << r.output;
  EXPECT_NE(r.output.find("          4,000 NODELIST.351\n"), std::string::npos) << r.output;
  // The four are the two nodelists, README and the directory OLD, which adds no bytes. The dot
  // file is neither listed nor counted.
  EXPECT_NE(r.output.find("     4 file(s)          4,913 bytes\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find(".hidden"), std::string::npos) << r.output;
}

TEST_F(HscompareDirBinary, UnknownCommandFailsWithStatusOne) {
  ChildResult r = dir({"/C", "del *.*"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_EQ(r.errors, "Bad command or file name\n");
  EXPECT_EQ(r.output, "");
  // The file must still be there, which shows that del was refused and not carried out.
  EXPECT_TRUE(std::filesystem::exists(work_ / "NODELIST.351"));
}

TEST_F(HscompareDirBinary, NoMatchingFile) {
  ChildResult r = dir({"/C", "dir *.zip /w"});
  EXPECT_EQ(r.exitStatus, 0);
  EXPECT_NE(r.output.find("\nFile not found\n"), std::string::npos) << r.output;
}

TEST_F(HscompareDirBinary, PatternsWithPathsNeverListAnotherDirectory) {
  for (const char* line : {"dir ../*.* /w", "dir OLD/*.*", "dir ..", "dir ..\\*.*", "dir /tmp/*"}) {
    ChildResult r = dir({"/C", line});
    EXPECT_EQ(r.exitStatus, 1) << line;
    // OUTSIDE.351 lies one level up and BURIED.351 one level down, so either name would show that
    // the listing had left work_.
    EXPECT_EQ(r.output.find("OUTSIDE"), std::string::npos) << line;
    EXPECT_EQ(r.output.find("BURIED"), std::string::npos) << line;
    EXPECT_EQ(r.errors.find("OUTSIDE"), std::string::npos) << line;
  }
}

TEST_F(HscompareDirBinary, WithoutSlashCIsAUsageError) {
  // Here dir is the first argument itself, with no /C before it, so it is not taken as a command.
  ChildResult r = dir({"dir"});
  EXPECT_EQ(r.exitStatus, 1);
  EXPECT_NE(r.errors.find("usage"), std::string::npos);
}

}  // namespace
}  // namespace hscompare::testing
