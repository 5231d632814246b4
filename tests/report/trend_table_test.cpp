/*
 * Checks the table of a time series as text, character by character, in its three formats: CSV,
 * JSON and aligned text. The tests build rows with sampleRow, change the few fields they are
 * about, and compare what renderTrendTable returns with the expected bytes. Because the sample's
 * figures differ from one another, a swapped or missing column changes the result. A new column
 * therefore has to be entered in the list of names and in the expected texts of each format.
 */
#include "report/trend_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace hscompare {
namespace {

using namespace std::chrono_literals;

// A row whose figures are all different, so that a column out of place shows.
NodelistRow sampleRow(std::string whereFound, std::vector<Count> flagCounts = {}) {
  NodelistRow row;
  // Day 362 is 27 December in a leap year, so the date and the day agree. The last value of the
  // header appears in none of the expected tables.
  row.header = {"FidoNet", 1996y / 12 / 27, 362, "21696"};
  row.whereFound = std::move(whereFound);
  row.zone = "ALL";
  row.figures.totalSystems = 29150;
  // The protocol in row i shows 100 + i, so the expected 105 under V32b says that it came from row
  // 5. Row 0 is given its own value below.
  for (std::size_t i = 0; i < row.figures.rows.size(); ++i) {
    row.figures.rows[i].count = static_cast<Count>(100 + i);
    row.figures.rows[i].count9600 = 7;  // not in the table
  }
  row.figures.rows[0].count = -2836;  // the V32 count is net, and can be negative
  row.figures.flag9600Count = 26457;
  row.figures.flag19200Count = 3;
  row.figures.hstOnly = 4572;
  row.figures.hstDualStandardCount = 251;
  row.flagCounts = std::move(flagCounts);
  return row;
}

TEST(TrendTable, TheColumnsAreNamedInTheirOrder) {
  // V34 is also a protocol. The prefix "count:" keeps the flag's column apart from the protocol's,
  // which matters in JSON, where the names are keys.
  const std::vector<std::string> flags = {"IBN", "V34"};
  const std::vector<std::string> expected = {
      "date", "day",   "network", "where_found", "zone",   "total",     "V32",      "H96",  "CSP",
      "MAX",  "HST",   "V32b",    "H14",         "H16",    "ZYX",       "Z19",      "V32t", "PEP",
      "V34",  "9600+", "19200+",  "hst_only",    "hst_ds", "count:IBN", "count:V34"};
  EXPECT_EQ(trendColumnNames(flags), expected);
}

TEST(TrendTable, CsvHasAHeaderRowAndQuotesWhatRfc4180Quotes) {
  const std::vector<std::string> flags = {"IBN"};
  // The second path holds a comma, quotes and a line break. The field is put in quotes, the quotes
  // within it are doubled and the line break stays as it is. The first path needs none of this and
  // stays bare. A count of 0 is written as 0, not left empty.
  const std::vector<NodelistRow> rows = {sampleRow("lists/NODELIST.362", {12}),
                                         sampleRow("a,b \"c\".zip/x\r\ny", {0})};
  const std::string csv = renderTrendTable(rows, flags, TableFormat::csv);
  EXPECT_EQ(csv,
            "date,day,network,where_found,zone,total,V32,H96,CSP,MAX,HST,V32b,H14,H16,ZYX,Z19,"
            "V32t,PEP,V34,9600+,19200+,hst_only,hst_ds,count:IBN\r\n"
            "1996-12-27,362,FidoNet,lists/NODELIST.362,ALL,29150,-2836,101,102,103,104,105,106,"
            "107,108,109,110,111,112,26457,3,4572,251,12\r\n"
            "1996-12-27,362,FidoNet,\"a,b \"\"c\"\".zip/x\r\ny\",ALL,29150,-2836,101,102,103,104,"
            "105,106,107,108,109,110,111,112,26457,3,4572,251,0\r\n");
}

TEST(TrendTable, JsonIsOneArrayOfObjectsWithTheColumnsAsKeys) {
  const std::vector<std::string> flags = {"IBN"};
  const std::vector<NodelistRow> rows = {sampleRow("x/\"q\"\\\x01\xC3\xA9\xFF", {5})};
  const std::string json = renderTrendTable(rows, flags, TableFormat::json);
  EXPECT_EQ(json,
            "[\n  {\"date\": \"1996-12-27\", \"day\": 362, \"network\": \"FidoNet\", "
            "\"where_found\": \"x/\\\"q\\\"\\\\\\u0001\xC3\xA9\\u00ff\", \"zone\": \"ALL\", "
            "\"total\": 29150, \"V32\": -2836, \"H96\": 101, \"CSP\": 102, \"MAX\": 103, "
            "\"HST\": 104, \"V32b\": 105, \"H14\": 106, \"H16\": 107, \"ZYX\": 108, \"Z19\": 109, "
            "\"V32t\": 110, \"PEP\": 111, \"V34\": 112, \"9600+\": 26457, \"19200+\": 3, "
            "\"hst_only\": 4572, \"hst_ds\": 251, \"count:IBN\": 5}\n]\n");
  // Without rows the array closes on the same line.
  EXPECT_EQ(renderTrendTable({}, {}, TableFormat::json), "[]\n");
}

TEST(TrendTable, TextIsRightAlignedWithThousandsCommas) {
  std::vector<NodelistRow> rows = {sampleRow("NODELIST.362"), sampleRow("y/NODELIST.003")};
  // Shorter values than in the first row, so that the padding shows.
  rows[1].figures.totalSystems = 815;
  rows[1].figures.rows[0].count = -1;
  const std::string text = renderTrendTable(rows, {}, TableFormat::text);
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 3u);
  // The first 62 characters reach to the end of the V32 column. A column is as wide as its longest
  // cell or its name, with two blanks between columns: where_found takes 14 from "y/NODELIST.003",
  // zone takes 4 from its name.
  EXPECT_EQ(lines[0].substr(0, 62),
            "      date  day  network     where_found  zone   total     V32");
  EXPECT_EQ(lines[1].substr(0, 62),
            "1996-12-27  362  FidoNet    NODELIST.362   ALL  29,150  -2,836");
  EXPECT_EQ(lines[2].substr(0, 62),
            "1996-12-27  362  FidoNet  y/NODELIST.003   ALL     815      -1");
  EXPECT_TRUE(lines[1].ends_with("26,457       3     4,572     251")) << lines[1];
  EXPECT_EQ(lines[0].size(), lines[1].size());
}

