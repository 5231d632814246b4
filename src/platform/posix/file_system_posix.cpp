// Files on a POSIX system. Names are used exactly as given: no case folding, no device names.
#include <acl/libacl.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/acl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <vector>

#include "common/reason_text.h"
#include "platform/platform.h"
#include "platform/posix/directory_posix.h"
#include "platform/posix/signals_posix.h"
#include "platform/posix/system_error_posix.h"

namespace hscompare {
namespace {

using posix::fileErrorNumber;
using posix::fileErrorNumberForPath;
using posix::systemReason;

constexpr int openFlags = O_CLOEXEC | O_NOCTTY;

int openRetrying(const std::string& name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | openFlags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Raises the failure of an operation on the named file, for the reason `why`.
[[noreturn]] void raiseFailure(int errorNumber, FileOp op, const std::string& name, std::string why,
                               std::string hint = {}) {
  throw SystemFailure(op, errorNumber, name, std::move(why), std::move(hint));
}

// Raises the failure of an operation on the named file for the system's reason errnoValue.
[[noreturn]] void raiseSystemError(int errnoValue, FileOp op, const std::string& name) {
  raiseFailure(fileErrorNumber(errnoValue), op, name, systemReason(errnoValue));
}

// Raises the failure to open (or, when `creating`, to create) the named file.
[[noreturn]] void raiseOpenError(int errnoValue, const std::string& name, bool creating) {
  raiseFailure(fileErrorNumberForPath(errnoValue, name, creating), FileOp::open, name,
               systemReason(errnoValue), posix::openFailureHint(errnoValue, name, creating));
}

// Raises the refusal to write `name`, which leads to the file that must be kept.
[[noreturn]] void raiseKeptInput(const std::string& name, const KeptInput& keep) {
  throw SystemFailure(FileFailure{
      FileFailure::Kind::keptInput, FileOp::open, err::pathFileAccess, name, {}, {}, keep.name});
}

// Closes a descriptor; returns 0 or the errno of the failure. EINTR counts as closed: on the
// systems we run on the descriptor is gone either way.
int closeDescriptor(int fd) {
  if (::close(fd) == 0 || errno == EINTR) return 0;
  return errno;
}

// Puts the file's data on the disk; 0 or -1 with errno.
int syncData(int fd) {
  int result;
  do {
    result = ::fdatasync(fd);
  } while (result != 0 && errno == EINTR);
  return result;
}

// The mapped window that a thread looks at in place, if any. A bus error inside it means the
// file was cut short under us: the rest of the window is then replaced by zero bytes and the
// fault noted for FileWindows::check(). The system sends a bus error to the thread whose access
// faulted, and the handler looks at that thread's window alone: a file cut short under one scan
// fails that scan, whatever the other threads look at. A thread shows one file in windows at a
// time, and looks at the windows itself. The handler reaches this thread's record without
// allocating anything: the thread has written to it before any window is mapped.
struct GuardedWindow {
  std::atomic<char*> begin{nullptr};  // page-aligned; nullptr while nothing is mapped
  std::atomic<char*> end{nullptr};    // past the last page
  std::atomic<bool> faulted{false};
  std::size_t pageSize = 4096;
  bool taken = false;  // by a PosixFileWindows of this thread
};
constinit thread_local GuardedWindow threadWindow;

// The bus error action is the process's own: ours is in place while any thread holds a window
// guard, and the action from before is put back when the last one lets go.
struct BusErrorAction {
  std::mutex mutex;
  unsigned holders = 0;
  struct sigaction previous {};  // the bus error action before ours
};
BusErrorAction busErrorAction;

extern "C" void onBusError(int, siginfo_t* info, void*) {
  GuardedWindow& guarded = threadWindow;
  char* const at = static_cast<char*>(info->si_addr);
  char* const begin = guarded.begin.load();
  char* const end = guarded.end.load();
  if (begin != nullptr && at >= begin && at < end) {
    char* const from =
        begin + static_cast<std::size_t>(at - begin) / guarded.pageSize * guarded.pageSize;
    if (::mmap(from, static_cast<std::size_t>(end - from), PROT_READ | PROT_WRITE,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      guarded.faulted.store(true);
      return;  // the access is made again and finds zero bytes
    }
  }
  // Not a fault of ours: it takes its course as if we had never been asked. The access is made
  // again and faults under the previous action.
  ::sigaction(SIGBUS, &busErrorAction.previous, nullptr);
}

// Puts our bus error action in place for one more holder; false when the system refuses.
bool holdBusErrorAction() {
  const std::lock_guard<std::mutex> lock(busErrorAction.mutex);
  if (busErrorAction.holders == 0) {
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &busErrorAction.previous) != 0) return false;
  }
  ++busErrorAction.holders;
  return true;
}

// One holder less; the last puts the action from before back.
void releaseBusErrorAction() {
  const std::lock_guard<std::mutex> lock(busErrorAction.mutex);
  if (--busErrorAction.holders == 0) ::sigaction(SIGBUS, &busErrorAction.previous, nullptr);
}

class PosixFileWindows final : public FileWindows {
 public:
  PosixFileWindows(int fd, std::uint64_t size, std::string name)
      : fd_(fd), size_(size), name_(std::move(name)) {}
  ~PosixFileWindows() override {
    unmap();
    if (guarded_ == nullptr) return;
    guarded_->faulted.store(false);
    guarded_->taken = false;
    releaseBusErrorAction();
  }
  PosixFileWindows(const PosixFileWindows&) = delete;
  PosixFileWindows& operator=(const PosixFileWindows&) = delete;

