// The nodelist inside an archive, read through libarchive: the member's bytes as they are,
// whichever way the file comes (in windows or read in pieces), the choice of the member, and
// every refusal with its reason.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "scan/nodelist_reader.h"
#include "support/copied_windows.h"
#include "support/memory_input.h"
#include "support/run_errors.h"
#include "support/tally_text.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using namespace std::string_literals;
using testing::MemoryInput;
using testing::writeArchive;
using testing::WrittenEntry;
using testing::WrittenFormat;

// How the archive file comes: shown in windows (a regular file), or read in pieces of a size
// (a pipe).
struct Delivery {
  const char* what;
  // True calls showWindows() on the file; false leaves a file that can only be read front to back.
  bool windows;
  // The size given to the file for its pieces. At 7 bytes no archive header arrives whole: the 512
  // bytes of a tar block take 74 reads, so the code that looks at the head has to gather it.
  std::size_t chunk;
};
// The order matters: tests below use deliveries[0] for a file that can be read again and
// deliveries[1] for a pipe.
const std::vector<Delivery> deliveries = {
    {"in windows", true, 1 << 20},
    {"piped", false, 1 << 20},
    {"piped a few bytes at a time", false, 7},
};

// Builds the input and hands over its ownership, as openNodelistContent() takes the file over.
std::unique_ptr<InputFile> fileOf(std::string bytes, const Delivery& how) {
  auto file = std::make_unique<MemoryInput>(std::move(bytes), how.chunk);
  if (how.windows) file->showWindows();
  return file;
}

// Everything the file gives, read in pieces of `piece` bytes.
std::string drain(InputFile& file, std::size_t piece = 1 << 18) {
  // A read of 0 bytes is the end. Shorter reads are normal, so only the `n` bytes given are
  // appended. `piece` must not be 0, because an empty buffer would end the loop at once.
  std::string out;
  std::string buffer(piece, '\0');
  while (const std::size_t n = file.read(std::span<char>(buffer))) out.append(buffer, 0, n);
  return out;
}

std::string contentOf(std::string bytes, const Delivery& how, std::size_t piece = 1 << 18) {
  const std::unique_ptr<InputFile> content =
      openNodelistContent(fileOf(std::move(bytes), how), "X");
  std::string out = drain(*content, piece);
  // Closing is part of the check: a failure raised here leaves the function and fails the test,
  // although all bytes have already come.
  content->close();
  return out;
}

// A nodelist that exercises the line rules: CR LF, CR alone, CR with two LF, LF alone, a line
// longer than 255 bytes, zones, and a Ctrl-Z with lines after it.
std::string trickyNodelist() {
  // The second CR at the end of this text stands alone, as an empty line between the first two
  // nodes.
  std::string text = ";A test list\r\nZone,1,North\r\n,1,A,x,y,z,9600,V32b,HST\r\r";
  text += ",2,B,x,y,z,9600,V34\r\n\n,3,C,x,y,z,9600,ZYX\n,4,D,x,y,z,9600,H16\r\n";
  // 306 bytes before the line end: a comma, 300 letters and ",V32b". The flag lies beyond byte
  // 255, where a limit on the line length would show.
  text += "," + std::string(300, 'x') + ",V32b\r\n";
  text += "Zone,2,South\r\n,5,E,x,y,z,9600,PEP,V32\r\n,6,F,x,y,z,9600,H14\r\n";
  // The line after the Ctrl-Z must still come out when the content is read, since unpacking gives
  // back the member's bytes unchanged. Only the scan treats the Ctrl-Z as the end of the data.
  text += "\x1A,7,G,x,y,z,9600,V34\r\n";
  return text;
}

// Bytes that compress badly, so that an archive of them spans several windows.
std::string noise(std::size_t size) {
  // The fixed seed gives the same bytes on every platform and run, so the places that later tests
  // damage stay the same.
  std::mt19937 random(351);
  std::string text(size, '\0');
  for (char& c : text) c = static_cast<char>(random() & 0xFF);
  return text;
}

// The formats that the content and scan tests go through. The last three hold a single stream, so
// there is no member to choose in them.
const std::vector<std::pair<const char*, WrittenFormat>> formats = {
    {"ZIP", WrittenFormat::zip}, {"7z", WrittenFormat::sevenZip}, {"gzip", WrittenFormat::gzip},
    {"xz", WrittenFormat::xz},   {"bzip2", WrittenFormat::bzip2},
};

