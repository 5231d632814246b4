#include "scan/flag_count.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "gen-nodelist/generator.h"
#include "scan/nodelist_reader.h"
#include "support/memory_input.h"
#include "support/reference_scan.h"
#include "support/tally_text.h"

namespace hscompare {
namespace {

using testing::MemoryInput;
using testing::tallyText;

TEST(FlagCount, AFlagIsAWholeFieldOrAFieldsNameBeforeAColon) {
  struct Case {
    std::string_view line;
    std::string_view flag;
    bool carries;
  };
  const Case cases[] = {
      {",1,Sys,Place,Op,1-2-3,300,IBN", "IBN", true},
      {",1,Sys,Place,Op,1-2-3,300,IBN:24554,INA:x.org", "IBN", true},
      {",1,Sys,Place,Op,1-2-3,300,IBN:24554,INA:x.org", "INA", true},
      {",1,IBN,x", "IBN", true},           // wherever the field stands
      {",1,Sys,IBNX,XIBN", "IBN", false},  // a longer name is another flag
      {",1,Sys,ibn,Ibn", "IBN", false},    // case as written
      {",1,Sys,INA.x.org", "INA", false},  // only ':' ends a name within a field
      {",1,Sys,V34,V34+", "V34", true},
      {",1,Sys,V34+", "V34", false},
      {",1,Sys,U,ICM", "U", true},
      {",1,Sys,,", "IBN", false},
      {"IBN", "IBN", true},  // the first field is bounded by the line's start
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lineCarriesFlag(c.line, c.flag), c.carries) << c.line << " / " << c.flag;
  }
}

TEST(FlagCount, OnlyAFlagWithoutCommaOrColonCanBeCounted) {
  EXPECT_TRUE(countableFlag("IBN"));
  EXPECT_TRUE(countableFlag("V34+"));
  EXPECT_FALSE(countableFlag(""));
  EXPECT_FALSE(countableFlag("IBN:"));
  EXPECT_FALSE(countableFlag("A,B"));
}

// Whether one of the line's fields, as std::getline splits them at commas, is the flag or
// begins with it and ':'.
bool fieldsHold(const std::string& line, const std::string& flag) {
  std::istringstream fields(line);
  for (std::string field; std::getline(fields, field, ',');) {
    if (field == flag || field.rfind(flag + ":", 0) == 0) return true;
  }
  return false;
}

// What the counts must be, found another way: the reference's lines, its zone rule, and the
// fields as the standard library splits them.
std::vector<Count> expectedCounts(std::string_view data, const ZoneSelection& zone,
                                  const std::vector<std::string>& flags) {
  std::vector<Count> counts(flags.size(), 0);
  bool inside = zone.all() || zone.number() == 0;
  for (const std::string& line : reference::nodelistLines(data)) {
    if (!zone.all() && line.starts_with("Zone")) {
      inside = line.size() > 5 && std::atoi(line.c_str() + 5) == zone.number();
    }
    if (!inside || !line.starts_with(',')) continue;
    for (std::size_t i = 0; i < flags.size(); ++i) {
      if (fieldsHold(line, flags[i])) ++counts[i];
    }
  }
  return counts;
}

// Lists whose line ends, long lines, zones and data end test the counter's own line reader.
std::vector<std::string> trickyLists() {
  const std::string longLine = ",1," + std::string(250, 'x') + ",IBN,INA:a,V34";  // cut at 255
  const std::string cutAtFlag = "," + std::string(253, 'y') + ",IBN";  // ",IBN" starts a piece
  gen::Options lfOnly;
  lfOnly.lines = 3000;
  lfOnly.lfOnly = true;
  gen::Options crlf;
  crlf.lines = 3000;
  crlf.seed = 7;
  crlf.ctrlZ = true;
  return {
      gen::generateToString(crlf),
      gen::generateToString(lfOnly),
      "Zone,1,A\r\n,1,S,IBN\r\n,2,S,IBN:1\r\nZone,2,B\r\n,1,S,IBN,INA\r\n,2,S,V34\r\n"
      "Zone,3,C\r\n,1,S,IBN\r\n",
      "Zone,2,B\r\n,1,S,IBN\r\n\n\n,2,S,IBN\r\r,3,S,IBN\n,4,S,INA\x1a,5,S,IBN\r\n",
      longLine + "\r\n" + cutAtFlag + "\r\n" + longLine,
      ",1,S,IBN\r\n" + std::string(600, ',') + "IBN\r\n,2,S,INA",
      "",
  };
}

// The scan with the counter in every way it can read a list: in pieces of several sizes.
TEST(FlagCount, CountsWhatAnotherReadingFindsAndLeavesTheTallyAsItWas) {
  const std::vector<std::string> flags = {"IBN", "INA", "V34", "CM", "XA"};
  const ZoneSelection zones[] = {ZoneSelection::allZones(), ZoneSelection::oneZone(2, "2"),
                                 ZoneSelection::oneZone(1, "1")};
  for (const std::string& data : trickyLists()) {
    for (const ZoneSelection& zone : zones) {
      const std::vector<Count> expected = expectedCounts(data, zone, flags);
      ProtocolTally plain;
      {
        MemoryInput input(data);
        scanNodelist(input, zone, plain);
      }
      for (int way = 0; way < 3; ++way) {
        const std::size_t chunk = way == 0 ? 1 : way == 1 ? 7 : 4096;
        MemoryInput input(data, chunk);
        ProtocolTally tally;
        std::vector<Count> counts;
        scanNodelistCountingFlags(input, zone, flags, tally, counts, automaticScanKernel());
        EXPECT_EQ(counts, expected)
            << "way " << way << ", zone " << zone.text() << ", list of " << data.size() << " bytes";
        EXPECT_EQ(tallyText(tally), tallyText(plain)) << "way " << way;
      }
    }
  }
}

TEST(FlagCount, WithoutFlagsTheScanIsTheUsualOneAndNoCountsAreGiven) {
  const std::string data = ",1,S,IBN,V34\r\n,2,S,HST\r\n";
  MemoryInput input(data);
  ProtocolTally tally;
  std::vector<Count> counts = {99};
  scanNodelistCountingFlags(input, ZoneSelection::allZones(), {}, tally, counts,
                            automaticScanKernel());
  EXPECT_TRUE(counts.empty());
  EXPECT_EQ(tally.totalSystems, 2);
  EXPECT_EQ(tally.v34Count, 1);
}

TEST(FlagCount, AReadFailureKeepsWhatWasCountedBeforeIt) {
  std::string data;
  for (int i = 0; i < 100; ++i) data += ",1,S,IBN\r\n";
  MemoryInput input(data, 100);
  input.failRead(3);
  ProtocolTally tally;
  std::vector<Count> counts;
  const std::vector<std::string> flags = {"IBN"};
  EXPECT_THROW(scanNodelistCountingFlags(input, ZoneSelection::allZones(), flags, tally, counts,
                                         automaticScanKernel()),
               RunError);
  ASSERT_EQ(counts.size(), 1u);
  EXPECT_EQ(counts[0], 30);  // three reads of 100 bytes: 30 whole lines
}

}  // namespace
}  // namespace hscompare
