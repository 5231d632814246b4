// The command line's run on a directory: the newest nodelist in it, by the date of its header,
// named in the report and the history as the directory and the file; the dialog's answer stays
// a file's name.
#include "run/newest_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/exit_status.h"
#include "platform/fake_platform.h"
#include "run/command_line.h"
#include "run/command_line_run.h"
#include "run/dialog_run.h"
#include "support/found_lists.h"
#include "support/run_errors.h"

namespace hscompare {
namespace {

using testing::smallDiff;
using testing::smallList;

struct NewestListRun : testing::FakePlatform {
  NewestListRun() {
    files.directories = {"lists", "lists/newer"};
    files.files["lists/NODELIST.355"] = smallList(1996, 12, 20, "week51");
    files.files["lists/NODELIST.362"] = smallList(1996, 12, 27, "week52");
    files.files["lists/NODELIST.348"] = smallList(1996, 12, 13, "week50");
    // Not lists, or not in the directory itself: a nodediff of a later date, a readme, a list
    // in a directory inside.
    files.files["lists/NODEDIFF.003"] =
        ";A FidoNet Nodelist for Friday, January 3, 1997 -- Day number 003 : 1\r\nD1\r\n";
    files.files["lists/README"] = "read me\r\n";
    files.files["lists/newer/NODELIST.010"] = smallList(1997, 1, 10, "week2");
  }

  int run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "hscompare");
    const CommandLine line = readCommandLine(arguments);
    EXPECT_EQ(line.action, CommandLineAction::run) << line.reason;
    return runCommandLine(platform, line.run);
  }
};

TEST(NewestList, TheRunOnADirectoryReadsItsNewestListAndNamesIt) {
  NewestListRun r;
  EXPECT_EQ(r.run({"-o", "r.txt", "lists"}), exitSuccess) << r.console.errors;
  EXPECT_EQ(r.console.errors, "");
  const std::string& report = r.files.files["r.txt"];
  EXPECT_TRUE(report.starts_with("HS Protocol Comparison for lists/NODELIST.362 Zone ALL"))
      << report.substr(0, 80);
  EXPECT_TRUE(r.files.files["lastnl.dat"].starts_with("\"lists/NODELIST.362\","));
  // Typed with its '/', the directory is named as typed.
  EXPECT_EQ(r.run({"-o", "r.txt", "--no-history", "lists/"}), exitSuccess);
  EXPECT_TRUE(r.files.files["r.txt"].starts_with("HS Protocol Comparison for lists/NODELIST.362 "));
}

TEST(NewestList, AtOneDateTheNameFirstInByteOrderIsTaken) {
  NewestListRun r;
  r.files.files["lists/A-COPY.362"] = smallList(1996, 12, 27, "copy");
  r.files.files["lists/nodelist.362"] = smallList(1996, 12, 27, "small");
  EXPECT_EQ(newestListIn(r.files, "lists"), "lists/A-COPY.362");
}

TEST(NewestList, ADirectoryWithoutAListIsAFailure) {
  NewestListRun r;
  r.files.directories.insert("empty");
  r.files.files["empty/NODEDIFF.362"] = smallDiff();
  EXPECT_EQ(r.run({"-o", "r.txt", "empty"}), exitFailure);
  EXPECT_EQ(r.console.errors,
            "hscompare: the directory 'empty' holds no nodelist: none of its files begins with a "
            "nodelist's header line, nor does the nodelist in any of its archives\n");
  EXPECT_EQ(r.files.files.count("r.txt"), 0U);
  EXPECT_EQ(r.files.files.count("lastnl.dat"), 0U);
}

TEST(NewestList, TheDialogsAnswerStaysAFileName) {
  NewestListRun r;
  r.commands.environment["COMSPEC"] = "/bin/cmd";
  r.console.inputLines = {"lists", "", "r.txt"};
  runDialog(r.platform);
  EXPECT_EQ(r.files.files.count("r.txt"), 0U);
  EXPECT_EQ(r.files.files.count("lastnl.dat"), 0U);
}

}  // namespace
}  // namespace hscompare