  // Takes this thread's guard and puts our bus error action in place; false when another file
  // of this thread holds the guard.
  bool guard() {
    GuardedWindow& guarded = threadWindow;
    if (guarded.taken) return false;
    const long page = ::sysconf(_SC_PAGESIZE);
    guarded.pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
    guarded.faulted.store(false);
    if (!holdBusErrorAction()) return false;
    guarded.taken = true;
    guarded_ = &guarded;
    return true;
  }

  [[nodiscard]] std::uint64_t size() const override { return size_; }

  // Takes the mapping of the file's first `bytes` as the current window (the one that showed
  // that the file maps), after guard().
  void adopt(void* mapped, std::size_t bytes) {
    mapped_ = static_cast<char*>(mapped);
    mappedFrom_ = 0;
    guardMapping(bytes);
  }

  // A window that lies inside the mapped one is shown from it (the look at the file's first
  // bytes, then the scan's first window); any other is mapped in its place.
  std::span<char> window(std::uint64_t offset, std::size_t length) override {
    offset = std::min(offset, size_);
    const std::uint64_t last = offset + std::min<std::uint64_t>(length, size_ - offset);
    if (mapped_ != nullptr && offset >= mappedFrom_ && last <= mappedFrom_ + mappedBytes_ &&
        last > offset) {
      return {mapped_ + (offset - mappedFrom_), static_cast<std::size_t>(last - offset)};
    }
    unmap();
    if (last == offset) return {};
    const std::size_t pageSize = guarded_->pageSize;
    const std::uint64_t from = offset - offset % pageSize;
    const auto bytes = static_cast<std::size_t>(last - from);
    void* const p =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd_, static_cast<off_t>(from));
    if (p == MAP_FAILED) raiseSystemError(errno, FileOp::read, name_);
    mapped_ = static_cast<char*>(p);
    mappedFrom_ = from;
    guardMapping(bytes);
    return {mapped_ + (offset - from), static_cast<std::size_t>(last - offset)};
  }

  void check() override {
    if (guarded_->faulted.exchange(false)) {
      unmap();  // the next window is mapped afresh, from the file as it is now
      raiseFailure(fileErrorNumber(EIO), FileOp::read, name_,
                   "the file was cut short while it was read");
    }
  }

 private:
  // Puts the guard on the `bytes` mapped at mapped_.
  void guardMapping(std::size_t bytes) {
    mappedBytes_ = bytes;
    const std::size_t pageSize = guarded_->pageSize;
    const std::size_t pages = (bytes + pageSize - 1) / pageSize;
    guarded_->end.store(mapped_ + pages * pageSize);
    guarded_->begin.store(mapped_);
  }

  void unmap() {
    if (mapped_ == nullptr) return;
    guarded_->begin.store(nullptr);
    ::munmap(mapped_, mappedBytes_);
    mapped_ = nullptr;
  }

  int fd_;
  std::uint64_t size_;
  std::string name_;
  GuardedWindow* guarded_ = nullptr;  // the guard of the thread that took the windows
  char* mapped_ = nullptr;
  std::uint64_t mappedFrom_ = 0;  // the offset in the file of the mapping's first byte
  std::size_t mappedBytes_ = 0;
};

// The identity of an open file by its device and inode.
FileIdentity identityOfNode(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The identity an InputFile gives: a regular file's, none for anything else.
std::optional<FileIdentity> inputIdentity(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return identityOfNode(st);
}

// Whether the file open as `fd` is the file that must be kept.
bool isKept(int fd, const KeptInput* keep) {
  struct stat st {};
  return keep != nullptr && ::fstat(fd, &st) == 0 && identityOfNode(st) == keep->identity;
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, std::string name, std::optional<FileIdentity> identity = std::nullopt)
      : fd_(fd), name_(std::move(name)), identity_(identity) {}
  ~PosixInputFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  PosixInputFile(const PosixInputFile&) = delete;
  PosixInputFile& operator=(const PosixInputFile&) = delete;

  std::size_t read(std::span<char> buffer) override {
    if (buffer.empty()) return 0;
    for (;;) {
      const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) raiseSystemError(errno, FileOp::read, name_);
    }
  }

  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (const int e = closeDescriptor(fd); e != 0) raiseSystemError(e, FileOp::close, name_);
  }

  // A regular file that is not empty and that the system agrees to map, a longest window at a
  // time. Some file systems show regular files that can't be mapped; and a limit on the
  // address space (ulimit -v) can leave room for reading in blocks but not for a window. The
  // windows show the file from its start, so a file read from before (standard input, say) is
  // read on.
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        ::lseek(fd_, 0, SEEK_CUR) != 0) {
      return nullptr;
    }
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto size = static_cast<std::uint64_t>(st.st_size);
    // A window starts on a page boundary: up to a page more than asked for.
    const auto probeBytes = static_cast<std::size_t>(std::min<std::uint64_t>(
        size, longestWindow + static_cast<std::size_t>(page > 0 ? page : 4096)));
    void* const probe = ::mmap(nullptr, probeBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd_, 0);
    if (probe == MAP_FAILED) return nullptr;
    auto windows =
        std::make_unique<PosixFileWindows>(fd_, static_cast<std::uint64_t>(st.st_size), name_);
    if (!windows->guard()) {
      ::munmap(probe, probeBytes);
      return nullptr;
    }
    windows->adopt(probe, probeBytes);  // the first window: a small file needs no other
    return windows;
  }

  [[nodiscard]] std::optional<FileIdentity> identity() const override { return identity_; }

 private:
  int fd_;
  std::string name_;
  std::optional<FileIdentity> identity_;
};

