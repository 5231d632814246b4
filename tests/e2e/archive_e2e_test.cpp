// The real program given archives in the dialog: ZIP, gzip, xz, 7z and LZH archives made here
// with the usual tools give the report and history of the nodelist inside; the archives it
// refuses end the run like an unreadable nodelist. The archives are made at run time (Python's
// zipfile, gzip and lzma; Debian's p7zip-full, jlha-utils, zip and arc); a tool that is missing
// skips its case.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gen-nodelist/generator.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string prompts(pipedPrompts);

// Python makes ZIP, gzip and xz files: python3 -c SCRIPT SOURCE ARCHIVE MEMBER.
const std::string pythonZip =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_DEFLATED, compresslevel=1) as z:\n"
    "    for name in sys.argv[3:]: z.write(sys.argv[1], name)\n";
const std::string pythonGzip =
    "import sys, gzip, shutil\n"
    "with open(sys.argv[1], 'rb') as i, gzip.open(sys.argv[2], 'wb') as o: shutil.copyfileobj(i, "
    "o)\n";
const std::string pythonXz =
    "import sys, lzma, shutil\n"
    "with open(sys.argv[1], 'rb') as i, lzma.open(sys.argv[2], 'wb') as o: shutil.copyfileobj(i, "
    "o)\n";
const std::string pythonBzip2 =
    "import sys, bz2, shutil\n"
    "with open(sys.argv[1], 'rb') as i, bz2.open(sys.argv[2], 'wb') as o: shutil.copyfileobj(i, "
    "o)\n";
// SOURCE XZ CODE: an xz stream of SOURCE whose block header asks for the dictionary of LZMA2's
// code CODE (37: 1.5 GiB), its CRC32 made right again. The header follows the 12-byte stream
// header: its size, the flags (the sizes that follow), the filter's ID 0x21, the size of its
// properties, the dictionary's code.
const std::string pythonXzDictionary =
    "import sys, lzma, zlib\n"
    "d = bytearray(lzma.compress(open(sys.argv[1], 'rb').read(), format=lzma.FORMAT_XZ))\n"
    "h = 12; size = (d[h] + 1) * 4; at = h + 2\n"
    "for bit in (0x40, 0x80):\n"
    "    if d[h + 1] & bit:\n"
    "        while d[at] & 0x80: at += 1\n"
    "        at += 1\n"
    "assert d[at] == 0x21 and d[at + 1] == 1\n"
    "d[at + 2] = int(sys.argv[3])\n"
    "d[h + size - 4:h + size] = zlib.crc32(bytes(d[h:h + size - 4])).to_bytes(4, 'little')\n"
    "open(sys.argv[2], 'wb').write(d)\n";
// SOURCE ZIP: a ZIP of SOURCE whose one member is LZMA-compressed, with a dictionary of 1.5 GiB
// in the LZMA properties in front of its data (after the version and the properties' size).
const std::string pythonZipLzmaDictionary =
    "import sys, zipfile\n"
    "with zipfile.ZipFile(sys.argv[2], 'w', zipfile.ZIP_LZMA) as z: z.write(sys.argv[1], "
    "'NODELIST.351')\n"
    "d = bytearray(open(sys.argv[2], 'rb').read())\n"
    "at = 30 + int.from_bytes(d[26:28], 'little') + int.from_bytes(d[28:30], 'little')\n"
    "d[at + 5:at + 9] = (3 << 29).to_bytes(4, 'little')\n"
    "open(sys.argv[2], 'wb').write(d)\n";

