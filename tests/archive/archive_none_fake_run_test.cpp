// A run on the fake platform, in a build without archives: the archive layer refuses a ZIP.
#include <gtest/gtest.h>

#include <string>

#include "support/fake_run.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using namespace std::string_literals;

// A run on the fake platform meets the archive layer too: the ZIP the fake file system opens
// as it is is refused above it, and nothing is written.
TEST(ArchivesLeftOut, AFakeRunOfAZipIsRefusedAndWritesNothing) {
  testing::FakeRun zipped("PK\x03\x04\x14\x00\x00\x00\x08\x00"s + std::string(40, '\0'));
  EXPECT_EQ(zipped.run({"NODELIST.351", "", "out.txt"}), 1);
  EXPECT_EQ(zipped.afterBanner(),
            std::string(testing::pipedPrompts) + "Error Oh NO! What did I do?\n");
  EXPECT_FALSE(zipped.file("out.txt"));
  EXPECT_FALSE(zipped.file("lastnl.dat"));
  EXPECT_EQ(zipped.files.openFiles(), 0);
}

}  // namespace
}  // namespace hscompare
