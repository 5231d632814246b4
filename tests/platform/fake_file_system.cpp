/*
 * Keeps files as strings in a map and plays a disk on them. An open is logged, goes through
 * check(), which counts it and may raise an injected fault, then meets the conditions set in the
 * maps, and gives an object that refers back to the file system. That object calls check() again
 * for its reads, writes and close, so one set of counters and one log cover the whole run. The
 * file system must outlive its files and locks.
 */
#include "fake_file_system.h"

#include <algorithm>

#include "support/memory_input.h"

namespace hscompare::testing {

const char* roleName(FileRole role) {
  switch (role) {
    case FileRole::nodelist:
      return "nodelist";
    case FileRole::historyIn:
      return "historyIn";
    case FileRole::historyOut:
      return "historyOut";
    case FileRole::report:
      return "report";
  }
  return "?";
}

namespace {
// Takes off repeated prefixes too: "././a" gives "a". The result points into the caller's
// characters, so they must outlive it.
std::string_view withoutDotSlash(std::string_view name) {
  while (name.starts_with("./")) name.remove_prefix(2);
  return name;
}

// The bytes of the file as they were when it was opened, handed out in pieces of at most
// maxReadChunk; every read and the close may meet an injected fault first.
class FakeInput : public InputFile {
 public:
  FakeInput(FakeFileSystem& fs, FileRole role, std::string name, std::string data,
            std::optional<FileIdentity> identity)
      : fs_(fs),
        role_(role),
        name_(std::move(name)),
        bytes_(std::move(data), fs.maxReadChunk),
        identity_(identity) {
    ++fs_.openCount_;
  }
  ~FakeInput() override {
    // A file dropped without close() leaves the count but meets no close fault, since an exception
    // leaving a destructor would end the program.
    if (open_) --fs_.openCount_;
  }
  std::size_t read(std::span<char> buffer) override {
    fs_.check(role_, name_, FileOp::read);
    return bytes_.read(buffer);
  }
  void close() override {
    if (!open_) return;
    // Cleared before check() can throw; otherwise the destructor would lower the count a second
    // time.
    open_ = false;
    --fs_.openCount_;
    fs_.note(std::string("close ") + roleName(role_));
    fs_.check(role_, name_, FileOp::close);
  }
  [[nodiscard]] std::optional<FileIdentity> identity() const override { return identity_; }

 private:
  FakeFileSystem& fs_;
  FileRole role_;
  std::string name_;
  MemoryInput bytes_;
  std::optional<FileIdentity> identity_;
  bool open_ = true;
};

// Writes go straight into the map, so a test sees them before the close; those of a replacement
// show under its temporary name until then.
class FakeOutput : public OutputFile {
 public:
  // A stream (truncating false) is written on after what it holds, as standard output is. A
  // replacement is written to a temporary file beside the file it replaces.
  FakeOutput(FakeFileSystem& fs, FileRole role, std::string name, bool replacing,
             bool truncating = true)
      : fs_(fs), role_(role), name_(std::move(name)), replacing_(replacing) {
    ++fs_.openCount_;
    if (replacing_) {
      const std::size_t slash = name_.rfind('/');
      // For "dir/a" the first temporary file is "dir/.hscompare-1.tmp"; the counter keeps the
      // names of later ones apart.
      temporary_ = (slash == std::string::npos ? std::string() : name_.substr(0, slash + 1)) +
                   ".hscompare-" + std::to_string(++fs_.temporaries_) + ".tmp";
      fs_.files[temporary_].clear();
    } else if (truncating) {
      fs_.files[name_].clear();
    }
  }
  ~FakeOutput() override {
    if (open_) {
      --fs_.openCount_;
      if (replacing_) {
        fs_.note(std::string("discard ") + roleName(role_));
        fs_.files.erase(temporary_);
      }
    }
  }
  void write(std::string_view text) override {
    fs_.note(std::string("write ") + roleName(role_));
    std::string& target = fs_.files[replacing_ ? temporary_ : name_];
    try {
      fs_.check(role_, name_, FileOp::write);
    } catch (...) {  // the injected failure
      // With failedWriteTakes 4, a failing write of 10 bytes leaves 4 in the file; with 50 it
      // leaves 9, so a failed write never looks complete.
      const std::size_t taken = text.empty() ? 0 : std::min(fs_.failedWriteTakes, text.size() - 1);
      target.append(text.substr(0, taken));
      throw;
    }
    if (fs_.diskCapacity) {
      // With a capacity of 100 and 90 used, a write of 25 bytes puts in 10 and then fails. The
      // comparison comes first because a capacity set below what is already used would wrap the
      // subtraction.
      std::size_t room = *fs_.diskCapacity > fs_.used_ ? *fs_.diskCapacity - fs_.used_ : 0;
      if (text.size() > room) {
        target.append(text.substr(0, room));
        fs_.used_ += room;
        throw SystemFailure(FileOp::write, err::diskFull, name_, {});
      }
      fs_.used_ += text.size();
    }
    target.append(text);
  }
  void close() override {
    if (!open_) return;
    open_ = false;
    --fs_.openCount_;
    fs_.note(std::string("close ") + roleName(role_));
    if (!replacing_) {
      fs_.check(role_, name_, FileOp::close);
      return;
    }
    // A replacement that fails to close leaves the file it would replace as it was, and its
    // temporary file goes.
    try {
      fs_.check(role_, name_, FileOp::close);
    } catch (const SystemFailure&) {
      fs_.files.erase(temporary_);
      throw;
    }
    // The file being replaced changes only here, after the close has passed its fault check.
    // Extracting the node removes the temporary name and lets the content be moved.
    auto placed = fs_.files.extract(temporary_);
    fs_.files[name_] = std::move(placed.mapped());
  }

