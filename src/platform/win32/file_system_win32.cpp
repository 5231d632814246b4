// Files through the Windows API. Names are handed to the ANSI functions exactly as typed, so
// the bytes of a name are those of the system's ANSI code page; nothing is folded or checked.
#include "platform/file_system.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>

#include "common/reason_text.h"
#include "platform/platform.h"
#include "platform/win32/directory_win32.h"
#include "platform/win32/system_error_win32.h"
#include "platform/win32/temporary_file_win32.h"
#include "platform/win32/windows_api.h"

namespace hscompare {

namespace {

// Raises the failure of an operation on the named file, for the reason `why`.
[[noreturn]] void raiseFailure(int errorNumber, FileOp op, const std::string& name,
                               std::string why) {
  throw SystemFailure(op, errorNumber, name, std::move(why));
}

[[noreturn]] void raiseSystemError(DWORD code, FileOp op, const std::string& name) {
  raiseFailure(win32::fileErrorNumber(code), op, name, win32::systemReason(code));
}

[[noreturn]] void raiseLastError(FileOp op, const std::string& name) {
  raiseSystemError(GetLastError(), op, name);
}

// Raises the refusal to write `name`, which leads to the file that must be kept.
[[noreturn]] void raiseKeptInput(const std::string& name, const KeptInput& keep) {
  throw SystemFailure(FileFailure{
      FileFailure::Kind::keptInput, FileOp::open, err::pathFileAccess, name, {}, {}, keep.name});
}

// A file marked read-only may not be written by anyone. Windows refuses it on its own; the
// check is made here as well because not every system that runs Windows programs enforces the
// mark for a privileged user.
void refuseReadOnly(const std::string& name) {
  const DWORD attributes = GetFileAttributesA(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    raiseFailure(err::pathFileAccess, FileOp::open, name, "the file is read-only");
  }
}

// Reads and writes happen in pieces that a DWORD can count.
constexpr std::size_t maxPiece = 1U << 30;

// A file seen through a copy-on-write mapping, one view at a time: what is written to a view
// stays in memory. A file that has a mapping can't be cut short (SetEndOfFile refuses while the
// mapping exists), so no byte of a view goes missing and check() has nothing to raise.
class Win32FileWindows final : public FileWindows {
 public:
  Win32FileWindows(HANDLE mapping, std::uint64_t size, std::string name)
      : mapping_(mapping), size_(size), name_(std::move(name)) {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    granularity_ = system.dwAllocationGranularity > 0 ? system.dwAllocationGranularity : 65536;
  }
  ~Win32FileWindows() override {
    unmap();
    CloseHandle(mapping_);
  }
  Win32FileWindows(const Win32FileWindows&) = delete;
  Win32FileWindows& operator=(const Win32FileWindows&) = delete;

  [[nodiscard]] std::uint64_t size() const override { return size_; }

  std::span<char> window(std::uint64_t offset, std::size_t length) override {
    unmap();
    offset = std::min(offset, size_);
    const std::uint64_t last = offset + std::min<std::uint64_t>(length, size_ - offset);
    if (last == offset) return {};
    // A view begins on a boundary of the allocation granularity.
    const std::uint64_t from = offset - offset % granularity_;
    void* const view =
        MapViewOfFile(mapping_, FILE_MAP_COPY, static_cast<DWORD>(from >> 32),
                      static_cast<DWORD>(from & 0xFFFFFFFFU), static_cast<SIZE_T>(last - from));
    if (view == nullptr) raiseLastError(FileOp::read, name_);
    view_ = static_cast<char*>(view);
    return {view_ + (offset - from), static_cast<std::size_t>(last - offset)};
  }

  void check() override {}

 private:
  void unmap() {
    if (view_ == nullptr) return;
    UnmapViewOfFile(view_);
    view_ = nullptr;
  }

