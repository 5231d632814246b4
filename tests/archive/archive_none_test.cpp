// A build without archives: an archive is named in the refusal and read no further.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_walk.h"
#include "support/found_lists.h"
#include "support/memory_input.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using namespace std::string_literals;

TEST(ArchivesLeftOut, AnArchiveIsNamedAndRefused) {
  EXPECT_FALSE(archivesBuiltIn());
  const std::string zip = "PK\x03\x04\x14\x00\x00\x00\x08\x00"s + std::string(40, '\0');
  const std::optional<RunError> error = testing::runErrorOf([&] {
    const std::unique_ptr<InputFile> content =
        openNodelistContent(std::make_unique<testing::MemoryInput>(zip), "NODELIST.Z51");
    char buffer[64];
    content->read(buffer);  // the first bytes are looked at here
  });
  ASSERT_TRUE(error) << "the archive was taken";
  EXPECT_EQ(error->reason(),
            "'NODELIST.Z51' is a ZIP archive, and this build of hscompare reads no "
            "archives: unpack it first");
  EXPECT_EQ(error->location(), Location::nodelistOpen);
}

// The member walk sees no member of an archive: the archive is refused as the run refuses it,
// and a file that is none is handed on.
TEST(ArchivesLeftOut, TheMemberWalkSeesNoMember) {
  const std::string zip = "PK\x03\x04\x14\x00\x00\x00\x08\x00"s + std::string(40, '\0');
  testing::WalkRecord record;
  walkArchive(std::make_unique<testing::MemoryInput>(zip), "y.zip", record);
  walkArchive(std::make_unique<testing::MemoryInput>("plain\r\n"s), "NODELIST.362", record);
  EXPECT_EQ(record.lines,
            (std::vector<std::string>{"failure y.zip: 'y.zip' is a ZIP archive, and this build of "
                                      "hscompare reads no archives: unpack it first",
                                      "file NODELIST.362: plain\r\n"}));
}

// The Unix archives and the compressed streams are named alike; a tar file is known by its
// first block, which is read from a pipe before anything is decided.
TEST(ArchivesLeftOut, EachFormatIsNamedInItsRefusal) {
  std::string tar(512, '\0');
  tar.replace(0, 12, "NODELIST.351");
  tar.replace(100, 8, "0000644\0"s);
  tar.replace(148, 8, "        ");
  long sum = 0;
  for (const char c : tar) sum += static_cast<unsigned char>(c);
  char field[8];
  std::snprintf(field, sizeof field, "%06lo", sum);
  tar.replace(148, 8, std::string(field, 6) + "\0 "s);
  const std::vector<std::pair<std::string, std::string>> table = {
      {tar + std::string(1024, '\0'), "a tar archive"},
      {"!<arch>\n"s, "an ar archive"},
      {"070701" + std::string(104, '0'), "a cpio archive"},
      {"\x1F\x8B\x08\x00"s + std::string(20, '\0'), "a gzip-compressed file"},
      {"\x04\x22\x4D\x18\x64\x40"s, "an lz4-compressed file"},
      {"\x1F\x9D\x90"s, "a file made by compress"},
  };
  for (const auto& [bytes, kind] : table) {
    const std::optional<RunError> error = testing::runErrorOf([&] {
      const std::unique_ptr<InputFile> content =
          openNodelistContent(std::make_unique<testing::MemoryInput>(bytes, 100), "NL");
      char buffer[64];
      content->read(buffer);
    });
    ASSERT_TRUE(error) << kind;
    EXPECT_EQ(
        error->reason(),
        "'NL' is " + kind + ", and this build of hscompare reads no archives: unpack it first");
  }
}

TEST(ArchivesLeftOut, APlainNodelistIsReadAsItIs) {
  const std::string text = ";A list\r\n,1,A,x,y,z,9600,V34\r\n";
  const std::unique_ptr<InputFile> content =
      openNodelistContent(std::make_unique<testing::MemoryInput>(text, 3), "NODELIST.351");
  std::string got;
  char buffer[10];
  while (const std::size_t n = content->read(buffer)) got.append(buffer, n);
  EXPECT_EQ(got, text);
}

}  // namespace
}  // namespace hscompare
