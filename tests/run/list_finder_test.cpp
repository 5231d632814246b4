// The nodelists found under the PATHs: the files named, the directories walked, what is no
// nodelist skipped or refused, and the order and the duplicate rule of the rows.
#include "run/list_finder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/fake_file_system.h"
#include "platform/platform.h"
#include "support/found_lists.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::FakeFileSystem;
using testing::ListRecord;
using testing::smallDiff;
using testing::smallList;
using Lines = std::vector<std::string>;
using Names = std::vector<std::string>;

// The names keep the order of found, so comparing the result checks the order of the walk as well
// as its content.
Names whereFoundOf(const std::vector<ListFile>& found) {
  Names names;
  for (const ListFile& file : found) names.push_back(file.whereFound);
  return names;
}

// Every file found under the PATHs, walked in order.
Lines findAll(FileSystem& files, const std::vector<std::string>& paths) {
  // One record takes the lines of all files, so a line's index shows where its file came in the
  // order. A file that is skipped adds no line.
  ListRecord record;
  for (const ListFile& file : findListFiles(files, paths)) walkListFile(files, file, record);
  return record.lines;
}

// A directory of weekly lists as they pile up: lists, a nodediff, a readme, a directory inside,
// a FIFO and a link back to the directory itself.
class ListFinder : public ::testing::Test {
 protected:
  void SetUp() override {
    fake.directories = {"lists", "lists/1997", "lists/empty"};
    fake.files["lists/NODELIST.362"] = smallList(1996, 12, 27, "week52");
    fake.files["lists/NODEDIFF.362"] = smallDiff();
    fake.files["lists/README"] = "Weekly lists of zone 1.\r\n";
    fake.files["lists/1997/nodelist.003"] = smallList(1997, 1, 3, "week1", "02616", true);
    fake.files["lists/fifo"] = "";
    fake.notRegular = {"lists/fifo"};
    // Followed, this link would lead through lists/1997/again/1997/again and so on without end.
    fake.directoryLinks["lists/1997/again"] = "lists";
  }
  FakeFileSystem fake;
};

TEST_F(ListFinder, ListsTheFilesUnderTheDirectoriesInByteOrder) {
  fake.files["lists.txt"] = "x";
  fake.files["Z"] = "x";
  // The order is that of the whole path, not of the arguments: Z is given third and comes out
  // first.
  const std::vector<std::string> paths{"lists", "lists.txt", "Z", "missing"};
  // Finding doesn't judge content: the readme, the nodediff and even the missing path are
  // returned, without a failure. Only walkListFile tells them apart.
  const std::vector<ListFile> found = findListFiles(fake, paths);
  // '.' comes before '/', capitals before small letters; the link and the FIFO are left out.
  EXPECT_EQ(whereFoundOf(found),
            (Names{"Z", "lists.txt", "lists/1997/nodelist.003", "lists/NODEDIFF.362",
                   "lists/NODELIST.362", "lists/README", "missing"}));
  for (const ListFile& file : found) {
    SCOPED_TRACE(file.whereFound);
    // Only a path given as an argument counts as named. The slash in the prefix matters: without
    // it lists.txt would pass for a file of the directory.
    EXPECT_EQ(file.named, !file.whereFound.starts_with("lists/"));
    EXPECT_FALSE(file.failure);
  }
}

TEST_F(ListFinder, FindsTheListsAndSkipsWhatIsNone) {
  // The slash typed after the directory is not doubled in the names. The 1997 list comes first
  // although its date is later, since '1' sorts before 'N'; dates play no part here.
  EXPECT_EQ(findAll(fake, {"lists/"}), (Lines{"list lists/1997/nodelist.003 1997-01-03 FidoNet: " +
                                                  smallList(1997, 1, 3, "week1", "02616", true),
                                              "list lists/NODELIST.362 1996-12-27 FidoNet: " +
                                                  smallList(1996, 12, 27, "week52")}));
}

TEST_F(ListFinder, AFileNamedThatIsNoListIsAFailure) {
  // The readme and the nodediff, silent when the walk of a directory meets them, each give a
  // failure once named. The lines again follow the byte order, not that of the arguments.
  const Lines lines = findAll(fake, {"lists/README", "lists/NODEDIFF.362", "lists/NODELIST.362"});
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_TRUE(
      lines[0].starts_with("failure lists/NODEDIFF.362: 'lists/NODEDIFF.362' is no "
                           "nodelist"))
      << lines[0];
  EXPECT_TRUE(lines[1].starts_with("list lists/NODELIST.362 1996-12-27 FidoNet: "));
  EXPECT_TRUE(lines[2].starts_with("failure lists/README: 'lists/README' is no nodelist"))
      << lines[2];
}

TEST_F(ListFinder, WhatCanNotBeReadIsAFailureInItsPlace) {
  // A directory that can't be opened leaves one failure under its own name, and the list inside it
  // gives no line.
  fake.addFault(FakeFileSystem::NamedFault{"lists/1997", FileOp::open, 0, 1, err::pathFileAccess});
  // This list is not named, yet its failed read is reported: only a file that could be read and is
  // no list is passed over in silence.
  fake.addFault(
      FakeFileSystem::NamedFault{"lists/NODELIST.362", FileOp::read, 0, 1, err::deviceIo});
  const Lines lines = findAll(fake, {"lists", "gone"});
  ASSERT_EQ(lines.size(), 3U) << ::testing::PrintToString(lines);
  EXPECT_TRUE(lines[0].starts_with("failure gone")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("failure lists/1997")) << lines[1];
  EXPECT_TRUE(lines[2].starts_with("failure lists/NODELIST.362")) << lines[2];
}

