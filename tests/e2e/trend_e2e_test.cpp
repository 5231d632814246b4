// The real program's trend run, and the row of one list that --format gives: the rows against
// the single runs and their reports, on the real lists plain, as ZIPs and as ZIPs inside a yearly
// ZIP; the same bytes for any number of jobs; the CSV and JSON read back by Python; the flag
// counts against awk; the failures, the refusals and the usage errors. The archives are made
// here by Python's zipfile; without python3 those cases skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "gen-nodelist/generator.h"
#include "run/command_line.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

// The six real lists, each with its year and the name of its ZIP.
const std::vector<std::string> realLists = {"nodelist.362", "nodelist.003",
                                            "NODELIST.002", "nodelist.032",
                                            "nodelist.txt", "nodelist.oldzoomer.txt"};

// python3 -c SCRIPT ZIP MEMBER=FILE...: a ZIP holding each FILE under the name MEMBER.
const std::string pythonZip =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
    "    for pair in sys.argv[2:]:\n"
    "        name, path = pair.split('=', 1)\n"
    "        z.write(path, name)\n";

std::vector<std::string> splitLines(const std::string& text, const std::string& end = "\n") {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t at = text.find(end, start);
    lines.push_back(text.substr(start, at - start));
    start = at == std::string::npos ? text.size() : at + end.size();
  }
  return lines;
}

std::vector<std::string> splitFields(const std::string& record) {
  std::vector<std::string> fields;
  for (std::size_t start = 0;;) {
    const std::size_t comma = record.find(',', start);
    fields.push_back(record.substr(start, comma - start));
    if (comma == std::string::npos) return fields;
    start = comma + 1;
  }
}

// The columns of a CSV record that don't say where the list was found: everything but the
// fourth.
std::vector<std::string> withoutWhereFound(std::vector<std::string> fields) {
  if (fields.size() > 3) fields.erase(fields.begin() + 3);
  return fields;
}

std::string digitsOf(const std::string& text) {
  std::string digits;
  for (const char c : text) {
    if (c != ',') digits += c;
  }
  return digits;
}

// The figures of a 22-line report in the order of the table's columns from "total" on: Total
// Systems, the 13 counts of the "Number in NL" column, 9600+, 19200+, HST Only, HST DS.
std::vector<std::string> reportFigures(const std::string& report) {
  const std::vector<std::string> lines = splitLines(report, "\r\n");
  EXPECT_EQ(lines.size(), 22u) << report;
  if (lines.size() != 22) return {};
  const auto after = [](const std::string& line, const std::string& label) {
    const std::size_t at = line.find(label);
    EXPECT_NE(at, std::string::npos) << line;
    if (at == std::string::npos) return std::string();
    const std::size_t from = line.find_first_not_of(' ', at + label.size());
    return line.substr(from, line.find(' ', from) - from);
  };
  std::vector<std::string> figures = {after(lines[19], "Total Systems =")};
  for (std::size_t row = 5; row < 18; ++row) {
    const std::string cells = lines[row].substr(lines[row].find('|') + 1);
    const std::size_t from = cells.find_first_not_of(' ');
    figures.push_back(digitsOf(cells.substr(from, cells.find(' ', from) - from)));
  }
  figures.push_back(after(lines[20], "9600+  Modems ="));
  figures.push_back(after(lines[21], "19200+ Modems ="));
  figures.push_back(after(lines[19], "HST Only mod. ="));
  figures.push_back(after(lines[20], "HST DS Modems ="));
  return figures;
}