  HANDLE mapping_;
  std::uint64_t size_;
  std::string name_;
  std::uint64_t granularity_ = 65536;
  char* view_ = nullptr;
};

// The identity of an open file on a disk; none for a pipe, a console or another device, which
// hold nothing a write could destroy.
std::optional<FileIdentity> identityOfHandle(HANDLE h) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(h) != FILE_TYPE_DISK || !GetFileInformationByHandle(h, &info)) {
    return std::nullopt;
  }
  return FileIdentity{info.dwVolumeSerialNumber,
                      (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

class Win32InputFile final : public InputFile {
 public:
  Win32InputFile(HANDLE handle, std::string name)
      : handle_(handle), name_(std::move(name)), identity_(identityOfHandle(handle)) {}
  [[nodiscard]] HANDLE handle() const { return handle_; }
  ~Win32InputFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  Win32InputFile(const Win32InputFile&) = delete;
  Win32InputFile& operator=(const Win32InputFile&) = delete;

  std::size_t read(std::span<char> buffer) override {
    if (buffer.empty()) return 0;
    DWORD got = 0;
    auto want = static_cast<DWORD>(buffer.size() < maxPiece ? buffer.size() : maxPiece);
    if (!ReadFile(handle_, buffer.data(), want, &got, nullptr)) {
      // A pipe whose writer has gone has simply ended.
      if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
      raiseLastError(FileOp::read, name_);
    }
    return got;
  }

  void close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    if (!CloseHandle(h)) raiseLastError(FileOp::close, name_);
  }

  // A file on a disk that is not empty, read from its start, and that the system agrees to map
  // with a first view of the longest window (a window starts up to the granularity earlier).
  // Anything else (a pipe, a console, a file read from before, such as standard input) is read.
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    LARGE_INTEGER size{};
    LARGE_INTEGER at{};
    if (handle_ == INVALID_HANDLE_VALUE || GetFileType(handle_) != FILE_TYPE_DISK ||
        !GetFileSizeEx(handle_, &size) || size.QuadPart <= 0 ||
        !SetFilePointerEx(handle_, LARGE_INTEGER{}, &at, FILE_CURRENT) || at.QuadPart != 0) {
      return nullptr;
    }
    HANDLE mapping = CreateFileMappingA(handle_, nullptr, PAGE_WRITECOPY, 0, 0, nullptr);
    if (mapping == nullptr) return nullptr;
    auto windows = std::make_unique<Win32FileWindows>(
        mapping, static_cast<std::uint64_t>(size.QuadPart), name_);
    const std::uint64_t probe = std::min<std::uint64_t>(static_cast<std::uint64_t>(size.QuadPart),
                                                        std::uint64_t{longestWindow} + 65536);
    if (void* view = MapViewOfFile(mapping, FILE_MAP_COPY, 0, 0, static_cast<SIZE_T>(probe))) {
      UnmapViewOfFile(view);
      return windows;
    }
    return nullptr;
  }

  [[nodiscard]] std::optional<FileIdentity> identity() const override { return identity_; }

 private:
  HANDLE handle_;
  std::string name_;
  std::optional<FileIdentity> identity_;  // taken when opened
};

// The full path of a name, as the system resolves it against the current directory; nullopt
// when it can't.
std::optional<std::string> fullPathOf(const std::string& name) {
  std::string full(MAX_PATH, '\0');
  DWORD n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n >= full.size()) {
    full.resize(n);
    n = GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  }
  if (n == 0 || n >= full.size()) return std::nullopt;
  full.resize(n);
  return full;
}

