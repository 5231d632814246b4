/*
 * Tells from a file's first bytes which archive or compression format it holds, words that format
 * as a phrase, and picks the archive member to use. recogniseArchive judges the bytes at hand,
 * while mayBeginArchive says whether a short head could still grow into a match, so a new format
 * needs an entry in both. No state is kept between calls.
 */
#include "platform/archive_format.h"

#include <algorithm>
#include <cstdint>

namespace hscompare {
namespace {

// A head shorter than the magic compares unequal, so callers need no length check.
bool startsWith(std::string_view head, std::string_view magic) {
  return head.substr(0, magic.size()) == magic;
}

// The cast stops bytes from 0x80 up being sign-extended where char is signed. The index is
// unchecked: callers test the size first.
unsigned byteAt(std::string_view head, std::size_t at) {
  return static_cast<unsigned char>(head[at]);
}

// The first header of an ARC file: Ctrl-Z, the method (1 to 11; 0 ends the archive), a member
// name of up to 12 printable characters ended by NUL in a field of 13 bytes, then the sizes,
// date, time and check.
constexpr std::size_t arcHeaderLength = 29;
bool isArcHeader(std::string_view head) {
  if (head.size() < arcHeaderLength || byteAt(head, 0) != 0x1A) return false;
  const unsigned method = byteAt(head, 1);
  if (method < 1 || method > 11) return false;
  const std::string_view name = head.substr(2, 13);
  const std::size_t end = name.find('\0');
  if (end == 0 || end == std::string_view::npos) return false;
  return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(end),
                     [](char c) { return c > ' ' && c < 0x7F; });
}

// LHarc and LHA: two bytes (header size, check), then the method: "-lh5-", "-lz4-", ...
bool isLzhHeader(std::string_view head) {
  return head.size() >= 7 && head[2] == '-' && head[3] == 'l' && head[6] == '-' &&
         (head[4] == 'h' || head[4] == 'z');
}

}  // namespace

ArchiveFormat recogniseArchive(std::string_view head) {
  using namespace std::string_view_literals;
  if (startsWith(head, "PK\x03\x04"sv) || startsWith(head, "PK\x05\x06"sv) ||
      startsWith(head, "PK\x07\x08"sv)) {
    return ArchiveFormat::zip;
  }
  if (startsWith(head, "\x1F\x8B"sv)) return ArchiveFormat::gzip;
  // The literal is split because a hex escape would swallow the 7 as another digit; the sv suffix
  // keeps the final NUL in the comparison.
  if (startsWith(head,
                 "\xFD"
                 "7zXZ\x00"sv))
    return ArchiveFormat::xz;
  if (head.size() >= 4 && startsWith(head, "BZh"sv) && head[3] >= '1' && head[3] <= '9') {
    return ArchiveFormat::bzip2;
  }
  if (startsWith(head, "7z\xBC\xAF\x27\x1C"sv)) return ArchiveFormat::sevenZip;
  if (startsWith(head, "Rar!\x1A\x07"sv)) return ArchiveFormat::rar;
  // LZH goes before ARC because one head can pass both: 0x1A, 5, "-lh5-" and a NUL also read as an
  // ARC member named "-lh5-".
  if (isLzhHeader(head)) return ArchiveFormat::lzh;
  if (isArcHeader(head)) return ArchiveFormat::arc;
  if (startsWith(head, "\x60\xEA"sv)) return ArchiveFormat::arj;
  // Plain text can begin with "ZOO ", so the tag at bytes 20 to 23 must match too.
  if (head.size() >= 24 && startsWith(head, "ZOO "sv) &&
      head.substr(20, 4) == "\xDC\xA7\xC4\xFD"sv) {
    return ArchiveFormat::zoo;
  }
  if (startsWith(head, "\x28\xB5\x2F\xFD"sv)) return ArchiveFormat::zstd;
  return ArchiveFormat::none;
}

