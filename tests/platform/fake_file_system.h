// An in-memory file system for tests. Faults are injected by countdown: skip the first N
// matching operations, then fail the next M (or every one after) with a chosen error number.
// A fault matches the operations on files of a role (Fault) or on the file of a name, whatever
// it is opened as (NamedFault).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/file_system.h"

namespace hscompare::testing {

// The operation as the fake's log and the tests name it: "open", "read", "write", "close".
const char* fileOpName(FileOp op);

class FakeFileSystem : public FileSystem {
 public:
  static constexpr const char* standardInputName = "(standard input)";
  static constexpr const char* standardOutputName = "(standard output)";

  struct Fault {
    FileRole role;
    FileOp op;
    int skip = 0;   // matching operations that succeed first
    int times = 1;  // how many fail after them; -1 for all
    int errorNumber = err::deviceIo;
  };

  // The calls of `op` on the file called `name` (for a replacement, the file it replaces) are
  // counted from 0 over the whole run, opens for reading and for writing alike.
  struct NamedFault {
    std::string name;
    FileOp op;
    int skip = 0;   // matching calls that succeed first
    int times = 1;  // how many fail after them; -1 for all
    int errorNumber = err::deviceIo;
  };

  // Contents of the files, by name. A replacement (replace()) is written to a temporary file of
  // its own, named like ".hscompare-1.tmp", which its close() renames over the file it replaces
  // and which goes when the replacement is abandoned.
  std::map<std::string, std::string> files;
  // Names that exist but may not be written (opening them for writing fails with 75).
  std::set<std::string> readOnly;
  // Names that are directories (opening them for reading or writing fails with 75). A name
  // with a '/' lies in the directory before its last '/', which must be one of them (or the
  // open fails with 76).
  std::set<std::string> directories;
  // Links to directories, by name, with the directory each leads to: kindOf follows them,
  // listDirectory lists them as FileKind::directoryLink and lists through them too.
  std::map<std::string, std::string> directoryLinks;
  // Names that are no regular file (a FIFO, a device): openRead reads them as their content,
  // openRegularFileForReading refuses them with 75.
  std::set<std::string> notRegular;
  // When set, the total bytes that writes may add before the disk is full (61).
  std::optional<std::size_t> diskCapacity;
  // How many bytes of its text a write that an injected fault fails has put in the file before
  // it fails, as a write that the system stops midway has (at most all but the last).
  std::size_t failedWriteTakes = 0;
  // Size of the pieces read() hands out at most (to exercise block boundaries).
  std::size_t maxReadChunk = 1 << 20;
  // Names that another run holds (lockHistory): a hold on them is waited for in vain (no time
  // passes here, and nobody lets go meanwhile) and refused.
  std::set<std::string> heldElsewhere;
  // A file system that keeps no holds: lockHistory holds nothing.
  bool refusesLocks = false;

  void addFault(Fault fault) { faults_.push_back(fault); }
  void addFault(NamedFault fault) { namedFaults_.push_back(std::move(fault)); }
  // How many injected faults have failed an operation so far.
  [[nodiscard]] int faultsFired() const { return fired_; }
  // How many calls of the operation the file of that name has had (opens that failed included).
  [[nodiscard]] int calls(const std::string& name, FileOp op) const;

  // Every operation, in order, e.g. "open nodelist NAME", "write report", "close historyOut".
  [[nodiscard]] const std::vector<std::string>& log() const { return log_; }
  // How many times a file of that role was opened (successfully or not).
  [[nodiscard]] int opens(FileRole role) const;
  // Files that are open right now.
  [[nodiscard]] int openFiles() const { return openCount_; }
  // Names held by locks of this file system right now.
  [[nodiscard]] const std::set<std::string>& heldHere() const { return heldHere_; }

  // The file system knows no roles; the fake gives each call the role of the file the run opens
  // with it, for its log and its faults: openRead and openStandardInput the nodelist,
  // openRegularFileForReading historyIn, replace historyOut, create and openStandardOutput the
  // report. Its failures have no words: the run shows them by number and location.
  std::unique_ptr<InputFile> openRead(const std::string& name) override;
  // Logged "open historyIn NAME".
  std::unique_ptr<InputFile> openRegularFileForReading(const std::string& name) override;
  std::unique_ptr<OutputFile> create(const std::string& name, const KeptInput* keep) override;
  std::unique_ptr<OutputFile> replace(const std::string& name, const KeptInput* keep) override;
  // Standard input reads files[standardInputName]; standard output appends to
  // files[standardOutputName], as a real stream takes a second write after the first.
  // Names are the same file when they are equal once leading "./" are taken off.
  bool sameFile(const std::string& a, const std::string& b) override;
  // An existing file is known by its name under sameFile's rule; standard input by its name
  // here. A FIFO or a device (notRegular) read gives no identity. Standard output never leads
  // to a file here, so openStandardOutput() refuses nothing.
  std::optional<FileIdentity> identityOf(const std::string& name) override;
  // An existing file that nobody holds is held, and logged "lock NAME" and "unlock NAME"; one
  // held (here or elsewhere) logs "fail lock NAME" and is refused.
  std::unique_ptr<FileLock> lockHistory(const std::string& name,
                                        std::chrono::milliseconds wait) override;
  // Files, directories and links of the maps above; a name under a link is one under the
  // directory it leads to. Logged "list NAME"; a directory not there fails with 53, one
  // faulted (NamedFault, FileOp::open) with its error number.
  FileKind kindOf(const std::string& name) override;
  std::vector<DirectoryEntry> listDirectory(const std::string& name) override;
  std::unique_ptr<InputFile> openStandardInput() override;
  std::unique_ptr<OutputFile> openStandardOutput(const KeptInput* keep) override;

  // Used by the fake files.
  // Raises the injected fault, if one is due for the operation on the file of that role and name.
  void check(FileRole role, const std::string& name, FileOp op);
  void note(const std::string& entry) { log_.push_back(entry); }
  std::size_t used_ = 0;
  int openCount_ = 0;
  std::set<std::string> heldHere_;
  int temporaries_ = 0;  // temporary files made so far, for their names

 private:
  void checkDirectoryOf(const std::string& name) const;
  std::unique_ptr<InputFile> openForReading(const std::string& name, FileRole role,
                                            bool regularOnly);
  std::unique_ptr<OutputFile> openForWriting(const std::string& name, FileRole role,
                                             const KeptInput* keep, bool replacing);
  std::map<std::string, std::uint64_t> identities_;  // by name without leading "./"
  std::vector<Fault> faults_;
  std::vector<NamedFault> namedFaults_;
  std::map<std::pair<int, int>, int> calls_;
  std::map<std::pair<std::string, int>, int> namedCalls_;
  int fired_ = 0;
  std::vector<std::string> log_;
};

const char* roleName(FileRole role);

}  // namespace hscompare::testing
