// From a nodelist to the report: a small nodelist whose zone 2 yields the worked example's
// tally, scanned, derived and written, compared with the expected report byte for byte.
#include <gtest/gtest.h>

#include "platform/fake_clock.h"
#include "platform/fake_file_system.h"
#include "report/report_layout.h"
#include "report/worked_example.h"
#include "scan/nodelist_reader.h"
#include "stats/derived_figures.h"
#include "support/memory_input.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

TEST(WorkedExampleNodelist, ScanDeriveAndWriteGiveTheExpectedReport) {
  // Zone 2 holds 100 node lines between other zones, with host, hub and private lines that
  // carry flags but are not node lines; the file ends with a byte 26.
  testing::MemoryInput nodelist(
      testing::readFileBytes(testing::fixturePath("report/worked_example.nodelist")), 128);
  ProtocolTally tally;
  const ZoneSelection zone2 = ZoneSelection::oneZone(2, "2");
  scanNodelist(nodelist, zone2, tally);
  ASSERT_EQ(tally, testing::workedExampleTally());

  ReportFigures figures = computeReportFigures(tally);
  EXPECT_EQ(figures.hstOnly, testing::workedExampleHstOnly);
  testing::fillChanges(figures, testing::workedExamplePreviousCounts);
  for (std::size_t i = 0; i < protocolCount; ++i) {
    EXPECT_EQ(figures.rows[i].values(), testing::workedExampleRows[i]) << protocolTable[i].label;
  }

  testing::FakeFileSystem fs;
  testing::FakeClock clock({1994, 3, 5});
  writeReport(fs, clock,
              {"REPORT.TXT", "NODELIST.351", zone2, testing::workedExamplePreviousName, figures});

  EXPECT_EQ(fs.files["REPORT.TXT"], testing::workedExampleReport());
}

}  // namespace
}  // namespace hscompare
