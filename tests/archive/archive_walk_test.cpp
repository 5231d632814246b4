// Every member of an archive walked, archives inside archives opened in turn, and what a
// damaged, encrypted or too deeply nested member gives.
#include "archive/archive_walk.h"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "support/found_lists.h"
#include "support/memory_input.h"

namespace hscompare {
namespace {

using testing::MemoryInput;
using testing::WalkRecord;
using testing::writeArchive;
using testing::WrittenEntry;
using testing::WrittenFormat;
using Lines = std::vector<std::string>;

// The walk of the bytes as a file shown in windows (a regular file) or read in pieces.
Lines walked(std::string bytes, bool windows, const std::string& name = "f") {
  auto file = std::make_unique<MemoryInput>(std::move(bytes), 4096);
  if (windows) file->showWindows();
  WalkRecord record;
  walkArchive(std::move(file), name, record);
  return record.lines;
}

std::string zip(const std::vector<WrittenEntry>& entries) {
  return writeArchive(WrittenFormat::zip, entries);
}

class MemberWalk : public ::testing::TestWithParam<bool> {};

TEST_P(MemberWalk, HandsOnEveryRegularFileInArchiveOrder) {
  const std::string bytes = zip({{"NODELIST.362", "list one"},
                                 {"docs", "", AE_IFDIR},
                                 {"docs/README.TXT", "read me"},
                                 {"link", "NODELIST.362", AE_IFLNK},
                                 {"empty", ""}});
  Lines expected{"file y.zip/NODELIST.362 (member): list one",
                 "file y.zip/docs/README.TXT (member): read me", "file y.zip/empty (member): "};
  // Read in one pass, a ZIP's headers in front of its members don't tell a link from a file:
  // that is said only in the directory at its end.
  if (!GetParam()) expected.insert(expected.begin() + 2, "file y.zip/link (member): NODELIST.362");
  EXPECT_EQ(walked(bytes, GetParam(), "y.zip"), expected);
}

TEST_P(MemberWalk, AFileThatIsNoArchiveIsHandedOnItself) {
  EXPECT_EQ(walked("plain text\r\n", GetParam(), "NODELIST.362"),
            (Lines{"file NODELIST.362: plain text\r\n"}));
  EXPECT_EQ(walked("", GetParam(), "empty"), (Lines{"file empty: "}));
}

// A file the test keeps while the walk reads it.
class HeldInput final : public InputFile {
 public:
  explicit HeldInput(MemoryInput& file) : file_(file) {}
  std::size_t read(std::span<char> buffer) override { return file_.read(buffer); }
  void close() override {}
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    return file_.windows(longestWindow);
  }

