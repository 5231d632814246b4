#include "stats/history_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/run_error.h"
#include "common/text_limits.h"
#include "platform/fake_file_system.h"
#include "support/memory_input.h"
#include "support/role_files.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::expectRunError;
using testing::RoleFiles;

using testing::FakeFileSystem;
using testing::MemoryInput;

using Counts = std::array<Count, protocolCount>;

const Counts exampleCounts = {41, 22, 2, 5, 4, 1, 12, 9, 9, 2, 1, 0, 3};
const Counts oneToThirteen = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
const std::string oneToThirteenText = ",1,2,3,4,5,6,7,8,9,10,11,12,13";

// What readHistory left behind, and the failure it raised (0 when it completed).
struct ReadOutcome {
  HistoryRecord record;
  int error = 0;
  Location where = Location::none;
};

ReadOutcome readBytes(std::string bytes, std::size_t chunk = 1 << 20) {
  MemoryInput input(std::move(bytes), chunk);
  ReadOutcome outcome;
  if (const auto e = testing::runErrorOf([&] { readHistory(input, outcome.record); })) {
    outcome.error = e->errorNumber();
    outcome.where = e->location();
  }
  return outcome;
}

HistoryRecord record(std::string name, const Counts& counts) {
  HistoryRecord r;
  r.nodelistName = std::move(name);
  r.counts = counts;
  return r;
}

// The first k counts of `counts`, the rest 0.
Counts firstCounts(const Counts& counts, std::size_t k) {
  Counts result{};
  std::copy_n(counts.begin(), k, result.begin());
  return result;
}

// --- Reading: what a file yields, by kind of content ------------------------------------------

struct ContentCase {
  const char* label;
  std::optional<const char*> fixture;  // nullopt: no "lastnl.dat" at all
  std::string expectedName;
  Counts expectedCounts;
  int expectedError;
  Location expectedWhere;
};

TEST(HistoryRead, WhatEachKindOfFileYields) {
  Counts withoutSeventh = exampleCounts;
  withoutSeventh[6] = 0;
  const ContentCase cases[] = {
      {"no file", std::nullopt, "", {}, err::fileNotFound, Location::historyOpen},
      {"empty", "empty.dat", "", {}, err::inputPastEnd, Location::historyItem},
      {"only blanks", "blanks.dat", "", {}, err::inputPastEnd, Location::historyItem},
      {"name only", "name_only.dat", "NODELIST.351", {}, err::inputPastEnd, Location::historyItem},
      {"name and 5 counts", "five_counts.dat", "NODELIST.351", firstCounts(exampleCounts, 5),
       err::inputPastEnd, Location::historyItem},
      {"13 counts, one out of range", "one_out_of_range.dat", "NODELIST.351", withoutSeventh,
       err::overflow, Location::historyCount},
      {"complete", "complete.dat", "NODELIST.351", exampleCounts, 0, Location::none},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.label);
    FakeFileSystem fs;
    if (c.fixture) {
      fs.files[std::string(historyFileName)] =
          testing::readFileBytes(testing::fixturePath(std::string("history/") + *c.fixture));
    }
    HistoryRecord previous;
    const auto error = testing::runErrorOf([&] {
      std::unique_ptr<InputFile> in = RoleFiles(fs).openRegularFileForReading(
          std::string(historyFileName), FileRole::historyIn);
      readHistory(*in, previous);
    });
    EXPECT_EQ(previous.nodelistName, c.expectedName);
    EXPECT_EQ(previous.counts, c.expectedCounts);
    EXPECT_EQ(error ? error->errorNumber() : 0, c.expectedError);
    EXPECT_EQ(error ? error->location() : Location::none, c.expectedWhere);
  }
}

// --- Reading: separators, number texts and data ends ------------------------------------------

struct EdgeCase {
  const char* label;
  std::string bytes;
  std::string expectedName;
  Counts expectedCounts;
  int expectedError = 0;
};

