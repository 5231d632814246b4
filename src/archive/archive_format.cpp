#include "archive/archive_format.h"

#include <algorithm>
#include <cstdint>

namespace hscompare {
namespace {

bool startsWith(std::string_view head, std::string_view magic) {
  return head.substr(0, magic.size()) == magic;
}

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

// tar: blocks of 512 bytes; a header holds the name (bytes 0-99), the mode, uid, gid, size and
// time as octal numbers in fields of 8, 8, 8, 12 and 12 bytes (100-147), the check sum
// (148-155), the type (156), and from 257 the magic "ustar" of the newer forms.
constexpr std::size_t tarBlock = 512;
constexpr std::size_t tarNumbersBegin = 100;
constexpr std::size_t tarSumBegin = 148;
constexpr std::size_t tarSumEnd = 156;
constexpr std::size_t tarType = 156;

// Whether the byte may stand in a numeric field of a tar header: an octal digit, a blank or a
// NUL (the padding), or the first byte of a GNU base-256 number.
bool tarNumberByte(std::string_view head, std::size_t at) {
  const unsigned c = byteAt(head, at);
  if ((c >= '0' && c <= '7') || c == ' ' || c == 0) return true;
  const bool fieldStart = at == 108 || at == 116 || at == 124 || at == 136;
  return fieldStart && (c == 0x80 || c == 0xFF);
}

// Whether the bytes of `head` (up to a whole block) agree with a tar header so far.
bool agreesWithTarHeader(std::string_view head) {
  if (head.empty()) return true;
  if (head[0] == '\0') return false;  // a header names its entry; a block of NULs ends the archive
  const std::size_t end = std::min(head.size(), tarSumEnd);
  for (std::size_t at = tarNumbersBegin; at < end; ++at) {
    if (!tarNumberByte(head, at)) return false;
  }
  if (head.size() > tarType) {
    const unsigned type = byteAt(head, tarType);
    if (type != 0 && !((type >= '0' && type <= '9') || (type >= 'A' && type <= 'Z') ||
                       (type >= 'a' && type <= 'z'))) {
      return false;
    }
  }
  return true;
}

// Whether more bytes are worth waiting for from a pipe to make a tar header: they agree with one
// so far, and the name (up to its NUL) holds no line end, which no tar program writes into a
// name unless the file is so named. A text is so decided at its first line end: a nodelist
// written into a pipe a line at a time, by a writer that waits for us, is not held up.
bool mayBeginTarHeader(std::string_view head) {
  if (!agreesWithTarHeader(head)) return false;
  const std::string_view name = head.substr(0, std::min(head.size(), tarNumbersBegin));
  return name.substr(0, name.find('\0')).find_first_of("\r\n") == std::string_view::npos;
}

// A whole first block of a tar file: the fields agree and the check sum, the sum of the
// block's bytes with the sum's own field taken as blanks, is right (as unsigned bytes, or as
// signed ones as some old tar programs summed).
bool isTarHeader(std::string_view head) {
  if (head.size() < tarBlock || !agreesWithTarHeader(head.substr(0, tarBlock))) return false;
  std::uint64_t recorded = 0;
  std::size_t at = tarSumBegin;
  while (at < tarSumEnd && head[at] == ' ') ++at;
  const std::size_t digits = at;
  while (at < tarSumEnd && head[at] >= '0' && head[at] <= '7') {
    recorded = recorded * 8 + static_cast<unsigned>(head[at] - '0');
    ++at;
  }
  if (at == digits) return false;
  std::int64_t unsignedSum = 0;
  std::int64_t signedSum = 0;
  for (std::size_t i = 0; i < tarBlock; ++i) {
    const bool inSum = i >= tarSumBegin && i < tarSumEnd;
    unsignedSum += inSum ? ' ' : byteAt(head, i);
    signedSum += inSum ? ' ' : static_cast<signed char>(head[i]);
  }
  return static_cast<std::int64_t>(recorded) == unsignedSum ||
         static_cast<std::int64_t>(recorded) == signedSum;
}

bool allOf(std::string_view text, bool (*digit)(char)) {
  return std::all_of(text.begin(), text.end(), digit);
}
bool octalDigit(char c) {
  return c >= '0' && c <= '7';
}
bool hexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// cpio: the portable ASCII header ("070707", then 70 octal digits), the new ASCII one
// ("070701", or "070702" with check sums, then 104 hex digits) and the old binary one (the
// magic 070707 as a 16-bit number in either byte order, 26 bytes, the name's length at 20 and
// the name, ended by NUL, right after). `whole` asks for the whole header; else the bytes
// there are must agree with one.
bool cpioHeader(std::string_view head, bool whole) {
  using namespace std::string_view_literals;
  const auto ascii = [&](std::string_view magic, std::size_t length, bool (*digit)(char)) {
    const std::size_t n = std::min(head.size(), magic.size());
    if (head.substr(0, n) != magic.substr(0, n)) return false;
    if (whole && head.size() < length) return false;
    return allOf(head.substr(n, length - n), digit);
  };
  if (ascii("070707"sv, 76, octalDigit) || ascii("070701"sv, 110, hexDigit) ||
      ascii("070702"sv, 110, hexDigit)) {
    return true;
  }
  if (head.size() < 2)
    return !whole && (head.empty() || byteAt(head, 0) == 0xC7 || byteAt(head, 0) == 0x71);
  const bool little = byteAt(head, 0) == 0xC7 && byteAt(head, 1) == 0x71;
  const bool big = byteAt(head, 0) == 0x71 && byteAt(head, 1) == 0xC7;
  if (!little && !big) return false;
  constexpr std::size_t binaryHeader = 26;
  if (head.size() < binaryHeader) return !whole;
  const unsigned nameLength = little ? byteAt(head, 20) | (byteAt(head, 21) << 8)
                                     : (byteAt(head, 20) << 8) | byteAt(head, 21);
  if (nameLength == 0) return false;
  const std::size_t nul = binaryHeader + nameLength - 1;
  if (head.size() <= nul) return !whole || head.size() >= archiveHeadLength;
  return head[nul] == '\0';
}

// ar: "!<arch>" and a line end, then each member's header of 60 bytes ending in "`" and a line
// end.
bool arHeader(std::string_view head, bool whole) {
  using namespace std::string_view_literals;
  constexpr std::string_view magic = "!<arch>\n"sv;
  const std::size_t n = std::min(head.size(), magic.size());
  if (head.substr(0, n) != magic.substr(0, n)) return false;
  if (head.size() < magic.size()) return !whole;
  constexpr std::size_t headerEnd = 8 + 60;
  if (head.size() < headerEnd) return !whole || head.size() == magic.size();
  return head.substr(headerEnd - 2, 2) == "`\n"sv;
}

}  // namespace

bool isContainer(ArchiveFormat format) {
  return format == ArchiveFormat::tar || format == ArchiveFormat::cpio ||
         format == ArchiveFormat::ar;
}

ArchiveFormat recogniseContainer(std::string_view head) {
  if (isTarHeader(head)) return ArchiveFormat::tar;
  if (cpioHeader(head, true)) return ArchiveFormat::cpio;
  if (arHeader(head, true)) return ArchiveFormat::ar;
  return ArchiveFormat::none;
}

bool mayBeginContainer(std::string_view head) {
  if (head.size() >= archiveHeadLength) return false;
  return mayBeginTarHeader(head) || cpioHeader(head, false) || arHeader(head, false);
}

ArchiveFormat recogniseArchive(std::string_view head) {
  using namespace std::string_view_literals;
  if (startsWith(head, "PK\x03\x04"sv) || startsWith(head, "PK\x05\x06"sv) ||
      startsWith(head, "PK\x07\x08"sv)) {
    return ArchiveFormat::zip;
  }
  if (startsWith(head, "\x1F\x8B"sv)) return ArchiveFormat::gzip;
  if (startsWith(head,
                 "\xFD"
                 "7zXZ\x00"sv))
    return ArchiveFormat::xz;
  if (head.size() >= 4 && startsWith(head, "BZh"sv) && head[3] >= '1' && head[3] <= '9') {
    return ArchiveFormat::bzip2;
  }
  if (startsWith(head, "7z\xBC\xAF\x27\x1C"sv)) return ArchiveFormat::sevenZip;
  if (startsWith(head, "Rar!\x1A\x07"sv)) return ArchiveFormat::rar;
  if (isLzhHeader(head)) return ArchiveFormat::lzh;
  if (isArcHeader(head)) return ArchiveFormat::arc;
  if (startsWith(head, "\x60\xEA"sv)) return ArchiveFormat::arj;
  if (head.size() >= 24 && startsWith(head, "ZOO "sv) &&
      head.substr(20, 4) == "\xDC\xA7\xC4\xFD"sv) {
    return ArchiveFormat::zoo;
  }
  if (startsWith(head, "\x28\xB5\x2F\xFD"sv)) return ArchiveFormat::zstd;
  if (startsWith(head, "\x04\x22\x4D\x18"sv) || startsWith(head, "\x02\x21\x4C\x18"sv)) {
    return ArchiveFormat::lz4;
  }
  if (startsWith(head, "\x1F\x9D"sv)) return ArchiveFormat::compress;
  return recogniseContainer(head);
}

bool mayBeginArchive(std::string_view head) {
  using namespace std::string_view_literals;
  if (recogniseArchive(head) != ArchiveFormat::none) return false;  // decided
  const auto begins = [&](std::string_view magic) {
    return head.size() < magic.size() && magic.starts_with(head);
  };
  if (begins("PK\x03\x04"sv) || begins("PK\x05\x06"sv) || begins("PK\x07\x08"sv) ||
      begins("\x1F\x8B"sv) ||
      begins("\xFD"
             "7zXZ\x00"sv) ||
      begins("BZh1"sv) || begins("7z\xBC\xAF\x27\x1C"sv) || begins("Rar!\x1A\x07"sv) ||
      begins("\x60\xEA"sv) || begins("\x28\xB5\x2F\xFD"sv) || begins("ZOO "sv) ||
      begins("\x04\x22\x4D\x18"sv) || begins("\x02\x21\x4C\x18"sv) || begins("\x1F\x9D"sv) ||
      mayBeginContainer(head)) {
    return true;
  }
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
    case ArchiveFormat::tar:
      return "tar";
    case ArchiveFormat::cpio:
      return "cpio";
    case ArchiveFormat::ar:
      return "ar";
    case ArchiveFormat::lz4:
      return "lz4";
    case ArchiveFormat::compress:
      return "compress";
  }
  return "unknown";
}

