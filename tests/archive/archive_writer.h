// Archives made in memory with libarchive's writers, for the tests of the archive reader (in
// builds with archives).
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hscompare::testing {

enum class WrittenFormat {
  zip,
  sevenZip,
  gzip,
  xz,
  bzip2,
  // The Unix archives, alone or inside a gzip, xz or bzip2 stream.
  ustar,
  gnutar,
  pax,
  v7tar,
  cpio,  // the portable ASCII form
  cpioNewc,
  cpioBinary,
  ar,
  none,  // no stream around the archive
};

struct WrittenEntry {
  std::string path;
  std::string content;
  unsigned type = AE_IFREG;  // AE_IFDIR, AE_IFLNK, ...
};

// The bytes of an archive of the entries (a compressed stream holds the first entry's content
// only), inside the compressed stream `filter` (gzip, xz, bzip2, or none). With a passphrase,
// the ZIP's members are encrypted.
inline std::string writeArchive(WrittenFormat format, const std::vector<WrittenEntry>& entries,
                                const char* passphrase = nullptr,
                                WrittenFormat filter = WrittenFormat::none) {
  archive* const a = archive_write_new();
  int r = ARCHIVE_OK;
  switch (filter) {
    case WrittenFormat::gzip:
      r = archive_write_add_filter_gzip(a);
      break;
    case WrittenFormat::xz:
      r = archive_write_add_filter_xz(a);
      break;
    case WrittenFormat::bzip2:
      r = archive_write_add_filter_bzip2(a);
      break;
    default:
      break;
  }
  switch (format) {
    case WrittenFormat::zip:
      r = archive_write_set_format_zip(a);
      break;
    case WrittenFormat::sevenZip:
      r = archive_write_set_format_7zip(a);
      break;
    case WrittenFormat::gzip:
      r = archive_write_add_filter_gzip(a);
      break;
    case WrittenFormat::xz:
      r = archive_write_add_filter_xz(a);
      break;
    case WrittenFormat::bzip2:
      r = archive_write_add_filter_bzip2(a);
      break;
    case WrittenFormat::ustar:
      r = archive_write_set_format_ustar(a);
      break;
    case WrittenFormat::gnutar:
      r = archive_write_set_format_gnutar(a);
      break;
    case WrittenFormat::pax:
      r = archive_write_set_format_pax(a);
      break;
    case WrittenFormat::v7tar:
      r = archive_write_set_format_v7tar(a);
      break;
    case WrittenFormat::cpio:
      r = archive_write_set_format_cpio(a);
      break;
    case WrittenFormat::cpioNewc:
      r = archive_write_set_format_cpio_newc(a);
      break;
    case WrittenFormat::cpioBinary:
      r = archive_write_set_format_cpio_bin(a);
      break;
    case WrittenFormat::ar:
      r = archive_write_set_format_ar_svr4(a);
      break;
    case WrittenFormat::none:
      break;
  }
  const bool stream = format == WrittenFormat::gzip || format == WrittenFormat::xz ||
                      format == WrittenFormat::bzip2;
  if (r == ARCHIVE_OK && stream) r = archive_write_set_format_raw(a);
  if (r == ARCHIVE_OK && passphrase != nullptr) {
    r = archive_write_set_options(a, "zip:encryption=zipcrypt");
    if (r == ARCHIVE_OK) r = archive_write_set_passphrase(a, passphrase);
  }
  // Whole blocks are not padded: the archive ends where its data ends.
  if (r == ARCHIVE_OK) r = archive_write_set_bytes_in_last_block(a, 1);
  std::string out;
  const auto append = [](archive*, void* self, const void* data, std::size_t n) -> la_ssize_t {
    static_cast<std::string*>(self)->append(static_cast<const char*>(data), n);
    return static_cast<la_ssize_t>(n);
  };
  if (r == ARCHIVE_OK) r = archive_write_open(a, &out, nullptr, append, nullptr);
  for (const WrittenEntry& e : entries) {
    if (r != ARCHIVE_OK) break;
    archive_entry* const entry = archive_entry_new();
    archive_entry_set_pathname(entry, e.path.c_str());
    archive_entry_set_filetype(entry, e.type);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_mtime(entry, 1700000000, 0);
    if (e.type == AE_IFLNK) archive_entry_set_symlink(entry, e.content.c_str());
    if (e.type == AE_IFREG)
      archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
    r = archive_write_header(a, entry);
    if (r == ARCHIVE_OK && e.type == AE_IFREG && !e.content.empty() &&
        archive_write_data(a, e.content.data(), e.content.size()) < 0) {
      r = ARCHIVE_FATAL;
    }
    archive_entry_free(entry);
    if (stream) break;
  }
  const char* const reason = archive_error_string(a);
  const std::string error = reason != nullptr ? reason : "no reason given";
  if (archive_write_close(a) != ARCHIVE_OK && r == ARCHIVE_OK) r = ARCHIVE_FATAL;
  archive_write_free(a);
  if (r != ARCHIVE_OK) throw std::runtime_error("cannot write the archive: " + error);
  return out;
}

// The xz stream `xz` (one block, LZMA2, as writeArchive makes it) with its dictionary size made
// `dictionaryCode` (LZMA2's code: 2^(n/2 + 12) bytes for even n, 3 * 2^((n - 1)/2 + 11) for odd
// n), and the block header's CRC32 made right again: the stream asks its decoder for that much
// memory. The block header follows the 12-byte stream header: its size / 4 - 1, the flags
// (the number of filters - 1, whether the compressed and the uncompressed size follow), those
// sizes as variable-length numbers, then the filter's ID (0x21), the size of its properties (1)
// and the property byte, padding, and the CRC32 of all that.
inline std::string withXzDictionary(std::string xz, unsigned char dictionaryCode) {
  constexpr std::size_t blockHeader = 12;
  const auto byte = [&](std::size_t at) { return static_cast<unsigned char>(xz.at(at)); };
  const std::size_t headerSize = (std::size_t{byte(blockHeader)} + 1) * 4;
  const unsigned flags = byte(blockHeader + 1);
  if ((flags & 0x03U) != 0) throw std::runtime_error("more than one filter");
  std::size_t at = blockHeader + 2;
  const auto skipNumber = [&] {
    while ((byte(at++) & 0x80U) != 0) {
    }
  };
  if ((flags & 0x40U) != 0) skipNumber();
  if ((flags & 0x80U) != 0) skipNumber();
  if (byte(at) != 0x21 || byte(at + 1) != 1) throw std::runtime_error("not LZMA2");
  xz[at + 2] = static_cast<char>(dictionaryCode);
  const std::size_t crcAt = blockHeader + headerSize - 4;
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(xz.data() + blockHeader),
                          static_cast<uInt>(headerSize - 4));
  for (std::size_t i = 0; i < 4; ++i) xz[crcAt + i] = static_cast<char>((crc >> (8 * i)) & 0xFFU);
  return xz;
}

}  // namespace hscompare::testing