 private:
  FakeFileSystem& fs_;
  FileRole role_;
  std::string name_;
  bool replacing_;
  std::string temporary_;  // of a replacement
  bool open_ = true;
};
}  // namespace

const char* fileOpName(FileOp op) {
  switch (op) {
    case FileOp::open:
      return "open";
    case FileOp::read:
      return "read";
    case FileOp::write:
      return "write";
    case FileOp::close:
      return "close";
  }
  return "?";
}

// Reads the counter kept by check(), so an open refused for an empty name is not in it, while a
// listDirectory that reaches check() counts as a nodelist open.
int FakeFileSystem::opens(FileRole role) const {
  auto it = calls_.find({static_cast<int>(role), static_cast<int>(FileOp::open)});
  return it == calls_.end() ? 0 : it->second;
}

int FakeFileSystem::calls(const std::string& name, FileOp op) const {
  auto it = namedCalls_.find({name, static_cast<int>(op)});
  return it == namedCalls_.end() ? 0 : it->second;
}

namespace {
// Whether the countdown of a fault has reached call n and not yet passed its last failure.
bool due(int n, int skip, int times) {
  // With skip 2 and times 3, calls 2, 3 and 4, counted from 0, fail and call 5 succeeds.
  return n >= skip && (times < 0 || n < skip + times);
}
}  // namespace

// Both counters step before a fault is looked for, so failed calls count too. Role faults are
// tried before named ones and the first one due throws, so a call fires at most one fault. Another
// fault due on the same call is passed over, yet its countdown moves on, as it counts calls and
// not failures.
void FakeFileSystem::check(FileRole role, const std::string& name, FileOp op) {
  const int n = calls_[{static_cast<int>(role), static_cast<int>(op)}]++;
  const int named = namedCalls_[{name, static_cast<int>(op)}]++;
  const auto fail = [&](int errorNumber) {
    ++fired_;
    note(std::string("fail ") + fileOpName(op) + " " + roleName(role));
    throw SystemFailure(op, errorNumber, name, {});
  };
  for (const Fault& f : faults_) {
    if (f.role == role && f.op == op && due(n, f.skip, f.times)) fail(f.errorNumber);
  }
  for (const NamedFault& f : namedFaults_) {
    if (f.name == name && f.op == op && due(named, f.skip, f.times)) fail(f.errorNumber);
  }
}

void FakeFileSystem::checkDirectoryOf(const std::string& name) const {
  const std::size_t slash = name.rfind('/');
  if (slash != std::string::npos && directories.count(name.substr(0, slash)) == 0) {
    throw SystemFailure(FileOp::open, err::pathNotFound, name, {});
  }
}

std::unique_ptr<InputFile> FakeFileSystem::openForReading(const std::string& name, FileRole role,
                                                          bool regularOnly) {
  note(std::string("open ") + roleName(role) + " " + name);
  if (name.empty()) throw SystemFailure(FileOp::open, err::badFileName, name, {});
  // The injected fault goes before the lookups, so it also hits a name that does not exist.
  check(role, name, FileOp::open);
  checkDirectoryOf(name);
  if (directories.count(name) != 0 || (regularOnly && notRegular.count(name) != 0)) {
    throw SystemFailure(FileOp::open, err::pathFileAccess, name, {});
  }
  auto it = files.find(name);
  if (it == files.end()) throw SystemFailure(FileOp::open, err::fileNotFound, name, {});
  std::optional<FileIdentity> identity;
  if (notRegular.count(name) == 0) identity = identityOf(name);
  return std::make_unique<FakeInput>(*this, role, name, it->second, identity);
}

namespace {

// The name with the links to directories at its front replaced by the directories they lead to.
std::string throughLinks(const std::map<std::string, std::string>& links, std::string name) {
  // Each round replaces one link and then starts over, because the target may itself lie under a
  // link. With "l" leading to "d", "l/a" becomes "d/a", while "lx/a" stays. The limit of 40 rounds
  // ends a circle of links.
  for (int hops = 0; hops < 40; ++hops) {
    bool followed = false;
    for (const auto& [link, target] : links) {
      if (name == link || name.starts_with(link + "/")) {
        name = target + name.substr(link.size());
        followed = true;
        break;
      }
    }
    if (!followed) break;
  }
  return name;
}

}  // namespace

FileKind FakeFileSystem::kindOf(const std::string& name) {
  // Links are followed first, then trailing slashes go, so "l/" finds the directory behind "l".
  // The size test keeps "/" itself.
  std::string real = throughLinks(directoryLinks, name);
  while (real.size() > 1 && real.ends_with('/')) real.pop_back();
  if (directories.count(real) != 0) return FileKind::directory;
  if (files.count(real) != 0) {
    return notRegular.count(real) != 0 ? FileKind::other : FileKind::regularFile;
  }
  return FileKind::missing;
}

std::vector<DirectoryEntry> FakeFileSystem::listDirectory(const std::string& name) {
  note("list " + name);
  checkFileName(name);
  std::string real = throughLinks(directoryLinks, name);
  while (real.size() > 1 && real.ends_with('/')) real.pop_back();
  // Counted under the name behind the links, so a NamedFault must give that name and not the
  // link's.
  check(FileRole::nodelist, real, FileOp::open);
  if (directories.count(real) == 0) {
    throw SystemFailure(FileOp::open,
                        files.count(real) != 0 ? err::pathFileAccess : err::fileNotFound, name,
                        files.count(real) != 0 ? "Not a directory" : "No such file or directory");
  }
  const std::string prefix = real + "/";
  std::vector<DirectoryEntry> entries;
  // Keeps direct children only: for "d", "d/a" is added as "a" and "d/s/b" is left out. Entries
  // come as files, then directories, then links, so the list as a whole is not sorted by name.
  const auto add = [&](const std::string& full, FileKind kind) {
    if (!full.starts_with(prefix)) return;
    const std::string rest = full.substr(prefix.size());
    if (!rest.empty() && rest.find('/') == std::string::npos) entries.push_back({rest, kind});
  };
  for (const auto& [file, bytes] : files) {
    add(file, notRegular.count(file) != 0 ? FileKind::other : FileKind::regularFile);
  }
  for (const std::string& directory : directories) add(directory, FileKind::directory);
  for (const auto& [link, target] : directoryLinks) add(link, FileKind::directoryLink);
  return entries;
}

std::unique_ptr<InputFile> FakeFileSystem::openRead(const std::string& name) {
  return openForReading(name, FileRole::nodelist, false);
}

std::unique_ptr<InputFile> FakeFileSystem::openRegularFileForReading(const std::string& name) {
  return openForReading(name, FileRole::historyIn, true);
}

std::unique_ptr<OutputFile> FakeFileSystem::openForWriting(const std::string& name, FileRole role,
                                                           const KeptInput* keep, bool replacing) {
  note(std::string(replacing ? "replace " : "create ") + roleName(role) + " " + name);
  if (name.empty()) throw SystemFailure(FileOp::open, err::badFileName, name, {});
  check(role, name, FileOp::open);
  checkDirectoryOf(name);
  if (directories.count(name) != 0 || readOnly.count(name) != 0) {
    throw SystemFailure(FileOp::open, err::pathFileAccess, name, {});
  }
  // Must come before FakeOutput is made, whose constructor empties a file that is not a
  // replacement: the kept input would be lost. A file that does not exist yet has no identity.
  if (keep != nullptr && identityOf(name) == keep->identity) {
    throw SystemFailure(FileFailure{
        FileFailure::Kind::keptInput, FileOp::open, err::pathFileAccess, name, {}, {}, keep->name});
  }
  return std::make_unique<FakeOutput>(*this, role, name, replacing);
}

std::unique_ptr<OutputFile> FakeFileSystem::create(const std::string& name, const KeptInput* keep) {
  return openForWriting(name, FileRole::report, keep, false);
}

std::unique_ptr<OutputFile> FakeFileSystem::replace(const std::string& name,
                                                    const KeptInput* keep) {
  return openForWriting(name, FileRole::historyOut, keep, true);
}

std::unique_ptr<InputFile> FakeFileSystem::openStandardInput() {
  const FileRole role = FileRole::nodelist;
  note(std::string("open ") + roleName(role) + " " + standardInputName);
  check(role, standardInputName, FileOp::open);
  // The lookup creates an empty entry when the test set none, so standard input is then empty
  // instead of missing, and identityOf finds it.
  const std::string& data = files[standardInputName];
  return std::make_unique<FakeInput>(*this, role, standardInputName, data,
                                     identityOf(standardInputName));
}

std::unique_ptr<OutputFile> FakeFileSystem::openStandardOutput(const KeptInput* /*keep*/) {
  const FileRole role = FileRole::report;
  note(std::string("create ") + roleName(role) + " " + standardOutputName);
  check(role, standardOutputName, FileOp::open);
  return std::make_unique<FakeOutput>(*this, role, standardOutputName, false,
                                      /*truncating=*/false);
}

namespace {
class FakeLock : public FileLock {
 public:
  FakeLock(FakeFileSystem& fs, std::string name) : fs_(fs), name_(std::move(name)) {
    fs_.heldHere_.insert(name_);
    fs_.note("lock " + name_);
  }
  ~FakeLock() override {
    fs_.heldHere_.erase(name_);
    fs_.note("unlock " + name_);
  }
  // A copy would release the name when destroyed, while the other lock still counted on it.
  FakeLock(const FakeLock&) = delete;
  FakeLock& operator=(const FakeLock&) = delete;

