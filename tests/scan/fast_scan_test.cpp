// The block kernels of the scan against the straightforward reference scan (reference_scan.h):
// the same counts, the same failures, on every input, with every kernel this processor runs and
// with block sizes that put line ends, forms and cuts on every side of a block boundary.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_error.h"
#include "gen-nodelist/generator.h"
#include "scan/flag_decoder.h"
#include "scan/nodelist_reader.h"
#include "scan/scan_context.h"
#include "scan/speed_flags.h"
#include "support/memory_input.h"
#include "support/reference_scan.h"
#include "support/run_errors.h"
#include "support/tally_text.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::MemoryInput;
using testing::tallyText;

// What a scan ends with: the tally (as text), and the failure if there was one.
struct Outcome {
  std::string tally;
  std::optional<int> errorNumber;
  std::optional<Location> location;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << o.tally;
  if (o.errorNumber) out << " error " << *o.errorNumber << " at " << static_cast<int>(*o.location);
  return out;
}

template <class Scan>
Outcome outcomeOf(Scan scan) {
  ProtocolTally tally;
  Outcome o;
  if (const auto e = testing::runErrorOf([&] { scan(tally); })) {
    o.errorNumber = e->errorNumber();
    o.location = e->location();
  }
  o.tally = tallyText(tally);
  return o;
}

Outcome referenceOutcome(const std::string& data, const ZoneSelection& zone) {
  return outcomeOf([&](ProtocolTally& t) {
    MemoryInput input(data);
    reference::scanNodelist(input, zone, t);
  });
}

// How the scan gets the bytes: read into its blocks, or seen in place in windows.
enum class Access { read, windows };

Outcome fastOutcome(const std::string& data, const ZoneSelection& zone, const ScanKernel& kernel,
                    std::size_t blockSize, std::size_t chunk, Access access = Access::read) {
  return outcomeOf([&](ProtocolTally& t) {
    MemoryInput input(data, chunk);
    if (access == Access::windows) input.showWindows();
    scanNodelist(input, zone, t, kernel, blockSize);
  });
}

// Every kernel, with the given block and read sizes, against the reference, for all zones and
// for the given zones; the data read and seen in windows (whose size follows the block size).
constexpr std::size_t wholeReads = std::size_t{1} << 30;

void expectSameAsReference(const std::string& data, const std::vector<std::int16_t>& zones,
                           const std::vector<std::size_t>& blockSizes,
                           std::size_t chunk = wholeReads) {
  std::vector<ZoneSelection> selections{ZoneSelection::allZones()};
  for (std::int16_t z : zones) selections.push_back(ZoneSelection::oneZone(z, std::to_string(z)));
  for (const ZoneSelection& s : selections) {
    const Outcome expected = referenceOutcome(data, s);
    for (const ScanKernel& kernel : scanKernels()) {
      if (!kernel.available()) continue;
      for (std::size_t blockSize : blockSizes) {
        for (Access access : {Access::read, Access::windows}) {
          if (access == Access::windows && chunk != wholeReads) continue;  // windows are not read
          EXPECT_EQ(fastOutcome(data, s, kernel, blockSize, chunk, access), expected)
              << "kernel " << kernel.name << ", zone " << s.text() << ", block " << blockSize
              << (access == Access::windows ? ", in windows" : ", read " + std::to_string(chunk));
        }
      }
    }
  }
}

// --- The decoding of the bytes after a comma --------------------------------------------------

// The families that the form table gives for the bytes after a comma.
FamilySet familiesByTable(std::string_view after) {
  FamilySet f = 0;
  for (const FlagForm& form : flagForms) {
    if (after.starts_with(form.text)) f |= form.family;
  }
  return f;
}

TEST(FlagDecoder, AgreesWithTheFormTableOnEveryShortText) {
  // Every byte that occurs in a form, a lower-case neighbour of each letter, a line end and a
  // byte with the top bit set, in every combination of three, then each of the fourth and fifth
  // bytes that decide a form.
  std::string alphabet;
  for (const FlagForm& form : flagForms) {
    for (char c : form.text) {
      if (alphabet.find(c) == std::string::npos) alphabet += c;
    }
  }
  alphabet += "zyxhsmapce\r\n,\xb2";
  const std::string fourths = "tTbB02x\r\xb2";
  const std::string fifths = "0 2,\x80";
  std::size_t checked = 0;
  char text[9] = {};
  for (char a : alphabet) {
    for (char b : alphabet) {
      for (char c : alphabet) {
        for (char d : fourths) {
          for (char e : fifths) {
            text[0] = a, text[1] = b, text[2] = c, text[3] = d, text[4] = e;
            const std::string_view after(text, 5);
            ASSERT_EQ(scan_detail::familiesAfterComma(scan_detail::loadLittle64(text)),
                      familiesByTable(after))
                << ::testing::PrintToString(std::string(after));
            ++checked;
          }
        }
      }
    }
  }
  EXPECT_GT(checked, 500000u);
}

