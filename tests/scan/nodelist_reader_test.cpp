#include "scan/nodelist_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/text_limits.h"
#include "platform/fake_file_system.h"
#include "support/memory_input.h"
#include "support/reference_scan.h"
#include "support/role_files.h"
#include "support/run_errors.h"
#include "support/tally_text.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::expectRunError;
using testing::MemoryInput;
using testing::RoleFiles;
using testing::tallyText;

using Lines = std::vector<std::string>;

Lines readLines(std::string data, std::size_t blockSize = nodelistBlockSize,
                std::size_t chunk = std::size_t{1} << 20) {
  MemoryInput input(std::move(data), chunk);
  reference::NodelistReader reader(input, blockSize);
  Lines lines;
  while (!reader.atNodelistEnd()) lines.emplace_back(reader.readScanLine());
  return lines;
}

ProtocolTally scanText(std::string data, const ZoneSelection& zone = ZoneSelection::allZones()) {
  MemoryInput input(std::move(data));
  ProtocolTally tally;
  scanNodelist(input, zone, tally);
  return tally;
}

ProtocolTally scanZone(std::string data, std::int16_t zone) {
  return scanText(std::move(data), ZoneSelection::oneZone(zone, std::to_string(zone)));
}

// --- Lines -----------------------------------------------------------------------------------

TEST(NodelistReader, LineEnds) {
  const std::string b255(255, 'b');
  struct Case {
    std::string data;
    Lines lines;
  };
  const Case cases[] = {
      {"a\r\nbc\r\n", {"a", "bc"}},
      {"a\rbc\r", {"a", "bc"}},
      {"a\nbc\n", {"a", "bc"}},
      {"a\r\n\nbc\r\n\n", {"a", "bc"}},
      {"a\r\n\n\n\nbc", {"a", "bc"}},
      {"a\n\nbc\n", {"a", "", "bc"}},
      {"a\r\rbc", {"a", "", "bc"}},
      {"a\r\n\r\nbc", {"a", "", "bc"}},
      {"a\n\rbc", {"a", "", "bc"}},  // a line feed ends "a", the carriage return an empty line
      {"\r\n", {""}},
      {"\n", {""}},
      {"\n\n\n", {"", "", ""}},
      {"abc", {"abc"}},  // no final line end
      {"a\r\nbc", {"a", "bc"}},
      {"", {}},
      {"\x1a", {}},
      {"\x1a,1,A\r\n", {}},
      {"a\r\n\x1a,1,B\r\n", {"a"}},
      {"a\r\nb\x1a c\r\n", {"a", "b"}},
      {"a\r\n\x1a", {"a"}},
      {"a\r\n\n\x1a\r\n", {"a"}},
      {"a\r\x1a", {"a"}},
      {std::string("a\0b\t\f\r\n", 7), {std::string("a\0b\t\f", 5)}},
      // At 255 bytes a line ends without consuming anything more.
      {std::string(254, 'b') + "\r\n", {std::string(254, 'b')}},
      {b255 + "\r\n", {b255, ""}},
      {b255 + "\n", {b255, ""}},
      {b255 + "\r\n\n", {b255, ""}},
      {b255, {b255}},
      {b255 + "x\r\n", {b255, "x"}},
      {std::string(300, 'c') + "\r\n", {std::string(255, 'c'), std::string(45, 'c')}},
      {b255 + b255 + "\r\nz", {b255, b255, "", "z"}},
      {b255 + "\x1a", {b255}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readLines(c.data), c.lines) << ::testing::PrintToString(c.data);
    // The model agrees with every case, so it can stand in for the table on random input.
    EXPECT_EQ(reference::nodelistLines(c.data), c.lines) << ::testing::PrintToString(c.data);
  }
}

std::string randomNodelistBytes(std::uint32_t seed, std::size_t size, bool withDataEnd) {
  std::mt19937 gen(seed);
  const std::string_view alphabet = "aaaaaaaa,,\r\r\n\n\n";
  std::string data;
  while (data.size() < size) {
    const auto r = gen() % 100;
    if (r < 2) {
      data.append(250 + gen() % 20, 'x');  // lines around the 255-byte cut
    } else if (r < 4) {
      data.append(gen() % 6, '\n');  // runs of line feeds
    } else {
      data += alphabet[gen() % alphabet.size()];
    }
  }
  if (withDataEnd) data.insert(data.size() - data.size() / 10, 1, '\x1a');
  return data;
}