TEST(ArchiveContent, IsTheMembersBytesInEveryFormatAndEveryDelivery) {
  const std::string small = trickyNodelist();
  // 5 << 19 is 2,621,440 bytes. Since noise hardly shrinks, the archive is about as large, and its
  // reader has to cross from one window to the next.
  const std::string large = noise(5 << 19);  // 2.5 MiB: three windows
  // A member without bytes must give an empty content and no failure.
  const std::string empty;
  for (const auto& [name, format] : formats) {
    for (const std::string* text : {&small, &large, &empty}) {
      // Windows and seeks are the same in every format; the slow compressors are spared.
      if (text == &large && (format == WrittenFormat::xz || format == WrittenFormat::bzip2)) {
        continue;
      }
      const std::string archive = writeArchive(format, {{"NODELIST.351", *text}});
      for (const Delivery& how : deliveries) {
        if (format == WrittenFormat::sevenZip && !how.windows) continue;  // see below
        const std::string what =
            std::string(name) + ", " + how.what + ", " + std::to_string(text->size()) + " bytes";
        // The whole text is compared, including what follows the Ctrl-Z.
        EXPECT_EQ(contentOf(archive, how), *text) << what;
        if (text == &small) {
          // Pieces of 3 bytes are far smaller than a decoded block, so what is left of a block
          // must be kept from one read to the next. The large text is left out, as it would take
          // over 870,000 reads.
          EXPECT_EQ(contentOf(archive, how, 3), *text) << what << ", by 3";
        }
      }
    }
  }
}

TEST(ArchiveContent, ScansLikeThePlainFileInAnyZone) {
  const std::string text = trickyNodelist();
  // The text has two zones, so each single-zone run must skip one part and count the other. The
  // second argument is the zone as typed.
  for (const ZoneSelection& zone : {ZoneSelection::allZones(), ZoneSelection::oneZone(1, "1"),
                                    ZoneSelection::oneZone(2, "2")}) {
    ProtocolTally plain;
    MemoryInput plainFile(text);
    // The plain list is scanned once per zone, and its tally is the measure for each archive
    // below.
    scanNodelist(plainFile, zone, plain);
    for (const auto& [name, format] : formats) {
      for (const Delivery& how : deliveries) {
        if (format == WrittenFormat::sevenZip && !how.windows) continue;
        ProtocolTally tally;
        // The name passed in is no nodelist name and has no archive extension: the archive is
        // known by its bytes, and the member by the name inside it.
        const std::unique_ptr<InputFile> content = openNodelistContent(
            fileOf(writeArchive(format, {{"NODELIST.351", text}}), how), "NODELIST.Z51");
        scanNodelist(*content, zone, tally);
        EXPECT_EQ(testing::tallyText(tally), testing::tallyText(plain))
            << name << ", " << how.what << ", zone " << zone.text();
      }
    }
  }
}

TEST(ArchiveContent, APlainFileIsReadAsItIsAndKeepsItsWindows) {
  const std::string text = trickyNodelist();
  for (const Delivery& how : deliveries) {
    EXPECT_EQ(contentOf(text, how, 5), text) << how.what;
  }
  auto file = std::make_unique<MemoryInput>(text);
  file->showWindows();
  // The reference stays usable after the move because only the pointer changes hands; `content`
  // must outlive its last use.
  MemoryInput& raw = *file;
  const std::unique_ptr<InputFile> content = openNodelistContent(std::move(file), "X");
  // Asks for windows of 2 MiB, more than the whole text, so the size compared next is that of the
  // file and not of one window.
  const std::unique_ptr<FileWindows> windows = content->windows(std::size_t{1} << 21);
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(windows->size(), text.size());
  // If the look at the head consumed bytes through read(), a later reader of the same file would
  // miss its beginning.
  EXPECT_EQ(raw.consumed(), 0U) << "the look at the first bytes reads nothing";
}

// A file that shows windows and may not be read once they are taken, as the contract of
// InputFile allows.
class WindowsOnly final : public InputFile {
 public:
  explicit WindowsOnly(std::string data) : data_(std::move(data)) {}
  // Each call fails the test but returns 0, the end of the file, so that a caller in a loop still
  // stops.
  std::size_t read(std::span<char>) override {
    ADD_FAILURE() << "read after the windows were taken";
    return 0;
  }
  void close() override {}
  // The requested window size is ignored.
  std::unique_ptr<FileWindows> windows(std::size_t) override {
    return std::make_unique<testing::CopiedWindows>(data_);
  }

 private:
  std::string data_;
};

// Opening has to look at the first bytes through the windows, after which this file may no longer
// be read. A later read() on the content must therefore be served from the windows, for a plain
// list as well as for an archive.
TEST(ArchiveContent, AFileShownInWindowsIsReadFromThemWhenReadIsAskedFor) {
  const std::string text = trickyNodelist();
  const std::string zip = writeArchive(WrittenFormat::zip, {{"NODELIST.351", text}});
  for (const std::string* bytes : {&text, &zip}) {
    const std::unique_ptr<InputFile> content =
        openNodelistContent(std::make_unique<WindowsOnly>(*bytes), "X");
    EXPECT_EQ(drain(*content, 5), text);
    // Handing out windows after a read would start again at the first byte and give the reader the
    // same data twice, so null tells the caller to go on reading.
    EXPECT_EQ(content->windows(std::size_t{1} << 21), nullptr) << "once read, the file stays read";
  }
}