 private:
  FakeFileSystem& fs_;
  std::string name_;
};
}  // namespace

std::unique_ptr<FileLock> FakeFileSystem::lockHistory(const std::string& name,
                                                      std::chrono::milliseconds wait) {
  // The file under the name that sameFile compares.
  const std::string file(withoutDotSlash(name));
  // Null means there was nothing to hold, which differs from the exception for a name already
  // held. This test comes first, so a name in heldElsewhere without a file gives null.
  if (refusesLocks || files.count(file) == 0) return nullptr;
  if (heldElsewhere.count(file) != 0 || heldHere_.count(file) != 0) {
    note("fail lock " + name);
    throw SystemFailure(FileOp::open, err::pathFileAccess, name, lockWaitReason(wait));
  }
  return std::make_unique<FakeLock>(*this, file);
}

bool FakeFileSystem::sameFile(const std::string& a, const std::string& b) {
  // An empty name matches nothing, not even another empty one.
  return !a.empty() && !b.empty() && withoutDotSlash(a) == withoutDotSlash(b);
}

std::optional<FileIdentity> FakeFileSystem::identityOf(const std::string& name) {
  const std::string file(withoutDotSlash(name));
  if (name.empty() || (files.count(file) == 0 && files.count(name) == 0)) return std::nullopt;
  // The first file asked about gets 1, the next 2. Entries are not removed here, so no number is
  // given twice, and a name keeps its number when its content is replaced.
  const auto [it, made] = identities_.try_emplace(file, identities_.size() + 1);
  return FileIdentity{0, it->second};
}

}  // namespace hscompare::testing
