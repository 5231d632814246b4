// Recognising archives by their first bytes, nodelist names, and the choice of the member.
#include "archive/archive_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "gen-nodelist/generator.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using namespace std::string_literals;

// Builds a 29-byte ARC header: the byte 0x1A, the method, a 13-byte name field and 14 filler
// bytes. Table rows made with it vary the method, the name or the length, so a refusal can be put
// down to that one change.
std::string arcHeader(char method, const std::string& name) {
  std::string head = "\x1A"s + method + name;
  // The name field is padded with NULs: the 12 characters of NODELIST.351 leave room for exactly
  // one, its terminator. An empty name makes the field begin with NUL, and a name over 13
  // characters would be cut.
  head.resize(2 + 13, '\0');
  head += std::string(14, '\x01');  // sizes, date, time, check
  return head;
}

// The first block of a tar file: the name, the numbers in octal, the type, the magic at 257
// ("ustar" and "00" for the POSIX forms, "ustar  " for GNU, none for v7), and the check sum,
// wrong by `sumOff`.
std::string tarBlock(const std::string& name, const std::string& magic, int sumOff = 0) {
  // Fields not set below stay NUL, so with an empty `name` the block still has a valid shape but
  // names no entry.
  std::string block(512, '\0');
  block.replace(0, name.size(), name);
  // Each replacement must be exactly as long as the range it replaces, or every later field
  // shifts. The `s` suffix keeps the written NUL in the string; a plain literal would end before
  // it, and the block would shrink by one byte.
  block.replace(100, 8, "0000644\0"s);
  block.replace(108, 8, "0001750\0"s);
  block.replace(116, 8, "0001750\0"s);
  block.replace(124, 12, "00000000012\0"s);
  block.replace(136, 12, "14350526000\0"s);
  block[156] = '0';
  // An empty magic changes nothing, which leaves the v7 form: such a block can be told from text
  // only by its numbers and check sum.
  block.replace(257, magic.size(), magic);
  // The check sum is defined over the block with its own field read as eight blanks, so the blanks
  // go in after all other fields are set and before the bytes are added up.
  block.replace(148, 8, "        ");
  // Starting at `sumOff` shifts the stored sum by that amount. With 1 the sum is wrong. With -256
  // it equals a sum over signed bytes for a name holding one byte above 0x7F: 0xE9 counts as 233
  // unsigned and as -23 signed, a difference of 256.
  long sum = sumOff;
  for (const char c : block) sum += static_cast<unsigned char>(c);
  char field[8];
  // Six octal digits are enough: 512 bytes of 255 add up to 130560, which is 377000 in octal. A
  // NUL and a blank then fill the field to its eight bytes.
  std::snprintf(field, sizeof field, "%06lo", sum);
  block.replace(148, 8, std::string(field, 6) + "\0 "s);
  return block;
}

// The binary cpio header: the magic 070707 in the writer's byte order, then the fields, the
// name's length (with its NUL) at 20, the name.
std::string binaryCpio(bool little, const std::string& name) {
  // The fixed part is 26 bytes, so the name starts at byte 26 and the NUL after the 12 characters
  // of NODELIST.351 is byte 38. The row for a name without its NUL overwrites that byte.
  std::string head(26, '\0');
  // Stores a 16-bit value in the writer's byte order. The magic, octal 070707, is 0x71C7:
  // little-endian gives the bytes C7 71, big-endian 71 C7.
  const auto put = [&](std::size_t at, unsigned value) {
    head[at + (little ? 0 : 1)] = static_cast<char>(value & 0xFF);
    head[at + (little ? 1 : 0)] = static_cast<char>(value >> 8);
  };
  put(0, 070707);
  put(20, static_cast<unsigned>(name.size() + 1));
  return head + name + '\0' + "list";
}

// One row: the first bytes of a file, the format they must be recognised as, and a label that a
// failing check prints.
struct Recognition {
  const char* what;
  std::string head;
  ArchiveFormat format;
};