TEST(NodelistReader, LinesCrossingBlockBoundaries) {
  const std::size_t blockSizes[] = {1, 2, 3, 7, 254, 255, 256, 257, 1000};
  const std::size_t chunks[] = {1, 2, 13, 100000};
  for (std::uint32_t seed = 1; seed <= 6; ++seed) {
    const std::string data = randomNodelistBytes(seed, 6000, seed % 2 == 0);
    const Lines expected = reference::nodelistLines(data);
    ASSERT_EQ(readLines(data), expected) << "seed " << seed;
    for (std::size_t blockSize : blockSizes) {
      for (std::size_t chunk : chunks) {
        EXPECT_EQ(readLines(data, blockSize, chunk), expected)
            << "seed " << seed << " block " << blockSize << " chunk " << chunk;
      }
    }
  }
}

TEST(NodelistReader, EndTestIsStableAndReadsNothingAfterTheDataEnd) {
  MemoryInput input(std::string("ab\r\n\x1a") + std::string(5000, 'z'), 8);
  reference::NodelistReader reader(input, 8);
  ASSERT_FALSE(reader.atNodelistEnd());
  EXPECT_FALSE(reader.atNodelistEnd());
  EXPECT_EQ(reader.readScanLine(), "ab");
  EXPECT_TRUE(reader.atNodelistEnd());
  EXPECT_TRUE(reader.atNodelistEnd());
  EXPECT_EQ(reader.readScanLine(), "");  // a stray call at the end gives an empty line
  EXPECT_EQ(input.consumed(), 8u);       // only the block that holds the byte 26 was read
}

TEST(ScanNodelist, ReadFailurePropagates) {
  {
    MemoryInput input(",1,A,HST\r\n,2,B");
    input.failRead(1);  // the read after the data
    ProtocolTally tally;
    expectRunError([&] { scanNodelist(input, ZoneSelection::allZones(), tally); }, err::mediaError,
                   Location::nodelistRead);
  }
  {
    testing::FakeFileSystem fs;
    fs.files["NODELIST.001"] = std::string(5000, ',') + "\r\n";
    fs.maxReadChunk = 1000;
    fs.addFault({FileRole::nodelist, FileOp::read, 2, 1, err::deviceIo});
    auto file = RoleFiles(fs).openRead("NODELIST.001", FileRole::nodelist);
    ProtocolTally tally;
    expectRunError([&] { scanNodelist(*file, ZoneSelection::allZones(), tally); }, err::deviceIo,
                   Location::nodelistRead);
  }
  // A file seen in windows that could not show all of a window (cut short under us) fails
  // after that window, in the middle or at the end, with the lines before it counted.
  std::string lines;
  for (int i = 0; i < 500; ++i) lines += ",1,A,HST\r\n";
  MemoryInput whole(lines);
  whole.showWindows();
  ProtocolTally all;
  scanNodelist(whole, ZoneSelection::allZones(), all, automaticScanKernel(), 256);
  EXPECT_EQ(all.hstCount, 500);
  ASSERT_GT(whole.windowsShown(), 2);
  for (const int failing : {2, whole.windowsShown()}) {
    SCOPED_TRACE(failing);
    MemoryInput input(lines);
    input.showWindows(failing);
    ProtocolTally tally;
    expectRunError(
        [&] { scanNodelist(input, ZoneSelection::allZones(), tally, automaticScanKernel(), 256); },
        err::deviceIo, Location::nodelistRead);
    EXPECT_EQ(input.windowsShown(), failing);
    EXPECT_GT(tally.hstCount, 0);
    EXPECT_LT(tally.hstCount, 500);
  }
  {
    // A file that would fail after its byte 26 is never read that far.
    MemoryInput input(",1,A,HST\r\n\x1a");
    input.failRead(1);
    ProtocolTally tally;
    EXPECT_NO_THROW(scanNodelist(input, ZoneSelection::allZones(), tally));
    EXPECT_EQ(tally.hstCount, 1);
  }
}

