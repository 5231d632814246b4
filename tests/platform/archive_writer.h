// Archives made in memory with libarchive's writers, for the tests of the archive reader (in
// builds with archives).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace hscompare::testing {

enum class WrittenFormat { zip, sevenZip, gzip, xz, bzip2 };

struct WrittenEntry {
  std::string path;
  std::string content;
  unsigned type = AE_IFREG;  // AE_IFDIR, AE_IFLNK, ...
};

// The bytes of an archive of the entries (a compressed stream holds the first entry's content
// only). With a passphrase, the ZIP's members are encrypted.
inline std::string writeArchive(WrittenFormat format, const std::vector<WrittenEntry>& entries,
                                const char* passphrase = nullptr) {
  archive* const a = archive_write_new();
  int r = ARCHIVE_OK;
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
  }
  const bool stream = format != WrittenFormat::zip && format != WrittenFormat::sevenZip;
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

}  // namespace hscompare::testing