class ArchiveRun : public ::testing::Test {
 public:  // for the makers of the archives in the tables
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), path("NODELIST.351"));
  }

  [[nodiscard]] fs::path path(const std::string& name) const { return dir_.path() / name; }

  // Runs a tool in the temporary directory; false (with the reason noted) when it is missing
  // or fails.
  bool tool(const std::string& name, const std::vector<std::string>& arguments) {
    const std::optional<fs::path> program = findProgram(name);
    if (!program) {
      missing_ = name + " is not installed";
      return false;
    }
    ChildLaunch launch;
    launch.program = program->string();
    launch.arguments = arguments;
    launch.workingDirectory = dir_.path();
    const ChildResult result = runChild(launch);
    if (result.exitStatus != 0) {
      missing_ = name + " failed: " + result.output + result.errors;
      return false;
    }
    return true;
  }
  bool python(const std::string& script, const std::vector<std::string>& arguments) {
    std::vector<std::string> all{"-c", script};
    all.insert(all.end(), arguments.begin(), arguments.end());
    return tool("python3", all);
  }

  // The dialog run on `nodelist` with zone 2 and report.txt.
  ChildResult run(const std::string& nodelist, std::chrono::seconds timeout = 60s) {
    ChildLaunch launch;
    launch.program = binary_;
    launch.workingDirectory = dir_.path();
    launch.input = nodelist + "\n2\nreport.txt\n";
    launch.environment["COMSPEC"] = "/bin/true";
    launch.timeout = timeout;
    ChildResult result = runChild(launch);
    EXPECT_FALSE(result.timedOut);
    return result;
  }

  // The report without its first line (which names the nodelist as typed and the date).
  [[nodiscard]] std::vector<std::string> reportBody() const {
    std::vector<std::string> lines = crlfLines(readFileBytes(path("report.txt")));
    if (!lines.empty()) lines.erase(lines.begin());
    return lines;
  }

  // The report and history record of a run on the plain nodelist; the files are removed again.
  struct Expected {
    std::vector<std::string> body;
    std::string history;
  };
  Expected plainRun(const std::string& nodelist) {
    run(nodelist);
    Expected expected{reportBody(), readFileBytes(path("lastnl.dat"))};
    fs::remove(path("report.txt"));
    fs::remove(path("lastnl.dat"));
    return expected;
  }

  // The history record of `expected` under the name `typed`.
  static std::string historyAs(const Expected& expected, const std::string& plainName,
                               const std::string& typed) {
    std::string history = expected.history;
    history.replace(1, plainName.size(), typed);
    return history;
  }

  std::string binary_;
  ScopedTempDir dir_;
  std::string missing_;
};

TEST_F(ArchiveRun, EachFormatGivesTheReportOfTheNodelistInside) {
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  const Expected expected = plainRun("NODELIST.351");
  ASSERT_EQ(expected.body.size(), 21U);
  struct Case {
    const char* archive;
    std::function<bool(ArchiveRun&)> make;
  };
  const std::vector<Case> table = {
      {"NODELIST.Z51",
       [](ArchiveRun& t) {
         return t.python(pythonZip, {"NODELIST.351", "NODELIST.Z51", "NODELIST.351"});
       }},
      {"NODELIST.gz",
       [](ArchiveRun& t) {
         return t.python(pythonGzip, {"NODELIST.351", "NODELIST.gz"});
       }},
      {"NODELIST.xz",
       [](ArchiveRun& t) {
         return t.python(pythonXz, {"NODELIST.351", "NODELIST.xz"});
       }},
      {"NODELIST.7z",
       [](ArchiveRun& t) {
         return t.tool("7z", {"a", "-bd", "NODELIST.7z", "NODELIST.351"});
       }},
      {"NODELIST.LZH",
       [](ArchiveRun& t) {
         return t.tool("lha", {"aq", "NODELIST.LZH", "NODELIST.351"});
       }},
      // Named like a plain nodelist: the content decides, not the name.
      {"NODELIST.358",
       [](ArchiveRun& t) {
         return t.tool("zip", {"-q", "NODELIST.358", "NODELIST.351", "FILE_ID.DIZ"});
       }},
  };
  writeFileBytes(path("FILE_ID.DIZ"), "The weekly nodelist\r\n");
  for (const Case& row : table) {
    SCOPED_TRACE(row.archive);
    if (!row.make(*this)) {
      std::printf("skipped %s: %s\n", row.archive, missing_.c_str());
      continue;
    }
    const ChildResult result = run(row.archive);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_TRUE(result.output.ends_with(prompts)) << result.output;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(reportBody(), expected.body);
    EXPECT_TRUE(
        crlfLines(readFileBytes(path("report.txt")))
            .front()
            .starts_with("HS Protocol Comparison for " + std::string(row.archive) + " Zone 2 "))
        << "the typed name is the name used";
    EXPECT_EQ(readFileBytes(path("lastnl.dat")), historyAs(expected, "NODELIST.351", row.archive));
    fs::remove(path("report.txt"));
    fs::remove(path("lastnl.dat"));
  }
}