TEST(ScanNodelist, WindowsEndAtMultiplesOfEightBlocks) {
  // Window k ends at byte (k + 1) * 8 * blockSize, whatever the lengths of the lines, and starts
  // at the unfinished line of the window before: together they cover the file, and no two
  // overlap by more than that line and the bytes the kernels read ahead.
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 20000) {
    text += ",1,Node";
    text += std::string(random() % 300, 'x');  // some lines are cut at 255 bytes
    text += random() % 2 != 0 ? ",HST\r\n" : ",V34\n";
  }
  constexpr std::size_t block = 256;
  constexpr std::size_t windowLength = 8 * block;
  MemoryInput input(text);
  input.showWindows();
  ProtocolTally tally;
  scanNodelist(input, ZoneSelection::allZones(), tally, automaticScanKernel(), block);
  ProtocolTally read;
  MemoryInput plain(text);
  scanNodelist(plain, ZoneSelection::allZones(), read, automaticScanKernel(), block);
  EXPECT_EQ(tallyText(tally), tallyText(read));

  const std::vector<testing::WindowRequest>& windows = input.windowRequests();
  ASSERT_EQ(windows.size(), (text.size() + windowLength - 1) / windowLength);
  std::uint64_t covered = 0;
  for (std::size_t k = 0; k < windows.size(); ++k) {
    SCOPED_TRACE(k);
    const auto [offset, length] = windows[k];
    EXPECT_EQ(offset + length, (k + 1) * windowLength);
    EXPECT_LE(offset, covered);
    EXPECT_LT(covered - offset, 255 + 80);
    covered = offset + length;
  }
}

TEST(ScanNodelist, TheReservedBlockServesTheNextScanOfItsThread) {
  std::string text;
  for (int i = 0; i < 40000; ++i) text += i % 3 == 0 ? ",1,Node,HST\r\n" : ",2,Node,V34\n";
  ProtocolTally expected;
  MemoryInput plain(text, 97);
  reference::scanNodelist(plain, ZoneSelection::allZones(), expected);
  std::thread([&] {
    reserveScanBlock();
    reserveScanBlock();                     // once is enough
    for (int scan = 0; scan < 2; ++scan) {  // in the reserved block, then in one of its own
      SCOPED_TRACE(scan);
      MemoryInput input(text);
      ProtocolTally tally;
      scanNodelist(input, ZoneSelection::allZones(), tally);
      EXPECT_EQ(tallyText(tally), tallyText(expected));
    }
  }).join();
}

// --- The zone filter -------------------------------------------------------------------------

TEST(ScanNodelist, ZoneLines) {
  struct Case {
    std::string_view zoneLine;
    std::int16_t zone;  // CurrentZone after the line, which was 9 before it
  };
  const Case cases[] = {
      {"Zone,2,Europe,Brussels,Sysop,32-3-4480880,9600,CM", 2},
      {"Zone 2", 2},  // any one character may separate
      {"Zone:2,Europe", 2},
      {"Zone2,Europe", 0},  // the sixth character is the comma
      {"Zones,2,Europe", 0},
      {"Zone,1.5,Europe", 2},
      {"Zone,2.5,Europe", 2},
      {"Zone,-3,Europe", -3},
      {"Zone,  4,Europe", 4},
      {"Zone,&H10,Europe", 16},
      {"Zone,abc,Europe", 0},
      {"Zone,", 0},
      {"Zone", 0},
      {"ZONE,2,Europe", 9},  // not a zone line
      {"zone,2,Europe", 9},
      {" Zone,2,Europe", 9},
      {"Zon", 9},
  };
  for (const Case& c : cases) {
    const std::string data = "Zone,9\r\n" + std::string(c.zoneLine) + "\r\n,1,Node\r\n";
    EXPECT_EQ(scanZone(data, c.zone).totalSystems, 1) << c.zoneLine;
    EXPECT_EQ(scanZone(data, static_cast<std::int16_t>(c.zone + 1)).totalSystems, 0) << c.zoneLine;
  }
}

