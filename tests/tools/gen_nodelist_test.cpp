/*
 * Checks the nodelist text that generateToString makes from a set of options. One test compares it
 * with a stored sample, which requires that equal options give equal bytes on every run. The
 * others measure line count, line ends and size, and look through a long list for the kinds of
 * line and the flag spellings that it must contain.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "gen-nodelist/generator.h"
#include "support/test_support.h"

namespace hscompare::gen {
namespace {

// Text after the last CR LF is dropped, so "a\r\nb" gives only "a".
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  return lines;
}

TEST(GenNodelist, ReproducesTheBundledSampleByteForByte) {
  // examples/NODELIST.351 was made with: hscompare-gen --seed 351 --lines 3000 --ctrl-z
  Options o;
  o.seed = 351;
  o.lines = 3000;
  o.ctrlZ = true;
  std::filesystem::path sample =
      std::filesystem::path(HSCOMPARE_SOURCE_DIR) / "examples" / "NODELIST.351";
  // Compared with == inside EXPECT_TRUE so that a failure does not print two whole nodelists.
  EXPECT_TRUE(generateToString(o) == hscompare::testing::readFileBytes(sample))
      << "the generator's output changed; regenerate the sample and its history";
}

TEST(GenNodelist, SizeLineEndsAndCtrlZFollowTheOptions) {
  Options o;
  o.seed = 7;
  o.lines = 1234;
  std::string crlf = generateToString(o);
  EXPECT_EQ(std::count(crlf.begin(), crlf.end(), '\n'), 1234);
  EXPECT_EQ(std::count(crlf.begin(), crlf.end(), '\r'), 1234);
  EXPECT_EQ(crlf.substr(crlf.size() - 2), "\r\n");

  // Seed and line count stay as set above, so this text may differ from the first only in its line
  // ends and the closing Ctrl-Z.
  o.lfOnly = true;
  o.ctrlZ = true;
  std::string lf = generateToString(o);
  EXPECT_EQ(std::count(lf.begin(), lf.end(), '\r'), 0);
  EXPECT_EQ(std::count(lf.begin(), lf.end(), '\n'), 1234);
  EXPECT_EQ(std::count(lf.begin(), lf.end(), '\x1a'), 1);
  EXPECT_EQ(lf.back(), '\x1a');
  // The same list apart from its line ends.
  std::string back;
  // Leaves out the last byte, the Ctrl-Z, and turns each LF back into CR LF.
  for (char c : lf.substr(0, lf.size() - 1)) {
    back += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  EXPECT_TRUE(back == crlf);

  // Starts again from the defaults, so that the line count and the LF setting above do not carry
  // over.
  o = Options{};
  o.bytes = 300000;
  std::string sized = generateToString(o);
  // The byte option is a lower bound: the text ends with a whole line and may overshoot, but by
  // less than 512 bytes.
  EXPECT_GE(sized.size(), 300000U);
  EXPECT_LT(sized.size(), 300000U + 512U);
  EXPECT_EQ(sized.substr(sized.size() - 2), "\r\n");

  Options other;
  other.seed = 8;
  other.lines = 1234;
  EXPECT_FALSE(generateToString(other) == crlf);
}

TEST(GenNodelist, LooksLikeAWholeMidNinetiesList) {
  Options o;
  o.lines = 20000;
  std::vector<std::string> lines = linesOf(generateToString(o));
  ASSERT_EQ(lines.size(), 20000U);
  EXPECT_EQ(
      lines[0].rfind(";A FidoNet Nodelist for Saturday, December 17, 1994 -- Day number 351 : ", 0),
      0U)
      << lines[0];

  std::vector<std::string> zones;
  std::size_t nodes = 0, longLines = 0;
  for (const std::string& l : lines) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    if (l.rfind("Zone,", 0) == 0) {
      zones.push_back(l.substr(0, 7));
    }
    if (l.rfind(',', 0) == 0) {
      ++nodes;
    }
    if (l.size() > 255) {
      ++longLines;
    }
  }
  // Comparing the whole vector also catches a zone that is repeated or out of order.
  EXPECT_EQ(zones, (std::vector<std::string>{"Zone,1,", "Zone,2,", "Zone,3,", "Zone,4,", "Zone,5,",
                                             "Zone,6,"}));
  EXPECT_GT(nodes, 15000U);
  EXPECT_GT(longLines, 10U);
  for (const char* keyword : {"Region,", "Host,", "Hub,", "Pvt,", "Hold,", "Down,", ";S", ";A"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(keyword, 0) == 0;
    })) << keyword;
  }
  // Every flag form that the counting looks for, in the case mixes of the time, and a user flag
  // that merely contains one.
  for (const char* flag :
       {",CM",   ",XA",   ",V32b", ",V32B", ",v32b",  ",v32B",   ",V32T",   ",V32t",   ",v32t",
        ",v32T", ",V32,", ",v32,", ",V34",  ",ZYX",   ",Z19",    ",HST",    ",H14",    ",H16",
        ",H96",  ",PEP",  ",CSP",  ",MAX",  ",9600,", ",14400,", ",19200,", ",28800,", ",UV32t"}) {
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      // The added comma lets a flag at the end of a line match the forms that close with one.
      // ",V32," needs that closing comma, or V32b would satisfy it as well.
      return l[0] == ',' && (l + ",").find(flag) != std::string::npos;
    })) << flag;
  }
}

}  // namespace
}  // namespace hscompare::gen
