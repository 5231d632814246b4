// The behaviour every FileSystem shares, on the system's file system and on the in-memory fake.
#include "platform/file_system_contract.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/fake_file_system.h"
#include "support/role_files.h"
#include "support/run_errors.h"

namespace hscompare::testing {
namespace {

using Names = std::vector<std::string>;

struct Refusal {
  const char* name;
  int errorNumber;
};

TEST_P(FileSystemContract, RefusalsToOpenGiveTheErrorOfTheReason) {
  const Refusal cases[] = {
      {"missing", err::fileNotFound},
      {"nodir/file", err::pathNotFound},
      {"sub", err::pathFileAccess},  // a directory of that name
      {"", err::badFileName},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    expectRunError([&] { RoleFiles(files()).openRead(at(c.name), FileRole::nodelist); },
                   c.errorNumber, Location::nodelistOpen);
  }
  // The role decides the location.
  expectRunError(
      [&] { RoleFiles(files()).openRegularFileForReading(at("missing"), FileRole::historyIn); },
      err::fileNotFound, Location::historyOpen);
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));
}

// The file system tells what failed, and on which file, without a word of what the file is to
// the run: the operation, the error its reason stands for, the name, the kind of the refusal.
template <class Call>
std::optional<FileFailure> failureOf(Call&& call) {
  try {
    std::forward<Call>(call)();
  } catch (const SystemFailure& failure) {
    return failure.failure();
  }
  return std::nullopt;
}

TEST_P(FileSystemContract, FailuresSayTheOperationTheErrorAndTheFile) {
  using Kind = FileFailure::Kind;
  struct Case {
    const char* what;
    std::function<void()> call;
    Kind kind;
    int errorNumber;
    std::string name;
  };
  subject->putFile("list", "list\r\n");
  const std::optional<FileIdentity> list = files().identityOf(at("list"));
  ASSERT_TRUE(list.has_value());
  const KeptInput kept{*list, "the list"};
  const Case cases[] = {
      {"open", [&] { files().openRead(at("missing")); }, Kind::system, err::fileNotFound,
       at("missing")},
      {"regular", [&] { files().openRegularFileForReading(at("sub")); }, Kind::system,
       err::pathFileAccess, at("sub")},
      {"empty", [&] { files().openRead(""); }, Kind::emptyName, err::badFileName, ""},
      {"create", [&] { files().create(at("nodir/file"), nullptr); }, Kind::system,
       err::pathNotFound, at("nodir/file")},
      {"kept", [&] { files().create(at("list"), &kept); }, Kind::keptInput, err::pathFileAccess,
       at("list")},
      {"replace kept", [&] { files().replace(at("list"), &kept); }, Kind::keptInput,
       err::pathFileAccess, at("list")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<FileFailure> failure = failureOf(c.call);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->op, FileOp::open);
    EXPECT_EQ(failure->name, c.name);
    EXPECT_EQ(failure->errorNumber, c.errorNumber);
    // The fake's failures have no words, an empty name's neither: it is a plain failure there.
    if (c.kind != Kind::emptyName || failure->kind != Kind::system) {
      EXPECT_EQ(static_cast<int>(failure->kind), static_cast<int>(c.kind));
    }
    EXPECT_EQ(failure->keptName, c.kind == Kind::keptInput ? "the list" : "");
  }
  EXPECT_EQ(subject->bytesOf("list"), "list\r\n");
}

TEST_P(FileSystemContract, RefusalsToCreateOrReplaceComeBeforeAnythingIsMade) {
  const Refusal cases[] = {
      {"nodir/file", err::pathNotFound},
      {"sub", err::pathFileAccess},
      {"", err::badFileName},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    expectRunError([&] { RoleFiles(files()).create(at(c.name), FileRole::report, nullptr); },
                   c.errorNumber, Location::reportCreate);
    expectRunError([&] { RoleFiles(files()).replace(at(c.name), FileRole::historyOut, nullptr); },
                   c.errorNumber, Location::historyCreate);
  }
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));
}