TEST_F(ArchiveRun, ARefusedArchiveEndsTheRunSaysWhyAndTouchesNothing) {
  writeFileBytes(path("lastnl.dat"), "\"NODELIST.344\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");
  writeFileBytes(path("README"), "read me\r\n");
  writeFileBytes(path("FILE_ID.DIZ"), "The weekly nodelist\r\n");
  struct Case {
    const char* archive;
    std::function<bool(ArchiveRun&)> make;
    std::string reason;  // the line on standard error, or its start when it ends in "("
  };
  const std::vector<Case> table = {
      {"NODELIST.A51",
       [](ArchiveRun& t) {
         return t.tool("arc", {"a", "NODELIST.A51", "NODELIST.351"});
       },
       "hscompare: 'NODELIST.A51' is an ARC archive, which hscompare does not read: unpack it "
       "first (with arc or nomarch, for example)\n"},
      {"SEVERAL.ZIP",
       [](ArchiveRun& t) {
         return t.python(pythonZip,
                         {"NODELIST.351", "SEVERAL.ZIP", "NODELIST.351", "NODELIST.358"});
       },
       "hscompare: the ZIP archive 'SEVERAL.ZIP' holds several nodelists ('NODELIST.351', "
       "'NODELIST.358'): unpack the one to read\n"},
      {"NONE.ZIP",
       [](ArchiveRun& t) {
         return t.tool("zip", {"-q", "NONE.ZIP", "README", "FILE_ID.DIZ"});
       },
       "hscompare: the ZIP archive 'NONE.ZIP' holds no nodelist: none of its 2 files is named "
       "like NODELIST.351\n"},
      {"SECRET.ZIP",
       [](ArchiveRun& t) {
         return t.tool("zip", {"-q", "-P", "secret", "SECRET.ZIP", "NODELIST.351"});
       },
       "hscompare: 'NODELIST.351' in the ZIP archive 'SECRET.ZIP' is encrypted: unpack it "
       "first\n"},
      {"CUT.ZIP",
       [](ArchiveRun& t) {
         if (!t.python(pythonZip, {"NODELIST.351", "CUT.ZIP", "NODELIST.351"})) return false;
         const std::string whole = readFileBytes(t.path("CUT.ZIP"));
         writeFileBytes(t.path("CUT.ZIP"), whole.substr(0, whole.size() / 2));
         return true;
       },
       "hscompare: 'CUT.ZIP' is a damaged or truncated ZIP archive ("},
  };
  const std::string history = readFileBytes(path("lastnl.dat"));
  for (const Case& row : table) {
    SCOPED_TRACE(row.archive);
    if (!row.make(*this)) {
      std::printf("skipped %s: %s\n", row.archive, missing_.c_str());
      continue;
    }
    const ChildResult result = run(row.archive);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output.substr(result.output.find("Enter nodelist")),
              prompts + "Error Oh NO! What did I do?\n");
    if (!HSCOMPARE_ARCHIVES_BUILT) {
      // Without archives, each is named and refused alike.
      const std::string kind = row.archive == std::string("NODELIST.A51") ? "an ARC" : "a ZIP";
      EXPECT_EQ(result.errors, "hscompare: '" + std::string(row.archive) + "' is " + kind +
                                   " archive, and this build of hscompare reads no archives: "
                                   "unpack it first\n");
    } else if (row.reason.ends_with("(")) {
      EXPECT_TRUE(result.errors.starts_with(row.reason) && result.errors.ends_with(")\n") &&
                  result.errors.find('\n') == result.errors.size() - 1)
          << result.errors;
    } else {
      EXPECT_EQ(result.errors, row.reason);
    }
    EXPECT_FALSE(fs::exists(path("report.txt")));
    EXPECT_EQ(readFileBytes(path("lastnl.dat")), history);
  }
}