class TrendRun : public ::testing::Test {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
  }

  [[nodiscard]] ChildResult run(std::vector<std::string> arguments) const {
    ChildLaunch launch;
    launch.program = binary_;
    launch.arguments = std::move(arguments);
    launch.workingDirectory = dir_.path();
    launch.timeout = std::chrono::seconds(240);
    ChildResult result = runChild(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // Python, or a skip.
  [[nodiscard]] std::optional<std::string> python() const {
    const auto found = findProgram("python3");
    if (!found) return std::nullopt;
    return found->string();
  }

  void runPython(const std::string& python, const std::string& script,
                 std::vector<std::string> arguments) const {
    ChildLaunch launch;
    launch.program = python;
    launch.arguments = {"-c", script};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    launch.workingDirectory = dir_.path();
    const ChildResult result = runChild(launch);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
  }

  [[nodiscard]] fs::path path(const std::string& name) const { return dir_.path() / name; }

  // The real lists copied into lists/, each zipped alone into zips/, and those ZIPs in one
  // yearly.zip. False (and a skip) when the lists or Python are missing.
  bool makeRealLists() {
    for (const std::string& name : realLists) {
      if (!sharedNodelist(name)) {
        skipReason_ = sharedNodelistMissing(name);
        return false;
      }
    }
    const std::optional<std::string> py = python();
    if (!py) {
      skipReason_ = "python3 is not installed: no ZIPs can be made";
      return false;
    }
    fs::create_directories(path("lists"));
    fs::create_directories(path("zips"));
    std::vector<std::string> yearly = {"yearly.zip"};
    for (std::size_t i = 0; i < realLists.size(); ++i) {
      const std::string& name = realLists[i];
      fs::copy_file(*sharedNodelist(name), path("lists/" + name));
      const std::string zip = "zips/list" + std::to_string(i) + ".zip";
      runPython(*py, pythonZip, {zip, name + "=lists/" + name});
      yearly.push_back("list" + std::to_string(i) + ".zip=" + zip);
    }
    runPython(*py, pythonZip, yearly);
    return true;
  }

  std::string binary_;
  ScopedTempDir dir_;
  std::string skipReason_;
};

// Every row of the trend is the row of that list's single run, and that row is the figures of
// the list's report; the same whether the lists lie plain, as ZIPs or as ZIPs in a yearly ZIP.
TEST_F(TrendRun, EveryRowIsTheSingleRunsRowAndItsReportsFigures) {
  if (!makeRealLists()) GTEST_SKIP() << skipReason_;
  // The single runs: the row of --format csv, and the report.
  std::map<std::string, std::vector<std::string>> singleRows;  // by date and day
  for (const std::string& name : realLists) {
    const ChildResult row = run({"--format=csv", "lists/" + name});
    ASSERT_EQ(row.exitStatus, exitSuccess) << row.errors;
    const std::vector<std::string> records = splitLines(row.output, "\r\n");
    ASSERT_EQ(records.size(), 2u) << row.output;
    const std::vector<std::string> fields = splitFields(records[1]);
    ASSERT_EQ(fields.size(), 23u) << records[1];
    EXPECT_EQ(fields[3], "lists/" + name);

    const ChildResult report = run({"--no-history", "lists/" + name});
    ASSERT_EQ(report.exitStatus, exitSuccess) << report.errors;
    EXPECT_EQ(std::vector<std::string>(fields.begin() + 5, fields.end()),
              reportFigures(report.output))
        << name;
    singleRows[fields[0]] = withoutWhereFound(fields);
  }
  ASSERT_EQ(singleRows.size(), realLists.size());  // six dates

  for (const std::string where : {"lists", "zips", "yearly.zip"}) {
    const ChildResult trend = run({"--trend", where});
    ASSERT_EQ(trend.exitStatus, exitSuccess) << where << ": " << trend.errors;
    EXPECT_EQ(trend.errors, "");
    const std::vector<std::string> records = splitLines(trend.output, "\r\n");
    ASSERT_EQ(records.size(), realLists.size() + 1) << trend.output;
    std::string previousDate;
    for (std::size_t i = 1; i < records.size(); ++i) {
      const std::vector<std::string> fields = splitFields(records[i]);
      ASSERT_EQ(fields.size(), 23u) << records[i];
      EXPECT_LT(previousDate, fields[0]) << "rows by date";
      previousDate = fields[0];
      EXPECT_TRUE(fields[3].starts_with(std::string(where) + "/")) << fields[3];
      EXPECT_EQ(withoutWhereFound(fields), singleRows[fields[0]]) << fields[3];
    }
  }
  // The same lists plain and zipped are found twice: each is counted once, the first in
  // where-found byte order ("lists/..." before "zips/...").
  const ChildResult both = run({"--trend", "zips", "lists", "yearly.zip"});
  ASSERT_EQ(both.exitStatus, exitSuccess) << both.errors;
  const std::vector<std::string> records = splitLines(both.output, "\r\n");
  ASSERT_EQ(records.size(), realLists.size() + 1) << both.output;
  for (std::size_t i = 1; i < records.size(); ++i) {
    EXPECT_TRUE(splitFields(records[i])[3].starts_with("lists/")) << records[i];
  }
}

// --count against awk, which reads each node line's fields itself.
TEST_F(TrendRun, FlagCountsAreThoseAwkFinds) {
  const auto awk = findProgram("awk");
  if (!awk) GTEST_SKIP() << "awk is not installed";
  for (const std::string name : {"nodelist.032", "nodelist.oldzoomer.txt"}) {
    const auto list = sharedNodelist(name);
    if (!list) GTEST_SKIP() << sharedNodelistMissing(name);
    const ChildResult trend = run({"--trend", "--count=IBN,INA,V34", list->string()});
    ASSERT_EQ(trend.exitStatus, exitSuccess) << trend.errors;
    const std::vector<std::string> records = splitLines(trend.output, "\r\n");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].ends_with(",count:IBN,count:INA,count:V34")) << records[0];
    const std::vector<std::string> fields = splitFields(records[1]);
    ASSERT_EQ(fields.size(), 26u);

    ChildLaunch launch;
    launch.program = awk->string();
    launch.arguments = {"-F,",
                        "{ sub(/\\r$/, \"\") } /^,/ { "
                        "for (k = 1; k <= 3; k++) { f = (k == 1 ? \"IBN\" : k == 2 ? \"INA\" : "
                        "\"V34\"); for (i = 2; i <= NF; i++) if ($i == f || index($i, f \":\") == "
                        "1) { n[k]++; break } } } "
                        "END { printf \"%d,%d,%d\", n[1], n[2], n[3] }",
                        list->string()};
    const ChildResult counted = runChild(launch);
    ASSERT_EQ(counted.exitStatus, 0) << counted.errors;
    EXPECT_EQ(fields[23] + "," + fields[24] + "," + fields[25], counted.output) << name;
    EXPECT_NE(counted.output, "0,0,0");
  }
}