TEST_P(FileSystemContract, AFileThatMayNotBeWrittenIsRefusedAndKept) {
  if (!subject->forbidWriting("plain")) GTEST_SKIP() << "permission bits do not bind root";
  expectRunError([&] { RoleFiles(files()).create(at("plain"), FileRole::report, nullptr); },
                 err::pathFileAccess, Location::reportCreate);
  expectRunError([&] { RoleFiles(files()).replace(at("plain"), FileRole::historyOut, nullptr); },
                 err::pathFileAccess, Location::historyCreate);
  EXPECT_EQ(subject->bytesOf("plain"), "old\r\n");
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));
}

TEST_P(FileSystemContract, ReadsEveryByteInSmallAndLargePieces) {
  // Line ends and byte 26 are data to this layer: nothing is translated or cut.
  std::string data = "a\r\nb\nc\x1A tail\r\n";
  for (int i = 0; i < 70000; ++i) data.push_back(static_cast<char>((i * 7 + i / 256) % 256));
  subject->putFile("data", data);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{7}, std::size_t{4096}, std::size_t{1} << 20}) {
    SCOPED_TRACE(piece);
    auto in = RoleFiles(files()).openRead(at("data"), FileRole::nodelist);
    std::string got;
    std::vector<char> buffer(piece);
    while (const std::size_t n = in->read(buffer)) got.append(buffer.data(), n);
    EXPECT_EQ(got, data);
    EXPECT_EQ(in->read(buffer), 0U);  // and stays at the end
    in->close();
    in->close();  // a second close does nothing
  }
}

TEST_P(FileSystemContract, CreateWritesTheBytesAndTruncatesAnOldFile) {
  const std::string bytes = std::string("a\r\nb\nc\x1A tail\r\n") + std::string(10000, 'x');
  auto out = RoleFiles(files()).create(at("plain"), FileRole::report, nullptr);
  out->write(bytes.substr(0, 5));
  out->write(bytes.substr(5));
  out->write("");
  out->close();
  out->close();  // a second close does nothing
  EXPECT_EQ(subject->bytesOf("plain"), bytes);

  auto shorter = RoleFiles(files()).create(at("plain"), FileRole::report, nullptr);
  shorter->write("new");
  shorter->close();
  EXPECT_EQ(subject->bytesOf("plain"), "new");
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));
}

TEST_P(FileSystemContract, ReplaceLeavesTheOldFileUntilClose) {
  auto out = RoleFiles(files()).replace(at("plain"), FileRole::historyOut, nullptr);
  out->write("new\r\n");
  EXPECT_EQ(subject->bytesOf("plain"), "old\r\n");
  out->close();
  EXPECT_EQ(subject->bytesOf("plain"), "new\r\n");
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));  // nothing is left beside it
  out->close();                                          // a second close does nothing
  EXPECT_EQ(subject->bytesOf("plain"), "new\r\n");
}

TEST_P(FileSystemContract, AnAbandonedReplacementLeavesNothingBehind) {
  {
    auto out = RoleFiles(files()).replace(at("plain"), FileRole::historyOut, nullptr);
    out->write("half a line");
  }
  EXPECT_EQ(subject->bytesOf("plain"), "old\r\n");
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));
}

TEST_P(FileSystemContract, ReplacingAMissingFileCreatesIt) {
  auto out = RoleFiles(files()).replace(at("fresh"), FileRole::historyOut, nullptr);
  out->write("first\r\n");
  EXPECT_EQ(subject->bytesOf("fresh"), std::nullopt);
  out->close();
  EXPECT_EQ(subject->bytesOf("fresh"), "first\r\n");
  EXPECT_EQ(subject->names(), (Names{"fresh", "plain", "sub"}));
}