[[noreturn]] void raiseNotAFile(const std::string& name, const struct stat& st) {
  raiseFailure(err::pathFileAccess, FileOp::open, name,
               S_ISDIR(st.st_mode) ? systemReason(EISDIR)
                                   : "it is not a regular file (a FIFO, a device or a socket)");
}

// The exception for a directory that refuses the temporary file or its rename: the existing
// file `target` is rewritten where it is. Opened without creating or truncating it, the new
// content goes over the old from its first byte in one write, is synced, and only then is the
// file cut to its length, so that it is never empty. `noFollow` when a shared directory lies on
// the way (the file must still be the one we looked at).
void rewriteInPlace(const std::string& target, bool noFollow, std::string_view data,
                    const std::string& name) {
  const int fd = openRetrying(target, O_WRONLY | O_NONBLOCK | (noFollow ? O_NOFOLLOW : 0));
  if (fd < 0) {
    const int e = errno;
    throw SystemFailure(
        FileFailure{FileFailure::Kind::rewritingInPlace,
                    FileOp::close,
                    e == ELOOP ? err::pathFileAccess : fileErrorNumberForPath(e, target, false),
                    target,
                    systemReason(e),
                    {},
                    {}});
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    raiseNotAFile(target, st);
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n =
        ::pwrite(fd, data.data() + done, data.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int e = n < 0 ? errno : ENOSPC;
      ::close(fd);
      raiseSystemError(e, FileOp::write, name);
    }
    done += static_cast<std::size_t>(n);
  }
  int e = 0;
  if (syncData(fd) != 0) {
    e = errno;
  } else {
    int cut;
    do {
      cut = ::ftruncate(fd, static_cast<off_t>(data.size()));
    } while (cut != 0 && errno == EINTR);
    if (cut != 0) e = errno;
  }
  if (const int closed = closeDescriptor(fd); e == 0) e = closed;
  if (e != 0) raiseSystemError(e, FileOp::close, name);
}

// A replacement where no temporary file can be made: what is written is kept, and close()
// rewrites the existing file in place with it.
class PosixInPlaceFile final : public OutputFile {
 public:
  PosixInPlaceFile(std::string name, std::string target, bool noFollow)
      : name_(std::move(name)), target_(std::move(target)), noFollow_(noFollow) {}

  void write(std::string_view text) override { data_.append(text); }

  void close() override {
    if (closed_) return;
    closed_ = true;
    rewriteInPlace(target_, noFollow_, data_, name_);
  }

 private:
  std::string name_;
  std::string target_;
  bool noFollow_;
  std::string data_;
  bool closed_ = false;
};

// Whether a failure to make or rename the temporary file leaves the in-place rewrite: the
// directory refuses it for lack of permission.
bool refusedByDirectory(int errnoValue) {
  return errnoValue == EACCES || errnoValue == EPERM;
}