// Python's csv and json modules read the two formats back to the same fields, names that need
// quoting included.
TEST_F(TrendRun, PythonReadsTheCsvAndTheJsonToTheSameFields) {
  const std::optional<std::string> py = python();
  if (!py) GTEST_SKIP() << "python3 is not installed";
  fs::create_directories(path("lists/a,\"b\" c"));
  for (int i = 0; i < 5; ++i) {
    gen::Options options;
    options.seed = static_cast<std::uint64_t>(i + 1);
    options.lines = 400;
    options.dayNumber = 7 * i + 1;
    options.year = 2001 + i;
    writeFileBytes(path(i < 3 ? "lists/a,\"b\" c/NODELIST." + std::to_string(i)
                              : "lists/list\xC3\xA9" + std::to_string(i)),
                   gen::generateToString(options));
  }
  const std::vector<std::string> flags = {"--count=CM,XA,V34"};
  const ChildResult csv = run({"--trend", "-o", "t.csv", flags[0], "lists"});
  ASSERT_EQ(csv.exitStatus, exitSuccess) << csv.errors;
  const ChildResult json = run({"--trend", "--format=json", "-o", "t.json", flags[0], "lists"});
  ASSERT_EQ(json.exitStatus, exitSuccess) << json.errors;
  const ChildResult text =
      run({"--trend", "--format=text", flags[0], "--chart=t.svg", "-j3", "lists"});
  ASSERT_EQ(text.exitStatus, exitSuccess) << text.errors;
  // The chart beside the table: an SVG document of the rows.
  const std::string chart = readFileBytes(path("t.svg"));
  EXPECT_NE(chart.find("<svg"), std::string::npos);
  EXPECT_TRUE(chart.ends_with("</svg>\n")) << chart.substr(chart.size() - 20);

  // Field by field: the CSV's header is the JSON objects' keys, and each record the object's
  // values, figures as numbers; the text's lines hold the same figures with thousands commas.
  const std::string check =
      "import csv, json, sys\n"
      "rows = list(csv.reader(open('t.csv', newline='', encoding='utf-8')))\n"
      "objects = json.load(open('t.json', encoding='utf-8'))\n"
      "text = open(sys.argv[1], encoding='utf-8').read().splitlines()\n"
      "header, records = rows[0], rows[1:]\n"
      "assert len(records) == 5 == len(objects) == len(text) - 1, (len(records), len(objects))\n"
      "assert header == text[0].split(), (header, text[0])\n"
      "texts = ('date', 'network', 'where_found', 'zone')\n"
      "for record, obj, line in zip(records, objects, text[1:]):\n"
      "    assert list(obj.keys()) == header, obj.keys()\n"
      "    for name, field in zip(header, record):\n"
      "        value = obj[name]\n"
      "        if name in texts:\n"
      "            assert isinstance(value, str) and value == field, (name, value, field)\n"
      "        else:\n"
      "            assert isinstance(value, int) and str(value) == field, (name, value, field)\n"
      "            assert f'{value:,}' in line, (name, value, line)\n"
      "    assert obj['where_found'].startswith('lists/'), obj['where_found']\n"
      "names = sorted(o['where_found'] for o in objects)\n"
      "assert names[0] == 'lists/a,\"b\" c/NODELIST.0', names\n"
      "assert names[-1] == 'lists/list\\u00e94', names\n"
      "assert [o['date'] for o in objects] == sorted(o['date'] for o in objects)\n"
      "assert header[-3:] == ['count:CM', 'count:XA', 'count:V34'], header\n"
      "assert all(o['count:CM'] > 0 for o in objects)\n"
      "import xml.etree.ElementTree as tree\n"
      "tree.parse('t.svg')\n";
  writeFileBytes(path("t.txt"), text.output);
  runPython(*py, check, {"t.txt"});
}