TEST(RecogniseArchive, NamesTheFormatByItsFirstBytesOnly) {
  // Literals with NULs inside carry the `s` suffix, without which the string would end at the
  // first NUL. Some are split in two because an escape would otherwise take in the characters
  // after it: "\xFD7" reads as one hex escape, and "\000" as one octal escape.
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
      {"lz4", "\x04\x22\x4D\x18\x64\x40"s, ArchiveFormat::lz4},
      {"lz4, the old form", "\x02\x21\x4C\x18"s, ArchiveFormat::lz4},
      {"compress", "\x1F\x9D\x90"s, ArchiveFormat::compress},
      {"tar, POSIX",
       tarBlock("NODELIST.351",
                "ustar\0"s
                "00"),
       ArchiveFormat::tar},
      {"tar, GNU", tarBlock("NODELIST.351", "ustar  \0"s), ArchiveFormat::tar},
      {"tar, v7", tarBlock("NODELIST.351", ""), ArchiveFormat::tar},
      {"tar, v7, summed as signed bytes", tarBlock("N\xE9.351", "", -256), ArchiveFormat::tar},
      {"tar with more blocks after its first", tarBlock("NODELIST.351", "") + "data",
       ArchiveFormat::tar},
      {"cpio, portable ASCII", "070707" + std::string(70, '0') + "NODELIST.351",
       ArchiveFormat::cpio},
      {"cpio, new ASCII", "070701" + std::string(104, 'A'), ArchiveFormat::cpio},
      {"cpio, new ASCII with sums", "070702" + std::string(104, '0'), ArchiveFormat::cpio},
      {"cpio, binary, little-endian", binaryCpio(true, "NODELIST.351"), ArchiveFormat::cpio},
      {"cpio, binary, big-endian", binaryCpio(false, "NODELIST.351"), ArchiveFormat::cpio},
      {"ar", "!<arch>\nNODELIST.351/   0           0     0     644     12        `\n"s,
       ArchiveFormat::ar},
      {"ar without members", "!<arch>\n"s, ArchiveFormat::ar},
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
      {"tar with a wrong check sum",
       tarBlock("NODELIST.351",
                "ustar\0"s
                "00",
                1),
       ArchiveFormat::none},
      {"tar cut before 512 bytes",
       tarBlock("NODELIST.351",
                "ustar\0"s
                "00")
           .substr(0, 511),
       ArchiveFormat::none},
      {"tar without a name",
       tarBlock("",
                "ustar\0"s
                "00"),
       ArchiveFormat::none},
      {"text with the tar magic at 257", std::string(257, 'x') + "ustar" + std::string(250, 'x'),
       ArchiveFormat::none},
      {"cpio digits that stop", "070707" + std::string(30, '0') + "NODELIST.351",
       ArchiveFormat::none},
      {"cpio, binary, name without its NUL", binaryCpio(true, "NODELIST.351").replace(38, 1, "x"),
       ArchiveFormat::none},
      {"ar without a member's header end", "!<arch>\n" + std::string(60, ' ') + "text"s,
       ArchiveFormat::none},
  };
  // Only the bytes are passed, no file name, so the name can play no part in the answer.
  for (const Recognition& row : table) {
    EXPECT_EQ(recogniseArchive(row.head), row.format) << row.what;
  }
}

TEST(RecogniseArchive, WaitsForMoreBytesOnlyWhileTheyMayStillMakeAHeader) {
  // The first 100 bytes of a tar header are its entry's name, which almost any text may be: a
  // short text is waited on until its first line end, or until the numbers of a tar header,
  // from byte 100 on, rule it out.
  const std::string firstLine =
      ";A FidoNet Nodelist for Friday, December 23, 1994 -- Day number 357 : 12345 " +
      std::string(40, '-') + "\r\n";
  // This is 107 bytes long: the last literal has no `s` suffix, so it is appended up to its NUL,
  // as seven digits. The row that adds an "x" therefore puts it at byte 107, where the mode field
  // should end, and that settles the question.
  const std::string tarNumbers = std::string(10, 'a') + std::string(90, '\0') + "0000644\0";
  // True means that more bytes are needed before deciding. The line in `firstLine` runs past 100
  // bytes, so its first 100 may still be an entry's name, while the dashes after them can't be a
  // mode. A new ASCII cpio header has 110 bytes: 106 of them are still waited on, all 110 are
  // decided.
  const std::vector<std::pair<std::string, bool>> table = {
      {""s, true},
      {"P"s, true},
      {"PK\x03"s, true},
      {"PK\x03\x04"s, false},  // whole: decided
      {"PKZ"s, true},
      {"BZh"s, true},
      {"li"s, true},  // two bytes may begin an LZH header
      {"lis"s, true},
      {"list\r\n"s, false},
      {";A FidoNet Nodelist\r\n"s, false},
      {"list\n"s, false},
      {"list\0\r\n"s, true},  // after the name's NUL, the field's rest
      {"\x2A\x3B-lh"s, true},
      {"\x1A"s, true},
      {"\x1A\x08NODE"s, true},
      {"\x1A;x"s, true},
      {"\x1A\x00x"s, true},
      {"\x1A\x08NODE LIST"s, true},
      {"ZOO 2.10"s, true},
      {"\x00list"s, false},  // a tar header names its entry; no other header begins so
      {firstLine, false},    // text where a tar header has its mode
      {firstLine.substr(0, 100), true},
      {tarNumbers, true},
      {tarNumbers + "x", false},
      {"070701" + std::string(100, 'f'), true},   // not tar: the rest of a cpio header may come
      {"070701" + std::string(104, 'f'), false},  // whole: decided
      {"070701" + std::string(100, 'x'), false},
  };
  for (const auto& [head, expected] : table) {
    // The heads hold NULs and control bytes; PrintToString shows them as escapes in a failure
    // message.
    EXPECT_EQ(mayBeginArchive(head), expected) << ::testing::PrintToString(head);
  }
}