// A file being written, under the name the operator knows it by. When `temporary` is set, the
// data goes to that file and close() renames it to `target`; until then (and whenever that
// fails) the target stays as it was. With `inPlaceAllowed`, a rename the directory refuses
// (EACCES, EPERM) rewrites the existing target in place instead (rewriteInPlace).
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string name, std::string temporary = {}, std::string target = {},
                  bool inPlaceAllowed = false, bool noFollow = false)
      : fd_(fd),
        name_(std::move(name)),
        temporary_(std::move(temporary)),
        target_(std::move(target)),
        inPlaceAllowed_(inPlaceAllowed),
        noFollow_(noFollow) {}
  // A file written over what it held, from its first byte: the old bytes past the new ones
  // are cut off when the file is closed (by close(), or here after a failure), so that the file
  // then holds what was written and nothing else.
  static std::unique_ptr<PosixOutputFile> over(int fd, std::string name, std::uint64_t oldSize) {
    auto file = std::make_unique<PosixOutputFile>(fd, std::move(name));
    file->oldSize_ = oldSize;
    return file;
  }
  ~PosixOutputFile() override {
    if (fd_ >= 0) {
      cutOldTail(fd_);
      ::close(fd_);
    }
    discardTemporary();
  }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void write(std::string_view text) override {
    if (inPlaceAllowed_) written_.append(text);  // a history record: a few hundred bytes
    while (!text.empty()) {
      const ssize_t n = ::write(fd_, text.data(), text.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        raiseSystemError(errno, FileOp::write, name_);
      }
      if (n == 0) {  // the device takes nothing more
        raiseFailure(err::diskFull, FileOp::write, name_, systemReason(ENOSPC));
      }
      text.remove_prefix(static_cast<std::size_t>(n));
      writtenBytes_ += static_cast<std::uint64_t>(n);
    }
    // A replacement's data sets off for the disk now, while the run goes on (the report is
    // written in between), so that the sync at the close has less to wait for.
    if (!temporary_.empty()) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  void close() override {
    if (fd_ < 0) return;
    const int fd = fd_;
    fd_ = -1;
    if (const int e = cutOldTail(fd); e != 0) {
      ::close(fd);
      raiseSystemError(e, FileOp::close, name_);
    }
    // A replacement's data is on the disk before its name is: after a crash the file holds the
    // old content or the new, never nothing.
    if (!temporary_.empty() && syncData(fd) != 0) {
      const int e = errno;
      ::close(fd);
      discardTemporary();
      raiseSystemError(e, FileOp::close, name_);
    }
    if (const int e = closeDescriptor(fd); e != 0) {
      discardTemporary();
      raiseSystemError(e, FileOp::close, name_);
    }
    if (!temporary_.empty()) {
      int renamed;
      int e = 0;
      {
        // The name is the target's once renamed: a signal must not remove it then.
        const posix::ExitSignalBlock block;
        renamed = ::rename(temporary_.c_str(), target_.c_str());
        if (renamed == 0) {
          posix::forgetTemporaryFile(temporary_);
        } else {
          e = errno;
        }
      }
      if (renamed != 0) {
        discardTemporary();
        if (inPlaceAllowed_ && refusedByDirectory(e)) {
          rewriteInPlace(target_, noFollow_, written_, name_);
          return;
        }
        throw SystemFailure(FileFailure{FileFailure::Kind::placing,
                                        FileOp::close,
                                        fileErrorNumberForPath(e, target_, true),
                                        target_,
                                        systemReason(e),
                                        {},
                                        {}});
      }
      temporary_.clear();
    }
  }

 private:
  // Cuts off the old bytes past those written, if any; 0 or the errno of the failure.
  int cutOldTail(int fd) {
    if (oldSize_ <= writtenBytes_) return 0;
    oldSize_ = 0;
    int cut;
    do {
      cut = ::ftruncate(fd, static_cast<off_t>(writtenBytes_));
    } while (cut != 0 && errno == EINTR);
    return cut == 0 ? 0 : errno;
  }

  void discardTemporary() {
    if (!temporary_.empty()) {
      const posix::ExitSignalBlock block;
      ::unlink(temporary_.c_str());
      posix::forgetTemporaryFile(temporary_);
      temporary_.clear();
    }
  }

  int fd_;
  std::string name_;
  std::string temporary_;
  std::string target_;
  bool inPlaceAllowed_;
  bool noFollow_;
  std::string written_;
  std::uint64_t writtenBytes_ = 0;
  std::uint64_t oldSize_ = 0;  // of a file written over, until its old tail is cut off
};

// Where a name leads in the end, link by link.
struct Destination {
  std::string path;       // the name that holds the data, or would hold it
  bool exists = false;    // path names something (not a link)
  struct stat st {};      // its status, when it exists
  bool shared = false;    // a shared directory lies on the way: open `path` itself, not following
  bool inShared = false;  // `path` lies in a shared directory itself,
  uid_t sharedOwner = 0;  // which belongs to this user
};

// True for a directory that anyone may write into and only owners may delete from (sticky and
// writable by all: /tmp, a shared spool); `owner` receives its owner.
bool isSharedDirectory(const struct stat& st, uid_t& owner) {
  if (!S_ISDIR(st.st_mode)) return false;
  owner = st.st_uid;
  return (st.st_mode & S_ISVTX) != 0 && (st.st_mode & S_IWOTH) != 0;
}

bool isSharedDirectory(const std::string& directory, uid_t& owner) {
  struct stat st {};
  return ::stat(directory.c_str(), &st) == 0 && isSharedDirectory(st, owner);
}

[[noreturn]] void raiseRefusedLink(const std::string& link) {
  raiseFailure(err::pathFileAccess, FileOp::open, link,
               "it is a link in a shared directory (" + quotedName(posix::directoryOf(link)) +
                   ", sticky and writable by all) that belongs to another user, and such a "
                   "link is not followed");
}

// Whether a FIFO or a regular file in a shared directory belongs to someone who could have put it
// there to catch what we write: neither we nor the directory's owner. Such a file is not opened
// for writing, as the kernel refuses it with fs.protected_fifos and fs.protected_regular, whatever
// the system's own setting: a FIFO would hold the run until someone reads the report, and a file
// of theirs would hand them what we write.
bool plantedByAnotherUser(const struct stat& st, bool inShared, uid_t sharedOwner) {
  return inShared && (S_ISFIFO(st.st_mode) || S_ISREG(st.st_mode)) && st.st_uid != ::geteuid() &&
         st.st_uid != sharedOwner;
}