// The result of opening and reading an archive: its content, or the failure.
struct Opened {
  // Stays empty when opening or reading fails, because the exception leaves before the assignment.
  std::string content;
  // Empty when everything went well.
  std::optional<RunError> error;
  // A copy of the error's reason, or empty without an error, so that messages can print it without
  // a check.
  std::string reason;
};

// The default name ends in ".ZIP" for every format. The reasons must quote that name but take the
// format from the bytes, as in "'NL.ZIP' is an ARC archive".
Opened openAndRead(std::string bytes, const Delivery& how, const std::string& name = "NL.ZIP") {
  Opened out;
  // Opening and reading share one call, so the result does not tell at which of the two a failure
  // came; the error's location does. The content is not closed explicitly here, unlike in
  // scanAndClose().
  out.error = testing::runErrorOf([&] {
    const std::unique_ptr<InputFile> content =
        openNodelistContent(fileOf(std::move(bytes), how), name);
    out.content = drain(*content);
  });
  if (out.error) out.reason = out.error->reason();
  return out;
}

TEST(ArchiveMember, IsTheOnlyFileElseTheOnlyNodelistInEitherDelivery) {
  struct Case {
    const char* what;
    std::vector<WrittenEntry> entries;
    std::string content;
    // Rows that leave this out run in all three deliveries; false restricts a row to windows.
    bool piped = true;  // also when the archive comes through a pipe
  };
  // A lone file with another name can be taken only once the end of the archive shows that it is
  // alone. By then a pipe has already passed its bytes, while a file in windows can be read a
  // second time.
  const std::vector<Case> table = {
      // From a pipe, a lone file without a nodelist's name is refused (see RefusalsSayWhy).
      {"the only file, not named like a nodelist", {{"nodelist.txt", "only"}}, "only", false},
      {"the only file after a directory",
       {{"net/", "", AE_IFDIR}, {"net/list", "in dir"}},
       "in dir",
       false},
      {"the nodelist after other files",
       {{"README", "read me"}, {"FILE_ID.DIZ", "diz"}, {"NODELIST.351", "list"}},
       "list"},
      {"the nodelist before other files",
       {{"NODELIST.351", "list"}, {"README", "read me"}},
       "list"},
      {"the nodelist in a directory, beside a directory named like one",
       {{"NODELIST.358/", "", AE_IFDIR}, {"README", "r"}, {"net/NODELIST.351", "list"}},
       "list"},
      // A ZIP read from a pipe shows a link as a file: the kind of an entry is only in the
      // archive's directory at its end.
      {"a link named like a nodelist does not count",
       {{"NODELIST.351", "README", AE_IFLNK}, {"README", "r"}, {"net/NODELIST.358", "list"}},
       "list",
       false},
      {"an empty nodelist", {{"README", "r"}, {"NODELIST.351", ""}}, ""},
  };
  // The archive is written once per row and passed by copy, so all deliveries see the same bytes.
  for (const Case& row : table) {
    const std::string zip = writeArchive(WrittenFormat::zip, row.entries);
    for (const Delivery& how : deliveries) {
      if (!row.piped && !how.windows) continue;
      const Opened got = openAndRead(zip, how);
      EXPECT_FALSE(got.error) << row.what << ", " << how.what << ": " << got.reason;
      EXPECT_EQ(got.content, row.content) << row.what << ", " << how.what;
    }
  }
}