TEST(TrendTable, ARowWithoutAHeaderHasNoDateDayOrNetwork) {
  NodelistRow row = sampleRow("plain.txt");
  // An empty header leaves three cells without a value: nothing between the commas in CSV, null in
  // JSON. The path, the zone and the figures are still written.
  row.header = {};
  EXPECT_TRUE(
      renderTrendTable({&row, 1}, {}, TableFormat::csv).find("\r\n,,,plain.txt,ALL,29150,") !=
      std::string::npos);
  EXPECT_TRUE(renderTrendTable({&row, 1}, {}, TableFormat::json)
                  .starts_with("[\n  {\"date\": null, \"day\": null, \"network\": null, "
                               "\"where_found\": \"plain.txt\""));
}

TEST(TrendTable, FormatsAreNamedAndFlagCountsMustMatchTheFlags) {
  // Starts as text, so that both names accepted below have to change it. Names are matched by
  // case: "CSV" is refused.
  TableFormat format = TableFormat::text;
  EXPECT_TRUE(tableFormatNamed("json", format));
  EXPECT_EQ(format, TableFormat::json);
  EXPECT_TRUE(tableFormatNamed("csv", format));
  EXPECT_EQ(format, TableFormat::csv);
  EXPECT_FALSE(tableFormatNamed("CSV", format));
  EXPECT_FALSE(tableFormatNamed("", format));
  // One count and no flags: a row with too many counts is refused as well.
  const NodelistRow row = sampleRow("x", {1});
  EXPECT_THROW(renderTrendTable({&row, 1}, {}, TableFormat::csv), std::invalid_argument);
}

}  // namespace
}  // namespace hscompare