// The command line takes an archive wherever it takes a nodelist: by name, and on standard
// input, which a pipe makes a stream to read once.
TEST_F(ArchiveRun, TheCommandLineTakesArchivesByNameAndOnStandardInput) {
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  ASSERT_TRUE(python(pythonZip, {"NODELIST.351", "NODELIST.Z51", "NODELIST.351"})) << missing_;
  ASSERT_TRUE(python(pythonXz, {"NODELIST.351", "NODELIST.xz"})) << missing_;
  ASSERT_TRUE(python(pythonZip, {"NODELIST.351", "TWO.ZIP", "NODELIST.351", "NODELIST.358"}))
      << missing_;
  const auto command = [&](std::vector<std::string> arguments, const std::string& input = {}) {
    ChildLaunch launch;
    launch.program = binary_;
    launch.arguments = std::move(arguments);
    launch.workingDirectory = dir_.path();
    launch.input = input;
    return runChild(launch);
  };
  // The report without its first line, which names the list as given.
  const auto body = [](const std::string& report) { return report.substr(report.find('\n')); };
  const ChildResult plain = command({"--no-history", "-z", "2", "-o", "-", "NODELIST.351"});
  ASSERT_EQ(plain.exitStatus, 0) << plain.errors;
  const std::string zip = readFileBytes(path("NODELIST.Z51"));
  const std::string xz = readFileBytes(path("NODELIST.xz"));
  ASSERT_LT(zip.size(), 60000U);  // the whole input of a child
  struct Case {
    const char* what;
    std::vector<std::string> arguments;
    std::string input;
  };
  const std::vector<Case> table = {
      {"a ZIP by name", {"--no-history", "-z", "2", "-o", "-", "NODELIST.Z51"}, ""},
      {"a ZIP through a pipe", {"--no-history", "-z", "2", "-o", "-", "-"}, zip},
      {"xz through a pipe", {"--no-history", "-z", "2", "-o", "-", "-"}, xz},
  };
  for (const Case& row : table) {
    const ChildResult result = command(row.arguments, row.input);
    EXPECT_EQ(result.exitStatus, 0) << row.what << ": " << result.errors;
    EXPECT_EQ(result.errors, "") << row.what;
    EXPECT_EQ(body(result.output), body(plain.output)) << row.what;
  }
  const ChildResult refused = command({"--no-history", "-o", "-", "TWO.ZIP"});
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(refused.errors,
            "hscompare: the ZIP archive 'TWO.ZIP' holds several nodelists ('NODELIST.351', "
            "'NODELIST.358'): unpack the one to read\n");
}

