// The real nodelists found plain, as weekly ZIPs and as weekly ZIPs inside one yearly ZIP, on
// the system's file system: each is found once in each form, its header read, and its scan
// while it is found counts what the scan of the plain file counts.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "platform/platform.h"
#include "run/list_finder.h"
#include "scan/nodelist_reader.h"
#include "support/memory_input.h"
#include "support/tally_text.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

namespace fs = std::filesystem;
using testing::writeArchive;
using testing::WrittenEntry;
using testing::WrittenFormat;

// Scans each list as it is found; the plain lists through their windows when they have them.
class Scans final : public ListVisitor {
 public:
  void list(const FoundList& found) override {
    ProtocolTally tally;
    scanNodelist(found.content, ZoneSelection::allZones(), tally);
    found.content.close();
    tallies[found.whereFound] = testing::tallyText(tally);
    dates[found.whereFound] = found.header.date;
  }
  void failure(const std::string& whereFound, const RunError& error) override {
    failures.push_back(whereFound + ": " + error.reason());
  }
  std::map<std::string, std::string> tallies;
  std::map<std::string, std::chrono::year_month_day> dates;
  std::vector<std::string> failures;
};

TEST(ListFinderOnRealLists, FindsEachRealListPlainZippedAndInAYearlyZip) {
  const std::vector<std::string> names{"nodelist.362", "nodelist.003",           "nodelist.032",
                                       "nodelist.txt", "nodelist.oldzoomer.txt", "NODELIST.002"};
  testing::ScopedTempDir dir;
  fs::create_directories(dir.path() / "lists" / "plain");
  fs::create_directories(dir.path() / "lists" / "zipped");
  std::vector<WrittenEntry> weekly;
  std::map<std::string, std::string> expected;  // by the plain list's where-found name
  for (const std::string& name : names) {
    const auto path = testing::sharedNodelist(name);
    if (!path) GTEST_SKIP() << testing::sharedNodelistMissing(name);
    const std::string bytes = testing::readFileBytes(*path);
    testing::writeFileBytes(dir.path() / "lists" / "plain" / name, bytes);
    const std::string zip = writeArchive(WrittenFormat::zip, {{name, bytes}});
    testing::writeFileBytes(dir.path() / "lists" / "zipped" / (name + ".zip"), zip);
    weekly.push_back({name + ".zip", zip});
    testing::MemoryInput input(bytes);
    ProtocolTally tally;
    scanNodelist(input, ZoneSelection::allZones(), tally);
    expected[name] = testing::tallyText(tally);
  }
  testing::writeFileBytes(dir.path() / "lists" / "yearly.zip",
                          writeArchive(WrittenFormat::zip, weekly));

  const std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  const std::string lists = (dir.path() / "lists").string();
  Scans scans;
  for (const ListFile& file : findListFiles(*files, std::vector<std::string>{lists})) {
    walkListFile(*files, file, scans);
  }
  EXPECT_EQ(scans.failures, std::vector<std::string>{});
  ASSERT_EQ(scans.tallies.size(), 3 * names.size());
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    for (const std::string& where :
         {lists + "/plain/" + name, lists + "/zipped/" + name + ".zip/" + name,
          lists + "/yearly.zip/" + name + ".zip/" + name}) {
      SCOPED_TRACE(where);
      EXPECT_EQ(scans.tallies[where], expected[name]);
      EXPECT_TRUE(scans.dates[where].ok());
    }
  }
  EXPECT_EQ(scans.dates[lists + "/plain/nodelist.362"],
            std::chrono::year_month_day(std::chrono::year{1996}, std::chrono::month{12},
                                        std::chrono::day{27}));
}

}  // namespace
}  // namespace hscompare