TEST(ScanNodelist, ZoneTwoSequence) {
  struct Row {
    std::string_view line;
    std::int16_t currentZone;  // after the line
    bool classified;           // with zone 2 selected
  };
  const Row rows[] = {
      {";S a comment line", 0, false}, {",1,A,PEP", 0, false}, {"Zone,2,B", 2, false},
      {",2,C,HST", 2, true},           {"Zone,3,D", 3, false}, {",4,E,MAX", 3, false},
  };
  std::string data;
  for (const Row& r : rows) data += std::string(r.line) + "\r\n";
  EXPECT_EQ(tallyText(scanZone(data, 2)), tallyText({.hstCount = 1, .totalSystems = 1}));
  EXPECT_EQ(tallyText(scanText(data)),
            tallyText({.hstCount = 1, .pepCount = 1, .maxCount = 1, .totalSystems = 3}));

  // CurrentZone after each line: a probe node line placed after it is classified exactly
  // when that zone is selected (zone 0 included, selected as one zone).
  std::string prefix;
  for (const Row& r : rows) {
    prefix += std::string(r.line) + "\r\n";
    const std::string probed = prefix + ",9,Probe,CSP\r\n";
    EXPECT_EQ(scanZone(probed, r.currentZone).cspCount, 1) << r.line;
    EXPECT_EQ(scanZone(probed, static_cast<std::int16_t>(r.currentZone + 1)).cspCount, 0) << r.line;
  }
}

TEST(ScanNodelist, ZoneFilterEdges) {
  // No zone line for the selected zone: nothing is classified.
  EXPECT_EQ(scanZone("Zone,1\r\n,1,A\r\nZone,3\r\n,2,B\r\n", 2).totalSystems, 0);
  // A broken zone line puts the following lines in zone 0 until the next proper one.
  EXPECT_EQ(
      scanZone("Zone,2\r\n,1,A\r\nZones,2\r\n,2,B\r\n,3,C\r\nZone,2\r\n,4,D\r\n", 2).totalSystems,
      2);
  // All zones: every node line counts, before the first zone line too, and zone lines are
  // never looked at, however large their number.
  EXPECT_EQ(scanText(",0,A\r\nZone,99999\r\n,1,B\r\nZone,x\r\n,2,C\r\n").totalSystems, 3);
  // Lines that are not node lines.
  EXPECT_EQ(scanText(";,1,A\r\nHost,1,B,HST\r\n ,2,C\r\n\r\nZo\r\n").totalSystems, 0);
}

TEST(ScanNodelist, ZoneNumberOutOfRangeFails) {
  for (std::string_view zoneLine : {"Zone,32768", "Zone,-32769", "Zone,1E5", "Zone,32767.5"}) {
    const std::string data = ",1,A\r\n" + std::string(zoneLine) + ",Far\r\n,2,B\r\n";
    SCOPED_TRACE(zoneLine);
    expectRunError([&] { scanZone(data, 2); }, err::overflow, Location::zoneLine);
    EXPECT_EQ(scanText(data).totalSystems, 2) << zoneLine;
  }
  EXPECT_EQ(scanZone("Zone,32767\r\n,1,A\r\n", 32767).totalSystems, 1);
  EXPECT_EQ(scanZone("Zone,-32768\r\n,1,A\r\n", -32768).totalSystems, 1);
}