// Compares the whole reasons, word for word, because they are what tells the user how to go on. A
// change of wording in the program has to be made here too.
TEST(ArchiveMember, RefusalsSayWhy) {
  struct Case {
    const char* what;
    std::string bytes;
    bool piped;  // false: in windows
    std::string reason;
  };
  const std::string several = writeArchive(
      WrittenFormat::zip, {{"NODELIST.351", "a"}, {"README", "r"}, {"NODELIST.358", "b"}});
  const std::string none =
      writeArchive(WrittenFormat::zip, {{"README", "r"}, {"FILE_ID.DIZ", "d"}});
  // A lone directory is no file, so this archive gets a reason of its own instead of a count of 0
  // files.
  const std::string empty = writeArchive(WrittenFormat::zip, {{"net/", "", AE_IFDIR}});
  const std::string lone = writeArchive(WrittenFormat::zip, {{"nodelist.txt", "n"}});
  // Name and terminator fill the 13-byte field exactly, so this passes as an ARC header even
  // though the data after it is no real member.
  const std::string arc = "\x1A\x08NODELIST.351\0"s + std::string(16, '\x01') + "data";
  const std::vector<Case> table = {
      {"several nodelists", several, false,
       "the ZIP archive 'NL.ZIP' holds several nodelists ('NODELIST.351', "
       "'NODELIST.358'): unpack the one to read"},
      {"several nodelists, piped", several, true,
       "the ZIP archive 'NL.ZIP' holds several nodelists ('NODELIST.351', "
       "'NODELIST.358'): unpack the one to read"},
      {"no nodelist", none, false,
       "the ZIP archive 'NL.ZIP' holds no nodelist: none of its 2 files is named like "
       "NODELIST.351"},
      {"no nodelist, piped", none, true,
       "the ZIP archive 'NL.ZIP' holds no nodelist: none of its 2 files is named like "
       "NODELIST.351"},
      {"no file", empty, false, "the ZIP archive 'NL.ZIP' holds no file"},
      {"a lone file without a nodelist's name, piped", lone, true,
       "'nodelist.txt', the only file of the ZIP archive 'NL.ZIP', has no nodelist's "
       "name and can't be read back from a pipe: give the archive by its file name"},
      {"ARC", arc, false,
       "'NL.ZIP' is an ARC archive, which hscompare does not read: unpack it first "
       "(with arc or nomarch, for example)"},
      {"ARJ", "\x60\xEA\x29\x00\x1E\x07\x01\x00"s, true,
       "'NL.ZIP' is an ARJ archive, which hscompare does not read: unpack it first"},
  };
  for (const Case& row : table) {
    // Only the choice between windows and pipe comes from the row; pieces of 1 MiB bring these
    // small archives in a single read.
    const Delivery how{row.what, !row.piped, 1 << 20};
    const Opened got = openAndRead(row.bytes, how);
    ASSERT_TRUE(got.error) << row.what;
    EXPECT_EQ(got.reason, row.reason) << row.what;
    // An archive that is whole but can't be used gives err::osOther; damaged data gives
    // err::deviceIo. The tests below keep the two apart.
    EXPECT_EQ(got.error->errorNumber(), err::osOther) << row.what;
  }
}

// A member compressed by a method libarchive does not decode (deflate64, method 9): the ZIP is
// sound, the reason says it can't be read and gives libarchive's words.
TEST(ArchiveMember, AMethodThatIsNotDecodedIsNamed) {
  // The archive is first written with a method that can be decoded, then only its method fields
  // are changed.
  std::string zip = writeArchive(WrittenFormat::zip, {{"NODELIST.351", trickyNodelist()}});
  // A ZIP states the method twice: at byte 8 of the local header before the member and at byte 10
  // of its entry in the directory at the end. Both are changed, since a pipe is read from the
  // local headers while a file can be read from the directory.
  for (const auto& [magic, at] :
       {std::pair<std::string, std::size_t>{"PK\x03\x04", 8}, {"PK\x01\x02", 10}}) {
    for (std::size_t p = zip.find(magic); p != std::string::npos; p = zip.find(magic, p + 4)) {
      // The field is two bytes, low byte first, so 9 is stored as 09 00.
      zip[p + at] = 9;
      zip[p + at + 1] = 0;
    }
  }
  for (const Delivery& how : deliveries) {
    const Opened got = openAndRead(zip, how);
    ASSERT_TRUE(got.error) << how.what;
    // Only the fixed start is compared; the text in the brackets comes from libarchive, and its
    // wording is not ours to fix.
    EXPECT_TRUE(got.reason.starts_with("'NL.ZIP' is a ZIP archive that hscompare can't read ("))
        << how.what << ": " << got.reason;
    EXPECT_NE(got.reason.find("method (9"), std::string::npos) << how.what << ": " << got.reason;
    EXPECT_EQ(got.error->errorNumber(), err::osOther) << how.what;
  }
}

TEST(ArchiveMember, AnEncryptedMemberIsRefused) {
  // The third argument is the passphrase the member is encrypted with; the reader is never given
  // it.
  const std::string zip = writeArchive(WrittenFormat::zip, {{"NODELIST.351", "secret"}}, "pass");
  for (const Delivery& how : deliveries) {
    const Opened got = openAndRead(zip, how);
    ASSERT_TRUE(got.error) << how.what;
    EXPECT_EQ(got.reason,
              "'NODELIST.351' in the ZIP archive 'NL.ZIP' is encrypted: unpack it first")
        << how.what;
    // The refusal belongs to opening: it comes before any content is handed out.
    EXPECT_EQ(got.error->location(), Location::nodelistOpen) << how.what;
  }
}