TEST(FlagDecoder, PairSlotsAndPairTableLetExactlyTheFormsThrough) {
  const auto& f = scan_detail::pairFilter;
  const auto& table = scan_detail::pairTable;
  int slotPairs = 0;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const auto ua = static_cast<unsigned char>(a);
      const auto ub = static_cast<unsigned char>(b);
      bool begins = false;
      for (const FlagForm& form : flagForms) {
        begins = begins ||
                 (form.text[0] == static_cast<char>(a) && form.text[1] == static_cast<char>(b));
      }
      EXPECT_EQ(f.passesSlots(ua, ub), begins) << a << " " << b;
      EXPECT_EQ(table.passes(ua, ub) != 0, begins) << a << " " << b;
      slotPairs += f.passesSlots(ua, ub) ? 1 : 0;
    }
  }
  EXPECT_EQ(slotPairs, 12);  // ZY Z1 V3 v3 HS H1 H9 PE CS MA 96 19
}

TEST(NodeLineFamilies, FindsFormsUpToTheLastByteOnly) {
  // A form at the very end counts; one cut by the end does not; bytes after the view are never
  // looked at.
  const std::string text = ",1,A,V32b,19200,HST";
  for (std::size_t n = 0; n <= text.size(); ++n) {
    const std::string_view line(text.data(), n);
    ProtocolTally expected;
    reference::classifyNodeLine(line, expected);
    ProtocolTally got;
    classifyNodeLine(line, got);
    EXPECT_EQ(tallyText(got), tallyText(expected)) << line;
  }
  // Bytes that only look like a comma in their low seven bits, and forms at every place in the
  // eight-byte words that the commas are looked for in.
  for (std::size_t shift = 0; shift < 9; ++shift) {
    for (std::string_view form : {",HST", "\xacHST", ",\xacV34", "\x2c\xacZYX,V32b", ",19200"}) {
      const std::string line = std::string(shift, 'q') + std::string(form) + ",MO" +
                               std::string(shift, '\xac') + std::string(form);
      ProtocolTally expected;
      reference::classifyNodeLine(line, expected);
      ProtocolTally got;
      classifyNodeLine(line, got);
      EXPECT_EQ(tallyText(got), tallyText(expected)) << shift << " " << form;
    }
  }
}

// --- Whole scans against the reference ----------------------------------------------------------

// Random nodelist text built from the pieces that matter: forms, near-misses, commas, line ends
// of every kind, zone lines, the byte 26, NULs, and lines around the 255-byte cut.
std::string randomNodelist(std::mt19937& gen, std::size_t size, bool withDataEnd) {
  static const char* const pieces[] = {
      ",V32t",
      ",v32T",
      ",v32t",
      ",V32T",
      ",ZYX",
      ",Z19",
      ",V32b",
      ",v32B",
      ",v32b",
      ",V32B",
      ",V32",
      ",v32",
      ",HST",
      ",H14",
      ",H16",
      ",PEP",
      ",CSP",
      ",H96",
      ",MAX",
      ",9600",
      ",19200",
      ",V34",
      ",V3",
      ",v32X",
      ",V34+",
      ",V32bis",
      ",96",
      ",1920",
      ",192",
      ",9601",
      ",hst",
      ",zyx",
      ",Z1",
      ",H1",
      ",H9",
      ",PE",
      ",CS",
      ",MA",
      ",v34",
      ",V 32",
      ",ZY",
      ",",
      ",,",
      "V32",
      "HST",
      "\r\n",
      "\r",
      "\n",
      "\r\n\n",
      "\n\r",
      "\r\r\n",
      "Zone,1,",
      "Zone,2,",
      "Zone,3",
      "Zone 2",
      "Zone,-2,",
      "Zone,x",
      "Zones,2",
      "ZONE,2",
      "Zone",
      ",1,Node,City,Sysop,1-555-1212,9600,",
      "abc",
      "x",
      std::string_view("\0", 1).data(),
      // Control bytes that end no line, alone and in runs beside line ends.
      "\t",
      "\x0b\x0c",
      "\x01\t\r\x02\n\x0c",
      "\t\t\t\t\r\n",
  };
  std::string data;
  while (data.size() < size) {
    const auto r = gen() % 100;
    if (r < 3) {
      // A line around the cut, often a node line, sometimes with a form across the cut.
      const std::size_t n = 240 + gen() % 30;
      std::string line = gen() % 4 == 0 ? "x" : ",";
      while (line.size() < n) line += gen() % 8 == 0 ? ",HST" : "y";
      data += line;
      data += gen() % 2 ? "\r\n" : "\n";
    } else if (r < 5) {
      data += std::string(1 + gen() % 4, '\n');
    } else if (r < 6) {
      data += '\0';
    } else {
      data += pieces[gen() % std::size(pieces)];
    }
  }
  if (withDataEnd) data.insert(gen() % data.size(), 1, '\x1a');
  return data;
}