// A few hundred small generated lists, some in directories, some zipped, one found twice, a
// damaged ZIP and a named file that is no list: the same output and the same reason lines with
// one job and with fifteen.
TEST_F(TrendRun, OneJobAndFifteenGiveTheSameBytes) {
  const std::optional<std::string> py = python();
  for (int i = 0; i < 300; ++i) {
    gen::Options options;
    options.seed = static_cast<std::uint64_t>(1000 + i);
    options.lines = 60;
    options.dayNumber = 1 + (i * 7) % 364;
    options.year = 1985 + i % 40;
    const std::string dir = "lists/" + std::to_string(i % 7) + "/" + std::to_string(i % 3);
    fs::create_directories(path(dir));
    writeFileBytes(path(dir + "/NODELIST." + std::to_string(i)), gen::generateToString(options));
  }
  fs::copy_file(path("lists/0/0/NODELIST.0"), path("lists/copy-of-0"));
  writeFileBytes(path("readme.txt"), "Nodelists of the years\r\n");
  std::vector<std::string> arguments = {"--trend", "--count=CM,XA", "lists", "readme.txt"};
  if (py) {
    runPython(*py, pythonZip,
              {"lists/week.zip", "NODELIST.A=lists/1/1/NODELIST.1", "NODELIST.B=readme.txt"});
    runPython(*py, pythonZip, {"damaged.zip", "NODELIST.X=lists/2/2/NODELIST.2"});
    const std::string zip = readFileBytes(path("damaged.zip"));
    std::string damaged = zip;
    for (std::size_t at = 40; at < 200 && at < damaged.size(); ++at) damaged[at] ^= 0x55;
    writeFileBytes(path("lists/5/damaged.zip"), damaged);
  }
  arguments.insert(arguments.begin() + 1, "-j1");
  const ChildResult one = run(arguments);
  arguments[1] = "-j15";
  const ChildResult fifteen = run(arguments);
  EXPECT_EQ(one.exitStatus, exitFailure);  // the named readme is no list
  EXPECT_EQ(fifteen.exitStatus, one.exitStatus);
  EXPECT_EQ(fifteen.output, one.output);
  EXPECT_EQ(fifteen.errors, one.errors);
  const std::vector<std::string> records = splitLines(one.output, "\r\n");
  EXPECT_EQ(records.size(), 301u);  // the header, 300 lists: the copy and the zipped one are twice
  const std::vector<std::string> reasons = splitLines(one.errors);
  ASSERT_EQ(reasons.size(), py ? 2u : 1u) << one.errors;
  if (py) {
    EXPECT_TRUE(reasons[0].starts_with("hscompare: 'lists/5/damaged.zip")) << reasons[0];
  }
  EXPECT_TRUE(reasons.back().starts_with("hscompare: 'readme.txt'")) << reasons.back();
}