// A file that is read is known by its identity, under any name that leads to it: neither the
// report nor the history is written over the file a run keeps, and nothing is made or cut before
// the refusal. Opening another file later changes nothing of what is kept (the file system keeps
// no note of what was opened), and other files are written.
TEST_P(FileSystemContract, TheKeptInputIsNeverWrittenAsTheReportOrTheHistory) {
  subject->putFile("list", ",1,One,City,Sysop,1-1,9600,V32b\r\n");
  auto nodelist = RoleFiles(files()).openRead(at("list"), FileRole::nodelist);
  const std::optional<FileIdentity> identity = nodelist->identity();
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(files().identityOf(at("list")), identity);
  EXPECT_NE(files().identityOf(at("plain")), identity);
  EXPECT_EQ(files().identityOf(at("missing")), std::nullopt);
  EXPECT_EQ(files().identityOf(""), std::nullopt);
  const KeptInput kept{*identity, at("list")};
  auto other = RoleFiles(files()).openRead(at("plain"), FileRole::nodelist);  // read too, not kept
  EXPECT_NE(other->identity(), identity);

  const std::string reason = "would overwrite the nodelist '" + at("list") + "'";
  const std::optional<RunError> report =
      runErrorOf([&] { RoleFiles(files()).create(at("list"), FileRole::report, &kept); });
  ASSERT_TRUE(report.has_value());
  EXPECT_EQ(report->errorNumber(), err::pathFileAccess);
  EXPECT_EQ(report->location(), Location::reportCreate);
  EXPECT_EQ(report->reason(), "the report '" + at("list") + "' " + reason);
  const std::optional<RunError> history =
      runErrorOf([&] { RoleFiles(files()).replace(at("list"), FileRole::historyOut, &kept); });
  ASSERT_TRUE(history.has_value());
  EXPECT_EQ(history->errorNumber(), err::pathFileAccess);
  EXPECT_EQ(history->location(), Location::historyCreate);
  EXPECT_EQ(history->reason(), "the history file '" + at("list") + "' " + reason);
  nodelist.reset();  // closed, it is still the file the run keeps
  expectRunError([&] { RoleFiles(files()).create(at("list"), FileRole::report, &kept); },
                 err::pathFileAccess, Location::reportCreate);
  EXPECT_EQ(subject->bytesOf("list"), ",1,One,City,Sysop,1-1,9600,V32b\r\n");
  EXPECT_EQ(subject->names(), (Names{"list", "plain", "sub"}));

  other.reset();
  auto out = RoleFiles(files()).create(at("plain"), FileRole::report, &kept);
  out->write("report");
  out->close();
  EXPECT_EQ(subject->bytesOf("plain"), "report");
}

// A hold on the history is waited for and then refused while another keeps it, under any name
// of the file, also when other descriptors of the file are opened and closed meanwhile (a record
// lock of fcntl would go with them); once let go, it is had at once.
TEST_P(FileSystemContract, AHeldHistoryIsWaitedForThenRefusedUntilItIsLetGo) {
  constexpr std::chrono::milliseconds shortWait{150};
  std::unique_ptr<FileLock> held = RoleFiles(files()).lockHistory(at("plain"), shortWait);
  ASSERT_NE(held, nullptr);
  {
    auto in = RoleFiles(files()).openRegularFileForReading(at("plain"), FileRole::historyIn);
    std::vector<char> buffer(16);
    EXPECT_EQ(in->read(buffer), 5U);
    in->close();
  }
  // The hold is on the file, whatever name leads to it.
  expectRunError([&] { RoleFiles(files()).lockHistory(at("./plain"), shortWait); },
                 err::pathFileAccess, Location::historyCreate);
  const std::optional<RunError> refused =
      runErrorOf([&] { RoleFiles(files()).lockHistory(at("plain"), shortWait); });
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->errorNumber(), err::pathFileAccess);
  EXPECT_EQ(refused->location(), Location::historyCreate);
  EXPECT_EQ(refused->reason(), "cannot create history file '" + at("plain") +
                                   "': another run has held it locked for 150 ms");
  held.reset();
  EXPECT_NE(RoleFiles(files()).lockHistory(at("plain"), shortWait), nullptr);
  EXPECT_EQ(subject->bytesOf("plain"), "old\r\n");
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));
}