[[noreturn]] void raisePlantedFile(const std::string& path, const struct stat& st) {
  raiseFailure(err::pathFileAccess, FileOp::open, path,
               std::string("it is ") + (S_ISFIFO(st.st_mode) ? "a FIFO" : "a file") +
                   " in a shared directory ('" + posix::directoryOf(path) +
                   "', sticky and writable by all) that belongs to another user, and such a "
                   "file is not written");
}

// Refuses to write the file the destination names when another user may have planted it.
void refusePlantedFile(const Destination& to) {
  if (to.exists && plantedByAnotherUser(to.st, to.inShared, to.sharedOwner)) {
    raisePlantedFile(to.path, to.st);
  }
}

// Reads the text of the symbolic link `path` into `link`, however long; false with errno when
// the system can't.
bool readLink(const std::string& path, std::string& link) {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) < buffer.size()) {
      link.assign(buffer.data(), static_cast<std::size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// Where the link `path` that reads `link` leads: a relative link counts from the link's directory.
std::string linkTarget(const std::string& path, const std::string& link) {
  const std::string directory = posix::directoryOf(path);
  return link.front() == '/' || directory == "." ? link : directory + "/" + link;
}

// Opens where a name leads: the name itself as the system follows it, or, when a shared
// directory lies on the way, the end of the links without following a link there (one planted
// since we looked is refused). -1 with errno on failure.
int openDestination(const std::string& name, const Destination& to, int flags, mode_t mode = 0) {
  return to.shared ? openRetrying(to.path, flags | O_NOFOLLOW, mode)
                   : openRetrying(name, flags, mode);
}

// Raises the failure of openDestination.
[[noreturn]] void raiseDestinationError(int errnoValue, const std::string& name,
                                        const Destination& to, bool creating) {
  if (to.shared && errnoValue == ELOOP) raiseRefusedLink(to.path);
  raiseOpenError(errnoValue, name, creating);
}

// Opens the file `to` names in a shared directory for writing, made when it is missing, and not
// cut (the caller cuts it once it knows it may): a FIFO or a file another user planted since we
// looked is refused before a byte of it changes, and a FIFO without a reader does not hold the
// run. A FIFO of our own, or of the directory's owner, still waits for its reader, as
// anywhere else. -1 with errno on a failure of the system.
int openInSharedDirectory(const Destination& to) {
  int fd = openRetrying(to.path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW, 0666);
  if (fd < 0 && errno == ENXIO) {  // a FIFO that nobody reads yet
    struct stat st {};
    if (::lstat(to.path.c_str(), &st) == 0 && plantedByAnotherUser(st, true, to.sharedOwner)) {
      raisePlantedFile(to.path, st);
    }
    errno = ENXIO;
    if (!S_ISFIFO(st.st_mode)) return -1;
    return openRetrying(to.path, O_WRONLY | O_NOFOLLOW);
  }
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  if (plantedByAnotherUser(st, true, to.sharedOwner)) {
    ::close(fd);
    raisePlantedFile(to.path, st);
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return fd;
}

// The parts of a path between its slashes, last part first; "a//b/" has the parts "b" and "a".
std::vector<std::string> partsBackwards(const std::string& path) {
  std::vector<std::string> parts;
  std::string::size_type end = path.size();
  while (end > 0) {
    const std::string::size_type slash = path.rfind('/', end - 1);
    const std::string::size_type begin = slash == std::string::npos ? 0 : slash + 1;
    if (end > begin) parts.push_back(path.substr(begin, end - begin));
    if (slash == std::string::npos) break;
    end = slash;
  }
  return parts;
}

// `part` in the directory `walked` ("" for the current directory).
std::string joined(const std::string& walked, const std::string& part) {
  if (walked.empty()) return part;
  return walked.back() == '/' ? walked + part : walked + "/" + part;
}

// Follows symbolic links from `name` to the name that holds the data in the end, part by part,
// so that every link on the way is met: one that names a directory on the path as well as one at
// its end. In a shared directory a link is followed only when it belongs to the directory's
// owner or to the user the program runs as, as the kernel does with fs.protected_symlinks,
// whatever the system's own setting: another user's link planted there would send our reads and
// writes to a file of their choosing. A refused link fails like a refused open
// (err::pathFileAccess). Without a link on the way the name stays as it was given.
Destination followLinks(const std::string& name, bool creating) {
  Destination to;
  std::vector<std::string> ahead = partsBackwards(name);  // next part at the back
  std::string walked = name.front() == '/' ? "/" : "";    // resolved so far: no link in it
  // What lstat said of `walked` when it was reached, a part that is no link: what stat would say.
  struct stat walkedStat {};
  bool walkedLooked = false;
  bool linkMet = false;
  int links = 0;
  // The whole name as resolved so far: what is walked, then what lies ahead.
  const auto sofar = [&](const std::string& current) {
    std::string path = current;
    for (auto part = ahead.rbegin(); part != ahead.rend(); ++part) path = joined(path, *part);
    return path;
  };
  while (!ahead.empty()) {
    const std::string part = std::move(ahead.back());
    ahead.pop_back();
    const std::string path = joined(walked, part);
    uid_t owner = 0;
    const bool shared = walkedLooked ? isSharedDirectory(walkedStat, owner)
                                     : isSharedDirectory(walked.empty() ? "." : walked, owner);
    to.shared = to.shared || shared;
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
      const int e = errno;
      if (e != ENOENT) raiseOpenError(e, linkMet ? sofar(path) : name, creating);
      // Nothing of that name: a missing directory shows when the file is opened or made.
      to.exists = false;
      to.inShared = ahead.empty() && shared;  // where the file would be made
      to.sharedOwner = owner;
      walked = sofar(path);
      ahead.clear();
      break;
    }
    if (!S_ISLNK(st.st_mode)) {
      walked = path;
      walkedStat = st;
      walkedLooked = true;
      to.exists = true;
      to.st = st;
      to.inShared = shared;
      to.sharedOwner = owner;
      continue;
    }
    if (shared && st.st_uid != ::geteuid() && st.st_uid != owner) raiseRefusedLink(path);
    if (++links > 40) raiseFailure(err::osOther, FileOp::open, name, systemReason(ELOOP));
    std::string link;
    if (!readLink(path, link)) raiseSystemError(errno, FileOp::open, path);
    if (link.empty()) raiseFailure(err::osOther, FileOp::open, path, "an empty link");
    linkMet = true;
    if (link.front() == '/') walked = "/";
    walkedLooked = false;
    std::vector<std::string> inLink = partsBackwards(link);
    ahead.insert(ahead.end(), inLink.begin(), inLink.end());
  }
  if (linkMet) {
    to.path = walked;
    return to;
  }
  // The name as given, looked at once more as a whole: a slash at its end means a directory.
  to.path = name;
  if (::lstat(name.c_str(), &to.st) != 0) {
    const int e = errno;
    if (e != ENOENT) raiseOpenError(e, name, creating);
    to.exists = false;
    return to;
  }
  to.exists = true;
  return to;
}

// A name for a new file in `directory` that nothing else uses at the moment of asking.
std::string temporaryName(const std::string& directory) {
  static std::atomic<unsigned> counter{0};
  const auto now =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
  const unsigned long long mix = (now * 0x9E3779B97F4A7C15ULL) ^
                                 (static_cast<unsigned long long>(::getpid()) << 20) ^
                                 counter.fetch_add(1);
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%012llx", mix & 0xFFFFFFFFFFFFULL);
  return directory + "/.hscompare-" + suffix + ".tmp";
}

// Which file a name leads to: an existing one by device and inode, one that does not exist yet
// by the device and inode of the directory it would be made in, and its name there.
struct NameIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string name;  // of a file that does not exist yet
  friend bool operator==(const NameIdentity&, const NameIdentity&) = default;
};

// nullopt when the system can't tell (an empty name, a directory that can't be looked at).
std::optional<NameIdentity> nameIdentityOf(std::string path) {
  if (path.empty() || path.find('\0') != std::string::npos) return std::nullopt;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) return NameIdentity{true, st.st_dev, st.st_ino, {}};
  if (errno != ENOENT) return std::nullopt;
  // A link that leads nowhere yet: a file made through it lands where it points.
  for (int hop = 0; hop < 40 && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode); ++hop) {
    std::string link;
    if (!readLink(path, link) || link.empty()) return std::nullopt;
    path = linkTarget(path, link);
  }
  if (::stat(posix::directoryOf(path).c_str(), &st) != 0) return std::nullopt;
  return NameIdentity{false, st.st_dev, st.st_ino, posix::lastPart(path)};
}