// A file being written. When it replaces another file, the data goes to `tempName_` and close()
// moves it over `targetName_`; a file that is never closed is deleted instead.
class Win32OutputFile final : public OutputFile {
 public:
  Win32OutputFile(HANDLE handle, std::string targetName, std::string tempName = {})
      : handle_(handle), targetName_(std::move(targetName)), tempName_(std::move(tempName)) {}
  ~Win32OutputFile() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    CloseHandle(handle_);
    discardTemporary();
  }
  Win32OutputFile(const Win32OutputFile&) = delete;
  Win32OutputFile& operator=(const Win32OutputFile&) = delete;

  void write(std::string_view text) override {
    while (!text.empty()) {
      auto want = static_cast<DWORD>(text.size() < maxPiece ? text.size() : maxPiece);
      DWORD put = 0;
      if (!WriteFile(handle_, text.data(), want, &put, nullptr)) {
        raiseLastError(FileOp::write, targetName_);
      }
      if (put < want) {
        raiseFailure(err::diskFull, FileOp::write, targetName_,
                     win32::systemReason(ERROR_DISK_FULL));
      }
      text.remove_prefix(put);
    }
  }

  void close() override {
    if (handle_ == INVALID_HANDLE_VALUE) return;
    HANDLE h = handle_;
    handle_ = INVALID_HANDLE_VALUE;
    // A replacement's data is on the disk before its name is: after a crash the file holds the
    // old content or the new, never nothing.
    if (!tempName_.empty() && !FlushFileBuffers(h)) {
      DWORD code = GetLastError();
      CloseHandle(h);
      discardTemporary();
      raiseSystemError(code, FileOp::close, targetName_);
    }
    if (!CloseHandle(h)) {
      DWORD code = GetLastError();
      discardTemporary();
      raiseSystemError(code, FileOp::close, targetName_);
    }
    if (tempName_.empty()) return;
    // ReplaceFile gives the new file the old one's security descriptor (its access list), its
    // attributes and its creation time; a file that is not there yet is simply moved in place.
    // Given full paths: Wine's ReplaceFile takes no relative names.
    const std::string target = fullPathOf(targetName_).value_or(targetName_);
    const std::string temporary = fullPathOf(tempName_).value_or(tempName_);
    if (ReplaceFileA(target.c_str(), temporary.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                     nullptr, nullptr)) {
      win32::forgetTemporaryFile(tempName_);
      return;
    }
    DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND &&
        GetFileAttributesA(targetName_.c_str()) == INVALID_FILE_ATTRIBUTES) {
      if (MoveFileExA(tempName_.c_str(), targetName_.c_str(), MOVEFILE_WRITE_THROUGH)) {
        win32::forgetTemporaryFile(tempName_);
        return;
      }
      code = GetLastError();
    }
    discardTemporary();
    throw SystemFailure(FileFailure{FileFailure::Kind::placing,
                                    FileOp::close,
                                    win32::fileErrorNumber(code),
                                    targetName_,
                                    win32::systemReason(code),
                                    {},
                                    {}});
  }

 private:
  void discardTemporary() {
    if (tempName_.empty()) return;
    DeleteFileA(tempName_.c_str());
    win32::forgetTemporaryFile(tempName_);
  }

  HANDLE handle_;
  std::string targetName_;
  std::string tempName_;
};