// A tar of two lists, plain or in gzip, is refused by the member rule, from the dialog and
// through a pipe; a tar of one list beside another file gives the list's report.
TEST_F(ArchiveRun, ATarOfTwoListsIsRefusedAndATarOfOneIsRead) {
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  fs::copy_file(path("NODELIST.351"), path("NODELIST.358"));
  writeFileBytes(path("README"), "read me\r\n");
  const Expected expected = plainRun("NODELIST.351");
  ASSERT_EQ(expected.body.size(), 21U);
  struct Case {
    const char* archive;
    std::vector<std::string> tarArguments;
    std::string kind;  // empty: read
  };
  const std::vector<Case> table = {
      {"TWO.TAR", {"cf", "TWO.TAR", "NODELIST.351", "NODELIST.358"}, "tar archive"},
      {"TWO.TGZ",
       {"czf", "TWO.TGZ", "NODELIST.351", "NODELIST.358"},
       "gzip-compressed tar archive"},
      {"ONE.TAR", {"cf", "ONE.TAR", "README", "NODELIST.351"}, ""},
      {"ONE.TGZ", {"czf", "ONE.TGZ", "README", "NODELIST.351"}, ""},
  };
  for (const Case& row : table) {
    SCOPED_TRACE(row.archive);
    if (!tool("tar", row.tarArguments)) {
      std::printf("skipped %s: %s\n", row.archive, missing_.c_str());
      continue;
    }
    const ChildResult result = run(row.archive);
    if (row.kind.empty()) {
      EXPECT_EQ(result.exitStatus, 0) << result.errors;
      EXPECT_EQ(reportBody(), expected.body);
      EXPECT_EQ(readFileBytes(path("lastnl.dat")),
                historyAs(expected, "NODELIST.351", row.archive));
      fs::remove(path("report.txt"));
      fs::remove(path("lastnl.dat"));
      continue;
    }
    const std::string reason = "hscompare: the " + row.kind + " '" + row.archive +
                               "' holds several nodelists ('NODELIST.351', 'NODELIST.358'): "
                               "unpack the one to read\n";
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.errors, reason);
    EXPECT_FALSE(fs::exists(path("report.txt")));
    EXPECT_FALSE(fs::exists(path("lastnl.dat")));
    const std::string bytes = readFileBytes(path(row.archive));
    if (bytes.size() > 60000) continue;  // the whole input of a child
    ChildLaunch piped;
    piped.program = binary_;
    piped.arguments = {"--no-history", "-o", "-", "-"};
    piped.workingDirectory = dir_.path();
    piped.input = bytes;
    const ChildResult fromPipe = runChild(piped);
    EXPECT_EQ(fromPipe.exitStatus, 1);
    EXPECT_EQ(fromPipe.errors, "hscompare: the " + row.kind +
                                   " '-' holds several nodelists ('NODELIST.351', "
                                   "'NODELIST.358'): unpack the one to read\n");
    EXPECT_EQ(fromPipe.output, "");
  }
}

// One flipped bit in the compressed data, or a changed check at the end, fails the run: no
// report, the history as it was.
TEST_F(ArchiveRun, ADamagedStreamFailsTheRunAndTouchesNothing) {
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  writeFileBytes(path("lastnl.dat"), "\"NODELIST.344\",1,2,3,4,5,6,7,8,9,10,11,12,13\r\n");
  const std::string history = readFileBytes(path("lastnl.dat"));
  struct Case {
    const char* archive;
    const std::string* script;
    std::string kind;
    long at;  // the byte changed: from the start, or (negative) from the end
  };
  const std::vector<Case> table = {
      {"MID.gz", &pythonGzip, "gzip-compressed file", 0},
      {"CRC.gz", &pythonGzip, "gzip-compressed file", -8},
      {"SIZE.gz", &pythonGzip, "gzip-compressed file", -1},
      {"MID.xz", &pythonXz, "xz-compressed file", 0},
      {"MID.bz2", &pythonBzip2, "bzip2-compressed file", 0},
      {"CRC.bz2", &pythonBzip2, "bzip2-compressed file", -3},
  };
  for (const Case& row : table) {
    SCOPED_TRACE(row.archive);
    ASSERT_TRUE(python(*row.script, {"NODELIST.351", row.archive})) << missing_;
    std::string bytes = readFileBytes(path(row.archive));
    const std::size_t at =
        row.at == 0 ? bytes.size() / 2 : bytes.size() - static_cast<std::size_t>(-row.at);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x04);
    writeFileBytes(path(row.archive), bytes);
    const ChildResult result = run(row.archive);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.output.substr(result.output.find("Enter nodelist")),
              prompts + "Error Oh NO! What did I do?\n");
    const std::string start = "hscompare: '" + std::string(row.archive) + "' is a damaged ";
    EXPECT_TRUE(result.errors.starts_with(start) &&
                result.errors.find(row.kind) != std::string::npos &&
                result.errors.find('\n') == result.errors.size() - 1)
        << result.errors;
    EXPECT_FALSE(fs::exists(path("report.txt")));
    EXPECT_EQ(readFileBytes(path("lastnl.dat")), history);
  }
}