// A file's access list (POSIX ACL), read from the old history for its replacement.
struct AccessListFree {
  void operator()(void* list) const { acl_free(list); }
};
using AccessList = std::unique_ptr<std::remove_pointer_t<acl_t>, AccessListFree>;

// Whether a failure of the access list's functions says that the file system keeps none.
bool keepsNoAccessLists(int errnoValue) {
  return errnoValue == ENOTSUP || errnoValue == EOPNOTSUPP || errnoValue == ENOSYS;
}

// The access list of the old file open as `fd`: null where the file system keeps none (its mode
// bits are then all there is). One that can't be read refuses the replacement
// (err::pathFileAccess), which could otherwise open the file to more users than before.
AccessList accessListOf(int fd, const std::string& target) {
  AccessList list(acl_get_fd(fd));
  if (!list && !keepsNoAccessLists(errno)) {
    raiseFailure(err::pathFileAccess, FileOp::open, target,
                 "its access list can't be read: " + systemReason(errno));
  }
  return list;
}

// Gives the replacement open as `fd` the old file's access list, named users and groups, mask
// and group entry as they were. A file system that keeps no lists takes the mode bits alone,
// which say it all for a list of no more than the owner, the group and the others; otherwise a
// list that can't be set refuses the replacement (err::pathFileAccess).
void keepAccessList(int fd, const AccessList& list, const std::string& target) {
  if (!list || acl_set_fd(fd, list.get()) == 0) return;
  const int e = errno;
  if (keepsNoAccessLists(e) && acl_equiv_mode(list.get(), nullptr) == 0) return;
  raiseFailure(err::pathFileAccess, FileOp::open, target,
               "its access list can't be given to the new file: " + systemReason(e));
}