// The directory part of a name, with its separator ("" for a bare name, "C:" for "C:x").
std::string directoryOf(const std::string& name) {
  std::size_t cut = name.find_last_of("\\/:");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

// Which file a name leads to: an existing one by its volume and file index, one that does not
// exist yet by its full path, which Windows compares without regard to case.
struct NameIdentity {
  bool exists = false;
  DWORD volume = 0;
  DWORD indexHigh = 0;
  DWORD indexLow = 0;
  std::string fullPath;  // upper case, of a file that does not exist yet
  friend bool operator==(const NameIdentity&, const NameIdentity&) = default;
};

std::optional<NameIdentity> nameIdentityOf(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::nullopt;
  HANDLE h = CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h != INVALID_HANDLE_VALUE) {
    BY_HANDLE_FILE_INFORMATION info{};
    const BOOL known = GetFileInformationByHandle(h, &info);
    CloseHandle(h);
    if (!known) return std::nullopt;
    return NameIdentity{
        true, info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow, {}};
  }
  const DWORD code = GetLastError();
  if (code != ERROR_FILE_NOT_FOUND) return std::nullopt;
  std::string full(MAX_PATH, '\0');
  const DWORD n =
      GetFullPathNameA(name.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  if (n == 0 || n >= full.size()) return std::nullopt;
  full.resize(n);
  CharUpperBuffA(full.data(), n);
  return NameIdentity{false, 0, 0, 0, full};
}

// The histories this process holds, by the names of their mutexes: a mutex lets the thread that
// owns it take it again, so a second hold of this process is refused here.
std::set<std::string>& heldByThisProcess() {
  static std::set<std::string> held;
  return held;
}

// A run's hold on its history: a named mutex, owned while held. Its name is made from the
// file's full path, so every run that names the file, by whatever relative name, meets the same
// mutex; the system gives it up when its owner ends (an abandoned mutex is taken as let go).
class Win32FileLock final : public FileLock {
 public:
  Win32FileLock(HANDLE mutex, std::string key) : mutex_(mutex), key_(std::move(key)) {
    heldByThisProcess().insert(key_);
  }
  ~Win32FileLock() override {
    heldByThisProcess().erase(key_);
    ReleaseMutex(mutex_);
    CloseHandle(mutex_);
  }
  Win32FileLock(const Win32FileLock&) = delete;
  Win32FileLock& operator=(const Win32FileLock&) = delete;

 private:
  HANDLE mutex_;
  std::string key_;
};

// The name of the mutex that holds the file `name`: "Global\hscompare-history-" and the full
// path in capitals (Windows compares names so), its backslashes as slashes, since a mutex name
// takes none after its namespace; a path too long for a name gives its 64-bit FNV-1a hash.
// nullopt when the system can't give the full path.
std::optional<std::string> holdNameOf(const std::string& name) {
  std::optional<std::string> path = fullPathOf(name);
  if (!path) return std::nullopt;
  std::string& full = *path;
  CharUpperBuffA(full.data(), static_cast<DWORD>(full.size()));
  for (char& c : full) {
    if (c == '\\') c = '/';
  }
  const std::string prefix = "Global\\hscompare-history-";
  if (prefix.size() + full.size() >= MAX_PATH) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : full) {
      hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    full = hex;
  }
  return prefix + full;
}

class Win32FileSystem final : public FileSystem {
  // A handle for reading the existing file. A directory can't be opened this way (no backup
  // semantics): access is refused.
  static HANDLE openForReading(const std::string& name) {
    checkFileName(name);
    HANDLE h = CreateFileA(
        name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE) raiseLastError(FileOp::open, name);
    return h;
  }

 public:
  bool sameFile(const std::string& a, const std::string& b) override {
    const std::optional<NameIdentity> first = nameIdentityOf(a);
    return first && first == nameIdentityOf(b);
  }

  FileKind kindOf(const std::string& name) override { return win32::kindOf(name); }
  std::vector<DirectoryEntry> listDirectory(const std::string& name) override {
    return win32::listDirectory(name);
  }

  std::optional<FileIdentity> identityOf(const std::string& name) override {
    const std::optional<NameIdentity> it = nameIdentityOf(name);
    if (!it || !it->exists) return std::nullopt;
    return FileIdentity{it->volume, (std::uint64_t{it->indexHigh} << 32) | it->indexLow};
  }

  std::unique_ptr<InputFile> openRead(const std::string& name) override {
    return std::make_unique<Win32InputFile>(openForReading(name), name);
  }

  // Only a file on a disk: a named pipe, a console or another device is refused before anything
  // is read from it.
  std::unique_ptr<InputFile> openRegularFileForReading(const std::string& name) override {
    auto file = std::make_unique<Win32InputFile>(openForReading(name), name);
    if (GetFileType(file->handle()) != FILE_TYPE_DISK) {
      raiseFailure(err::pathFileAccess, FileOp::open, name,
                   "it is not a regular file (a pipe or a device)");
    }
    return file;
  }