std::string archiveKind(ArchiveFormat format) {
  std::string text(archiveFormatName(format));
  if (format == ArchiveFormat::compress) return "file made by compress";
  const bool stream =
      isCompressedStream(format) || format == ArchiveFormat::zstd || format == ArchiveFormat::lz4;
  text += stream ? "-compressed file" : " archive";
  return text;
}

std::string_view articleOf(ArchiveFormat format) {
  switch (format) {
    case ArchiveFormat::xz:
    case ArchiveFormat::lzh:
    case ArchiveFormat::arc:
    case ArchiveFormat::arj:
    case ArchiveFormat::ar:
    case ArchiveFormat::lz4:
      return "an";
    default:
      return "a";
  }
}

std::string describeArchive(ArchiveFormat format) {
  return std::string(articleOf(format)) + " " + archiveKind(format);
}

MemberChoice chooseArchiveMember(std::span<const ArchiveEntry> entries) {
  MemberChoice choice;
  std::size_t onlyRegular = 0;
  std::size_t onlyNodelist = 0;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].regular) continue;
    ++choice.regularFiles;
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
  if (choice.outcome != MemberChoice::Outcome::severalNodelists) choice.nodelists.clear();
  return choice;
}

bool isCompressedStream(ArchiveFormat format) {
  return format == ArchiveFormat::gzip || format == ArchiveFormat::xz ||
         format == ArchiveFormat::bzip2;
}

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
