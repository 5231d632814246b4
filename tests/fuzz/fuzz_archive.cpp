// Bytes through the archive path of the nodelist, two ways, as the first byte picks:
// - even: the rest is a nodelist, put into a ZIP, 7z, gzip, xz or bzip2 file, or a tar or cpio
//   archive alone or inside gzip, xz or bzip2, here; scanned through the archive and closed, it
//   must give the tally (and zone error) of the plain nodelist;
// - odd: the rest is an archive file, behind the magic of the format the second byte picks;
//   whatever it holds, opening it must succeed or raise a RunError, and a member that can be
//   read must scan like its decompressed bytes.
// The third byte says how the file comes: in windows (a regular file) or read in pieces of a
// size (a pipe).
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "common/tally.h"
#include "fuzz/fuzz_support.h"
#include "scan/nodelist_reader.h"
#include "support/memory_input.h"
#include "support/run_error_of.h"

namespace {

using namespace hscompare;
using testing::WrittenFormat;

struct Outcome {
  ProtocolTally tally;
  std::optional<RunError> error;
};

// A file of `bytes` as the delivery byte says.
std::unique_ptr<InputFile> fileOf(std::string_view bytes, std::uint8_t delivery) {
  auto file = std::make_unique<testing::MemoryInput>(
      std::string(bytes), delivery % 4 == 1 ? std::size_t{1} << 20 : std::size_t{delivery});
  if (delivery % 4 == 0) file->showWindows();
  return file;
}

// Scanned as the run scans it; through the archives it is then closed, which reads the member
// to its end for its checks.
Outcome scanOf(std::unique_ptr<InputFile> file, bool throughArchives, std::int16_t zone) {
  Outcome out;
  const ZoneSelection selection =
      zone == 0 ? ZoneSelection::allZones() : ZoneSelection::oneZone(zone, std::to_string(zone));
  out.error = testing::runErrorOf([&] {
    if (throughArchives) file = openNodelistContent(std::move(file), "NODELIST.Z51");
    scanNodelist(*file, selection, out.tally);
    if (throughArchives) file->close();
  });
  return out;
}

// The member's bytes, up to a limit: a small archive can hold a large member.
constexpr std::size_t drainLimit = 16 << 20;
std::optional<std::string> drain(std::string_view archive, std::uint8_t delivery) {
  std::string out;
  bool whole = true;
  const std::optional<RunError> error = testing::runErrorOf([&] {
    const std::unique_ptr<InputFile> content =
        openNodelistContent(fileOf(archive, delivery), "NODELIST.Z51");
    char buffer[4096];
    while (const std::size_t n = content->read(buffer)) {
      out.append(buffer, n);
      if (out.size() > drainLimit) {
        whole = false;
        return;
      }
    }
    content->close();  // the rest of the file, after the member, is checked too
  });
  if (error || !whole) return std::nullopt;
  return out;
}

void compare(const Outcome& got, const Outcome& expected, const std::string& where) {
  fuzz::check(fuzz::sameError(got.error, expected.error),
              "archive " + fuzz::errorText(got.error) + ", plain " +
                  fuzz::errorText(expected.error) + "; " + where);
  fuzz::check(got.tally == expected.tally, "the tallies differ; " + where);
}

const std::string magics[] = {"PK\x03\x04",
                              "\x1F\x8B",
                              std::string("\xFD"
                                          "7zXZ\0",
                                          6),
                              "BZh9",
                              "7z\xBC\xAF\x27\x1C",
                              "Rar!\x1A\x07",
                              "\x2A\x3B-lh5-",
                              "!<arch>\n",
                              "070707",
                              "070701",
                              ""};
constexpr std::size_t magicCount = std::size(magics);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes bytes(data, size);
  const std::uint8_t mode = bytes.byte();
  const std::uint8_t pick = bytes.byte();
  const std::uint8_t delivery = bytes.byte();
  const auto zone = static_cast<std::int16_t>(pick % 3);
  const std::string rest(bytes.rest());

  if (mode % 2 == 0) {
    struct Written {
      WrittenFormat format;
      WrittenFormat filter;
    };
    constexpr Written formats[] = {
        {WrittenFormat::zip, WrittenFormat::none},   {WrittenFormat::sevenZip, WrittenFormat::none},
        {WrittenFormat::gzip, WrittenFormat::none},  {WrittenFormat::xz, WrittenFormat::none},
        {WrittenFormat::bzip2, WrittenFormat::none}, {WrittenFormat::ustar, WrittenFormat::none},
        {WrittenFormat::ustar, WrittenFormat::gzip}, {WrittenFormat::v7tar, WrittenFormat::xz},
        {WrittenFormat::cpio, WrittenFormat::bzip2},
    };
    const std::size_t which = pick % std::size(formats);
    const Written written = formats[which];
    if (written.format == WrittenFormat::sevenZip && delivery % 4 != 0) return 0;  // 7z seeks
    const std::string archive =
        testing::writeArchive(written.format, {{"NODELIST.351", rest}}, nullptr, written.filter);
    const Outcome plain = scanOf(std::make_unique<testing::MemoryInput>(rest), false, zone);
    compare(scanOf(fileOf(archive, delivery), true, zone), plain,
            "format " + std::to_string(which) + ", delivery " + std::to_string(delivery) +
                ", nodelist " + fuzz::printable(rest));
    return 0;
  }

  const std::string archive = magics[pick % magicCount] + rest;
  const std::optional<std::string> member = drain(archive, delivery);
  if (!member) return 0;
  const Outcome plain = scanOf(std::make_unique<testing::MemoryInput>(*member), false, zone);
  compare(scanOf(fileOf(archive, delivery), true, zone), plain,
          "delivery " + std::to_string(delivery) + ", archive " + fuzz::printable(archive));
  return 0;
}