TEST(ScanNodelist, FixtureByZone) {
  const std::string data = testing::readFileBytes(testing::fixturePath("scan/three_zones.ndl"));
  struct Case {
    ZoneSelection zone;
    ProtocolTally expected;
  };
  const Case cases[] = {
      {ZoneSelection::allZones(),
       {.flag9600Count = 6,
        .flag19200Count = 1,
        .v34Count = 1,
        .v32tCount = 1,
        .zyxCount = 1,
        .z19Count = 1,
        .v32Count = -1,
        .v32bCount = 3,
        .hstCount = 2,
        .h14Count = 1,
        .h16Count = 1,
        .pepCount = 1,
        .cspCount = 1,
        .h96Count = 1,
        .maxCount = 1,
        .hstDualStandardCount = 3,
        .totalSystems = 7}},
      {ZoneSelection::oneZone(1, "1"),
       {.flag9600Count = 3,
        .v34Count = 1,
        .zyxCount = 1,
        .v32Count = -1,
        .v32bCount = 2,
        .hstCount = 1,
        .h16Count = 1,
        .hstDualStandardCount = 2,
        .totalSystems = 3}},
      {ZoneSelection::oneZone(2, "2"),
       {.flag9600Count = 1,
        .flag19200Count = 1,
        .v32tCount = 1,
        .v32Count = 1,
        .pepCount = 1,
        .cspCount = 1,
        .h96Count = 1,
        .maxCount = 1,
        .totalSystems = 2}},
      {ZoneSelection::oneZone(3, "3"),
       {.flag9600Count = 1,
        .z19Count = 1,
        .v32Count = -1,
        .v32bCount = 1,
        .h14Count = 1,
        .hstDualStandardCount = 1,
        .totalSystems = 1}},
      {ZoneSelection::oneZone(4, "4"), {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tallyText(scanText(data, c.zone)), tallyText(c.expected)) << "zone " << c.zone.text();
  }
}

// --- Node lines through the reader ----------------------------------------------------------

TEST(ScanNodelist, LongLinesAreCutAt255Bytes) {
  // The first 255 bytes are one node line, the remaining 45 the next one.
  EXPECT_EQ(
      tallyText(scanText("," + std::string(254, 'x') + ",HST" + std::string(41, 'y') + "\r\n")),
      tallyText({.hstCount = 1, .totalSystems = 2}));
  // A remainder that does not begin with "," is dropped; a flag cut in two is not found.
  EXPECT_EQ(tallyText(scanText("," + std::string(251, 'x') + ",V34" + std::string(44, 'y') +
                               "\r\n,2,B\r\n")),
            tallyText({.totalSystems = 2}));
}

TEST(ScanNodelist, LineFeedOnlyFilesAreSplitAtTheirLineFeeds) {
  EXPECT_EQ(tallyText(scanText(",1,A,HST\n,2,B,HST\nZone,2\n,3,C,HST\n\x1a",
                               ZoneSelection::oneZone(2, "2"))),
            tallyText({.hstCount = 1, .totalSystems = 1}));
  EXPECT_EQ(tallyText(scanText(",1,A,HST\n,2,B,HST\n")),
            tallyText({.hstCount = 2, .totalSystems = 2}));
}

TEST(ScanNodelist, CountsDoNotWrap) {
  std::string data;
  for (int i = 1; i <= 40000; ++i) {
    data += ",1,Node" + std::to_string(i) + ",City,Sysop,1-555-1212,9600,ZYX,HST\r\n";
  }
  EXPECT_EQ(tallyText(scanText(std::move(data))), tallyText({.flag9600Count = 40000,
                                                             .zyxCount = 40000,
                                                             .v32Count = -40000,
                                                             .v32bCount = 40000,
                                                             .hstCount = 40000,
                                                             .hstDualStandardCount = 40000,
                                                             .totalSystems = 40000}));
}

TEST(ScanNodelist, BadInputNeverFails) {
  std::mt19937 gen(12345);
  std::string garbage(1 << 20, '\0');
  for (char& c : garbage) {
    c = static_cast<char>(gen() & 0xFF);
    if (c == '\x1a') c = ',';  // keep the data end away, so that all of it is scanned
  }
  Count nodeLines = 0;
  for (const std::string& line : reference::nodelistLines(garbage))
    nodeLines += line.starts_with(",");
  EXPECT_GT(nodeLines, 0);
  EXPECT_EQ(scanText(garbage).totalSystems, nodeLines);
  EXPECT_NO_THROW(scanZone(garbage, 2));

  EXPECT_EQ(scanText(std::string(100000, '\0')).totalSystems, 0);
  EXPECT_EQ(scanText(std::string(100000, '\n')).totalSystems, 0);
  EXPECT_EQ(scanText(std::string(100000, '\r')).totalSystems, 0);
  // A line of 1 MiB of commas: 4112 full pieces and one of 16 bytes, each a node line.
  EXPECT_EQ(scanText(std::string(1 << 20, ',')).totalSystems, 4113);
  EXPECT_EQ(scanText(std::string(",1,A,HST") + std::string(1 << 20, 'x')).totalSystems, 1);
}

// --- Real nodelists --------------------------------------------------------------------------

struct IndependentCounts {
  Count nodeLines = 0;
  Count hst = 0, h14 = 0, h16 = 0, h96 = 0, pep = 0, csp = 0, max = 0, zyx = 0, z19 = 0, v34 = 0,
        f9600 = 0, f19200 = 0;
};

// Counts node lines and single-form flags by splitting the text at its line feeds, the way the
// nodelist's own line ends lie: every line of these files ends with CR LF or with LF.
IndependentCounts countIndependently(std::string_view data, std::string_view zoneLinePrefix) {
  data = data.substr(0, data.find('\x1a'));
  IndependentCounts n;
  bool inZone = zoneLinePrefix.empty();
  std::size_t start = 0;
  while (start < data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string_view::npos) end = data.size();
    std::string_view line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    start = end + 1;
    if (!zoneLinePrefix.empty() && line.starts_with("Zone,")) {
      inZone = line.starts_with(zoneLinePrefix);
    }
    if (!inZone || !line.starts_with(",")) continue;
    auto has = [&](std::string_view flag) { return line.find(flag) != std::string_view::npos; };
    ++n.nodeLines;
    n.hst += has(",HST");
    n.h14 += has(",H14");
    n.h16 += has(",H16");
    n.h96 += has(",H96");
    n.pep += has(",PEP");
    n.csp += has(",CSP");
    n.max += has(",MAX");
    n.zyx += has(",ZYX");
    n.z19 += has(",Z19");
    n.v34 += has(",V34");
    n.f9600 += has(",9600");
    n.f19200 += has(",19200");
  }
  return n;
}