// An xz stream whose header asks for a 1.5 GiB dictionary is refused before the memory is
// taken; one within the ceiling that the system can't give memory for says so.
TEST_F(ArchiveRun, AnXzStreamAskingForTooMuchMemoryIsRefusedWithItsReason) {
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  ASSERT_TRUE(python(pythonXzDictionary, {"NODELIST.351", "HUGE.xz", "37"})) << missing_;
  ASSERT_TRUE(python(pythonXzDictionary, {"NODELIST.351", "LARGE.xz", "29"})) << missing_;
  const std::string huge =
      "hscompare: 'HUGE.xz' is an xz-compressed file whose decoder would need 15";
  const std::string ceiling = " MiB of memory, more than the 128 MiB hscompare allows\n";
  const ChildResult refused = run("HUGE.xz");
  EXPECT_EQ(refused.exitStatus, 1);
  EXPECT_TRUE(refused.errors.starts_with(huge) && refused.errors.ends_with(ceiling))
      << refused.errors;
  EXPECT_FALSE(fs::exists(path("report.txt")));
  // 96 MiB is within the ceiling: decoded when the memory is there.
  const ChildResult large = run("LARGE.xz");
  EXPECT_EQ(large.exitStatus, 0) << large.errors;
  fs::remove(path("report.txt"));
  fs::remove(path("lastnl.dat"));
  // The memory checks below need the program's own memory, which the sanitizers change and a
  // wrapper takes for its own (valgrind can't even start under the address-space limit).
  if (HSCOMPARE_SANITIZED) GTEST_SKIP() << "the sanitizers' memory says nothing";
  if (std::getenv("HSCOMPARE_E2E_WRAPPER") != nullptr) {
    GTEST_SKIP() << "under HSCOMPARE_E2E_WRAPPER the memory and the address space are the "
                    "wrapper's";
  }
  if (!targetEmulator().empty()) {
    GTEST_SKIP() << "under the emulator of a cross build the memory and the address space are "
                    "the emulator's";
  }
  // With the address space limited, the memory can't be had: the reason says so, for the xz
  // stream decoded by liblzma and for an LZMA member of a ZIP, which libarchive decodes
  // without a ceiling.
  ASSERT_TRUE(python(pythonZipLzmaDictionary, {"NODELIST.351", "LZMA.ZIP"})) << missing_;
  const std::vector<std::pair<std::string, std::string>> starvedRuns = {
      {"LARGE.xz", "hscompare: not enough memory to decode the xz-compressed file 'LARGE.xz'\n"},
      {"LZMA.ZIP", "hscompare: not enough memory to read the ZIP archive 'LZMA.ZIP'\n"},
  };
  for (const auto& [archive, reason] : starvedRuns) {
    ChildLaunch limited;
    limited.program = "/bin/sh";
    limited.arguments = {"-c", "ulimit -v 65536 && exec \"$0\" --no-history -o - " + archive,
                         binary_};
    limited.workingDirectory = dir_.path();
    const ChildResult starved = runChild(limited);
    EXPECT_EQ(starved.exitStatus, 1) << archive;
    EXPECT_EQ(starved.errors, reason);
  }
#if defined(HSCOMPARE_TIME_BINARY)
  ChildLaunch timed;
  timed.program = HSCOMPARE_TIME_BINARY;
  timed.arguments = {"--memory", "--", binary_, "--no-history", "-o", "-", "HUGE.xz"};
  timed.workingDirectory = dir_.path();
  const ChildResult measured = runChild(timed);
  double seconds = 0;
  long peak = 0;
  ASSERT_EQ(std::sscanf(measured.output.c_str(), "%lf %ld", &seconds, &peak), 2)
      << measured.output << measured.errors;
  std::printf("peak memory refusing a 1.5 GiB dictionary: %ld KiB\n", peak);
  EXPECT_LT(peak, 32L * 1024);
#endif
}