TEST(HistoryRead, SeparatorsNumbersAndDataEnds) {
  const std::string nl = "\"NL\"";
  const EdgeCase cases[] = {
      {"plain", nl + oneToThirteenText + "\r\n", "NL", oneToThirteen},
      {"no line end at the end", nl + oneToThirteenText, "NL", oneToThirteen},
      {"commas replaced by CR LF", nl + "\r\n1\r\n2,3\r\n4,5,6,7\r\n8,9,10,11,12\r\n13\r\n", "NL",
       oneToThirteen},
      {"commas replaced by LF", nl + "\n1\n2,3\n4,5,6,7\n8,9,10,11,12\n13\n", "NL", oneToThirteen},
      {"CR alone and LF CR LF as line ends", nl + "\r1\n\r\n2" + ",3,4,5,6,7,8,9,10,11,12,13", "NL",
       oneToThirteen},
      {"blanks after commas and before them", nl + ",  1, 2 ,3 \t,4,5,6,7,8,9,10,11,12,   13", "NL",
       oneToThirteen},
      {"blanks before the name", "   " + nl + oneToThirteenText, "NL", oneToThirteen},
      {"a tab after a comma makes 0",
       nl + ",1,\t2,3,4,5,6,7,8,9,10,11,12,13",
       "NL",
       {1, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
      {"a blank inside a number splits it and shifts the rest",
       nl + ",1 2,3,4,5,6,7,8,9,10,11,12,13,14", "NL", oneToThirteen},
      {"comma and line end enclose an empty count",
       nl + ",1,2,\r\n3,4,5,6,7,8,9,10,11,12,13",
       "NL",
       {1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"an empty CR LF line adds a 0",
       nl + ",1,2\r\n\r\n3,4,5,6,7,8,9,10,11,12,13",
       "NL",
       {1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"an empty LF line adds nothing", nl + ",1,2\n\n3,4,5,6,7,8,9,10,11,12,13", "NL",
       oneToThirteen},
      {"number texts",
       nl + ",12.5,13.5,abc,&H7F,12X,12E,-2.5,1.5E1,-3,32768,&HFFFF,+7,.5",
       "NL",
       {12, 14, 0, 127, 12, 0, -2, 15, -3, 32768, -1, 7, 0}},
      {"255 digits end a count; the rest is the next one",
       nl + "," + std::string(255, '0') + "7,2,3,4,5,6,7,8,9,10,11,12,13",
       "NL",
       {0, 7, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"nothing after the 13th count is read", nl + oneToThirteenText + ",1E99,\"x\r\njunk", "NL",
       oneToThirteen},
      {"byte 26 ends the data between counts",
       nl + ",1,2,3\x1a,4,5,6,7,8,9,10,11,12,13",
       "NL",
       {1, 2, 3},
       err::inputPastEnd},
      {"byte 26 after the 13th count", nl + oneToThirteenText + "\x1a", "NL", oneToThirteen},
      {"byte 26 inside the quoted name",
       "\"N\x1aL\"" + oneToThirteenText,
       "",
       {},
       err::inputPastEnd},
      {"quoted name without its closing quote",
       "\"NL,1,2,3,4,5,6,7,8,9,10,11,12,13\r\n",
       "",
       {},
       err::inputPastEnd},
      {"unquoted name keeps trailing blanks and tabs", "  N L \t " + oneToThirteenText, "N L \t ",
       oneToThirteen},
      {"unquoted name ends at a line end", "N\"L\r\n" + oneToThirteenText.substr(1), "N\"L",
       oneToThirteen},
      {"unquoted name needs an end", "NODELIST", "", {}, err::inputPastEnd},
      {"a line end first gives an empty name", "\r\n" + oneToThirteenText.substr(1), "",
       oneToThirteen},
      {"a count item at the data end", nl + ",1,2, ", "NL", {1, 2}, err::inputPastEnd},
      {"out of range, then the data ends", nl + ",1E19,2", "NL", {0, 2}, err::inputPastEnd},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const std::size_t chunk : {std::size_t{1} << 20, std::size_t{1}}) {
      const ReadOutcome got = readBytes(c.bytes, chunk);
      EXPECT_EQ(got.record.nodelistName, c.expectedName);
      EXPECT_EQ(got.record.counts, c.expectedCounts);
      EXPECT_EQ(got.error, c.expectedError);
    }
  }
}

TEST(HistoryRead, LongJunkIsHandledWithoutReadingBeyondWhatIsNeeded) {
  // A megabyte of blanks: the name item is required at the data end.
  const ReadOutcome blanks = readBytes(std::string(1 << 20, ' '));
  EXPECT_EQ(blanks.error, err::inputPastEnd);
  EXPECT_EQ(blanks.where, Location::historyItem);

  // A complete record followed by a megabyte of junk: reading stops after the 13th count.
  MemoryInput input("\"NL\"" + oneToThirteenText + "\r\n" + std::string(1 << 20, 'x'));
  HistoryRecord previous;
  readHistory(input, previous);
  EXPECT_EQ(previous, record("NL", oneToThirteen));
  EXPECT_LT(input.consumed(), std::size_t{64 * 1024});

  // Blank lines by the hundred thousand between the name and the counts are separators.
  std::string lineFeeds = "\"NL\"";
  lineFeeds += std::string(500000, '\n');
  lineFeeds += oneToThirteenText.substr(1);
  EXPECT_EQ(readBytes(lineFeeds).record, record("NL", oneToThirteen));
}

TEST(HistoryRead, NamesOf255CharactersReadBackWhole) {
  std::string name;
  for (std::size_t i = 0; i < longestLine; ++i) name.push_back(static_cast<char>('A' + i % 26));
  const HistoryRecord written = record(name, oneToThirteen);
  const std::string quoted = historyLine(written);

  const ReadOutcome fromQuoted = readBytes(quoted);
  EXPECT_EQ(fromQuoted.error, 0);
  EXPECT_EQ(fromQuoted.record, written);

  std::string unquoted = quoted;
  unquoted.erase(1 + longestLine, 1);  // the closing quote
  unquoted.erase(0, 1);                // the opening quote
  const ReadOutcome fromUnquoted = readBytes(unquoted);
  EXPECT_EQ(fromUnquoted.error, 0);
  EXPECT_EQ(fromUnquoted.record, written);

  // An unquoted name of 255 characters followed by a line end, then counts on the next line.
  const ReadOutcome splitLine = readBytes(name + "\r\n" + oneToThirteenText.substr(1));
  EXPECT_EQ(splitLine.record, written);
}

TEST(HistoryRead, EveryWrittenNameReadsBackWhole) {
  // Names as long as a path on the command line can be (a 280-byte one, the longest a Linux
  // open takes, one of the longest quoted length): each record reads back as it was written.
  for (const std::size_t length :
       {std::size_t{256}, std::size_t{280}, std::size_t{4095}, longestHistoryName}) {
    std::string name;
    for (std::size_t i = 0; i < length; ++i) name.push_back(static_cast<char>('a' + i % 26));
    const HistoryRecord written = record(name, oneToThirteen);
    const ReadOutcome got = readBytes(historyLine(written), 100);
    EXPECT_EQ(got.error, 0) << length;
    EXPECT_EQ(got.record, written) << length;
  }
}

TEST(HistoryRead, LongerNamesStopAtTheirLimit) {
  // A bare name ends after 255 characters, a quoted one after longestHistoryName; what follows
  // starts the first count.
  const std::string bare(longestLine, 'N');
  const ReadOutcome fromBare = readBytes(bare + "7,1,2,3,4,5,6,7,8,9,10,11,12");
  EXPECT_EQ(fromBare.error, 0);
  EXPECT_EQ(fromBare.record, record(bare, {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));

  const std::string quoted(longestHistoryName, 'Q');
  const ReadOutcome fromQuoted = readBytes("\"" + quoted + "7\",1,2,3,4,5,6,7,8,9,10,11,12");
  EXPECT_EQ(fromQuoted.error, 0);
  EXPECT_EQ(fromQuoted.record, record(quoted, {7, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
}

// --- What a file begins with ------------------------------------------------------------------

TEST(HistoryStart, TellsARecordFromNothingAndFromAnyOtherFile) {
  struct Case {
    const char* what;
    std::string bytes;
    HistoryStart start;
  };
  const std::vector<Case> cases = {
      {"a record as written", "\"NODELIST.344\",-96,1730,121\r\n", HistoryStart::record},
      {"blanks before the name and after a comma", "  \"N\", 3,4", HistoryStart::record},
      {"line ends in place of commas", "\"N\"\r\n-3\r\n4", HistoryStart::record},
      {"a quoted name and one count", "\"N\",7", HistoryStart::record},
      {"an empty file", "", HistoryStart::nothing},
      {"blanks, tabs and line ends", " \t\r\n\n ", HistoryStart::nothing},
      {"data that ends at once (Ctrl-Z)", "\x1a\"N\",1,2", HistoryStart::nothing},
      {"a nodelist", ";A Friday, March 1, 2024 -- Day number 061\r\nZone,1,North_America",
       HistoryStart::other},
      {"a ZIP", std::string("PK\x03\x04\x14\0\0\0", 8), HistoryStart::other},
      {"a report", "HS Protocol Comparison for NODELIST.351 Zone ALL\r\n", HistoryStart::other},
      {"a bare name with counts", "NODELIST.344,1,2,3", HistoryStart::other},
      {"a line end before the quoted name", "\r\n\"N\",1,2", HistoryStart::other},
      {"a quoted name without its closing quote", "\"NODELIST.344,1,2", HistoryStart::other},
      {"a quoted name only", "\"NODELIST.344\"\r\n", HistoryStart::other},
      {"a quoted name and words", "\"title\" and more words", HistoryStart::other},
      {"a quoted name and a lone minus", "\"N\",-,2", HistoryStart::other},
      {"a quoted name and an empty count", "\"N\",,2", HistoryStart::other},
      {"text after blanks", "   x", HistoryStart::other},
  };
  for (const Case& c : cases) {
    MemoryInput input(c.bytes, 3);
    EXPECT_EQ(historyStart(input), c.start) << c.what;
  }
}

TEST(HistoryStart, ADeviceFailureIsRaisedAndAHugeFileIsNotReadToItsEnd) {
  FakeFileSystem fs;
  fs.files["h"] = "\"NL\"" + oneToThirteenText;
  fs.addFault({FileRole::historyIn, FileOp::read, 0, 1, err::mediaError});
  expectRunError(
      [&] { historyStart(*RoleFiles(fs).openRegularFileForReading("h", FileRole::historyIn)); },
      err::mediaError, Location::historyRead);

  MemoryInput unquoted("x" + std::string(1 << 22, ' '), 4096);
  EXPECT_EQ(historyStart(unquoted), HistoryStart::other);
  EXPECT_LT(unquoted.consumed(), std::size_t{64 * 1024});
  MemoryInput quoted("\"" + std::string(1 << 22, 'q'), 4096);
  EXPECT_EQ(historyStart(quoted), HistoryStart::other);
  EXPECT_LT(quoted.consumed(), longestHistoryName + 64 * 1024);
}

TEST(HistoryRead, ADeviceFailureStopsTheReadAndKeepsWhatWasRead) {
  FakeFileSystem fs;
  fs.files[std::string(historyFileName)] = "\"NL\"" + oneToThirteenText;
  fs.maxReadChunk = 8;
  fs.addFault({FileRole::historyIn, FileOp::read, /*skip=*/1, /*times=*/1, err::mediaError});
  std::unique_ptr<InputFile> in =
      RoleFiles(fs).openRegularFileForReading(std::string(historyFileName), FileRole::historyIn);
  HistoryRecord previous;
  expectRunError([&] { readHistory(*in, previous); }, err::mediaError, Location::historyRead);
  EXPECT_EQ(previous.nodelistName, "NL");  // the first 8 bytes held the whole name
  EXPECT_EQ(previous.counts, (Counts{1}));
}

// --- Writing ----------------------------------------------------------------------------------

TEST(HistoryLine, TheFormatOfTheLine) {
  const std::string example = historyLine(record("NODELIST.351", exampleCounts));
  EXPECT_EQ(example, "\"NODELIST.351\",41,22,2,5,4,1,12,9,9,2,1,0,3\r\n");
  EXPECT_EQ(example.size(), 45u);

  const Counts negatives = {-3,
                            0,
                            -32768,
                            32768,
                            1,
                            2,
                            3,
                            4,
                            5,
                            6,
                            7,
                            -123456789012345678,
                            std::numeric_limits<Count>::min()};
  EXPECT_EQ(historyLine(record("", negatives)),
            "\"\",-3,0,-32768,32768,1,2,3,4,5,6,7,-123456789012345678,-9223372036854775808\r\n");
  // Counts of up to 18 digits read back as written.
  Counts readable = negatives;
  readable[12] = 999999999999999999;
  EXPECT_EQ(readBytes(historyLine(record("X", readable))).record, record("X", readable));
}

TEST(HistoryLine, DoubleQuotesInTheNameAreStoredAsApostrophes) {
  const HistoryRecord current = record("C:\\\"NODE LIST\".351", oneToThirteen);
  const std::string line = historyLine(current);
  EXPECT_EQ(line, "\"C:\\'NODE LIST'.351\"" + oneToThirteenText + "\r\n");
  EXPECT_EQ(current.nodelistName, "C:\\\"NODE LIST\".351");
  const ReadOutcome back = readBytes(line);
  EXPECT_EQ(back.error, 0);
  EXPECT_EQ(back.record, record("C:\\'NODE LIST'.351", oneToThirteen));
}

TEST(HistoryWrite, ReplacesTheFileWithTheLineOnlyWhenItIsClosed) {
  FakeFileSystem fs;
  const std::string old = "old content that is longer than the new line........";
  fs.files[std::string(historyFileName)] = old;
  const HistoryRecord current = record("NODELIST.351", exampleCounts);
  std::unique_ptr<OutputFile> written =
      writeHistory(fs, std::string(historyFileName), current, nullptr);
  EXPECT_EQ(fs.files[std::string(historyFileName)], old);
  written->close();
  EXPECT_EQ(fs.files[std::string(historyFileName)], historyLine(current));
  EXPECT_EQ(fs.openFiles(), 0);
  EXPECT_EQ(fs.log().front(), "replace historyOut lastnl.dat");
  EXPECT_EQ(fs.log().back(), "close historyOut");

  // Dropped unclosed, the record never takes the old one's place.
  FakeFileSystem dropped;
  dropped.files[std::string(historyFileName)] = old;
  writeHistory(dropped, std::string(historyFileName), current, nullptr).reset();
  EXPECT_EQ(dropped.files[std::string(historyFileName)], old);
  EXPECT_EQ(dropped.openFiles(), 0);
}

TEST(HistoryWrite, AFailedWriteLeavesTheOldFile) {
  const std::string old = "\"OLD\"" + oneToThirteenText + "\r\n";
  for (const std::size_t capacity : {std::size_t{0}, std::size_t{10}, std::size_t{44}}) {
    SCOPED_TRACE(capacity);
    FakeFileSystem fs;
    fs.files[std::string(historyFileName)] = old;
    fs.diskCapacity = capacity;
    expectRunError(
        [&] {
          writeHistory(fs, std::string(historyFileName), record("NODELIST.351", exampleCounts),
                       nullptr)
              ->close();
        },
        err::diskFull, Location::historyWrite);
    EXPECT_EQ(fs.files[std::string(historyFileName)], old);
    EXPECT_EQ(fs.openFiles(), 0);
  }
}

// --- Change figures ---------------------------------------------------------------------------

TEST(HistoryChanges, MatchedByProtocolNotByPosition) {
  HistoryRecord previous;
  HistoryRecord current;
  previous.counts[historyPosition(Protocol::v32)] = 100;
  previous.counts[historyPosition(Protocol::v32b)] = 98;
  current.counts[historyPosition(Protocol::v32)] = 90;
  current.counts[historyPosition(Protocol::v32b)] = 99;
  ReportFigures figures;
  figures.row(Protocol::v32b).count = 99;
  computeChanges(previous, current, figures);
  EXPECT_EQ(figures.row(Protocol::v32).change, -10);
  EXPECT_EQ(figures.row(Protocol::v32b).change, 1);
  EXPECT_EQ(figures.row(Protocol::v32b).count, 99);
  EXPECT_EQ(figures.row(Protocol::h96).change, 0);
}

TEST(HistoryChanges, EveryRowGetsItsOwnProtocol) {
  // Position in the file of the protocol of each report row, by the row label's name.
  const std::vector<std::pair<std::string, std::size_t>> filePosition = {
      {"V32 ", 0}, {"V32b", 1}, {"V32t", 2}, {"V34 ", 3},  {"ZYX ", 4},  {"Z19 ", 5}, {"HST ", 6},
      {"H14 ", 7}, {"H16 ", 8}, {"H96 ", 9}, {"CSP ", 10}, {"MAX ", 11}, {"PEP ", 12}};
  HistoryRecord previous;
  HistoryRecord current;
  for (std::size_t i = 0; i < protocolCount; ++i) {
    previous.counts[i] = static_cast<Count>(i + 1);
    current.counts[i] = static_cast<Count>(100 * (i + 1));
  }
  ReportFigures figures;
  computeChanges(previous, current, figures);
  for (std::size_t row = 0; row < protocolCount; ++row) {
    const std::string name(protocolTable[row].label.substr(0, 4));
    SCOPED_TRACE(name);
    const auto it = std::find_if(filePosition.begin(), filePosition.end(),
                                 [&name](const auto& entry) { return entry.first == name; });
    ASSERT_NE(it, filePosition.end());
    EXPECT_EQ(figures.rows[row].change, static_cast<Count>(99 * (it->second + 1)));
  }
}

TEST(HistoryChanges, DifferencesWrapInsteadOfOverflowing) {
  HistoryRecord previous;
  HistoryRecord current;
  previous.counts[0] = std::numeric_limits<Count>::min();
  current.counts[1] = std::numeric_limits<Count>::max();
  previous.counts[1] = -1;
  ReportFigures figures;
  computeChanges(previous, current, figures);
  EXPECT_EQ(figures.row(Protocol::v32).change, std::numeric_limits<Count>::min());
  EXPECT_EQ(figures.row(Protocol::v32b).change, std::numeric_limits<Count>::min());
}

TEST(HistoryRecordOfTheRun, CountsInFileOrderAndTheNameAsTyped) {
  ProtocolTally tally;
  tally.v32Count = -1;
  tally.v32bCount = 2;
  tally.v32tCount = 3;
  tally.v34Count = 4;
  tally.zyxCount = 5;
  tally.z19Count = 6;
  tally.hstCount = 7;
  tally.h14Count = 8;
  tally.h16Count = 9;
  tally.h96Count = 10;
  tally.cspCount = 11;
  tally.maxCount = 12;
  tally.pepCount = 13;
  tally.flag9600Count = 900;
  tally.flag19200Count = 1900;
  tally.hstDualStandardCount = 99;
  tally.totalSystems = 1000;
  const HistoryRecord r = currentHistoryRecord(" C:\\NL\".351 ", tally);
  EXPECT_EQ(r.nodelistName, " C:\\NL\".351 ");
  EXPECT_EQ(r.counts, (Counts{-1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}));
}

}  // namespace
}  // namespace hscompare