void expectIndependentCounts(const ProtocolTally& t, const IndependentCounts& n) {
  EXPECT_EQ(t.totalSystems, n.nodeLines);
  EXPECT_EQ(t.hstCount, n.hst);
  EXPECT_EQ(t.h14Count, n.h14);
  EXPECT_EQ(t.h16Count, n.h16);
  EXPECT_EQ(t.h96Count, n.h96);
  EXPECT_EQ(t.pepCount, n.pep);
  EXPECT_EQ(t.cspCount, n.csp);
  EXPECT_EQ(t.maxCount, n.max);
  EXPECT_EQ(t.zyxCount, n.zyx);
  EXPECT_EQ(t.z19Count, n.z19);
  EXPECT_EQ(t.v34Count, n.v34);
  EXPECT_EQ(t.flag9600Count, n.f9600);
  EXPECT_EQ(t.flag19200Count, n.f19200);
}

TEST(ScanNodelist, RealNodelistsAllZones) {
  const std::pair<std::string_view, Count> files[] = {
      {"nodelist.362", 29150}, {"nodelist.003", 29027},         {"nodelist.032", 2290},
      {"nodelist.txt", 1832},  {"nodelist.oldzoomer.txt", 815}, {"NODELIST.002", 151},
  };
  bool any = false;
  for (const auto& [name, nodeLines] : files) {
    auto path = testing::sharedNodelist(name);
    if (!path) continue;
    any = true;
    SCOPED_TRACE(std::string(name));
    const std::string data = testing::readFileBytes(*path);
    const ProtocolTally tally = scanText(data);
    EXPECT_EQ(tally.totalSystems, nodeLines);
    expectIndependentCounts(tally, countIndependently(data, ""));
  }
  if (!any) GTEST_SKIP() << testing::sharedNodelistMissing();
}

TEST(ScanNodelist, RealNodelistOneZone) {
  auto path = testing::sharedNodelist("nodelist.362");
  if (!path) GTEST_SKIP() << testing::sharedNodelistMissing("nodelist.362");
  const std::string data = testing::readFileBytes(*path);
  for (std::int16_t zone = 1; zone <= 6; ++zone) {
    SCOPED_TRACE(zone);
    const IndependentCounts n = countIndependently(data, "Zone," + std::to_string(zone) + ",");
    EXPECT_GT(n.nodeLines, 0);
    expectIndependentCounts(scanZone(data, zone), n);
  }
}

}  // namespace
}  // namespace hscompare
