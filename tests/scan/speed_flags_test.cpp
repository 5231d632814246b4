#include "scan/speed_flags.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>

#include "support/tally_text.h"

namespace hscompare {
namespace {

using testing::tallyText;

TEST(FlagPosition, FindsTheFirstWholeOccurrence) {
  struct Case {
    std::string_view line;
    std::string_view pattern;
    std::size_t position;
  };
  const Case cases[] = {
      {",V32", ",V32", 1},
      {"x,V32,V32", ",V32", 2},
      {",1,Name,City,Op,1-2-3,9600,CM,V32b", ",V32", 30},
      {",V3", ",V32", 0},     // the pattern is longer than the line
      {"", ",V32", 0},        // an empty line
      {",v32", ",V32", 0},    // case-sensitive
      {"UV32t", ",V32t", 0},  // needs its comma
      {",V32,", ",V32,", 1},  // at the very end
      {",HSTX", ",HST", 1},   // a longer token begins with it
      {"abc", "", 0},         // an empty pattern is never found
      {std::string_view("\0,H16", 5), ",H16", 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flagPosition(c.line, c.pattern), c.position) << c.line << " / " << c.pattern;
  }
}

// What one classified line adds to a fresh tally.
ProtocolTally classifyOne(std::string_view line) {
  ProtocolTally tally;
  classifyNodeLine(line, tally);
  return tally;
}

struct LineCase {
  std::string_view line;
  ProtocolTally expected;  // totalSystems is always 1 and is filled in by the test
};

void expectContributions(const LineCase* begin, const LineCase* end) {
  for (const LineCase* c = begin; c != end; ++c) {
    ProtocolTally expected = c->expected;
    expected.totalSystems = 1;
    EXPECT_EQ(tallyText(classifyOne(c->line)), tallyText(expected)) << "line: " << c->line;
  }
}

TEST(ClassifyNodeLine, V32FamilyContributions) {
  const LineCase cases[] = {
      // A V32 form only.
      {",V32", {.v32Count = 1}},
      {",1,N,C,O,P,9600,v32", {.flag9600Count = 1, .v32Count = 1}},
      {",V32x", {.v32Count = 1}},
      // A V32t form, no V32b form, no ZYX or Z19: every case mix counts.
      {",V32t", {.v32tCount = 1}},
      {",V32T", {.v32tCount = 1}},
      {",v32t", {.v32tCount = 1}},
      {",v32T", {.v32tCount = 1}},
      // A V32b form, no V32t form.
      {",V32b", {.v32bCount = 1}},
      {",V32B", {.v32bCount = 1}},
      {",v32b", {.v32bCount = 1}},
      {",v32B", {.v32bCount = 1}},
      {",V32bis", {.v32bCount = 1}},
      // V32t and V32b together take 1 back from the net V32 count.
      {",V32t,V32b", {.v32tCount = 1, .v32Count = -1, .v32bCount = 1}},
      {",V32B,v32T", {.v32tCount = 1, .v32Count = -1, .v32bCount = 1}},
      // ZYX or Z19 without any V.32 form: a V32b line with a net V32 count of -1.
      {",ZYX", {.zyxCount = 1, .v32Count = -1, .v32bCount = 1}},
      {",Z19", {.z19Count = 1, .v32Count = -1, .v32bCount = 1}},
      {",ZYX,Z19", {.zyxCount = 1, .z19Count = 1, .v32Count = -1, .v32bCount = 1}},
      // ZYX or Z19 and a V32b form: V32b is counted once.
      {",ZYX,V32b", {.zyxCount = 1, .v32bCount = 1}},
      {",V32B,Z19", {.z19Count = 1, .v32bCount = 1}},
      // ZYX or Z19 and a V32t form.
      {",ZYX,V32t", {.v32tCount = 1, .zyxCount = 1, .v32Count = -1, .v32bCount = 1}},
      {",Z19,ZYX,V32T,V32b",
       {.v32tCount = 1, .zyxCount = 1, .z19Count = 1, .v32Count = -1, .v32bCount = 1}},
      // A V32 form and, elsewhere, a V32b form.
      {",V32,V32b", {.v32bCount = 1}},
      {",V32b,V32", {.v32bCount = 1}},
      // Forms not listed count as nothing.
      {",zyx,z19,V.32,v 32,V3 2", {}},
      {",UV32t,XV32b", {}},
  };
  expectContributions(std::begin(cases), std::end(cases));
}

TEST(ClassifyNodeLine, OtherFlagsAndDualStandard) {
  const LineCase cases[] = {
      {",1,Name,City,Sysop,1-555-1212,300", {}},
      {"", {}},
      {",", {}},
      {",V34", {.v34Count = 1}},
      {",V34+", {.v34Count = 1}},
      {",v34,V.34,hst,h16,pep,csp,h96,max", {}},
      {",HST", {.hstCount = 1}},
      {",H14", {.h14Count = 1}},
      {",H16", {.h16Count = 1}},
      {",H16V", {.h16Count = 1}},
      {",PEP,CSP,H96,MAX", {.pepCount = 1, .cspCount = 1, .h96Count = 1, .maxCount = 1}},
      {",9600", {.flag9600Count = 1}},
      {",19200", {.flag19200Count = 1}},
      {",96000", {.flag9600Count = 1}},
      {",9600,19200", {.flag9600Count = 1, .flag19200Count = 1}},
      // A field other than the flags counts when a comma precedes it.
      {",1,HST_Board,City", {.hstCount = 1}},
      // The same flag twice on one line counts once.
      {",HST,HST,V34,V34,9600,9600",
       {.flag9600Count = 1, .v34Count = 1, .hstCount = 1, .hstDualStandardCount = 1}},
      // Dual standard: one of HST, H14, H16 with one of the V.32 family (V34 included).
      {",HST,V32b", {.v32bCount = 1, .hstCount = 1, .hstDualStandardCount = 1}},
      {",HST,PEP", {.hstCount = 1, .pepCount = 1}},
      {",H16,ZYX",
       {.zyxCount = 1, .v32Count = -1, .v32bCount = 1, .h16Count = 1, .hstDualStandardCount = 1}},
      {",H14,V34", {.v34Count = 1, .h14Count = 1, .hstDualStandardCount = 1}},
      {",HST,V32", {.v32Count = 1, .hstCount = 1, .hstDualStandardCount = 1}},
      {",HST,V32T", {.v32tCount = 1, .hstCount = 1, .hstDualStandardCount = 1}},
      {",Z19,HST,H16",
       {.z19Count = 1,
        .v32Count = -1,
        .v32bCount = 1,
        .hstCount = 1,
        .h16Count = 1,
        .hstDualStandardCount = 1}},
      {",HST,H14,H16,CSP,H96,MAX,PEP",
       {.hstCount = 1,
        .h14Count = 1,
        .h16Count = 1,
        .pepCount = 1,
        .cspCount = 1,
        .h96Count = 1,
        .maxCount = 1}},
      {",V32b,V34,PEP,MAX", {.v34Count = 1, .v32bCount = 1, .pepCount = 1, .maxCount = 1}},
  };
  expectContributions(std::begin(cases), std::end(cases));
}

TEST(ClassifyNodeLine, AddsUpOverLinesAndLetsTheNetV32CountGoNegative) {
  ProtocolTally tally;
  for (int i = 0; i < 3; ++i) classifyNodeLine(",1,A,B,C,D,9600,ZYX", tally);
  classifyNodeLine(",2,A,B,C,D,9600,HST,V32b", tally);
  // The markers describe one line only: an HST line after a V32 line is no dual standard.
  classifyNodeLine(",3,A,B,C,D,9600,V32", tally);
  classifyNodeLine(",4,A,B,C,D,9600,HST", tally);
  EXPECT_EQ(tallyText(tally), tallyText({.flag9600Count = 6,
                                         .zyxCount = 3,
                                         .v32Count = -2,
                                         .v32bCount = 4,
                                         .hstCount = 2,
                                         .hstDualStandardCount = 1,
                                         .totalSystems = 6}));
}

TEST(FamilyLineCounts, GiveWhatTheRulesGiveForEverySetOfFamilies) {
  // One line of each set alone, and all of them together: the counts by family and by the
  // families the rules take together give the tally of the sets counted one by one.
  FamilyLineCounts all;
  ProtocolTally eachExpected;
  for (FamilySet set = 0; set <= family::all; ++set) {
    FamilyLineCounts one;
    addFamilyLine(set, one);
    addFamilyLine(set, all);
    ProtocolTally expected;
    countFamilyLines(set, 1, expected);
    countFamilyLines(set, 1, eachExpected);
    ProtocolTally counted;
    countFamilyLineCounts(one, counted);
    ASSERT_EQ(tallyText(counted), tallyText(expected)) << "families " << set;
  }
  ProtocolTally counted;
  countFamilyLineCounts(all, counted);
  EXPECT_EQ(tallyText(counted), tallyText(eachExpected));
}

}  // namespace
}  // namespace hscompare