// Any head of up to two bytes gives true, since LZH allows any first two. True does not rule out a
// match already made: the two gzip bytes alone also give it.
bool mayBeginArchive(std::string_view head) {
  using namespace std::string_view_literals;
  const auto begins = [&](std::string_view magic) {
    return head.size() < magic.size() && magic.starts_with(head);
  };
  // "BZh1" serves for all nine digits: only heads of up to three bytes are compared with it, so
  // the digit is never reached.
  if (begins("PK\x03\x04"sv) || begins("PK\x05\x06"sv) || begins("PK\x07\x08"sv) ||
      begins("\x1F\x8B"sv) ||
      begins("\xFD"
             "7zXZ\x00"sv) ||
      begins("BZh1"sv) || begins("7z\xBC\xAF\x27\x1C"sv) || begins("Rar!\x1A\x07"sv) ||
      begins("\x60\xEA"sv) || begins("\x28\xB5\x2F\xFD"sv) || begins("ZOO "sv)) {
    return true;
  }
  // From 4 to 23 bytes the text is complete but the tag is not, so the answer stays open.
  if (head.size() >= 4 && head.substr(0, 4) == "ZOO "sv && head.size() < 24) return true;
  // LZH: any two bytes, then "-l", 'h' or 'z', any byte, "-".
  if (head.size() < 7 && (head.size() <= 2 || head[2] == '-') &&
      (head.size() <= 3 || head[3] == 'l') &&
      (head.size() <= 4 || head[4] == 'h' || head[4] == 'z') &&
      (head.size() <= 6 || head[6] == '-')) {
    return true;
  }
  // ARC: Ctrl-Z, a method from 1 to 11, then the name's printable characters up to its NUL.
  if (!head.empty() && byteAt(head, 0) == 0x1A && head.size() < arcHeaderLength) {
    if (head.size() < 2) return true;
    if (byteAt(head, 1) < 1 || byteAt(head, 1) > 11) return false;
    const std::string_view name = head.substr(2, 13);
    // Without a NUL yet, only the characters so far are judged: 1A 08 "AB" gives true, but 1A 08
    // 00 gives false, its name being empty.
    const std::size_t end = name.find('\0');
    return std::all_of(name.begin(),
                       name.begin() + static_cast<std::ptrdiff_t>(
                                          end == std::string_view::npos ? name.size() : end),
                       [](char c) { return c > ' ' && c < 0x7F; }) &&
           end != 0;
  }
  return false;
}

std::string_view archiveFormatName(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::none:
      return "plain";
    case ArchiveFormat::zip:
      return "ZIP";
    case ArchiveFormat::gzip:
      return "gzip";
    case ArchiveFormat::xz:
      return "xz";
    case ArchiveFormat::bzip2:
      return "bzip2";
    case ArchiveFormat::sevenZip:
      return "7z";
    case ArchiveFormat::rar:
      return "RAR";
    case ArchiveFormat::lzh:
      return "LZH";
    case ArchiveFormat::arc:
      return "ARC";
    case ArchiveFormat::arj:
      return "ARJ";
    case ArchiveFormat::zoo:
      return "ZOO";
    case ArchiveFormat::zstd:
      return "zstd";
  }
  return "unknown";
}

std::string archiveKind(ArchiveFormat format) {
  std::string text(archiveFormatName(format));
  // zstd is tested by itself because isCompressedStream leaves it out.
  text +=
      isCompressedStream(format) || format == ArchiveFormat::zstd ? "-compressed file" : " archive";
  return text;
}

// The article follows the spoken name: "an LZH archive", "a RAR archive".
std::string describeArchive(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::xz:
    case ArchiveFormat::lzh:
    case ArchiveFormat::arc:
    case ArchiveFormat::arj:
      return "an " + archiveKind(format);
    default:
      return "a " + archiveKind(format);
  }
}

// A sole regular file is chosen whatever its name; failing that, a sole nodelist name is. For
// README and NODELIST.001, member is 1, an index into entries that counts irregular ones too.
MemberChoice chooseArchiveMember(std::span<const ArchiveEntry> entries) {
  MemberChoice choice;
  std::size_t onlyRegular = 0;
  std::size_t onlyNodelist = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].regular) continue;
    ++choice.regularFiles;
    // Overwritten by each regular file, so it means something only when the count ends at 1.
    onlyRegular = i;
    if (isNodelistName(entries[i].path)) {
      choice.nodelists.push_back(entries[i].path);
      onlyNodelist = i;
    }
  }
  if (choice.regularFiles == 1) {
    choice.outcome = MemberChoice::Outcome::chosen;
    choice.member = onlyRegular;
  } else if (choice.nodelists.size() == 1) {
    choice.outcome = MemberChoice::Outcome::chosen;
    choice.member = onlyNodelist;
  } else if (choice.nodelists.size() > 1) {
    choice.outcome = MemberChoice::Outcome::severalNodelists;
  }
  // The names go back to the caller only when the choice between them is open.
  if (choice.outcome != MemberChoice::Outcome::severalNodelists) choice.nodelists.clear();
  return choice;
}

bool isCompressedStream(ArchiveFormat format) {
  return format == ArchiveFormat::gzip || format == ArchiveFormat::xz ||
         format == ArchiveFormat::bzip2;
}

// Takes 1 to 8 characters, a dot and three digits: NODELIST.123 has its dot at 8 and size 12. The
// first dot counts, so "a.b.123" fails: size 7, not 5.
bool isNodelistName(std::string_view path) {
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 8 || name.size() != dot + 4) {
    return false;
  }
  const std::string_view digits = name.substr(dot + 1);
  return std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void raiseArchiveError(int errorNumber, Location location, std::string reason) {
  raiseRunError(errorNumber, location, std::move(reason));
}

}  // namespace hscompare