TEST(ArchiveMember, DamageIsAReadFailureNamingTheFormat) {
  // Noise keeps each archive close to 300,000 bytes, so half of it ends inside the member's data,
  // and the bytes from 1000 on belong to that data too.
  const std::string text = noise(300000);
  struct Case {
    const char* what;
    WrittenFormat format;
    // Takes the archive by value and returns the spoilt copy; lambdas without captures convert to
    // this pointer.
    std::string (*spoil)(std::string);
    // The words expected after "is a" in the reason. Rows without their own value expect the
    // wording that leaves open which of the two it is.
    const char* says = "damaged or truncated";  // zlib and liblzma tell the two apart
  };
  const std::vector<Case> table = {
      {"cut short", WrittenFormat::zip, [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"bytes changed", WrittenFormat::zip,
       [](std::string b) {
         // Inverting all bits changes each of the 100 bytes for certain, which writing a fixed
         // value would not.
         for (std::size_t i = 1000; i < 1100; ++i) b[i] = static_cast<char>(~b[i]);
         return b;
       }},
      {"cut short", WrittenFormat::gzip, [](std::string b) { return b.substr(0, b.size() / 2); },
       "truncated"},
      {"cut short", WrittenFormat::xz, [](std::string b) { return b.substr(0, b.size() / 2); },
       "truncated"},
      {"cut short", WrittenFormat::bzip2, [](std::string b) { return b.substr(0, b.size() / 2); }},
      {"cut short", WrittenFormat::sevenZip,
       [](std::string b) { return b.substr(0, b.size() / 2); }},
  };
  for (const Case& row : table) {
    const std::string bytes = row.spoil(writeArchive(row.format, {{"NODELIST.351", text}}));
    for (const Delivery& how : deliveries) {
      if (row.format == WrittenFormat::sevenZip && !how.windows) continue;
      const Opened got = openAndRead(bytes, how);
      const std::string what =
          std::to_string(static_cast<int>(row.format)) + " " + row.what + ", " + how.what;
      ASSERT_TRUE(got.error) << what;
      EXPECT_EQ(got.error->errorNumber(), err::deviceIo) << what << ": " << got.reason;
      // The blank at the end makes the words match whole: "damaged" alone would not pass for
      // "damaged or truncated".
      EXPECT_TRUE(got.reason.starts_with("'NL.ZIP' is a "s + row.says + " "))
          << what << ": " << got.reason;
      // The spoiling leaves the first 32 bytes alone, so the format can still be recognised from
      // them and its name looked for in the reason.
      EXPECT_NE(got.reason.find(archiveKind(recogniseArchive(bytes.substr(0, 32)))),
                std::string::npos)
          << what << ": " << got.reason;
    }
  }
}

TEST(ArchiveMember, ASevenZipArchiveNeedsAFileThatCanBeReadAgain) {
  const std::string archive = writeArchive(WrittenFormat::sevenZip, {{"NODELIST.351", "x"}});
  // Pieces of 1 MiB bring the whole small archive in one read, and it is still refused: what
  // counts is that the file can't be read again, not how much has come.
  const Opened got = openAndRead(archive, deliveries[1]);
  ASSERT_TRUE(got.error);
  EXPECT_EQ(got.reason,
            "'NL.ZIP' is a 7z archive, which can't be read from a pipe: give the "
            "archive by its file name");
}

TEST(ArchiveMember, AReadFailureOfTheFileStaysTheFilesFailure) {
  // 3 MiB of noise make an archive of more than three windows, so each of the three failures below
  // is reached.
  const std::string archive = writeArchive(WrittenFormat::zip, {{"NODELIST.351", noise(3 << 20)}});
  for (int failing = 1; failing <= 3; ++failing) {
    auto file = std::make_unique<MemoryInput>(archive);
    // The argument is the number of the window that fails, counted from 1. The failure thus comes
    // at the start of the file or in the middle of the data.
    file->showWindows(failing);
    const std::optional<RunError> error = testing::runErrorOf([&] {
      const std::unique_ptr<InputFile> content = openNodelistContent(std::move(file), "NL.ZIP");
      drain(*content);
    });
    ASSERT_TRUE(error) << "window " << failing << ": no failure";
    // The file's own failure, not the archive's.
    EXPECT_EQ(error->errorNumber(), err::deviceIo) << "window " << failing;
    // The error has to pass through the archive layer unchanged. If it were reported as a damaged
    // archive, the user would blame the archive for a fault of the device.
    EXPECT_EQ(error->location(), Location::nodelistRead) << "window " << failing;
    EXPECT_EQ(error->reason().find("archive"), std::string::npos) << error->reason();
  }
}

// The run's way through the nodelist: scanned to its data end (a Ctrl-Z), then closed.
Opened scanAndClose(std::string bytes, const Delivery& how, const std::string& name = "NL.ZIP") {
  Opened out;
  out.error = testing::runErrorOf([&] {
    const std::unique_ptr<InputFile> content =
        openNodelistContent(fileOf(std::move(bytes), how), name);
    ProtocolTally tally;
    // The scan stops at the Ctrl-Z, so the rest of the member may still be unread when it returns.
    scanNodelist(*content, ZoneSelection::allZones(), tally);
    // Must stay inside the guarded call: for damage after the Ctrl-Z this is where the check of
    // the rest can still raise its failure.
    content->close();
    out.content = testing::tallyText(tally);
  });
  if (out.error) out.reason = out.error->reason();
  return out;
}

// Where the check of each format stands at the end: gzip's CRC32 and length, xz's block check
// (before the index, whose size the stream footer gives), bzip2's check of the whole stream,
// the CRC32 of a ZIP member in every header that has it, a 7z archive's header at the end.
std::string changedTrailer(WrittenFormat format, std::string b) {
  // Changes the lowest bit only, the smallest damage a check has to notice. It works on `b`, the
  // function's own copy.
  const auto flip = [&](std::size_t at) { b[at] = static_cast<char>(b[at] ^ 0x01); };
  switch (format) {
    case WrittenFormat::gzip:
      // The last eight bytes of a gzip stream are the CRC32 and then the length, four bytes each,
      // so this is the first byte of the CRC32.
      flip(b.size() - 8);
      break;
    case WrittenFormat::xz: {
      // The footer is 12 bytes: its own CRC32, the size of the index, two bytes of flags and the
      // magic. The size therefore starts 8 bytes before the end, low byte first.
      std::uint32_t backward = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        backward |= static_cast<std::uint32_t>(static_cast<unsigned char>(b[b.size() - 8 + i]))
                    << (8 * i);
      }
      // The footer stores the index size in units of four bytes, less one. A stored 1 means 8
      // bytes: the index then starts 20 bytes before the end, and the last byte of the block check
      // is the 21st from the end.
      const std::size_t index = b.size() - 12 - (std::size_t{backward} + 1) * 4;
      flip(index - 1);
      break;
    }
    case WrittenFormat::bzip2:
      // A bzip2 stream is not aligned to bytes, so up to seven bits of its last byte can be
      // padding that no check covers. The third byte from the end lies wholly within the 32-bit
      // sum.
      flip(b.size() - 3);
      break;
    case WrittenFormat::zip:
      // The offsets of the CRC32 in the local header, in the directory entry and in the data
      // descriptor after the member. Changing every copy alike leaves no sound one to fall back
      // on, whichever of them a delivery is read by.
      for (const auto& [magic, at] : {std::pair<std::string, std::size_t>{"PK\x03\x04", 14},
                                      {"PK\x01\x02", 16},
                                      {"PK\x07\x08", 4}}) {
        for (std::size_t p = b.find(magic); p != std::string::npos; p = b.find(magic, p + 4)) {
          flip(p + at);
        }
      }
      break;
    default:
      // Reached for 7z, whose header stands at the end of the file, so its last byte is covered by
      // the header's check.
      flip(b.size() - 1);
  }
  return b;
}

