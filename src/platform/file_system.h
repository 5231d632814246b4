// The file system as the run sees it: sequential reads, sequential writes, close.
// Abstract so that tests can substitute an in-memory file system that fails on demand.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/file_failure.h"
#include "common/run_error.h"

namespace hscompare {

// The name that standard input and output go by: on a command line, and in the reasons of their
// failures.
inline constexpr std::string_view standardStreamName = "-";

// A failed operation on a file, raised by every file system and by its files: what the system
// said (common/file_failure.h's FileFailure), without a word of which file it is to the run. The
// code that knows (the run for the nodelist, the history's and the report's writers) makes it
// that file's RunError with fileRunError.
class SystemFailure : public std::exception {
 public:
  explicit SystemFailure(FileFailure failure) : failure_(std::move(failure)) {}
  // The operation failed on the file `name` for the system's reason `why`.
  SystemFailure(FileOp op, int errorNumber, std::string name, std::string why,
                std::string hint = {})
      : failure_{FileFailure::Kind::system, op, errorNumber, std::move(name), std::move(why),
                 std::move(hint),           {}} {}

  [[nodiscard]] const FileFailure& failure() const { return failure_; }
  [[nodiscard]] const char* what() const noexcept override { return failure_.why.c_str(); }

 private:
  FileFailure failure_;
};

// Does `step`, an operation on a file that is `role` to the run, and raises a SystemFailure of it
// as that file's RunError (fileRunError): how the code that knows the file (the nodelist's, the
// history's, the report's) puts the file system's failures in its words.
template <typename Step>
decltype(auto) onFile(FileRole role, Step&& step) {
  try {
    return std::forward<Step>(step)();
  } catch (const SystemFailure& failure) {
    throw fileRunError(role, failure.failure());
  }
}

// Refuses a name no system can take whole before it is opened: an empty one (err::badFileName,
// FileFailure::Kind::emptyName) and one with a NUL byte, which cut there would name another file
// (err::osOther).
void checkFileName(const std::string& name);

// What the system knows an existing file by, whatever name, link or hard link leads to it: on
// POSIX systems its device and inode, on Windows its volume and file index.
struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A file that a run reads and that none of its writes may take the place of (the nodelist): known
// by the identity it had when it was opened, so that a name, a link, /dev/stdin or standard
// output that leads to it is known too, and shown in a refusal by the name the run gave it.
struct KeptInput {
  FileIdentity identity;
  std::string name;
};

// An input file seen in place in memory, a window at a time, instead of read into a buffer:
// the bytes are not copied. Valid while its file is open.
class FileWindows {
 public:
  virtual ~FileWindows() = default;
  // The size of the file when the windows were made; nothing after it is shown.
  [[nodiscard]] virtual std::uint64_t size() const = 0;
  // The bytes [offset, offset + length) of the file, fewer at its end, until the next call. They
  // may be written: the change stays in memory and never reaches the file (a later window over
  // the same bytes may show it). A failure raises SystemFailure.
  virtual std::span<char> window(std::uint64_t offset, std::size_t length) = 0;
  // Raises SystemFailure (a read failure) when bytes of the current window could not be had from
  // the file, which happens when the file is cut short while we look at it. Such bytes read as 0.
  virtual void check() = 0;
};

class InputFile {
 public:
  virtual ~InputFile() = default;  // closes quietly when still open
  // Reads up to buffer.size() bytes; returns 0 only at the physical end of the file.
  // A failure raises SystemFailure.
  virtual std::size_t read(std::span<char> buffer) = 0;
  // Closes the file; a failure raises SystemFailure. Further calls do nothing.
  virtual void close() = 0;
  // The file as windows in memory of up to longestWindow bytes each, when the system can show
  // it so (a regular file that is not empty, on a system that maps files, with the memory to
  // map such a window); nullptr when it must be read, which needs none of that memory. Once
  // windows are taken, the file is not read().
  virtual std::unique_ptr<FileWindows> windows(std::size_t /*longestWindow*/) { return nullptr; }
  // The identity of the regular file it reads, as it was when the file was opened; none for
  // anything else (a pipe, a terminal, a device), which holds no data a write could destroy (a
  // terminal is often standard input and output at once).
  [[nodiscard]] virtual std::optional<FileIdentity> identity() const { return std::nullopt; }
};

class OutputFile {
 public:
  // A file that is destroyed without close() is closed quietly; a replacing file (see
  // FileSystem::replace) is then discarded, leaving the file it would replace as it was.
  virtual ~OutputFile() = default;
  // Writes all of text, at once; a short write raises SystemFailure with err::diskFull.
  virtual void write(std::string_view text) = 0;
  // Closes the file (and, for a replacing file, puts it in place); a failure raises
  // SystemFailure (FileFailure::Kind::placing when the new file can't take the old one's name,
  // rewritingInPlace when the old file can't be opened to be rewritten in place).
  virtual void close() = 0;
};

// A run's hold on its history file, which other runs sharing the file wait for; it goes when
// the lock is destroyed.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// How long a run waits for the hold another run keeps on its history.
inline constexpr std::chrono::milliseconds historyLockWait{std::chrono::seconds(30)};

// The reason of a history whose hold was not had in time: "another run has held it locked for
// 30 seconds".
std::string lockWaitReason(std::chrono::milliseconds wait);

// What a name leads to, as a directory's listing tells it. A symbolic link to a regular file
// counts as one; a link to a directory (or a Windows junction) is told apart, so that a walk
// through the directories need not follow it.
enum class FileKind { regularFile, directory, directoryLink, other, missing };

// One entry of a directory: its own name (no path) and what it is.
struct DirectoryEntry {
  std::string name;
  FileKind kind = FileKind::other;
  friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

// Opening, creating and replacing files, with no notion of what a file is to the run: every
// failure raises SystemFailure, which the caller puts in the words of its file. Opening keeps
// nothing in the file system: files may be opened and read in several threads at once.
class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens an existing file for reading, whatever kind of file it is (a FIFO is waited on). An
  // empty name fails with err::badFileName (checkFileName).
  //
  // A file is opened as the bytes it holds: the nodelist inside an archive is unwrapped above,
  // by archive/archive_reader.h, whatever file system opened it.
  virtual std::unique_ptr<InputFile> openRead(const std::string& name) = 0;
  // Opens an existing file for reading only when it is a regular file, and without waiting: a
  // FIFO, a device, a socket or a directory fails with err::pathFileAccess (a FIFO would wait
  // for a writer for ever). The history is read so.
  //
  // This open, create and replace follow a symbolic link that lies in a shared directory
  // (sticky and writable by all), anywhere on the path, only when it belongs to the directory's
  // owner or to the user the program runs as; another one fails with err::pathFileAccess. A FIFO
  // or a regular file in a shared directory that belongs to neither is not opened for writing
  // (create, replace), and fails the same way, without waiting; it may still be read here.
  virtual std::unique_ptr<InputFile> openRegularFileForReading(const std::string& name) = 0;
  // Creates the file, or truncates an existing one, for writing. An empty name fails with
  // err::badFileName. When the name leads to the file `keep` (not null), the file is refused
  // (FileFailure::Kind::keptInput, err::pathFileAccess) before anything is cut or made; so is it
  // by replace() and, for standard output, by openStandardOutput().
  virtual std::unique_ptr<OutputFile> create(const std::string& name, const KeptInput* keep) = 0;
  // Starts a replacement of the file: the data goes to a new file beside it, which close()
  // renames over the old one. Until then the old file stays as it was, also when the
  // replacement fails or is abandoned. An existing file that may not be written, or that is
  // not a regular file, fails here with err::pathFileAccess. As an exception, when the
  // directory refuses the new file or its rename for lack of permission but the existing file
  // may be written, close() rewrites that file in place: the new content over the old from its
  // first byte, synced, then the file cut to its length (it is never empty).
  virtual std::unique_ptr<OutputFile> replace(const std::string& name, const KeptInput* keep) = 0;
  // True when the two names lead to one file: an existing file by its identity (a link, a hard
  // link or "./name" lead to the same one), a name that does not exist yet by the identity of
  // its directory and its own name. False when either is empty or the system can't tell.
  [[nodiscard]] virtual bool sameFile(const std::string& a, const std::string& b) = 0;
  // The identity of the existing file the name leads to, links followed; none when it leads
  // nowhere (an empty name included) or the system can't tell.
  [[nodiscard]] virtual std::optional<FileIdentity> identityOf(const std::string& name) = 0;
  // Takes the exclusive hold on the history file `name` that the runs sharing it take in turn,
  // from before its read until after its replacement, and keeps it until the lock is destroyed,
  // whatever descriptors of the file are opened, closed or renamed over it meanwhile. A hold
  // that another run keeps is waited for up to `wait`; after that the history can't be written:
  // err::pathFileAccess, an open that failed for lockWaitReason. When the name
  // leads to another file once the hold is had (another run put its record in place by rename
  // meanwhile), the file it now leads to is held instead. Nothing is held (nullptr), and the
  // run goes on without, when there is no such file yet, when it can't be opened (its read and
  // its replacement say why), and on a file system that keeps no such holds.
  virtual std::unique_ptr<FileLock> lockHistory(const std::string& name,
                                                std::chrono::milliseconds wait) = 0;
  // What the name leads to, links followed: regularFile, directory, other (a FIFO, a device,
  // a link that leads nowhere, a file the system won't say about) or missing. Never
  // directoryLink. Never fails.
  [[nodiscard]] virtual FileKind kindOf(const std::string& name) = 0;
  // The entries of the directory, "." and ".." left out, in no particular order. A failure
  // (no such directory, no permission, an empty name) raises SystemFailure (FileOp::open, or
  // FileOp::read for a listing cut short).
  virtual std::vector<DirectoryEntry> listDirectory(const std::string& name) = 0;
  // The process's standard input, read from where it stands, and its standard output, written
  // where it stands (refused when it leads to `keep`, not null). Closing either leaves the
  // stream itself open. Their failures name the file standardStreamName.
  virtual std::unique_ptr<InputFile> openStandardInput() = 0;
  virtual std::unique_ptr<OutputFile> openStandardOutput(const KeptInput* keep) = 0;
};

}  // namespace hscompare