TEST(FastScan, RandomTextMatchesTheReference) {
  // The comparisons take every kernel this processor runs; the others are not compared here.
  std::string missing;
  for (const ScanKernel& k : scanKernels()) {
    if (!k.available()) missing += (missing.empty() ? "" : ", ") + std::string(k.name);
  }
  if (!missing.empty()) {
    std::printf("this processor does not run the kernels %s: they are not compared\n",
                missing.c_str());
  }
  const std::vector<std::size_t> blockSizes = {1,   3,   63,   64,   65,
                                               255, 256, 4095, 4097, nodelistBlockSize};
  std::mt19937 gen(20241);
  for (int round = 0; round < 12; ++round) {
    SCOPED_TRACE(round);
    const std::string data = randomNodelist(gen, 1000 + gen() % 12000, round % 3 == 0);
    expectSameAsReference(data, {1, 2, 0}, blockSizes);
  }
}

TEST(FastScan, ShortReadsMatchTheReference) {
  // The file hands out fewer bytes than asked for: every read is a block of its own.
  std::mt19937 gen(77);
  const std::string data = randomNodelist(gen, 6000, false);
  for (std::size_t chunk : {1u, 2u, 7u, 64u, 100u, 4096u}) {
    expectSameAsReference(data, {2}, {nodelistBlockSize, 300}, chunk);
  }
}

TEST(FastScan, EveryPositionOfTheCutAndOfABlockBoundary) {
  // A node line of n bytes whose flag ends exactly at, just before or just after byte 255, with
  // each line end; the block boundary moved over every byte of it.
  for (std::size_t n :
       {250u, 251u, 252u, 253u, 254u, 255u, 256u, 257u, 258u, 300u, 509u, 510u, 511u}) {
    for (std::string_view end : {"\r\n", "\r", "\n", "\r\n\n", ""}) {
      for (std::string_view flag : {",V32b", ",19200", ",HST", ",V32"}) {
        std::string line = "," + std::string(n - 1 - flag.size(), 'x');
        line += flag;
        const std::string data =
            line + std::string(end) + ",2,B,ZYX\r\n" + line + "," + std::string(end);
        expectSameAsReference(data, {}, {nodelistBlockSize, 64, 255, 256});
      }
    }
  }
  const std::string data = std::string(",1,A,V32t,HST\r\n") + std::string(700, ',') + "\r\n" +
                           "Zone,2\r\n,2,B,V32T,H14\r\n";
  std::vector<std::size_t> everyBlock;
  for (std::size_t b = 1; b <= data.size() + 1; ++b) everyBlock.push_back(b);
  expectSameAsReference(data, {0, 2}, everyBlock);
}

TEST(FastScan, LineEndsAroundBlockAndWindowEdges) {
  // Carriage returns and line feeds on each side of 64-byte windows, 4 KiB chunks and blocks,
  // in every order, so that a carriage return before a boundary meets its line feed after it.
  for (std::size_t at : {62u, 63u, 64u, 65u, 4094u, 4095u, 4096u, 4097u, 8191u, 8192u}) {
    for (std::string_view end : {"\r\n", "\n\r", "\r\r", "\n\n", "\r\n\n", "\r\x1a", "\x1a"}) {
      std::string data;
      while (data.size() + 20 < at) data += ",1,N,V32b,9600\r\n";
      data.resize(at - 1, 'q');
      data += end;
      data += ",2,N,HST,V34\r\nZone,2,Z\r\n,3,N,ZYX\r\n";
      expectSameAsReference(data, {0, 2}, {nodelistBlockSize, at, at + 1, 4096, 8192});
    }
  }
}

