// Runs on the fake platform read archives through the archive layer, as the program does.
#include <gtest/gtest.h>

#include <string>

#include "archive/archive_writer.h"
#include "common/run_error.h"
#include "support/fake_run.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::writeArchive;
using testing::WrittenFormat;

// A run on the fake platform reads a ZIP as the system does: the file system opens the file
// as it is, the archive layer unwraps it above. The report, the record and the console are
// those of the plain list under the same name; a damaged archive and a failing read of the ZIP
// each end the run before anything is written.
TEST(ArchiveFakeRun, TheNodelistInsideAZipGivesThePlainListsReportAndRecord) {
  const std::string nodelist =
      "Zone,1,A,B,C,D,9600,CM\r\n,1,One,B,C,D,9600,V34,V32b\r\n"
      "Zone,2,E,F,G,H,9600,CM\r\n,2,Two,F,G,H,9600,HST,V32b\r\n,3,Three,F,G,H,19200,PEP\r\n";
  const std::string zip = writeArchive(WrittenFormat::zip, {{"NODELIST.351", nodelist}});
  for (const char* zone : {"", "2"}) {
    SCOPED_TRACE(zone);
    testing::FakeRun plain(nodelist);
    testing::FakeRun zipped(zip);
    zipped.files.maxReadChunk = 100;  // the archive comes in pieces, as from a pipe
    ASSERT_EQ(plain.run({"NODELIST.351", zone, "out.txt"}), 0);
    ASSERT_EQ(zipped.run({"NODELIST.351", zone, "out.txt"}), 0);
    ASSERT_TRUE(plain.file("out.txt"));
    EXPECT_EQ(zipped.file("out.txt"), plain.file("out.txt"));
    EXPECT_EQ(zipped.file("lastnl.dat"), plain.file("lastnl.dat"));
    EXPECT_EQ(zipped.console.output, plain.console.output);
    EXPECT_EQ(zipped.files.openFiles(), 0);
  }

  testing::FakeRun damaged(zip.substr(0, zip.size() / 2));
  damaged.files.files["lastnl.dat"] = "\"NODELIST.344\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n";
  EXPECT_EQ(damaged.run({"NODELIST.351", "", "out.txt"}), 1);
  EXPECT_EQ(damaged.afterBanner(),
            std::string(testing::pipedPrompts) + "Error Oh NO! What did I do?\n");
  EXPECT_FALSE(damaged.file("out.txt"));
  EXPECT_EQ(damaged.file("lastnl.dat"), "\"NODELIST.344\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");

  for (const int skip : {0, 1}) {
    SCOPED_TRACE(skip);
    testing::FakeRun failing(zip);
    failing.files.maxReadChunk = 64;
    failing.files.addFault({FileRole::nodelist, FileOp::read, skip, -1, err::mediaError});
    EXPECT_EQ(failing.run({"NODELIST.351", "", "out.txt"}), 1);
    EXPECT_EQ(failing.afterBanner(),
              std::string(testing::pipedPrompts) + "Error Oh NO! What did I do?\n");
    EXPECT_FALSE(failing.file("out.txt"));
    EXPECT_FALSE(failing.file("lastnl.dat"));
    EXPECT_EQ(failing.files.openFiles(), 0);
  }
}

}  // namespace
}  // namespace hscompare
