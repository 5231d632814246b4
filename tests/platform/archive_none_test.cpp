// A build without archives: an archive is named in the refusal and read no further.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/archive_reader.h"
#include "support/memory_input.h"
#include "support/run_errors.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using namespace std::string_literals;

// Checks openNodelistContent in a build where archivesBuiltIn() is false: ZIP content must end in
// a RunError, and plain text must come through byte for byte. Opening and reading share one
// lambda, as the refusal comes with the first read.
TEST(ArchivesLeftOut, AnArchiveIsNamedAndRefused) {
  EXPECT_FALSE(archivesBuiltIn());
  // The s suffix keeps all ten bytes; a plain literal would end at the first zero, after five.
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

TEST(ArchivesLeftOut, APlainNodelistIsReadAsItIs) {
  const std::string text = ";A list\r\n,1,A,x,y,z,9600,V34\r\n";
  // The 30 bytes come in pieces of at most 3, so a lost or repeated piece would show.
  const std::unique_ptr<InputFile> content =
      openNodelistContent(std::make_unique<testing::MemoryInput>(text, 3), "NODELIST.351");
  std::string got;
  char buffer[10];
  while (const std::size_t n = content->read(buffer)) got.append(buffer, n);
  EXPECT_EQ(got, text);
}

}  // namespace
}  // namespace hscompare