 private:
  MemoryInput& file_;
};

// A file that could be shown in windows: a plain list is read on with no window taken (a
// window mapped at a time holds up every thread of the process), an archive is looked at in
// its windows after its first bytes were read, so that its directory at its end is seen.
TEST(MemberWalkWindows, OnlyAnArchiveIsShownInWindows) {
  const std::string text(100000, 'x');
  const std::string bytes = zip({{"NODELIST.362", "list one"}, {"link", "NODELIST.362", AE_IFLNK}});
  for (const bool archive : {false, true}) {
    SCOPED_TRACE(archive ? "zip" : "plain");
    MemoryInput file(archive ? bytes : text, 4096);
    file.showWindows();
    WalkRecord record;
    walkArchive(std::make_unique<HeldInput>(file), archive ? "y.zip" : "NODELIST.362", record);
    if (archive) {
      EXPECT_EQ(record.lines, (Lines{"file y.zip/NODELIST.362 (member): list one"}));
      EXPECT_GT(file.windowsShown(), 0);
    } else {
      EXPECT_EQ(record.lines, (Lines{"file NODELIST.362: " + text}));
      EXPECT_EQ(file.windowsShown(), 0);
      EXPECT_EQ(file.consumed(), text.size());
    }
  }
}

// A yearly ZIP of weekly ZIPs, a tar.gz, an xz stream: the names on the way are joined with
// '/', a compressed stream adds none.
TEST_P(MemberWalk, OpensTheArchivesInsideInTurn) {
  const std::string weekly = zip({{"NODELIST.362", "week 52"}});
  const std::string tarGz = writeArchive(WrittenFormat::ustar, {{"NODELIST.355", "week 51"}},
                                         nullptr, WrittenFormat::gzip);
  const std::string xz = writeArchive(WrittenFormat::xz, {{"x", "week 50"}});
  const std::string yearly = zip({{"NODELIST.Z62", weekly},
                                  {"older.tgz", tarGz},
                                  {"NODELIST.348.xz", xz},
                                  {"NODELIST.341", "week 49"}});
  EXPECT_EQ(walked(yearly, GetParam(), "1996.zip"),
            (Lines{"file 1996.zip/NODELIST.Z62/NODELIST.362 (member): week 52",
                   "file 1996.zip/older.tgz/NODELIST.355 (member): week 51",
                   "file 1996.zip/NODELIST.348.xz (member): week 50",
                   "file 1996.zip/NODELIST.341 (member): week 49"}));
}

// Four archives deep are opened; the fifth is reported, and what lies beside it is kept.
TEST_P(MemberWalk, OpensArchivesFourDeepAndReportsTheFifth) {
  std::string nest = zip({{"NODELIST.005", "level 5"}});
  for (int level = 4; level >= 1; --level) {
    nest = zip({{"NODELIST.00" + std::to_string(level), "level " + std::to_string(level)},
                {"z" + std::to_string(level + 1) + ".zip", nest}});
  }
  const Lines lines = walked(nest, GetParam(), "z1.zip");
  EXPECT_EQ(lines, (Lines{"file z1.zip/NODELIST.001 (member): level 1",
                          "file z1.zip/z2.zip/NODELIST.002 (member): level 2",
                          "file z1.zip/z2.zip/z3.zip/NODELIST.003 (member): level 3",
                          "file z1.zip/z2.zip/z3.zip/z4.zip/NODELIST.004 (member): level 4",
                          "failure z1.zip/z2.zip/z3.zip/z4.zip/z5.zip: "
                          "'z1.zip/z2.zip/z3.zip/z4.zip/z5.zip' is a ZIP archive inside 4 "
                          "others, deeper than hscompare looks: unpack it first"}));
}

// The second member's compressed data damaged: its failure names it, and the third is still read
// from an archive that can be read again (a regular file).
TEST(MemberWalkDamage, ADamagedMemberIsReportedAndTheRestKept) {
  std::string bytes = zip({{"NODELIST.001", std::string(3000, 'a') + "first"},
                           {"NODELIST.002", std::string(3000, 'b') + "second"},
                           {"NODELIST.003", std::string(3000, 'c') + "third"}});
  // Local headers: "PK\3\4", then 26 bytes whose last four give the lengths of the name and of
  // the extra field; the data follows.
  std::size_t header = bytes.find("PK\x03\x04");
  header = bytes.find("PK\x03\x04", header + 4);
  ASSERT_NE(header, std::string::npos);
  const auto u16 = [&](std::size_t at) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at])) |
           (static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8);
  };
  const std::size_t data = header + 30 + u16(header + 26) + u16(header + 28);
  for (std::size_t i = 2; i < 8; ++i) bytes[data + i] = static_cast<char>(~bytes[data + i]);

  const Lines lines = walked(bytes, true, "y.zip");
  ASSERT_EQ(lines.size(), 3U) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "file y.zip/NODELIST.001 (member): " + std::string(3000, 'a') + "first");
  EXPECT_TRUE(
      lines[1].starts_with("failure y.zip/NODELIST.002: 'y.zip/NODELIST.002' is a "
                           "damaged or truncated member of a ZIP archive"))
      << lines[1];
  EXPECT_EQ(lines[2], "file y.zip/NODELIST.003 (member): " + std::string(3000, 'c') + "third");

  // Read in pieces, the archive can't be read again: what follows the damage may be lost, but
  // the damage is reported and what came before it kept.
  const Lines piped = walked(bytes, false, "y.zip");
  ASSERT_GE(piped.size(), 2U);
  EXPECT_EQ(piped[0], lines[0]);
  EXPECT_TRUE(piped[1].starts_with("failure y.zip/NODELIST.002: ")) << piped[1];
}

TEST(MemberWalkDamage, AnArchiveCutShortIsReportedWithWhatCameBefore) {
  const std::string bytes = zip({{"NODELIST.001", "first"}, {"NODELIST.002", "second"}});
  const Lines lines = walked(bytes.substr(0, bytes.find("NODELIST.002") + 12), false, "y.zip");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "file y.zip/NODELIST.001 (member): first");
  EXPECT_TRUE(lines.back().starts_with("failure y.zip")) << lines.back();
}

TEST(MemberWalkDamage, AnEncryptedMemberIsReportedAndTheRestKept) {
  const std::string locked = writeArchive(WrittenFormat::zip, {{"NODELIST.001", "secret"}}, "pw");
  const std::string outer = zip({{"locked.zip", locked}, {"NODELIST.002", "open"}});
  EXPECT_EQ(walked(outer, true, "y.zip"),
            (Lines{"failure y.zip/locked.zip/NODELIST.001: 'y.zip/locked.zip/NODELIST.001' is "
                   "encrypted: unpack it first",
                   "file y.zip/NODELIST.002 (member): open"}));
}

TEST(MemberWalkDamage, AFormatNotReadIsRefusedAsTheSingleRunRefusesIt) {
  // An ARC file's first header: Ctrl-Z, method 2, a name ended by NUL, sizes, date, check.
  std::string arc = "\x1a\x02NODELIST.362";
  arc += std::string(29 - arc.size(), '\0');
  arc += "data";
  const Lines lines = walked(zip({{"NODELIST.A62", arc}}), true, "y.zip");
  ASSERT_EQ(lines.size(), 1U);
  EXPECT_TRUE(
      lines[0].starts_with("failure y.zip/NODELIST.A62: 'y.zip/NODELIST.A62' is an ARC "
                           "archive, which hscompare does not read"))
      << lines[0];
}

INSTANTIATE_TEST_SUITE_P(Deliveries, MemberWalk, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& delivery) {
                           return std::string(delivery.param ? "InWindows" : "ReadInPieces");
                         });

}  // namespace
}  // namespace hscompare