TEST(ListFinderRows, TheRowsGoByDateThenWhereFoundAndAListFoundTwiceCountsOnce) {
  const auto row = [](std::string where, int day, std::string check) {
    NodelistRow r;
    // Rows differ only in day, check and whereFound, so the keys compared below can differ only by
    // day or check.
    r.header = {"FidoNet",
                std::chrono::year_month_day{std::chrono::year{1996}, std::chrono::month{12},
                                            std::chrono::day{static_cast<unsigned>(day)}},
                362, std::move(check)};
    r.whereFound = std::move(where);
    return r;
  };
  // By date and then name, c/NODELIST.355 follows the zipped list of day 20 and is dropped, as 42
  // equals 00042. On day 27 b/NODELIST.362 repeats the 21696 of the zipped list before it and goes
  // too; b/other.362 stays for its 11111.
  std::vector<NodelistRow> rows{row("b/NODELIST.362", 27, "21696"),
                                row("a.zip/NODELIST.Z62/NODELIST.362", 27, "21696"),
                                row("a.zip/NODELIST.Z55/NODELIST.355", 20, "00042"),
                                row("c/NODELIST.355", 20, "42"), row("b/other.362", 27, "11111")};
  Names order;
  for (const NodelistRow& r : orderedRows(rows)) order.push_back(r.whereFound);
  EXPECT_EQ(order, (Names{"a.zip/NODELIST.Z55/NODELIST.355", "a.zip/NODELIST.Z62/NODELIST.362",
                          "b/other.362"}));
  // The indexes are those of the list as first written, so orderedRows must leave the caller's
  // vector unchanged.
  EXPECT_TRUE(listKey(rows[2].header) == listKey(rows[3].header));
  EXPECT_FALSE(listKey(rows[0].header) == listKey(rows[4].header));
  EXPECT_TRUE(rowBefore(rows[2], rows[0]));
  EXPECT_TRUE(rowBefore(rows[1], rows[0]));
  // The order is strict: of two rows that differ, just one comes before the other, as a sort
  // needs.
  EXPECT_FALSE(rowBefore(rows[0], rows[1]));
}

// The system's file system: a link back up the tree is not followed, a link named is.
TEST(ListFinderOnDisk, ALinkLoopIsNotFollowed) {
  testing::ScopedTempDir dir;
  namespace fs = std::filesystem;
  fs::create_directories(dir.path() / "lists" / "sub");
  testing::writeFileBytes(dir.path() / "lists" / "sub" / "NODELIST.362",
                          smallList(1996, 12, 27, "week52"));
  // With an error code the call doesn't throw where links are not permitted, and the test can be
  // skipped instead.
  std::error_code failed;
  fs::create_directory_symlink(dir.path() / "lists", dir.path() / "lists" / "sub" / "loop", failed);
  if (failed) GTEST_SKIP() << "no link to a directory can be made here: " << failed.message();
  const std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  const std::string lists = (dir.path() / "lists").string();
  // The tail is joined with '/' by hand, because the path type would put in the system's own
  // separator.
  Names expected{(dir.path() / "lists").string() + "/sub/NODELIST.362"};
  EXPECT_EQ(whereFoundOf(findListFiles(*files, std::vector<std::string>{lists})), expected);
  // Named, the link is walked as the directory it leads to.
  const std::string loop = (dir.path() / "lists" / "sub" / "loop").string();
  // Below the named link the walk meets the loop once more, as sub/loop, and doesn't follow it, so
  // the list is found once.
  EXPECT_EQ(whereFoundOf(findListFiles(*files, std::vector<std::string>{loop})),
            (Names{loop + "/sub/NODELIST.362"}));
}

// One file system, its files walked on several threads at once, gives what one thread gives.
TEST(ListFinderOnDisk, WalksTheFilesOnSeveralThreadsAtOnce) {
  testing::ScopedTempDir dir;
  for (unsigned week = 1; week <= 48; ++week) {
    // The dates are all valid and distinct: the month runs from 1 at week 1 to 12 at week 48, and
    // the day stays within 1 to 28.
    testing::writeFileBytes(
        dir.path() / ("NODELIST." + std::to_string(week)),
        smallList(1996, 1 + (week - 1) / 4, 1 + week % 28, "week" + std::to_string(week)));
  }
  const std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  const std::vector<ListFile> found =
      findListFiles(*files, std::vector<std::string>{dir.path().string()});
  ASSERT_EQ(found.size(), 48U);
  std::vector<Lines> alone(found.size());
  for (std::size_t i = 0; i < found.size(); ++i) {
    ListRecord record;
    walkListFile(*files, found[i], record);
    alone[i] = record.lines;
  }
  // Sized before the threads start, so each writes to elements of its own and nothing is
  // reallocated; no lock is needed.
  std::vector<Lines> together(found.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      // The atomic increment hands each index to one thread only. A thread stops when it draws 48
      // or more.
      for (std::size_t i = next++; i < found.size(); i = next++) {
        ListRecord record;
        walkListFile(*files, found[i], record);
        together[i] = record.lines;
      }
    });
  }
  // The joins must come before the comparison, and before the locals the threads hold by reference
  // go away.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(together, alone);
}

}  // namespace
}  // namespace hscompare