// A list whose data ends at a Ctrl-Z early on, with bytes after it that compress badly: damage
// there is never seen by the scan, only by the check at the member's end.
std::string listEndingEarly() {
  // With the scanned part kept to three short lines, nearly all of the archive is data that the
  // scan never looks at.
  return ";A list\r\nZone,1,North\r\n,1,A,x,y,z,9600,V32b,HST\r\n\x1A" + noise(40000);
}

TEST(ArchiveMember, AFlippedByteOrAChangedTrailerIsRefusedInEveryFormat) {
  const std::string text = listEndingEarly();
  struct Case {
    const char* what;
    WrittenFormat format;
    // The stream around the archive; none when the format stands by itself.
    WrittenFormat filter = WrittenFormat::none;
  };
  const std::vector<Case> table = {
      {"ZIP", WrittenFormat::zip},
      {"7z", WrittenFormat::sevenZip},
      {"gzip", WrittenFormat::gzip},
      {"xz", WrittenFormat::xz},
      {"bzip2", WrittenFormat::bzip2},
      {"tar in gzip", WrittenFormat::ustar, WrittenFormat::gzip},
      {"tar in xz", WrittenFormat::ustar, WrittenFormat::xz},
      {"cpio in bzip2", WrittenFormat::cpio, WrittenFormat::bzip2},
  };
  for (const Case& row : table) {
    const std::string whole =
        writeArchive(row.format, {{"NODELIST.351", text}}, nullptr, row.filter);
    std::string flipped = whole;
    // Three quarters into the file lies the noise, far behind the Ctrl-Z in every format, so the
    // scan itself has nothing wrong to see. One bit changes there.
    flipped[whole.size() * 3 / 4] = static_cast<char>(flipped[whole.size() * 3 / 4] ^ 0x10);
    const std::string trailer =
        changedTrailer(row.filter == WrittenFormat::none ? row.format : row.filter, whole);
    for (const Delivery& how : deliveries) {
      if (row.format == WrittenFormat::sevenZip && !how.windows) continue;
      const std::string what = std::string(row.what) + ", " + how.what;
      // The unchanged archive has to pass first; otherwise a refusal below would prove nothing
      // about the changed byte.
      const Opened sound = scanAndClose(whole, how);
      ASSERT_FALSE(sound.error) << what << ": " << sound.reason;
      for (const auto& [spoilt, bytes] :
           {std::pair<const char*, const std::string*>{"a byte flipped", &flipped},
            {"the trailer changed", &trailer}}) {
        const Opened got = scanAndClose(*bytes, how);
        ASSERT_TRUE(got.error) << what << ", " << spoilt << ": taken, " << got.content;
        EXPECT_EQ(got.error->errorNumber(), err::deviceIo) << what << ", " << spoilt;
        // Expects "damaged" and not "truncated", as the file has its full length.
        EXPECT_NE(got.reason.find(" is a damaged "), std::string::npos)
            << what << ", " << spoilt << ": " << got.reason;
      }
    }
  }
}