  std::unique_ptr<OutputFile> create(const std::string& name, const KeptInput* keep) override {
    checkFileName(name);
    refuseKept(name, keep);
    refuseReadOnly(name);
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) raiseLastError(FileOp::open, name);
    return std::make_unique<Win32OutputFile>(h, name);
  }

  std::unique_ptr<OutputFile> replace(const std::string& name, const KeptInput* keep) override {
    checkFileName(name);
    // An existing file that may not be written (read-only, a directory, locked) is refused
    // now, before anything is written; a missing one is simply made by the rename.
    refuseKept(name, keep);
    refuseReadOnly(name);
    HANDLE probe = CreateFileA(name.c_str(), GENERIC_WRITE,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
      CloseHandle(probe);
    } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
      raiseLastError(FileOp::open, name);
    }

    const std::string dir = directoryOf(name);
    const std::string stem = dir + "~hs" + std::to_string(GetCurrentProcessId()) + "-";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp = stem + std::to_string(nextTemp_++) + ".tmp";
      // Shared for deleting, so that the console's control handler can remove it while it is
      // open (win32/temporary_file_win32.h).
      HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                             nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (h != INVALID_HANDLE_VALUE) {
        win32::noteTemporaryFile(temp);
        return std::make_unique<Win32OutputFile>(h, name, std::move(temp));
      }
      if (GetLastError() != ERROR_FILE_EXISTS) raiseLastError(FileOp::open, name);
    }
    raiseFailure(err::osOther, FileOp::open, name, "no new file could be made beside it");
  }

  std::unique_ptr<FileLock> lockHistory(const std::string& name,
                                        std::chrono::milliseconds wait) override {
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return nullptr;
    }
    const std::optional<std::string> key = holdNameOf(name);
    if (!key) return nullptr;
    const auto waitFor = static_cast<DWORD>(wait.count());
    if (heldByThisProcess().count(*key) != 0) {
      Sleep(waitFor);  // nobody else lets this process's hold go
      raiseFailure(err::pathFileAccess, FileOp::open, name, lockWaitReason(wait));
    }
    // Another user's mutex of that name may refuse us: then there is no hold to be had.
    HANDLE mutex = CreateMutexA(nullptr, FALSE, key->c_str());
    if (mutex == nullptr) return nullptr;
    const DWORD result = WaitForSingleObject(mutex, waitFor);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED) {
      return std::make_unique<Win32FileLock>(mutex, *key);
    }
    CloseHandle(mutex);
    if (result == WAIT_TIMEOUT) {
      raiseFailure(err::pathFileAccess, FileOp::open, name, lockWaitReason(wait));
    }
    return nullptr;
  }

  std::unique_ptr<InputFile> openStandardInput() override {
    HANDLE h = duplicate(STD_INPUT_HANDLE);
    return std::make_unique<Win32InputFile>(h, std::string(standardStreamName));
  }

  std::unique_ptr<OutputFile> openStandardOutput(const KeptInput* keep) override {
    HANDLE h = duplicate(STD_OUTPUT_HANDLE);
    auto file = std::make_unique<Win32OutputFile>(h, std::string(standardStreamName));
    if (keep != nullptr && identityOfHandle(h) == keep->identity) {
      raiseKeptInput(std::string(standardStreamName), *keep);
    }
    return file;
  }

 private:
  // A handle of our own for a standard stream, so that closing the file leaves it open.
  static HANDLE duplicate(DWORD stream) {
    HANDLE own = INVALID_HANDLE_VALUE;
    HANDLE process = GetCurrentProcess();
    if (!DuplicateHandle(process, GetStdHandle(stream), process, &own, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
      raiseLastError(FileOp::open, std::string(standardStreamName));
    }
    return own;
  }

  // Refuses a name that leads to the kept file, before anything is made or cut.
  void refuseKept(const std::string& name, const KeptInput* keep) {
    if (keep != nullptr && identityOf(name) == keep->identity) {
      raiseKeptInput(name, *keep);
    }
  }

  unsigned nextTemp_ = 0;
};

}  // namespace

std::unique_ptr<FileSystem> makeSystemFileSystem() {
  return std::make_unique<Win32FileSystem>();
}

}  // namespace hscompare