// No nodelist is taken for an archive: the generator's lists in every form, and the real lists
// when they are at hand.
TEST(RecogniseArchive, APlainNodelistIsNeverTakenForAnArchive) {
  // The remainders give every mix of the two switches: seeds 1, 2, 3 and 6 already cover neither,
  // lfOnly alone, ctrlZ alone and both. The day numbers run from 9 to 360 in steps of 9. Fixed
  // seeds keep a failure repeatable.
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    gen::Options options;
    options.seed = seed;
    options.lines = 20;
    options.lfOnly = seed % 2 == 0;
    options.ctrlZ = seed % 3 == 0;
    options.dayNumber = static_cast<int>(seed * 9 % 366);
    std::string text;
    gen::generate(options, [&](std::string_view piece) { text += piece; });
    // Without this length the pieces cut below would be shorter than meant, and the loop that
    // looks for the deciding length could pass the end of the text.
    ASSERT_GE(text.size(), archiveHeadLength);
    // 511 bytes is one short of a tar block, so the tar check must also cope with a head that ends
    // just before it.
    for (const std::size_t length : {std::size_t{511}, archiveHeadLength}) {
      EXPECT_EQ(recogniseArchive(text.substr(0, length)), ArchiveFormat::none) << "seed " << seed;
    }
    // A list through a pipe is decided within its first line or two.
    std::size_t decided = 0;
    while (decided < archiveHeadLength && mayBeginArchive(text.substr(0, decided))) ++decided;
    EXPECT_LE(decided, 160U) << "seed " << seed;
  }
  // Counts the real lists found, so that a run without them says so at the end instead of passing
  // silently on generated lists alone.
  int real = 0;
  for (const char* name : {"NODELIST.002", "nodelist.003", "nodelist.032", "nodelist.362",
                           "nodelist.oldzoomer.txt", "nodelist.txt"}) {
    const std::optional<std::filesystem::path> path = testing::sharedNodelist(name);
    // A list that is not at hand is skipped and is no failure.
    if (!path) continue;
    ++real;
    std::ifstream in(*path, std::ios::binary);
    std::string head(archiveHeadLength, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    // A file shorter than the head leaves the rest of the buffer NUL. Cutting it to the bytes read
    // keeps that padding from being judged as content.
    head.resize(static_cast<std::size_t>(in.gcount()));
    EXPECT_EQ(recogniseArchive(head), ArchiveFormat::none) << name;
  }
  if (real == 0) {
    std::printf("%s: only generated ones looked at\n", testing::sharedNodelistMissing().c_str());
  }
}

// The phrases carry their own article, "a" or "an", because reasons put them straight after "is".
// Containers are called archives, and single compressed streams are called compressed files.
TEST(RecogniseArchive, DescribesTheFormatInTheReasonsWords) {
  EXPECT_EQ(describeArchive(ArchiveFormat::zip), "a ZIP archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::xz), "an xz-compressed file");
  EXPECT_EQ(describeArchive(ArchiveFormat::gzip), "a gzip-compressed file");
  EXPECT_EQ(describeArchive(ArchiveFormat::arc), "an ARC archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::lzh), "an LZH archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::sevenZip), "a 7z archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::tar), "a tar archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::ar), "an ar archive");
  EXPECT_EQ(describeArchive(ArchiveFormat::lz4), "an lz4-compressed file");
  EXPECT_EQ(describeArchive(ArchiveFormat::compress), "a file made by compress");
}

TEST(NodelistName, IsUpToEightCharactersADotAndThreeDigits) {
  // Only the part after the last slash or backslash counts, and letter case does not matter. The
  // part before the dot needs one to eight characters and no further dot, so ".351",
  // "NODELISTS.351" and "NODE.LST.351" all fail.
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

// One archive listing and the choice it must lead to.
struct Choice {
  const char* what;
  std::vector<ArchiveEntry> entries;
  MemberChoice::Outcome outcome;
  // The index into `entries`, with directories counted too. It is compared only when a member is
  // chosen and is a mere filler in the other rows.
  std::size_t member;
  // The names to report when several nodelists compete; empty for every other outcome, a chosen
  // nodelist included.
  std::vector<std::string> nodelists;
};

TEST(ChooseArchiveMember, TakesTheOnlyFileElseTheOnlyNodelist) {
  using Outcome = MemberChoice::Outcome;
  // It has a nodelist's name and no trailing slash, so only the false flag tells that it is no
  // file.
  const ArchiveEntry dir{"NODELIST.351", false};
  // The order of the rules shows here: a lone file is taken under any name, and names matter only
  // from two files on. Directories are left out of that count but keep their place in the index,
  // so "nl/list" after "nl/" is member 1.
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
    // Checked for every row, so a choice that succeeds must not leave names behind.
    EXPECT_EQ(got.nodelists, row.nodelists) << row.what;
  }
}

}  // namespace
}  // namespace hscompare