TEST(FastScan, FormsRightAfterTheLastByteOfAWindow) {
  // The last byte of a 64-byte window, with a form after it: no comma there (the form does not
  // count), a comma there (it counts once), in windows with no, few and many other commas.
  for (std::string_view last : {"x", ","}) {
    for (std::string_view form : {"HST", "V32b", "19200", "ZYX"}) {
      for (std::size_t commas : {0u, 1u, 3u, 8u, 9u, 12u}) {
        std::string line = "," + std::string(commas, ',') + std::string(62 - commas, 'q');
        line += last;
        line += form;
        line += ",MO\r\n";
        ASSERT_EQ(line.find(form), 64u);
        expectSameAsReference(line + line + ",2,B,V34,HST\r\n" + line, {0},
                              {nodelistBlockSize, 64, 65, 129});
      }
    }
  }
}

TEST(FastScan, EveryThreeBytesAfterACommaAndTheBytesThatFollow) {
  // Every three bytes from the bytes of the forms, their neighbours, line ends and bytes with the
  // top bit set (which share their low bits with the bytes of forms) after a comma, each alone
  // on a line and followed by the fourth and fifth bytes that decide a form; one scan per first
  // byte, so that a form found in the place of another shows in the counts.
  std::string alphabet;
  for (const FlagForm& form : flagForms) {
    for (char c : form.text) {
      if (alphabet.find(c) == std::string::npos) alphabet += c;
    }
  }
  alphabet += "zyxhs8\r\n,\xb2\xd6\xc8\xb9";
  for (char a : alphabet) {
    std::string data;
    for (char b : alphabet) {
      for (char c : alphabet) {
        // The fourth bytes include some that share their lowest six bits with t, T, b and B.
        for (std::string_view after :
             {"", "0", "00", "0x", "t", "B", "\xb0", "T0", "4", "\xe2", "\x14"}) {
          data += ",1,";
          data += a;
          data += b;
          data += c;
          data += after;
          data += data.size() % 3 == 0 ? "\r\n" : "\n";
        }
      }
    }
    SCOPED_TRACE(::testing::PrintToString(std::string(1, a)));
    expectSameAsReference(data, {0}, {nodelistBlockSize});
  }
}

TEST(FastScan, EveryFourthByteAfterAV32FormOnLinesLongerThanAWindow) {
  // A V.32 form followed by every byte, on lines of more than 64 bytes, so that a window holds
  // at most one line end and few forms (a kernel may take such windows its own way), and the
  // form falls at every place of a window, on each side of the line end. Every byte but 26.
  for (std::string_view form : {",V32", ",v32", ",V3", ",v32b"}) {
    std::string data;
    for (int b = 0; b < 256; ++b) {
      if (b == 26) continue;  // it ends the data
      std::string line = ",1,";
      line += std::string(static_cast<std::size_t>(b % 61), 'q');
      line += form;
      line += static_cast<char>(b);
      line += ",9600";
      line.resize(70 + static_cast<std::size_t>(b % 5), 'x');
      data += line;
      data += b % 2 == 0 ? "\r\n" : "\n";
    }
    SCOPED_TRACE(form);
    expectSameAsReference(data, {0}, {nodelistBlockSize, 4096 + form.size()});
  }
}

TEST(FastScan, DenseFormsAndLineEndsAtEveryPlaceOfAWindow) {
  // Windows full of forms and near-misses (more forms in 64 bytes than a kernel takes at once),
  // and runs of line ends longer than a window holds lines, shifted over every byte of a window.
  const std::string forms =
      ",1,V32t,V32b,9600,19200,1920,960,9601,19201,V32,v32T,V34,HST,H14,H16,PEP,CSP,H96,MAX,ZYX,"
      "Z19,v32B,V32X,v32,19200,9600,ZYX,Z19\r\n";
  const std::string ends = std::string(40, '\n') + ",2,HST" + std::string(30, '\n') + ",3,V34," +
                           std::string(20, '\r') + ",4,V32b,9600\r\n";
  for (std::size_t shift = 0; shift < 64; ++shift) {
    const std::string data = std::string(shift, 'q') + "\n" + forms + forms + ends + forms + ends +
                             ",5,V32B,H16" + std::string(shift, ',');
    expectSameAsReference(data, {0}, {nodelistBlockSize, 4096 + shift});
  }
}