TEST(ArchiveMember, AStreamCutToAFewBytesIsTruncated) {
  for (const auto& [name, format] :
       {std::pair<const char*, WrittenFormat>{"gzip", WrittenFormat::gzip},
        {"xz", WrittenFormat::xz},
        {"bzip2", WrittenFormat::bzip2}}) {
    const std::string whole = writeArchive(format, {{"NODELIST.351", trickyNodelist()}});
    // The cuts fall in and around the stream headers: the fixed part of a gzip header is 10 bytes,
    // the xz stream header is 12 with a magic of 6. No cut leaves room for a full block, yet the
    // format must still be named.
    for (const std::size_t length : {std::size_t{6}, std::size_t{10}, std::size_t{13}}) {
      for (const Delivery& how : deliveries) {
        const Opened got = scanAndClose(whole.substr(0, length), how);
        const std::string what =
            std::string(name) + " of " + std::to_string(length) + " bytes, " + how.what;
        ASSERT_TRUE(got.error) << what;
        // So short a file must not be taken for a plain list, nor be reported as merely damaged.
        EXPECT_EQ(got.reason, "'NL.ZIP' is a truncated " + std::string(name) + "-compressed file")
            << what;
        EXPECT_EQ(got.error->errorNumber(), err::deviceIo) << what;
      }
    }
  }
}

// tar in each of its forms, cpio and ar, alone or inside each stream: two nodelists are
// refused, one nodelist beside another file is read, whichever way the file comes.
TEST(ArchiveMember, UnixArchivesGoThroughTheMemberRuleAloneOrInAStream) {
  const std::string list = trickyNodelist();
  // Several formats share a kind, because the reason names the family and not the variant. The
  // number of the format in the failure messages tells them apart.
  const std::vector<std::pair<const char*, WrittenFormat>> archives = {
      {"tar", WrittenFormat::ustar},       {"tar", WrittenFormat::gnutar},
      {"tar", WrittenFormat::pax},         {"tar", WrittenFormat::v7tar},
      {"cpio", WrittenFormat::cpio},       {"cpio", WrittenFormat::cpioNewc},
      {"cpio", WrittenFormat::cpioBinary}, {"ar", WrittenFormat::ar},
  };
  // The words are those the reason puts before the kind, trailing blank included, so
  // "gzip-compressed " and "tar" give "the gzip-compressed tar archive". Without a stream the
  // prefix is empty.
  const std::vector<std::pair<std::string, WrittenFormat>> streams = {
      {"", WrittenFormat::none},
      {"gzip-compressed ", WrittenFormat::gzip},
      {"xz-compressed ", WrittenFormat::xz},
      {"bzip2-compressed ", WrittenFormat::bzip2},
  };
  for (const auto& [kind, format] : archives) {
    for (const auto& [compressed, filter] : streams) {
      // The second nodelist comes last, behind another file, so the reader may not settle for the
      // first one it meets.
      const std::string two =
          writeArchive(format, {{"NODELIST.351", list}, {"README", "r"}, {"NODELIST.358", "b"}},
                       nullptr, filter);
      // The nodelist follows another file and has a nodelist's name, so it can be recognised on
      // the way through a pipe.
      const std::string one =
          writeArchive(format, {{"README", "r"}, {"NODELIST.351", list}}, nullptr, filter);
      for (const Delivery& how : deliveries) {
        const std::string what =
            compressed + kind + " (" + std::to_string(static_cast<int>(format)) + "), " + how.what;
        const Opened several = openAndRead(two, how);
        ASSERT_TRUE(several.error) << what << ": taken";
        EXPECT_EQ(several.reason, "the " + compressed + kind +
                                      " archive 'NL.ZIP' holds several nodelists "
                                      "('NODELIST.351', 'NODELIST.358'): unpack the one to read")
            << what;
        const Opened single = openAndRead(one, how);
        EXPECT_FALSE(single.error) << what << ": " << single.reason;
        EXPECT_EQ(single.content, list) << what;
      }
    }
  }
}

