// Recognising archives by their first bytes, nodelist names, and the choice of the member.
#include "platform/archive_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace hscompare {
namespace {

using namespace std::string_literals;

// Table-driven checks of functions that work on leading bytes, names and entry lists alone, so no
// archive is opened. Each table row pairs an input with the answer wanted, and the loops use
// EXPECT rather than ASSERT, so one failing row is reported and the rest still run. The byte tests
// cover a whole header and a head that is still growing; the name test sets the rule by which the
// last test picks a nodelist among other files. This helper builds the 29-byte ARC header (2 + 13
// + 14) that several rows cut or spoil in one place.
std::string arcHeader(char method, const std::string& name) {
  // The s suffix matters: without it, adding a char to the literal would move a pointer instead of
  // appending the method byte.
  std::string head = "\x1A"s + method + name;
  // The name field is 13 bytes, padded with NULs: the 12 characters of "NODELIST.351" leave
  // exactly one. A longer name would lose its terminator here.
  head.resize(2 + 13, '\0');
  head += std::string(14, '\x01');  // sizes, date, time, check
  return head;
}

// The head is a std::string because many heads hold NUL bytes, which a plain C string would end
// at.
struct Recognition {
  const char* what;
  std::string head;
  ArchiveFormat format;
};

TEST(RecogniseArchive, NamesTheFormatByItsFirstBytesOnly) {
  // The xz magic is split into two literals because a hex escape swallows every hex digit after
  // it, so the 7 would join \xFD. The row without a NUL is also 29 bytes long, so its length can't
  // be what rules it out.
  const std::vector<Recognition> table = {
      {"ZIP, a member first", "PK\x03\x04\x14\x00"s, ArchiveFormat::zip},
      {"ZIP without members", "PK\x05\x06\x00\x00"s, ArchiveFormat::zip},
      {"ZIP split marker", "PK\x07\x08PK\x03\x04"s, ArchiveFormat::zip},
      {"gzip", "\x1F\x8B\x08\x00"s, ArchiveFormat::gzip},
      {"xz",
       "\xFD"
       "7zXZ\x00\x00"s,
       ArchiveFormat::xz},
      {"bzip2", "BZh91AY&SY"s, ArchiveFormat::bzip2},
      {"7z", "7z\xBC\xAF\x27\x1C\x00\x04"s, ArchiveFormat::sevenZip},
      {"RAR 4", "Rar!\x1A\x07\x00"s, ArchiveFormat::rar},
      {"RAR 5", "Rar!\x1A\x07\x01\x00"s, ArchiveFormat::rar},
      {"LZH -lh5-", "\x2A\x3B-lh5-\x10\x00"s, ArchiveFormat::lzh},
      {"LHarc -lz5-", "\x2A\x3B-lz5-\x10\x00"s, ArchiveFormat::lzh},
      {"ARC", arcHeader('\x08', "NODELIST.351"), ArchiveFormat::arc},
      {"ARJ", "\x60\xEA\x29\x00"s, ArchiveFormat::arj},
      {"ZOO", "ZOO 2.10 Archive.\x1A\x00\x00\xDC\xA7\xC4\xFD"s, ArchiveFormat::zoo},
      {"zstd", "\x28\xB5\x2F\xFD"s, ArchiveFormat::zstd},
      // Texts that merely look alike are read as they are.
      {"a nodelist", ";A FidoNet Nodelist for Friday\r\n"s, ArchiveFormat::none},
      {"an empty file", ""s, ArchiveFormat::none},
      {"PK alone", "PK\r\n"s, ArchiveFormat::none},
      {"BZh without a level", "BZh,1,Node\r\n"s, ArchiveFormat::none},
      {"a cut xz magic",
       "\xFD"
       "7zX"s,
       ArchiveFormat::none},
      {"Ctrl-Z then text", "\x1A;end of the list\r\n"s, ArchiveFormat::none},
      {"Ctrl-Z alone", "\x1A"s, ArchiveFormat::none},
      {"ARC end marker", "\x1A\x00"s, ArchiveFormat::none},
      {"ARC header cut short", arcHeader('\x08', "NODELIST.351").substr(0, 20),
       ArchiveFormat::none},
      {"ARC method out of range", arcHeader('\x1F', "NODELIST.351"), ArchiveFormat::none},
      {"ARC name with a blank", arcHeader('\x08', "NODE LIST"), ArchiveFormat::none},
      {"ARC name empty", arcHeader('\x08', ""), ArchiveFormat::none},
      {"ARC name without its NUL", "\x1A\x08" + std::string(27, 'A'), ArchiveFormat::none},
      {"ZOO without its tag", "ZOO 2.10 Archive.\x1A\x00\x00\x00\x00\x00\x00"s,
       ArchiveFormat::none},
      {"dash l without the method", "\x2A\x3B-lx5-"s, ArchiveFormat::none},
  };
  for (const Recognition& row : table) {
    EXPECT_EQ(recogniseArchive(row.head), row.format) << row.what;
  }
}

TEST(RecogniseArchive, WaitsForMoreBytesOnlyWhileTheyMayStillMakeAHeader) {
  // False means that more bytes change nothing, either way: "PK\x03\x04" is already an archive,
  // while "PKZ" can no longer become one.
  const std::vector<std::pair<std::string, bool>> table = {
      {""s, true},
      {"P"s, true},
      {"PK\x03"s, true},
      {"PK\x03\x04"s, false},  // whole: decided
      {"PKZ"s, false},
      {"BZh"s, true},
      {"li"s, true},  // two bytes may begin an LZH header
      {"lis"s, false},
      {"list\r\n"s, false},
      {";A FidoNet Nodelist\r\n"s, false},
      {"\x2A\x3B-lh"s, true},
      {"\x1A"s, true},
      {"\x1A\x08NODE"s, true},
      {"\x1A;x"s, false},
      {"\x1A\x00x"s, false},
      {"\x1A\x08NODE LIST"s, false},
      {"ZOO 2.10"s, true},
  };
  for (const auto& [head, expected] : table) {
    // PrintToString escapes control bytes and NULs, so a failing head stays readable.
    EXPECT_EQ(mayBeginArchive(head), expected) << ::testing::PrintToString(head);
  }
}

TEST(RecogniseArchive, DescribesTheFormatInTheReasonsWords) {
  EXPECT_EQ(describeArchive(ArchiveFormat::zip), "a ZIP archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::xz), "an xz-compressed file");
  EXPECT_EQ(describeArchive(ArchiveFormat::gzip), "a gzip-compressed file");
  EXPECT_EQ(describeArchive(ArchiveFormat::arc), "an ARC archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::lzh), "an LZH archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::sevenZip), "a 7z archive");
}

TEST(NodelistName, IsUpToEightCharactersADotAndThreeDigits) {
  // Directories end at either slash, so "NODELIST.351/" leaves an empty name. "NODE.LST" is eight
  // characters long, so only its inner dot rules out "NODE.LST.351".
  const std::vector<std::pair<std::string, bool>> table = {
      {"NODELIST.351", true},
      {"nodelist.032", true},
      {"N.001", true},
      {"Z2DAILY.123", true},
      {"dir/NODELIST.351", true},
      {"a\\b\\NODELIST.351", true},
      {"NODELIST.35", false},
      {"NODELIST.3511", false},
      {"NODELIST.Z51", false},
      {"NODELISTS.351", false},
      {".351", false},
      {"NODELIST", false},
      {"NODELIST.351/", false},
      {"nodelist.txt", false},
      {"NODE.LST.351", false},
      {"NODELIST.351.bak", false},
      {"", false},
  };
  for (const auto& [name, expected] : table) EXPECT_EQ(isNodelistName(name), expected) << name;
}

struct Choice {
  const char* what;
  std::vector<ArchiveEntry> entries;
  MemberChoice::Outcome outcome;
  // An index into entries that counts directories too; it means something only when the outcome is
  // chosen.
  std::size_t member;
  std::vector<std::string> nodelists;
};

TEST(ChooseArchiveMember, TakesTheOnlyFileElseTheOnlyNodelist) {
  using Outcome = MemberChoice::Outcome;
  // The name passes as a nodelist, so only the false flag keeps this entry out. Were it counted,
  // its row would give severalNodelists instead of member 2.
  const ArchiveEntry dir{"NODELIST.351", false};
  const std::vector<Choice> table = {
      {"the only file, whatever its name", {{"nodelist.txt"}}, Outcome::chosen, 0, {}},
      {"the only file among directories", {{"nl/", false}, {"nl/list"}}, Outcome::chosen, 1, {}},
      {"the nodelist beside other files",
       {{"README"}, {"NODELIST.351"}, {"FILES.BBS"}},
       Outcome::chosen,
       1,
       {}},
      {"the nodelist in a directory",
       {{"FILE_ID.DIZ"}, {"net/NODELIST.351"}},
       Outcome::chosen,
       1,
       {}},
      {"a directory named like a nodelist does not count",
       {dir, {"README"}, {"NODELIST.358"}},
       Outcome::chosen,
       2,
       {}},
      {"several nodelists",
       {{"NODELIST.351"}, {"README"}, {"NODELIST.358"}},
       Outcome::severalNodelists,
       0,
       {"NODELIST.351", "NODELIST.358"}},
      {"files but no nodelist", {{"README"}, {"FILE_ID.DIZ"}}, Outcome::noNodelist, 0, {}},
      {"directories only", {{"a/", false}, {"b/", false}}, Outcome::noNodelist, 0, {}},
      {"nothing at all", {}, Outcome::noNodelist, 0, {}},
  };
  for (const Choice& row : table) {
    const MemberChoice got = chooseArchiveMember(row.entries);
    EXPECT_EQ(got.outcome, row.outcome) << row.what;
    if (row.outcome == Outcome::chosen) {
      EXPECT_EQ(got.member, row.member) << row.what;
    }
    // Compared for every outcome: a chosen nodelist must still leave this list empty, and several
    // must come in entry order.
    EXPECT_EQ(got.nodelists, row.nodelists) << row.what;
  }
}

}  // namespace
}  // namespace hscompare
