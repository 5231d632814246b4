/*
 * Finds the files under the PATHs, walks each one for nodelists, and puts the resulting rows in
 * order without doubles. findListFiles only collects names, and a directory it can't list becomes
 * an entry carrying its failure. walkListFile takes one such entry, opens it and lets walkArchive
 * feed a ListSorter, which passes lists and failures to the visitor. The sorter's counts then
 * decide whether a named file held nothing. orderedRows works on the finished rows, whatever order
 * they arrive in.
 */
#include "run/list_finder.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>

#include "archive/archive_walk.h"
#include "common/reason_text.h"
#include "scan/nodelist_header.h"

namespace hscompare {
namespace {

// The name of an entry of the directory `directory` as given.
std::string joined(const std::string& directory, const std::string& entry) {
  // Avoids a doubled separator: "lists/" and "lists" both give "lists/NODELIST.362".
  if (directory.ends_with('/') || directory.ends_with('\\')) return directory + entry;
  return directory + "/" + entry;
}

void walkDirectory(FileSystem& files, const std::string& directory, std::vector<ListFile>& found) {
  std::vector<DirectoryEntry> entries;
  try {
    entries = files.listDirectory(directory);
  } catch (const SystemFailure& failure) {
    // The failure takes the directory's place in the result, so the rest of the walk goes on and
    // walkListFile reports it later.
    found.push_back({directory, false, fileRunError(FileRole::nodelist, failure.failure())});
    return;
  }
  for (const DirectoryEntry& entry : entries) {
    const std::string name = joined(directory, entry.name);
    if (entry.kind == FileKind::regularFile) {
      found.push_back({name, false, std::nullopt});
    } else if (entry.kind == FileKind::directory) {
      walkDirectory(files, name, found);
    }  // a link to a directory is not followed; FIFOs, devices and sockets hold no list
  }
}

// The member walk's findings, sorted: the nodelists to the visitor, the rest skipped.
class ListSorter final : public MemberVisitor {
 public:
  // Both arguments are kept as references and must outlive the sorter.
  ListSorter(const ListFile& file, ListVisitor& visitor) : file_(file), visitor_(visitor) {}

  void file(const std::string& whereFound, std::string_view head, InputFile& content,
            bool member) override {
    const std::optional<NodelistHeader> header =
        readNodelistHeader(head.substr(0, std::min(head.size(), nodelistHeadLength)));
    if (!header) {
      // Only a PATH that is itself the file is refused here. A member of a named archive is passed
      // over, since another member may be a list; walkListFile speaks up when none was.
      if (file_.named && !member) {
        raiseRunError(err::osOther, Location::nodelistOpen,
                      quotedName(whereFound) +
                          " is no nodelist: it does not begin with a nodelist's header line "
                          "(\";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number "
                          "362 : 21696\"), or it is a nodediff");
      }
      return;
    }
    // Counted before the visitor is called, so a list whose scan fails still counts as found and
    // the file is not also said to hold none.
    ++lists_;
    visitor_.list(FoundList{whereFound, *header, content});
  }

  void failure(const std::string& whereFound, const RunError& error) override {
    ++failures_;
    visitor_.failure(whereFound, error);
  }

  [[nodiscard]] bool foundNothing() const { return lists_ == 0 && failures_ == 0; }

 private:
  const ListFile& file_;
  ListVisitor& visitor_;
  int lists_ = 0;
  int failures_ = 0;
};

}  // namespace

std::vector<ListFile> findListFiles(FileSystem& files, std::span<const std::string> paths) {
  std::vector<ListFile> found;
  for (const std::string& path : paths) {
    // A PATH that is no directory is opened as a file, which says why it can't be.
    if (files.kindOf(path) == FileKind::directory) {
      walkDirectory(files, path, found);
    } else {
      found.push_back({path, true, std::nullopt});
    }
  }
  // Sorting after all PATHs are walked makes the order independent of how the PATHs or the
  // directory entries were given.
  std::stable_sort(found.begin(), found.end(), [](const ListFile& a, const ListFile& b) {
    return a.whereFound < b.whereFound;
  });
  return found;
}

void walkListFile(FileSystem& files, const ListFile& file, ListVisitor& visitor) {
  if (file.failure) {
    visitor.failure(file.whereFound, *file.failure);
    return;
  }
  std::unique_ptr<InputFile> opened;
  try {
    opened = files.openRead(file.whereFound);
  } catch (const SystemFailure& failure) {
    visitor.failure(file.whereFound, fileRunError(FileRole::nodelist, failure.failure()));
    return;
  }
  ListSorter sorter(file, visitor);
  walkArchive(std::move(opened), file.whereFound, sorter);
  // A failure already reported counts as a finding, so a damaged archive gets its own reason and
  // not this one as well.
  if (file.named && sorter.foundNothing()) {
    visitor.failure(file.whereFound,
                    RunError(err::osOther, Location::nodelistOpen,
                             quotedName(file.whereFound) +
                                 " holds no nodelist: none of its files begins with a "
                                 "nodelist's header line"));
  }
}

ListKey listKey(const NodelistHeader& header) {
  const std::size_t digit = header.checkValue.find_first_not_of('0');
  // A value of zeros only, such as "00000", has no other digit to start from and becomes "0", as
  // does an empty one.
  return {header.date, digit == std::string::npos ? "0" : header.checkValue.substr(digit)};
}

bool rowBefore(const NodelistRow& a, const NodelistRow& b) {
  if (a.header.date != b.header.date) return a.header.date < b.header.date;
  return a.whereFound < b.whereFound;
}

std::vector<NodelistRow> orderedRows(std::vector<NodelistRow> rows) {
  // The first sort decides which double survives, because the loop keeps the first row of each
  // key. With "NODELIST.362" and "NODELIST.Z62/NODELIST.362", '3' sorts before 'Z', so the plain
  // file's row stays.
  std::stable_sort(rows.begin(), rows.end(), [](const NodelistRow& a, const NodelistRow& b) {
    return a.whereFound < b.whereFound;
  });
  std::set<ListKey> seen;
  std::vector<NodelistRow> kept;
  kept.reserve(rows.size());
  for (NodelistRow& row : rows) {
    // insert returns false in `second` for a key already seen. The key is a copy made before the
    // row is moved from.
    if (seen.insert(listKey(row.header)).second) kept.push_back(std::move(row));
  }
  // Dates come in only now; sorting by them earlier would not change which double is kept, as
  // doubles share their date.
  std::stable_sort(kept.begin(), kept.end(), rowBefore);
  return kept;
}

}  // namespace hscompare