// The only file of a tar inside a stream, whatever its name, is read when the stream can be
// decoded again from the file (listed first, then read); from a pipe it can't be.
TEST(ArchiveMember, TheOnlyFileOfACompressedTarIsReadFromAFile) {
  for (const WrittenFormat filter :
       {WrittenFormat::gzip, WrittenFormat::xz, WrittenFormat::bzip2}) {
    // The directory entry must not count as a second file, and "list.txt" is no nodelist name, so
    // the member can be taken only for being alone.
    const std::string tar = writeArchive(
        WrittenFormat::ustar, {{"net/", "", AE_IFDIR}, {"net/list.txt", "only"}}, nullptr, filter);
    const Opened fromFile = openAndRead(tar, deliveries[0]);
    EXPECT_FALSE(fromFile.error) << static_cast<int>(filter) << ": " << fromFile.reason;
    EXPECT_EQ(fromFile.content, "only") << static_cast<int>(filter);
    const Opened piped = openAndRead(tar, deliveries[1]);
    ASSERT_TRUE(piped.error) << static_cast<int>(filter);
    // Only the start of the sentence is compared, as the words after it name the stream and differ
    // from one filter to the next.
    EXPECT_NE(piped.reason.find("'net/list.txt', the only file of the "), std::string::npos)
        << piped.reason;
  }
}

// LZMA2's dictionary codes: 28 asks for 64 MiB, 37 for 1.5 GiB.
constexpr unsigned char dictionary64MiB = 28;
// An LZMA2 code c stands for (2 or 3) << (c / 2 + 11) bytes, with 3 for odd codes: 28 gives 2 <<
// 25, which is 64 MiB, and 37 gives 3 << 29, which is 1.5 GiB.
constexpr unsigned char dictionary1536MiB = 37;

TEST(ArchiveMember, AnXzStreamWhoseDecoderWouldNeedMoreThanTheCeilingIsRefused) {
  const std::string list = trickyNodelist();
  // The list is tiny; what counts against the ceiling is the dictionary the header asks for, not
  // the data that follows.
  const std::string xz = writeArchive(WrittenFormat::xz, {{"NODELIST.351", list}});
  const std::string tarXz =
      writeArchive(WrittenFormat::ustar, {{"NODELIST.351", list}}, nullptr, WrittenFormat::xz);
  for (const Delivery& how : deliveries) {
    // Within the ceiling, a larger dictionary than the data needs changes nothing.
    const Opened within = openAndRead(testing::withXzDictionary(xz, dictionary64MiB), how);
    // 64 MiB lie below the ceiling of 128 MiB, so the stream has to be read as usual.
    EXPECT_FALSE(within.error) << how.what << ": " << within.reason;
    EXPECT_EQ(within.content, list) << how.what;
    for (const auto& [kind, bytes] :
         {std::pair<const char*, const std::string*>{"xz", &xz}, {"tar in xz", &tarXz}}) {
      // The tar in xz gets the same reason as the bare stream: the stream is refused before
      // anything in it is decoded, so the tar inside can't be known yet.
      const Opened over = openAndRead(testing::withXzDictionary(*bytes, dictionary1536MiB), how);
      ASSERT_TRUE(over.error) << kind << ", " << how.what;
      // Only the first digits are fixed. The dictionary alone is 1536 MiB, and the decoder's own
      // needs, which come on top, are left to liblzma.
      EXPECT_TRUE(
          over.reason.starts_with("'NL.ZIP' is an xz-compressed file whose decoder would need 15"))
          << over.reason;
      EXPECT_TRUE(over.reason.ends_with(" MiB of memory, more than the 128 MiB hscompare allows"))
          << over.reason;
      // A refusal and not a read failure: the stream is whole and another program may well unpack
      // it.
      EXPECT_EQ(over.error->errorNumber(), err::osOther) << kind << ", " << how.what;
    }
  }
}

}  // namespace
}  // namespace hscompare