// The memory of a trend grows with its workers, not with its lists: ten times the lists, much
// the same peak.
TEST_F(TrendRun, MemoryDoesNotGrowWithTheNumberOfLists) {
  if (HSCOMPARE_SANITIZED) GTEST_SKIP() << "the sanitizers' memory says nothing";
  if (const std::string wrapper = programWrapper(); !wrapper.empty()) {
    GTEST_SKIP() << "the peak memory would be that of the wrapper '" << wrapper
                 << "' (HSCOMPARE_E2E_WRAPPER)";
  }
  if (!targetEmulator().empty()) {
    GTEST_SKIP() << "under the emulator of a cross build the peak memory is the emulator's";
  }
  long peak[2] = {};
  const int counts[2] = {40, 400};
  int written = 0;
  fs::create_directories(path("lists"));
  for (int i = 0; i < 2; ++i) {
    for (; written < counts[i]; ++written) {
      gen::Options options;
      options.seed = static_cast<std::uint64_t>(written + 1);
      options.lines = 300;
      options.dayNumber = 1 + written % 360;
      options.year = 1980 + written / 360;
      writeFileBytes(path("lists/NODELIST." + std::to_string(written)),
                     gen::generateToString(options));
    }
    ChildLaunch launch;
    launch.program = HSCOMPARE_TIME_BINARY;
    launch.arguments = {"--memory", "--", binary_, "--trend", "-j4", "-o", "t.csv", "lists"};
    launch.workingDirectory = dir_.path();
    const ChildResult result = runChild(launch);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(result.output.c_str(), "%lf %ld", &seconds, &peak[i]), 2)
        << result.output;
    EXPECT_EQ(splitLines(readFileBytes(path("t.csv")), "\r\n").size(),
              static_cast<std::size_t>(counts[i] + 1));
  }
  std::printf("peak memory: %ld KiB (40 lists), %ld KiB (400 lists)\n", peak[0], peak[1]);
  EXPECT_LT(peak[1] - peak[0], 2048) << peak[0] << " KiB, then " << peak[1] << " KiB";
}

// Failures: a damaged member among good ones is reported and the rest kept; nothing found;
// outputs over inputs refused before anything is read or written.
TEST_F(TrendRun, FailuresAreReportedAndTheRestKept) {
  const std::optional<std::string> py = python();
  if (!py) GTEST_SKIP() << "python3 is not installed";
  gen::Options options;
  options.lines = 300;
  writeFileBytes(path("good.351"), gen::generateToString(options));
  options.dayNumber = 358;
  writeFileBytes(path("bad.358"), gen::generateToString(options));
  runPython(*py, pythonZip, {"good.zip", "NODELIST.351=good.351"});
  runPython(*py, pythonZip, {"bad.zip", "NODELIST.358=bad.358"});
  std::string bad = readFileBytes(path("bad.zip"));
  for (std::size_t at = 60; at < 400; ++at) bad[at] = static_cast<char>(bad[at] ^ 0x3C);
  writeFileBytes(path("bad.zip"), bad);
  runPython(*py, pythonZip, {"yearly.zip", "a.zip=good.zip", "b.zip=bad.zip"});

  const ChildResult damaged = run({"--trend", "yearly.zip"});
  EXPECT_EQ(damaged.exitStatus, exitFailure);
  const std::vector<std::string> records = splitLines(damaged.output, "\r\n");
  ASSERT_EQ(records.size(), 2u) << damaged.output;
  EXPECT_TRUE(records[1].find(",yearly.zip/a.zip/NODELIST.351,") != std::string::npos);
  EXPECT_TRUE(damaged.errors.starts_with("hscompare: 'yearly.zip/b.zip")) << damaged.errors;
  EXPECT_EQ(splitLines(damaged.errors).size(), 1u) << damaged.errors;

  fs::create_directories(path("empty/sub"));
  writeFileBytes(path("empty/sub/readme"), "no list here\n");
  const ChildResult none = run({"--trend", "empty"});
  EXPECT_EQ(none.exitStatus, exitFailure);
  EXPECT_EQ(none.errors, "hscompare: no nodelist was found\n");
  EXPECT_EQ(splitLines(none.output, "\r\n").size(), 1u);  // the header row alone

  // -o and --chart over a file the run reads: refused, the file as it was, nothing written.
  const std::string before = readFileBytes(path("good.351"));
  for (const std::vector<std::string>& refused :
       {std::vector<std::string>{"--trend", "-o", "good.351", "good.351", "empty"},
        std::vector<std::string>{"--trend", "-o", "./yearly.zip", "yearly.zip"},
        std::vector<std::string>{"--trend", "--chart=good.351", "-o", "t.csv", "."}}) {
    const std::vector<std::string> namesBefore = namesIn(dir_.path());
    const ChildResult result = run(refused);
    EXPECT_EQ(result.exitStatus, exitFailure) << refused[2];
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.errors.find("would overwrite") != std::string::npos) << result.errors;
    EXPECT_EQ(namesIn(dir_.path()), namesBefore);
    EXPECT_EQ(readFileBytes(path("good.351")), before);
  }
  EXPECT_EQ(readFileBytes(path("yearly.zip")).substr(0, 2), "PK");
}