// What is not there, or is no file, is not held, and taking no hold makes nothing.
TEST_P(FileSystemContract, NoHoldIsTakenOnAHistoryThatIsNoFile) {
  for (const char* name : {"missing", "sub", "nodir/file"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(RoleFiles(files()).lockHistory(at(name), std::chrono::milliseconds(10)), nullptr);
  }
  EXPECT_EQ(subject->names(), (Names{"plain", "sub"}));
}

TEST_P(FileSystemContract, ListsADirectoryWithWhatEachEntryIs) {
  subject->putFile("sub/list", "x");
  subject->putDirectory("sub/deeper");
  subject->putFile("sub/deeper/inner", "y");
  const bool linked = subject->putDirectoryLink("sub/loop", "sub");
  std::vector<DirectoryEntry> entries = files().listDirectory(at("sub"));
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
  std::vector<DirectoryEntry> expected{{"deeper", FileKind::directory},
                                       {"list", FileKind::regularFile}};
  if (linked) expected.push_back({"loop", FileKind::directoryLink});
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(files().listDirectory(at("sub/deeper/")).size() == 1);

  EXPECT_EQ(files().kindOf(at("plain")), FileKind::regularFile);
  EXPECT_EQ(files().kindOf(at("sub")), FileKind::directory);
  EXPECT_EQ(files().kindOf(at("missing")), FileKind::missing);
  EXPECT_EQ(files().kindOf(""), FileKind::missing);
  // Named on its own, a link to a directory is followed.
  if (linked) {
    EXPECT_EQ(files().kindOf(at("sub/loop")), FileKind::directory);
  } else {
    std::printf("no link to a directory could be made here: links not tried\n");
  }
}

TEST_P(FileSystemContract, ADirectoryThatCanNotBeListedFailsWithTheErrorOfTheReason) {
  for (const char* name : {"missing", "nodir/sub"}) {
    SCOPED_TRACE(name);
    const std::optional<FileFailure> failure = failureOf([&] { files().listDirectory(at(name)); });
    ASSERT_TRUE(failure);
    EXPECT_TRUE(failure->errorNumber == err::fileNotFound ||
                failure->errorNumber == err::pathNotFound)
        << failure->errorNumber;
    EXPECT_EQ(failure->op, FileOp::open);
    EXPECT_EQ(failure->name, at(name));
  }
  const std::optional<FileFailure> file = failureOf([&] { files().listDirectory(at("plain")); });
  ASSERT_TRUE(file);
  EXPECT_EQ(file->op, FileOp::open);
  const std::optional<FileFailure> empty = failureOf([&] { files().listDirectory(""); });
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->errorNumber, err::badFileName);
}

// The fake: names are taken as they are; a directory is a name in `directories`.
class FakeSubject final : public FileSystemSubject {
 public:
  FileSystem& files() override { return fake_; }
  [[nodiscard]] std::string nameOf(const std::string& relative) const override { return relative; }
  void putFile(const std::string& relative, std::string_view bytes) override {
    fake_.files[relative] = std::string(bytes);
  }
  void putDirectory(const std::string& relative) override { fake_.directories.insert(relative); }
  [[nodiscard]] std::optional<std::string> bytesOf(const std::string& relative) const override {
    const auto it = fake_.files.find(relative);
    if (it == fake_.files.end()) return std::nullopt;
    return it->second;
  }
  [[nodiscard]] std::vector<std::string> names() const override {
    std::vector<std::string> out(fake_.directories.begin(), fake_.directories.end());
    for (const auto& [name, bytes] : fake_.files) {
      if (name.find('/') == std::string::npos) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  bool putDirectoryLink(const std::string& relative, const std::string& target) override {
    fake_.directoryLinks[relative] = target;
    return true;
  }
  bool forbidWriting(const std::string& relative) override {
    fake_.readOnly.insert(relative);
    return true;
  }

 private:
  FakeFileSystem fake_;
};

INSTANTIATE_TEST_SUITE_P(
    FileSystems, FileSystemContract,
    ::testing::Values(systemFileSystem(),
                      FileSystemKind{"Fake", [] { return std::make_unique<FakeSubject>(); }}),
    [](const ::testing::TestParamInfo<FileSystemKind>& kind) {
      return std::string(kind.param.name);
    });

}  // namespace
}  // namespace hscompare::testing
