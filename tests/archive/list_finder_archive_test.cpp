// The lists found in archives on the fake file system, and the newest list of a directory of
// plain lists and ZIPs (in builds with archives).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "common/exit_status.h"
#include "platform/fake_platform.h"
#include "run/command_line.h"
#include "run/command_line_run.h"
#include "run/list_finder.h"
#include "run/newest_list.h"
#include "support/found_lists.h"

namespace hscompare {
namespace {

using testing::FakeFileSystem;
using testing::ListRecord;
using testing::smallDiff;
using testing::smallList;
using testing::writeArchive;
using testing::WrittenFormat;
using Lines = std::vector<std::string>;

// Returns the archive as a string, so its result can serve as the content of an entry in another
// call, which is how the tests below nest ZIPs.
std::string zip(const std::vector<testing::WrittenEntry>& entries) {
  return writeArchive(WrittenFormat::zip, entries);
}

// One record collects the lines of every walk, so the result keeps the order of the found files,
// and within an archive the order of its walk. The tests compare that order too.
Lines findAll(FileSystem& files, const std::vector<std::string>& paths) {
  ListRecord record;
  for (const ListFile& file : findListFiles(files, paths)) walkListFile(files, file, record);
  return record.lines;
}

// A year of weekly ZIPs in a yearly ZIP, with the week's nodediff and a readme beside the list
// in each, and the last week's list once more as it arrived, plain.
TEST(ListFinderInArchives, FindsTheListsInAYearlyZipOfWeeklyZips) {
  FakeFileSystem fake;
  fake.directories = {"archive"};
  const std::string week51 = smallList(1996, 12, 20, "week51");
  const std::string week52 = smallList(1996, 12, 27, "week52", "21696");
  // The inner ZIPs are ordinary entries of the outer one. The nodediff, the readme and FILES.BBS
  // must leave no line at all, neither a list nor a failure.
  fake.files["archive/1996.zip"] =
      zip({{"NODELIST.Z55", zip({{"NODELIST.355", week51}, {"NODEDIFF.355", smallDiff()}})},
           {"NODELIST.Z62", zip({{"NODELIST.362", week52}, {"README.TXT", "read me"}})},
           {"FILES.BBS", "NODELIST.Z55 week 51\r\n"}});
  fake.files["archive/NODELIST.362"] = week52;
  fake.maxReadChunk = 1000;
  // Each level of nesting adds its name after a slash. Week 52 is expected twice, since equal
  // content in two places is not merged.
  EXPECT_EQ(findAll(fake, {"archive"}),
            (Lines{"list archive/1996.zip/NODELIST.Z55/NODELIST.355 1996-12-20 FidoNet: " + week51,
                   "list archive/1996.zip/NODELIST.Z62/NODELIST.362 1996-12-27 FidoNet: " + week52,
                   "list archive/NODELIST.362 1996-12-27 FidoNet: " + week52}));
}

TEST(ListFinderInArchives, ANamedArchiveWithoutAListIsAFailureAndADamagedOneToo) {
  FakeFileSystem fake;
  fake.files["docs.zip"] = zip({{"README.TXT", "read me"}});
  const std::string good = zip({{"NODELIST.362", smallList(1996, 12, 27, "week52")}});
  // A ZIP keeps its central directory at the end, so the first half loses it but still starts with
  // the member's own header. That is how the failure can name NODELIST.362.
  fake.files["cut.zip"] = good.substr(0, good.size() / 2);
  const Lines lines = findAll(fake, {"docs.zip", "cut.zip"});
  // Stops the test here on a wrong count, because the checks below index both lines. cut.zip is
  // expected first although docs.zip was passed first.
  ASSERT_EQ(lines.size(), 2U) << ::testing::PrintToString(lines);
  EXPECT_TRUE(
      lines[0].starts_with("failure cut.zip/NODELIST.362: 'cut.zip/NODELIST.362' is a "
                           "damaged or truncated member of a ZIP archive"))
      << lines[0];
  EXPECT_EQ(lines[1],
            "failure docs.zip: 'docs.zip' holds no nodelist: none of its files begins with a "
            "nodelist's header line");
}

// The two archives dated 1997-01-10 are newer than both usable lists, so a run that did not pass
// them over would choose one of them and fail the tests.
struct NewestInArchives : testing::FakePlatform {
  NewestInArchives() {
    files.directories = {"in"};
    files.files["in/NODELIST.355"] = smallList(1996, 12, 20, "week51");
    files.files["in/NODELIST.Z62"] = zip({{"NODELIST.362", smallList(1996, 12, 27, "week52")}});
    // Archives the run would not take a list from: two lists, a list inside a ZIP inside.
    files.files["in/TWO.ZIP"] = zip({{"NODELIST.010", smallList(1997, 1, 10, "a")},
                                     {"NODELIST.011", smallList(1997, 1, 10, "b")}});
    // Copies the bytes stored just above, so TWO.ZIP has to be set first.
    files.files["in/DEEP.ZIP"] = zip({{"inner.zip", files.files["in/TWO.ZIP"]}});
  }
  // Puts the program's name in front, as on a real command line. The check of the action does not
  // end the function: a fatal assertion needs a function that returns void.
  int run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "hscompare");
    const CommandLine line = readCommandLine(arguments);
    EXPECT_EQ(line.action, CommandLineAction::run) << line.reason;
    return runCommandLine(platform, line.run);
  }
};

// The argument is a directory, so the run has to choose: 1996-12-27 in the ZIP beats 1996-12-20 in
// the plain file. Report and history both name the ZIP, not the member inside it.
TEST(NewestListInArchives, TheWeeksZipIsTakenAndItsMemberRead) {
  NewestInArchives r;
  EXPECT_EQ(r.run({"-o", "r.txt", "in"}), exitSuccess) << r.console.errors;
  EXPECT_TRUE(r.files.files["r.txt"].starts_with("HS Protocol Comparison for in/NODELIST.Z62 "));
  EXPECT_TRUE(r.files.files["lastnl.dat"].starts_with("\"in/NODELIST.Z62\",0,0,0,1,"))
      << r.files.files["lastnl.dat"];
}

// The plain file's name sorts after NODELIST.Z62, so it can win only by being plain.
TEST(NewestListInArchives, AtOneDateAPlainFileComesBeforeAnArchive) {
  NewestInArchives r;
  r.files.files["in/zz-plain.362"] = smallList(1996, 12, 27, "plain");
  EXPECT_EQ(newestListIn(r.files, "in"), "in/zz-plain.362");
  r.files.files.erase("in/zz-plain.362");
  // The same bytes under another name leave date and kind equal, so only the name can decide, and
  // A.ZIP comes first.
  r.files.files["in/A.ZIP"] = r.files.files["in/NODELIST.Z62"];
  EXPECT_EQ(newestListIn(r.files, "in"), "in/A.ZIP");
}

}  // namespace
}  // namespace hscompare
