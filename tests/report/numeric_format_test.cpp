/*
 * Pins down the fixed-width number text of report rows and the writer that gathers text and sends
 * it to the file. The field tests take the shapes from rowFormatFields() and pass values through
 * renderField(); renderRow() then sets eight of them into one row. A value too long for its field
 * is shown in full behind a percent sign, which makes the row longer. The writer tests run
 * ReportWriter on a FakeFileSystem, whose files, log and count of open files show what was done
 * and when. The writer is used in the order open(), text, close(), and the text stays in memory
 * until close().
 */
#include "report/numeric_format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/fake_file_system.h"
#include "support/run_errors.h"

namespace hscompare {
namespace {

using testing::expectRunError;

constexpr Count maxCount = std::numeric_limits<Count>::max();
constexpr Count minCount = std::numeric_limits<Count>::min();

struct FieldCase {
  Count value;
  const char* text;
};

// Indices of the fields of RowFormat by shape.
const std::vector<std::size_t> groupedFields = {0, 1, 3, 5};
const std::vector<std::size_t> percentFields = {2, 4, 6};
constexpr std::size_t signedField = 7;

// The three values are the width, the grouping by thousands and the plus sign for numbers that are
// not negative, as the texts expected below show.
TEST(RowFormatFields, ThreeShapes) {
  const NumericField grouped{7, true, false};
  const NumericField twoDigits{2, false, false};
  const NumericField withSign{7, true, true};
  const std::array<NumericField, rowFieldCount> expected = {
      grouped, grouped, twoDigits, grouped, twoDigits, grouped, twoDigits, withSign};
  EXPECT_EQ(rowFormatFields(), expected);
}

// Sign and commas count toward the seven characters. 999999 becomes "999,999" and just fits;
// 1000000 would need nine, so it comes out as a percent sign, the bare digits without commas, and
// a blank.
TEST(RenderField, GroupedSevenPositions) {
  const FieldCase cases[] = {
      {0, "      0"},
      {7, "      7"},
      {999, "    999"},
      {1000, "  1,000"},
      {1234, "  1,234"},
      {12345, " 12,345"},
      {32767, " 32,767"},
      {-5, "     -5"},
      {-1234, " -1,234"},
      {-32768, "-32,768"},
      // Beyond 16 bits: the grouped text must fit the seven characters, commas included.
      {999999, "999,999"},
      {1000000, "%1000000 "},
      {9999999, "%9999999 "},
      {-99999, "-99,999"},
      {-999999, "%-999999 "},
      {-1000000, "%-1000000 "},
      {maxCount, "%9223372036854775807 "},
      {minCount, "%-9223372036854775808 "},
  };
  for (std::size_t index : groupedFields) {
    for (const FieldCase& c : cases) {
      EXPECT_EQ(renderField(c.value, rowFormatFields()[index]), c.text)
          << "field " << index + 1 << ", value " << c.value;
    }
  }
}

// The percent sign after the number is not part of the field, so the check appends it. 100 needs
// three places: the field gives "%100 " and the whole reads "%100 %". A minus sign takes one of
// the two places, so -9 fits and -10 does not.
TEST(RenderField, TwoDigitsBeforePercentSign) {
  const FieldCase cases[] = {
      {0, " 0%"},
      {7, " 7%"},
      {99, "99%"},
      {100, "%100 %"},
      {1234, "%1234 %"},
      {-5, "-5%"},
      {-9, "-9%"},
      {-10, "%-10 %"},
      {maxCount, "%9223372036854775807 %"},
      {minCount, "%-9223372036854775808 %"},
  };
  for (std::size_t index : percentFields) {
    for (const FieldCase& c : cases) {
      EXPECT_EQ(renderField(c.value, rowFormatFields()[index]) + "%", c.text)
          << "field " << index + 1 << ", value " << c.value;
    }
  }
}

// The plus sign takes a place, so this shape overflows sooner than the grouped one: "+99,999"
// fits, but 100000 would need eight characters. The overflow form drops the plus sign.
TEST(RenderField, AlwaysSigned) {
  const FieldCase cases[] = {
      {0, "     +0"},
      {7, "     +7"},
      {1234, " +1,234"},
      {12345, "+12,345"},
      {32767, "+32,767"},
      {-5, "     -5"},
      {-12345, "-12,345"},
      {-32768, "-32,768"},
      {99999, "+99,999"},
      {100000, "%100000 "},
      {-99999, "-99,999"},
      {-100000, "%-100000 "},
      {-1000000, "%-1000000 "},
      {maxCount, "%9223372036854775807 "},
      {minCount, "%-9223372036854775808 "},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(renderField(c.value, rowFormatFields()[signedField]), c.text) << c.value;
  }
}

TEST(RenderRow, WholeRows) {
  struct RowCase {
    std::array<Count, 8> values;
    const char* text;
  };
  const RowCase cases[] = {
      {{0, 0, 0, 0, 0, 0, 0, 0}, "       0        0   0%        0   0%        0   0%       +0"},
      {{7, 7, 7, 7, 7, 7, 7, 7}, "       7        7   7%        7   7%        7   7%       +7"},
      {{1234, 12345, 99, 32767, 100, -32768, -5, 0},
       "   1,234   12,345  99%   32,767  %100 %  -32,768  -5%       +0"},
      // An overflow moves only what follows it; 64-bit extremes take their full length.
      {{minCount, 0, -10, 0, 0, 9999999, 0, maxCount},
       " %-9223372036854775808         0  %-10 %        0   0%  %9999999    0%  "
       "%9223372036854775807 "},
  };
  for (const RowCase& c : cases) EXPECT_EQ(renderRow(c.values), c.text);
  // As long as nothing overflows, a row is exactly as long as its picture.
  EXPECT_EQ(renderRow({}).size(), RowFormat.size());
}

TEST(PlainNumberText, SignDigitsBlank) {
  const FieldCase cases[] = {
      {0, " 0 "},
      {7, " 7 "},
      {1234, " 1234 "},
      {12345, " 12345 "},
      {-5, "-5 "},
      {10000000, " 10000000 "},
      {maxCount, " 9223372036854775807 "},
      {minCount, "-9223372036854775808 "},
  };
  for (const FieldCase& c : cases) EXPECT_EQ(PlainNumber(c.value), c.text) << c.value;
}

class ReportWriterTest : public ::testing::Test {
 protected:
  std::string& file() { return fs.files["OUT.TXT"]; }
  // Compares whole log entries, so a failed write, logged as "fail write report", is not counted.
  int writes() const {
    return static_cast<int>(std::count(fs.log().begin(), fs.log().end(), "write report"));
  }
  // Declared before writer, which is built on it and is destroyed first; a writer still open can
  // then close its file here.
  testing::FakeFileSystem fs;
  ReportWriter writer{fs};
};

// tabTo() counts columns from 1 and column() counts characters from 0, so tabTo(41) ends at 40.
// After 21 characters it adds 19 blanks, after 40 none; 45 are past the stop, so it ends the line
// and pads the next one.
TEST_F(ReportWriterTest, TabStopPadsOrStartsAFreshLine) {
  struct TabCase {
    std::string before;
    std::string written;  // what tabTo(41) adds
  };
  const TabCase cases[] = {
      {"Total Systems = 1234 ", std::string(19, ' ')},
      {std::string(40, 'x'), ""},
      {std::string(45, 'x'), "\r\n" + std::string(40, ' ')},
      {"", std::string(40, ' ')},
      {std::string(39, 'x'), " "},
  };
  for (const TabCase& c : cases) {
    writer.open("OUT.TXT", nullptr);
    writer.writeText(c.before);
    writer.tabTo(41);
    EXPECT_EQ(writer.column(), 40U);
    writer.close();
    EXPECT_EQ(file(), c.before + c.written) << c.before.size() << " characters before";
  }
}

// The label has 11 characters and the row 59, which makes 70; "-5 " brings it to 73.
TEST_F(ReportWriterTest, ColumnCountsEveryCharacterSinceTheLineEnd) {
  writer.open("OUT.TXT", nullptr);
  EXPECT_EQ(writer.column(), 0U);
  writer.writeText("V32   9600|");
  writer.writeRow({100, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_EQ(writer.column(), 11U + 59U);
  writer.writeNumber(-5);
  EXPECT_EQ(writer.column(), 73U);
  writer.endLine();
  EXPECT_EQ(writer.column(), 0U);
  writer.writeText("ab");
  writer.tabTo(5);
  writer.writeText("c");
  EXPECT_EQ(writer.column(), 5U);
  writer.close();
  EXPECT_EQ(file(),
            "V32   9600|     100        0   0%        0   0%        0   0%       +0-5 \r\n"
            "ab  c");
}

TEST_F(ReportWriterTest, TheTextReachesTheFileInOneWriteAtClose) {
  writer.open("OUT.TXT", nullptr);
  writer.writeText("Total Systems =");
  writer.writeNumber(3);
  writer.tabTo(41);
  writer.writeRow({});
  writer.endLine();
  EXPECT_EQ(file(), "");
  EXPECT_EQ(writes(), 0);
  writer.close();
  EXPECT_EQ(file(), "Total Systems = 3 " + std::string(22, ' ') + renderRow({}) + "\r\n");
  EXPECT_EQ(writes(), 1);
  EXPECT_EQ(fs.log().back(), "close report");
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(ReportWriterTest, OpenTruncatesAnExistingFile) {
  file() = "an older report\r\n";
  writer.open("OUT.TXT", nullptr);
  EXPECT_EQ(file(), "");
  writer.writeText("new");
  writer.close();
  EXPECT_EQ(file(), "new");
}

TEST_F(ReportWriterTest, FailuresCarryTheReportLocations) {
  expectRunError([&] { writer.open("", nullptr); }, err::badFileName, Location::reportCreate);

  // The write fails: the file is closed, and the next report is written whole.
  fs.addFault({FileRole::report, FileOp::write, 0, 1, err::diskFull});
  // This fault is still there for the second report: giving up the file after the failed write
  // does not use it up.
  fs.addFault({FileRole::report, FileOp::close, 0, 1, err::deviceIo});
  writer.open("OUT.TXT", nullptr);
  writer.writeText("lost");
  expectRunError([&] { writer.close(); }, err::diskFull, Location::reportWrite);
  EXPECT_EQ(file(), "");
  EXPECT_EQ(writer.column(), 0U);
  EXPECT_EQ(fs.openFiles(), 0);
  // The close fails after the write.
  writer.open("OUT.TXT", nullptr);
  writer.writeText("kept");
  expectRunError([&] { writer.close(); }, err::deviceIo, Location::reportClose);
  EXPECT_EQ(file(), "kept");
  EXPECT_EQ(fs.openFiles(), 0);

  // A full disk takes a first part of the one write.
  testing::FakeFileSystem small;
  small.diskCapacity = 3;
  ReportWriter onSmall(small);
  onSmall.open("OUT.TXT", nullptr);
  onSmall.writeText("Total");
  expectRunError([&] { onSmall.close(); }, err::diskFull, Location::reportWrite);
  EXPECT_EQ(small.files["OUT.TXT"], "Tot");
  EXPECT_EQ(small.openFiles(), 0);
}

// Without close() the gathered text is dropped. The file is there but empty, because open() had
// already created it.
TEST(ReportWriterLifetime, DestroyingAnOpenWriterClosesQuietlyAndWritesNothing) {
  testing::FakeFileSystem fs;
  {
    ReportWriter writer(fs);
    writer.open("OUT.TXT", nullptr);
    writer.writeText("partial");
    EXPECT_EQ(fs.openFiles(), 1);
  }
  EXPECT_EQ(fs.openFiles(), 0);
  EXPECT_EQ(fs.files["OUT.TXT"], "");
}

}  // namespace
}  // namespace hscompare
