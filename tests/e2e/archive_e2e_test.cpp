// The real program given archives in the dialog: ZIP, gzip, xz, 7z and LZH archives made here
// with the usual tools give the report and history of the nodelist inside; the archives it
// refuses end the run like an unreadable nodelist. The archives are made at run time (Python's
// zipfile, gzip and lzma; Debian's p7zip-full, jlha-utils, zip and arc); a tool that is missing
// skips its case.
#include <gtest/gtest.h>

#include <cstdio>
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

class ArchiveRun : public ::testing::Test {
 public:  // for the makers of the archives in the tables
  void SetUp() override {
    binary_ = programUnderTest();
    if (binary_.empty()) GTEST_SKIP() << "the hscompare program is not built";
    fs::copy_file(fixturePath("e2e/worked_example.nodelist"), path("NODELIST.351"));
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

TEST_F(ArchiveRun, AZipOfARealNodelistGivesItsReport) {
  const std::optional<fs::path> real = sharedNodelist("nodelist.362");
  if (!real) GTEST_SKIP() << "nodelist.362 is not at hand";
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
  if (!HSCOMPARE_ARCHIVES_BUILT) GTEST_SKIP() << "built without archives";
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