TEST(FastScan, LinesCountedManyAtATime) {
  // A kernel may count a chunk's lines in groups of 64, by bit masks: groups cut short by the
  // chunk's end, lines of 255 and 256 bytes (the second is cut) at every place of a group and
  // of a window, node lines beside other lines, and chunks of nothing but line ends or of
  // one-byte node lines, with the families the rules take together (V32b with ZYX and Z19, an
  // HST family with a V.32 one). With a zone selected, zone lines among them, and a long line
  // whose second piece is a zone line.
  const std::string_view shortLines[] = {",1,V32b,HST\r\n",     ",2,ZYX,H16\n", "x,V32\n",
                                         ",3,Z19,9600,V34\r\n", ",,\n",         "\n",
                                         ",4,v32T,H14,MAX\r\n", "Zone,2,x\n"};
  for (std::size_t before : {0u, 1u, 2u, 62u, 63u, 64u, 65u, 127u, 128u, 129u, 200u}) {
    for (std::size_t length : {255u, 256u, 300u}) {
      std::string data;
      for (std::size_t i = 0; i < before; ++i) data += shortLines[i % std::size(shortLines)];
      for (std::size_t copy = 0; copy < 3; ++copy) {
        std::string line = copy == 1 ? "x" : ",";
        while (line.size() + 4 < length) line += line.size() % 9 == 0 ? ",HST" : "y";
        line.resize(length - 4, 'y');
        line += ",V34";
        if (copy == 1 && length > 270) line.replace(longestLine, 7, "Zone,3,");
        data += line;
        data += copy == 2 ? "\r\n" : "\n";
        for (std::size_t i = 0; i < 64 + copy; ++i) data += shortLines[(i + copy) % 5];
      }
      SCOPED_TRACE(before);
      SCOPED_TRACE(length);
      expectSameAsReference(data, {0, 2, 3}, {nodelistBlockSize, 4096, 4096 + before});
    }
  }
  std::string dense = std::string(5000, '\n');
  for (int i = 0; i < 3000; ++i) dense += i % 7 == 0 ? ",\r\n" : ",\n";
  for (int i = 0; i < 600; ++i) dense += i % 2 == 0 ? ",V32,HST\n" : ",ZYX\n,H14,Z19\n";
  dense += std::string(300, 'y') + ",HST\n" + std::string(70, '\r');
  expectSameAsReference(dense, {0}, {nodelistBlockSize, 4096, 333});
}

TEST(FastScan, OneZoneBesideChunksOutsideIt) {
  // Zones of a few chunks each, full of forms, whose zone lines fall at every kind of place of a
  // chunk: a chunk outside the selected zone is passed over, and the lines after it are found
  // and gathered from its end on.
  std::string lines;
  for (int i = 0; lines.size() < 3000; ++i) {
    lines += ",";
    lines += std::to_string(i);
    lines += i % 3 == 0 ? ",V32b,9600,HST\r\n" : (i % 3 == 1 ? ",19200,ZYX,V34\n" : ",q,H16,\n");
  }
  for (std::size_t shift : {0u, 1u, 63u, 64u, 65u, 1000u, 4095u}) {
    std::string data = std::string(shift, 'q') + "\n" + lines;
    for (std::string_view zone : {"Zone,2,a", "Zone,1,b", "Zone,2,c", "Zone,3,d", "Zone,2,e"}) {
      data += zone;
      data += "\r\n";
      data += lines;
      data += lines.substr(0, shift);
      data += ",x,V32T\n";
    }
    SCOPED_TRACE(shift);
    expectSameAsReference(data, {1, 2, 3}, {nodelistBlockSize, 4096, 4096 + shift});
  }
}

TEST(FastScan, ZoneLineFailureMatchesTheReference) {
  // A zone number out of range fails at the same line, with what was counted before it.
  const std::string data = ",1,A,HST\r\nZone,2\r\n,2,B,V32b\r\nZone,40000\r\n,3,C,ZYX\r\n";
  expectSameAsReference(data, {2}, {nodelistBlockSize, 3, 17});
  const Outcome o = fastOutcome(data, ZoneSelection::oneZone(2, "2"), automaticScanKernel(),
                                nodelistBlockSize, 1 << 20);
  EXPECT_EQ(o.errorNumber, err::overflow);
  EXPECT_EQ(o.location, Location::zoneLine);
  EXPECT_EQ(o.tally, tallyText({.v32bCount = 1, .totalSystems = 1}));
  // The same zone line in a long line, where the cut is made outside the fast passes.
  const std::string longZone = ",1,A,HST\r\nZone,99999" + std::string(300, 'z') + "\r\n";
  expectSameAsReference(longZone, {2}, {nodelistBlockSize, 64});
}