// Usage errors: exit status 2, the reason, and no file touched or made.
TEST_F(TrendRun, UsageErrorsTouchNothing) {
  gen::Options options;
  options.lines = 50;
  writeFileBytes(path("NODELIST.351"), gen::generateToString(options));
  const std::vector<std::vector<std::string>> lines = {
      {"--chart=c.svg", "-o", "r.txt", "NODELIST.351"},
      {"--jobs=2", "-o", "r.txt", "NODELIST.351"},
      {"--count=IBN", "-o", "r.txt", "NODELIST.351"},
      {"--trend", "--no-history", "-o", "t.csv", "."},
      {"--trend", "--history=h.dat", "-o", "t.csv", "."},
      {"--trend", "-j", "0", "-o", "t.csv", "."},
      {"--trend", "--count=IBN,", "-o", "t.csv", "."},
      {"--trend", "--count=IBN:1", "-o", "t.csv", "."},
      {"--trend", "--format=xml", "-o", "t.csv", "."},
      {"--format=csv", "--history=h.dat", "-o", "r.txt", "NODELIST.351"},
  };
  for (const std::vector<std::string>& arguments : lines) {
    const ChildResult result = run(arguments);
    EXPECT_EQ(result.exitStatus, exitUsage) << arguments[0];
    EXPECT_EQ(result.output, "");
    EXPECT_TRUE(result.errors.starts_with("hscompare: ")) << result.errors;
    EXPECT_TRUE(result.errors.ends_with(std::string(usageHint) + "\n")) << result.errors;
    EXPECT_EQ(namesIn(dir_.path()), std::vector<std::string>{"NODELIST.351"}) << arguments[0];
  }
}

// The row of a single run keeps no history and writes its row where -o says; JSON is an array
// of one.
TEST_F(TrendRun, AFormatRunWritesTheRowAndNoHistory) {
  gen::Options options;
  options.lines = 200;
  writeFileBytes(path("NODELIST.351"), gen::generateToString(options));
  const ChildResult json = run({"--format=json", "--count=CM", "NODELIST.351"});
  ASSERT_EQ(json.exitStatus, exitSuccess) << json.errors;
  EXPECT_TRUE(json.output.starts_with("[\n  {\"date\": \"1994-12-17\", \"day\": 351, "))
      << json.output;
  EXPECT_TRUE(json.output.ends_with("}\n]\n"));
  EXPECT_EQ(std::count(json.output.begin(), json.output.end(), '{'), 1);
  const ChildResult file = run({"--format=csv", "-o", "row.csv", "NODELIST.351"});
  ASSERT_EQ(file.exitStatus, exitSuccess) << file.errors;
  EXPECT_EQ(file.output, "");
  EXPECT_EQ(namesIn(dir_.path()), (std::vector<std::string>{"NODELIST.351", "row.csv"}));
  // A directory stands for its newest list.
  const ChildResult newest = run({"--format=csv", "."});
  ASSERT_EQ(newest.exitStatus, exitSuccess) << newest.errors;
  EXPECT_NE(newest.output.find("\r\n1994-12-17,351,FidoNet,./NODELIST.351,ALL,"), std::string::npos)
      << newest.output;
  const ChildResult over = run({"--format=csv", "-o", "./NODELIST.351", "NODELIST.351"});
  EXPECT_EQ(over.exitStatus, exitFailure);
  EXPECT_TRUE(over.errors.find("would overwrite the nodelist") != std::string::npos) << over.errors;
}

}  // namespace
}  // namespace hscompare::testing
