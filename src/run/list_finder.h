// The nodelists found under the PATHs of a trend run: files named, directories walked (their
// links to directories not followed) and archives opened to their members, and archives inside
// those in turn (archive/archive_walk.h). A file or member is a nodelist when its first lines
// say so (scan/nodelist_header.h); what isn't one is skipped, except a file named as a PATH.
//
// The work comes in units, one per file found, which may be walked on several threads at once
// (through one FileSystem that keeps no state between opens): findListFiles lists them,
// walkListFile walks one of them and hands each nodelist and each failure to a visitor.
#pragma once

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "common/nodelist_row.h"
#include "common/run_error.h"
#include "platform/file_system.h"

namespace hscompare {

// One file to walk: a PATH given, or a file found under a directory given.
struct ListFile {
  // As the file system opens it, and as the rows and the reasons name it: the PATH as given,
  // then "/" and the names of the directories on the way and of the file.
  std::string whereFound;
  // The file is a PATH given: when it holds no nodelist (no list, no failure), that is a
  // failure of its own. Files under a directory that hold none are skipped.
  bool named = false;
  // The PATH could not be walked (it does not exist, a directory can't be listed): the failure
  // walkListFile hands on, in this file's place.
  std::optional<RunError> failure;
};

// The files under the PATHs, in where-found byte order (std::string's order). A directory is
// walked to every depth; its links to directories, FIFOs, devices and sockets are left out.
// Never raises RunError or SystemFailure: a directory that can't be listed is a ListFile with its
// failure, in a nodelist's words.
std::vector<ListFile> findListFiles(FileSystem& files, std::span<const std::string> paths);

// A nodelist found: where, what its header says, and its bytes from the first one (the header
// line again).
struct FoundList {
  const std::string& whereFound;  // "yearly.zip/NODELIST.Z62/NODELIST.362"
  const NodelistHeader& header;
  InputFile& content;  // valid during ListVisitor::list only
};

class ListVisitor {
 public:
  virtual ~ListVisitor() = default;
  // A nodelist: the visitor scans `found.content` and then closes it (close() reads what the
  // scan left, past a byte 26, for the check sums at the end of a member, and raises a failure
  // they find). A RunError or SystemFailure raised out of the call is handed to failure()
  // under the same where-found name, after it: keep what the scan found only when list() returns.
  virtual void list(const FoundList& found) = 0;
  // A failure, with the reason the single run gives for a nodelist: a file that can't be opened
  // or read, a damaged or refused archive or member, a named file that holds no nodelist.
  virtual void failure(const std::string& whereFound, const RunError& error) = 0;
};

// Walks one file of findListFiles: its nodelists and its failures in the order they are met
// (members in the order of their archive). Never raises RunError or
// SystemFailure. Safe to call on several
// threads at once, each with its own visitor.
void walkListFile(FileSystem& files, const ListFile& file, ListVisitor& visitor);

// What makes two nodelists the same list, found twice (NODELIST.362 and inside NODELIST.Z62):
// the header's date and check value (as a number: "02616" is "2616").
struct ListKey {
  std::chrono::year_month_day date;
  std::string checkValue;  // without leading zeros
  friend bool operator==(const ListKey&, const ListKey&) = default;
  friend bool operator<(const ListKey& a, const ListKey& b) {
    return std::tie(a.date, a.checkValue) < std::tie(b.date, b.checkValue);
  }
};
ListKey listKey(const NodelistHeader& header);

// The order of the rows: by date, then by where found (byte order).
bool rowBefore(const NodelistRow& a, const NodelistRow& b);

// The rows in their order, each list found twice kept once: the first in where-found byte order.
std::vector<NodelistRow> orderedRows(std::vector<NodelistRow> rows);

}  // namespace hscompare