TEST(ScanKernels, TheTableEndsWithThePortableKernelAndNamesEachOnce) {
  const std::span<const ScanKernel> kernels = scanKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.back().name, "portable");
  EXPECT_TRUE(kernels.back().available());
  for (std::size_t i = 0; i < kernels.size(); ++i) {
    EXPECT_NE(kernels[i].functions, nullptr) << kernels[i].name;
    for (std::size_t j = i + 1; j < kernels.size(); ++j)
      EXPECT_NE(kernels[i].name, kernels[j].name);
  }
}

// HSCOMPARE_SCAN's value: empty for the fastest kernel, the name of one the processor runs for
// that one; any other name is refused with the names of those it runs.
TEST(ScanKernels, TheNamedKernelIsTakenWhenTheProcessorRunsIt) {
  const ScanKernel* fastest = nullptr;
  for (const ScanKernel& k : scanKernels()) {
    if (fastest == nullptr && k.available()) fastest = &k;
  }
  ASSERT_NE(fastest, nullptr);
  EXPECT_EQ(&automaticScanKernel(), fastest);
  EXPECT_EQ(&chooseScanKernel(""), fastest);
  const std::string runs = runnableScanKernelNames();
  EXPECT_TRUE(runs.starts_with(fastest->name)) << runs;
  EXPECT_TRUE(runs.ends_with(", portable") || runs == "portable") << runs;
  const auto refusalOf = [](std::string_view name) -> std::string {
    try {
      chooseScanKernel(name);
    } catch (const ScanKernelRefused& refused) {
      return refused.what();
    }
    return "(taken)";
  };
  for (const ScanKernel& k : scanKernels()) {
    if (k.available()) {
      EXPECT_EQ(&chooseScanKernel(k.name), &k) << k.name;
    } else {
      EXPECT_EQ(refusalOf(k.name), "HSCOMPARE_SCAN names '" + std::string(k.name) +
                                       "', a scan kernel this processor lacks; this processor "
                                       "runs: " +
                                       runs);
    }
  }
  // Other names, the kernels of other processors among them when this build leaves them out.
  std::vector<std::string> others = {"AVX2", "NEON", "automatic", "portable ", " "};
  for (const char* name : {"avx2", "sse2", "neon"}) {
    bool built = false;
    for (const ScanKernel& k : scanKernels()) built = built || k.name == name;
    if (!built) others.emplace_back(name);
  }
  for (const std::string& other : others) {
    EXPECT_EQ(refusalOf(other), "HSCOMPARE_SCAN names '" + other +
                                    "', which is no scan kernel of this program; this processor "
                                    "runs: " +
                                    runs);
  }
  EXPECT_EQ(refusalOf("x\x1b[2J"),
            "HSCOMPARE_SCAN names 'x'$'\\033''[2J', which is no scan kernel of this program; "
            "this processor runs: " +
                runs);
}

TEST(FastScan, FixtureAndRealNodelistsMatchTheReference) {
  std::vector<std::string> files = {
      testing::readFileBytes(testing::fixturePath("scan/three_zones.ndl"))};
  for (std::string_view name : {"nodelist.362", "nodelist.003", "nodelist.032", "nodelist.txt",
                                "nodelist.oldzoomer.txt", "NODELIST.002"}) {
    if (auto path = testing::sharedNodelist(name)) files.push_back(testing::readFileBytes(*path));
  }
  if (files.size() == 1) {
    std::printf("%s: the fixture alone is compared\n", testing::sharedNodelistMissing().c_str());
  }
  for (const std::string& data : files) {
    SCOPED_TRACE(data.size());
    expectSameAsReference(data, {1, 2}, {nodelistBlockSize, 1000});
    // The same text with line feeds alone, and with carriage returns alone.
    std::string lf, cr;
    for (char c : data) {
      if (c != '\r') lf += c;
      if (c != '\n') cr += c;
    }
    expectSameAsReference(lf, {2}, {nodelistBlockSize});
    expectSameAsReference(cr, {2}, {nodelistBlockSize});
  }
}

TEST(FastScan, SyntheticNodelistsMatchTheReference) {
  for (const bool lfOnly : {false, true}) {
    gen::Options o;
    o.seed = 5;
    o.bytes = 3 << 20;
    o.lfOnly = lfOnly;
    o.ctrlZ = true;
    expectSameAsReference(gen::generateToString(o), {1, 2, 3}, {nodelistBlockSize, 4097});
  }
}

}  // namespace
}  // namespace hscompare