TEST_F(ArchiveRun, AZipOfARealNodelistGivesItsReport) {
  const std::optional<fs::path> real = sharedNodelist("nodelist.362");
  if (!real) GTEST_SKIP() << sharedNodelistMissing("nodelist.362");
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  fs::copy_file(*real, path("NODELIST.362"));
  const Expected expected = plainRun("NODELIST.362");
  ASSERT_EQ(expected.body.size(), 21U);
  ASSERT_TRUE(python(pythonZip, {"NODELIST.362", "NODELIST.Z62", "NODELIST.362"})) << missing_;
  const ChildResult result = run("NODELIST.Z62");
  EXPECT_EQ(result.exitStatus, 0);
  EXPECT_EQ(reportBody(), expected.body);
  EXPECT_EQ(readFileBytes(path("lastnl.dat")), historyAs(expected, "NODELIST.362", "NODELIST.Z62"));
}

#if defined(HSCOMPARE_TIME_BINARY)
// The member is decompressed a block at a time: a list eight times as large takes no more
// memory. The program is started by hscompare-time, which tells its peak (a child started from
// the test program would inherit the test program's). Under the sanitizers the memory is theirs.
TEST_F(ArchiveRun, MemoryDoesNotGrowWithTheMember) {
  if (HSCOMPARE_SANITIZED) GTEST_SKIP() << "the sanitizers' memory says nothing";
  if (const std::string wrapper = programWrapper(); !wrapper.empty()) {
    GTEST_SKIP() << "the peak memory would be that of the wrapper '" << wrapper
                 << "' (HSCOMPARE_E2E_WRAPPER)";
  }
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
  if (!targetEmulator().empty()) {
    GTEST_SKIP() << "under the emulator of a cross build the peak memory is the emulator's";
  }
  long peak[2] = {};
  const std::uint64_t sizes[2] = {8 << 20, 64 << 20};
  writeFileBytes(path("answers"), "NODELIST.Z51\n\nreport.txt\n");
  for (int i = 0; i < 2; ++i) {
    gen::Options options;
    options.seed = 17;
    options.bytes = sizes[i];
    {
      std::ofstream out(path("NODELIST.351"), std::ios::binary | std::ios::trunc);
      gen::generate(options, [&](std::string_view piece) {
        out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
      });
    }
    ASSERT_TRUE(python(pythonZip, {"NODELIST.351", "NODELIST.Z51", "NODELIST.351"})) << missing_;
    ChildLaunch launch;
    launch.program = HSCOMPARE_TIME_BINARY;
    launch.arguments = {"--memory",          "--stdin", "answers", "--env",
                        "COMSPEC=/bin/true", "--",      binary_};
    launch.workingDirectory = dir_.path();
    launch.timeout = 300s;
    const ChildResult result = runChild(launch);
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    double seconds = 0;
    ASSERT_EQ(std::sscanf(result.output.c_str(), "%lf %ld", &seconds, &peak[i]), 2)
        << result.output;
    ASSERT_TRUE(fs::exists(path("report.txt")));
    fs::remove(path("report.txt"));
    fs::remove(path("NODELIST.Z51"));
  }
  std::printf("peak memory: %ld KiB (ZIP of an 8 MiB list), %ld KiB (64 MiB)\n", peak[0], peak[1]);
  EXPECT_LT(peak[1] - peak[0], 1024) << peak[0] << " KiB, then " << peak[1] << " KiB";
}
#endif

}  // namespace
}  // namespace hscompare::testing