// A run's hold on its history: an exclusive flock on a descriptor of its own. A flock belongs to
// the open file, not to the process, so closing other descriptors of the file (its read, its
// in-place rewrite) keeps it, as a record lock of fcntl would not; it goes with this descriptor.
class PosixFileLock final : public FileLock {
 public:
  explicit PosixFileLock(int fd) : fd_(fd) {}
  ~PosixFileLock() override { ::close(fd_); }
  PosixFileLock(const PosixFileLock&) = delete;
  PosixFileLock& operator=(const PosixFileLock&) = delete;

 private:
  int fd_;
};

// Where the history's name leads now, under the rule for links in shared directories; nullopt
// when it leads to no regular file (or to one that is refused: its read says why).
std::optional<Destination> historyDestination(const std::string& name) {
  try {
    Destination to = followLinks(name, false);
    if (to.exists && S_ISREG(to.st.st_mode)) return to;
  } catch (const SystemFailure&) {
  }
  return std::nullopt;
}

// A descriptor of the regular file the history's name leads to, to hold it by; -1 when there
// is none. A file that may be written but not read is held through a descriptor for writing.
int openToHold(const std::string& name) {
  const std::optional<Destination> to = historyDestination(name);
  if (!to) return -1;
  int fd = openDestination(name, *to, O_RDONLY | O_NONBLOCK);
  if (fd < 0 && errno == EACCES) fd = openDestination(name, *to, O_WRONLY | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Whether the history's name still leads to the file open as `fd`.
bool stillLeadsTo(const std::string& name, int fd) {
  const std::optional<Destination> to = historyDestination(name);
  struct stat held {};
  return to && ::fstat(fd, &held) == 0 && held.st_dev == to->st.st_dev &&
         held.st_ino == to->st.st_ino;
}

class PosixFileSystem final : public FileSystem {
 public:
  bool sameFile(const std::string& a, const std::string& b) override {
    const std::optional<NameIdentity> first = nameIdentityOf(a);
    return first && first == nameIdentityOf(b);
  }

  FileKind kindOf(const std::string& name) override { return posix::kindOf(name); }
  std::vector<DirectoryEntry> listDirectory(const std::string& name) override {
    return posix::listDirectory(name);
  }

  std::optional<FileIdentity> identityOf(const std::string& name) override {
    struct stat st {};
    if (name.empty() || name.find('\0') != std::string::npos || ::stat(name.c_str(), &st) != 0) {
      return std::nullopt;
    }
    return identityOfNode(st);
  }

  // Made before the run opens a file: a standard stream that is not open now is not one later,
  // when a file of the run may have taken its number.
  PosixFileSystem()
      : inputOpen_(::fcntl(STDIN_FILENO, F_GETFD) != -1),
        outputOpen_(::fcntl(STDOUT_FILENO, F_GETFD) != -1) {}

  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    checkFileName(name);
    const int fd = openRetrying(name, O_RDONLY);
    if (fd < 0) raiseOpenError(errno, name, false);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      raiseSystemError(e, FileOp::open, name);
    }
    if (S_ISDIR(st.st_mode)) {  // a directory of that name: access refused
      ::close(fd);
      raiseFailure(err::pathFileAccess, FileOp::open, name, systemReason(EISDIR));
    }
    return std::make_unique<PosixInputFile>(fd, name, inputIdentity(st));
  }

  std::unique_ptr<OutputFile> create(const std::string& name, const KeptInput* keep) override {
    checkFileName(name);
    const Destination to = followLinks(name, true);
    refusePlantedFile(to);
    // Opened without truncating: the file is cut only once it is known not to be the kept one
    // (/dev/stdin, /proc/self/fd/0 and the like lead to it under another name).
    const int fd = to.inShared ? openInSharedDirectory(to)
                               : openDestination(name, to, O_WRONLY | O_CREAT, 0666);
    if (fd < 0) raiseDestinationError(errno, name, to, true);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      raiseOpenError(e, name, true);
    }
    if (keep != nullptr && identityOfNode(st) == keep->identity) {
      ::close(fd);
      raiseKeptInput(name, *keep);
    }
    // An old file is written over and cut to its new length at the close, not emptied here:
    // on ext4 a file cut to nothing and written again is flushed to the disk when it is closed
    // (for programs that rewrite a file in place without syncing it), which would cost the run
    // more than all its other writes.
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
      return PosixOutputFile::over(fd, name, static_cast<std::uint64_t>(st.st_size));
    }
    return std::make_unique<PosixOutputFile>(fd, name);
  }

  std::unique_ptr<OutputFile> replace(const std::string& name, const KeptInput* keep) override {
    checkFileName(name);
    const Destination to = followLinks(name, true);
    const std::string& target = to.path;
    const struct stat& st = to.st;
    const bool exists = to.exists;
    refusePlantedFile(to);
    AccessList access;
    if (exists) {
      // The kept file is never replaced, under whatever name.
      if (keep != nullptr && identityOfNode(st) == keep->identity) {
        raiseKeptInput(name, *keep);
      }
      // Only a regular file is replaced: a FIFO or a device is no place for a record.
      if (!S_ISREG(st.st_mode)) raiseNotAFile(target, st);
      // Refuse a file that may not be written now, before anything is made.
      const int probe = openDestination(target, to, O_WRONLY | O_NONBLOCK);
      if (probe < 0) raiseDestinationError(errno, target, to, false);
      try {
        access = accessListOf(probe, target);
      } catch (const SystemFailure&) {
        ::close(probe);
        throw;
      }
      ::close(probe);
    }

    const std::string directory = posix::directoryOf(target);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
      temporary = temporaryName(directory);
      int e = 0;
      {
        // From its creation on, a run-ending signal removes the file before the run ends.
        const posix::ExitSignalBlock block;
        fd = openRetrying(temporary, O_WRONLY | O_CREAT | O_EXCL, 0666);  // umask applies
        if (fd >= 0) {
          posix::noteTemporaryFile(temporary);
        } else {
          e = errno;
        }
      }
      if (fd < 0 && exists && refusedByDirectory(e)) {
        // The existing file was found writable above: it is rewritten in place on close.
        return std::make_unique<PosixInPlaceFile>(name, target, to.shared);
      }
      if (fd < 0 && (e != EEXIST || attempt == 100)) {
        std::string hint = posix::openFailureHint(e, target, true);
        if (hint.empty() && (e == EACCES || e == EPERM || e == EROFS)) {
          hint = "the directory " + quotedName(directory) + " takes no new file";
        }
        raiseFailure(fileErrorNumberForPath(e, target, true), FileOp::open, target, systemReason(e),
                     hint);
      }
    }
    auto file = std::make_unique<PosixOutputFile>(fd, name, temporary, target, exists, to.shared);
    if (exists) {
      // The replacement keeps the owner (where we may set it), the permission bits and the
      // access list. A failure drops the new file with `file`.
      struct stat mine {};
      if (::fstat(fd, &mine) == 0 && (mine.st_uid != st.st_uid || mine.st_gid != st.st_gid)) {
        [[maybe_unused]] const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
      }
      ::fchmod(fd, st.st_mode & 07777);
      keepAccessList(fd, access, target);
    }
    return file;
  }

  std::unique_ptr<FileLock> lockHistory(const std::string& name,
                                        std::chrono::milliseconds wait) override {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + wait;
    std::chrono::milliseconds pause{1};
    // Each turn holds the file the name leads to; a turn ends early when another run renamed a
    // new file into its place while we waited for the old one.
    for (int turn = 0; turn < 1000; ++turn) {
      const int fd = openToHold(name);
      if (fd < 0) return nullptr;
      for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) break;
        const int e = errno;
        if (e == EINTR) continue;
        if (e != EWOULDBLOCK) {  // ENOLCK, EOPNOTSUPP, ...: this file system keeps no holds
          ::close(fd);
          return nullptr;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
          ::close(fd);
          raiseFailure(err::pathFileAccess, FileOp::open, name, lockWaitReason(wait));
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
      }
      if (stillLeadsTo(name, fd)) return std::make_unique<PosixFileLock>(fd);
      ::close(fd);
    }
    return nullptr;
  }

  std::unique_ptr<InputFile> openStandardInput() override {
    const int fd = duplicate(STDIN_FILENO, inputOpen_);
    struct stat st {};
    if (::fstat(fd, &st) != 0) st = {};  // not known: nothing to keep safe
    return std::make_unique<PosixInputFile>(fd, std::string(standardStreamName), inputIdentity(st));
  }

  std::unique_ptr<OutputFile> openStandardOutput(const KeptInput* keep) override {
    const int fd = duplicate(STDOUT_FILENO, outputOpen_);
    auto file = std::make_unique<PosixOutputFile>(fd, std::string(standardStreamName));
    if (isKept(fd, keep)) raiseKeptInput(std::string(standardStreamName), *keep);
    return file;
  }

 private:
  // A descriptor of our own for a standard stream, so that closing the file leaves it open.
  static int duplicate(int fd, bool wasOpen) {
    if (!wasOpen) raiseSystemError(EBADF, FileOp::open, std::string(standardStreamName));
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (copy < 0) raiseSystemError(errno, FileOp::open, std::string(standardStreamName));
    return copy;
  }

  // Only a regular file, opened without waiting (a FIFO would wait for a writer for ever); a
  // link is followed under the rule for shared directories.
  std::unique_ptr<InputFile> openRegularFileForReading(const std::string& name) override {
    checkFileName(name);
    const Destination to = followLinks(name, false);
    const int fd = openDestination(name, to, O_RDONLY | O_NONBLOCK);
    if (fd < 0) raiseDestinationError(errno, name, to, false);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int e = errno;
      ::close(fd);
      raiseSystemError(e, FileOp::open, name);
    }
    if (!S_ISREG(st.st_mode)) {
      ::close(fd);
      raiseNotAFile(name, st);
    }
    return std::make_unique<PosixInputFile>(fd, name, inputIdentity(st));
  }

  bool inputOpen_;
  bool outputOpen_;
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
  // A write past the file-size limit fails (EFBIG, a full disk) instead of ending the process.
  posix::ignoreFileSizeSignal();
  return std::make_unique<PosixFileSystem>();
}

}  // namespace hscompare
