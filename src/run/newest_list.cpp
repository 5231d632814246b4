#include "run/newest_list.h"

#include <memory>
#include <optional>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_reader.h"
#include "common/reason_text.h"
#include "scan/nodelist_header.h"

namespace hscompare {
namespace {

// The first bytes of a file, up to `length`.
std::string firstBytes(InputFile& file, std::size_t length) {
  std::string head(length, '\0');
  std::size_t got = 0;
  while (got < head.size()) {
    const std::size_t n = file.read(std::span<char>(head.data() + got, head.size() - got));
    if (n == 0) break;
    got += n;
  }
  head.resize(got);
  return head;
}

struct Candidate {
  std::chrono::year_month_day date;
  bool archive = false;
  std::string name;  // in the directory
};

// The list's header date and whether it comes in an archive; nothing when the file is no list,
// or an archive the run would not read one from.
std::optional<Candidate> candidateOf(FileSystem& files, const std::string& path,
                                     const std::string& entry) {
  try {
    std::string head = firstBytes(*files.openRead(path), archiveHeadLength);
    const bool archive = recogniseArchive(head) != ArchiveFormat::none;
    if (archive) {
      // The member the run reads, chosen as it chooses it; read no further than its header.
      const std::unique_ptr<InputFile> member = openNodelistContent(files.openRead(path), path);
      head = firstBytes(*member, nodelistHeadLength);
    }
    const std::optional<NodelistHeader> header =
        readNodelistHeader(std::string_view(head).substr(0, nodelistHeadLength));
    if (!header) return std::nullopt;
    return Candidate{header->date, archive, entry};
  } catch (const RunError&) {
    return std::nullopt;
  } catch (const SystemFailure&) {
    return std::nullopt;
  }
}

// Whether `a` is to be taken over `b`: a later date, then a plain file, then the name first in
// byte order.
bool preferred(const Candidate& a, const Candidate& b) {
  if (a.date != b.date) return a.date > b.date;
  if (a.archive != b.archive) return !a.archive;
  return a.name < b.name;
}

}  // namespace

std::string newestListIn(FileSystem& files, const std::string& directory) {
  const bool separated = directory.ends_with('/') || directory.ends_with('\\');
  const std::string prefix = separated ? directory : directory + "/";
  std::optional<Candidate> newest;
  const std::vector<DirectoryEntry> entries =
      onFile(FileRole::nodelist, [&] { return files.listDirectory(directory); });
  for (const DirectoryEntry& entry : entries) {
    if (entry.kind != FileKind::regularFile) continue;
    const std::optional<Candidate> candidate = candidateOf(files, prefix + entry.name, entry.name);
    if (candidate && (!newest || preferred(*candidate, *newest))) newest = candidate;
  }
  if (!newest) {
    raiseRunError(err::fileNotFound, Location::nodelistOpen,
                  "the directory " + quotedName(directory) +
                      " holds no nodelist: none of its files begins with a nodelist's header "
                      "line, nor does the nodelist in any of its archives");
  }
  return prefix + newest->name;
}

}  // namespace hscompare
