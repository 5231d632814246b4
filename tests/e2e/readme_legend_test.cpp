// The tables of what one node line adds to the V32, V32t and V32b counts, in the README and in the
// manual page, row by row: each line, as the README writes it, is the whole nodelist of a run of
// the real program, and the report's counts must be the table's.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/child_run.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

const std::string tableHeading = "| flags of the line | V32 | V32t | V32b |";

struct LegendRow {
  std::string flags;
  std::vector<std::string> counts;  // V32, V32t, V32b, as written
};

std::string replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
  return text;
}

std::string trimmed(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The cells of a table line "| a | b |", without their blanks and backticks.
std::vector<std::string> cells(const std::string& line) {
  std::vector<std::string> found;
  const std::string row = trimmed(line);
  for (std::size_t at = 1; at < row.size();) {
    const std::size_t end = row.find('|', at);
    if (end == std::string::npos) break;
    std::string cell = trimmed(row.substr(at, end - at));
    if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`') {
      cell = cell.substr(1, cell.size() - 2);
    }
    found.push_back(cell);
    at = end + 1;
  }
  return found;
}

// The count of the report row whose label begins with `label`: the field after the label's '|'.
std::string reportCount(const std::string& report, const std::string& label) {
  const std::size_t at = report.find("\n" + label);
  if (at == std::string::npos) return "(no row " + label + ")";
  const std::size_t from = report.find('|', at) + 1;
  const std::string rest = trimmed(report.substr(from, report.find('\r', from) - from));
  return rest.substr(0, rest.find(' '));
}

class ReadmeLegend : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
    const std::string readme = readFileBytes(fs::path(HSCOMPARE_SOURCE_DIR) / "README.md");
    const std::size_t table = readme.find(tableHeading);
    ASSERT_NE(table, std::string::npos) << "the README has no table " << tableHeading;
    // The start of the node line: the last text in backticks between the start of the list item
    // that holds the table and the table that begins with a comma.
    const std::size_t item = readme.rfind("\n- ", table);
    ASSERT_NE(item, std::string::npos);
    for (std::size_t open = readme.find('`', item); open < table;) {
      const std::size_t close = readme.find('`', open + 1);
      if (close > table) break;
      if (readme[open + 1] == ',') lineStart_ = readme.substr(open + 1, close - open - 1);
      open = readme.find('`', close + 1);
    }
    ASSERT_FALSE(lineStart_.empty()) << "the README names no start of the node lines";
    // The rows after the header and its rule, up to the first line that is not a row.
    std::size_t at = readme.find('\n', readme.find('\n', table) + 1) + 1;
    for (std::size_t end; (end = readme.find('\n', at)) != std::string::npos; at = end + 1) {
      const std::string line = readme.substr(at, end - at);
      if (trimmed(line).empty() || trimmed(line).front() != '|') break;
      std::vector<std::string> row = cells(line);
      ASSERT_EQ(row.size(), 4u) << line;
      rows_.push_back({row[0], {row[1], row[2], row[3]}});
    }
    ASSERT_FALSE(rows_.empty()) << "the README's table has no rows";

    // The manual page's table: the lines between .nf and .fi after its heading, the first one
    // naming the columns.
    const std::string page = readFileBytes(fs::path(HSCOMPARE_SOURCE_DIR) / "man" / "hscompare.1");
    const std::size_t heading = page.find("What one line adds to the V32, V32t and V32b counts:");
    ASSERT_NE(heading, std::string::npos) << "the manual page has no table of the V.32 counts";
    std::size_t from = page.find("\n.nf\n", heading);
    ASSERT_NE(from, std::string::npos);
    from = page.find('\n', page.find('\n', from + 1) + 1) + 1;  // past .nf and the column names
    for (std::size_t end; page.compare(from, 3, ".fi") != 0; from = end + 1) {
      end = page.find('\n', from);
      ASSERT_NE(end, std::string::npos);
      std::istringstream words(replaced(page.substr(from, end - from), "\\-", "-"));
      LegendRow row;
      std::string count;
      words >> row.flags;
      while (words >> count) row.counts.push_back(count);
      ASSERT_EQ(row.counts.size(), 3u) << page.substr(from, end - from);
      manualRows_.push_back(row);
    }
    ASSERT_FALSE(manualRows_.empty()) << "the manual page's table has no rows";
  }

  // Runs the line of `row` through the program and compares the counts of the report.
  void expectCounts(const LegendRow& row, const std::string& where) {
    const std::string line = lineStart_ + row.flags;
    writeFileBytes(dir_.path() / "NODELIST.351",
                   "Zone,1,Example_Zone,Town,A_Sysop,1-555-0000,9600\r\n" + line + "\r\n");
    ChildLaunch launch;
    launch.program = binary_;
    launch.arguments = {"--no-history", "NODELIST.351"};
    launch.workingDirectory = dir_.path();
    const ChildResult r = runChild(launch);
    ASSERT_EQ(r.exitStatus, 0) << line << ": " << r.errors;
    const std::vector<std::string> counts = {reportCount(r.output, "V32 "),
                                             reportCount(r.output, "V32t "),
                                             reportCount(r.output, "V32b ")};
    EXPECT_EQ(counts, row.counts) << where << ": the line " << line << "\nreport:\n" << r.output;
    EXPECT_NE(r.output.find("\nTotal Systems = 1 "), std::string::npos) << line;
  }

  std::string binary_;
  std::string lineStart_;
  std::vector<LegendRow> rows_;
  std::vector<LegendRow> manualRows_;
  ScopedTempDir dir_;
};

TEST_F(ReadmeLegend, EachLineOfTheTableGivesTheCountsItShows) {
  for (const LegendRow& row : rows_) expectCounts(row, "README");
}

TEST_F(ReadmeLegend, TheManualPageShowsTheSameCounts) {
  for (const LegendRow& row : manualRows_) expectCounts(row, "man/hscompare.1");
}

}  // namespace
}  // namespace hscompare::testing
