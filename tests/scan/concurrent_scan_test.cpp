// Several scans at once, each in a thread of its own, over real files that the system shows in
// windows: each gets the counts of its own file, and a file cut short under one of them fails
// that scan alone.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "common/run_error.h"
#include "platform/platform.h"
#include "scan/nodelist_reader.h"
#include "support/role_files.h"
#include "support/tally_text.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

namespace fs = std::filesystem;
using testing::RoleFiles;
using testing::ScopedTempDir;
using testing::tallyText;
using testing::writeFileBytes;

// The windows of a real file, which someone else cuts short to `cutTo` bytes just after the
// window `cutAfter` (counted from 1) has been mapped, before the scan looks at it.
class CutShortWindows final : public FileWindows {
 public:
  CutShortWindows(std::unique_ptr<FileWindows> windows, fs::path path, int cutAfter,
                  std::uintmax_t cutTo)
      : windows_(std::move(windows)), path_(std::move(path)), cutAfter_(cutAfter), cutTo_(cutTo) {}

  [[nodiscard]] std::uint64_t size() const override { return windows_->size(); }
  std::span<char> window(std::uint64_t offset, std::size_t length) override {
    const std::span<char> shown = windows_->window(offset, length);
    if (++shownCount_ == cutAfter_) fs::resize_file(path_, cutTo_);
    return shown;
  }
  void check() override { windows_->check(); }

 private:
  std::unique_ptr<FileWindows> windows_;
  fs::path path_;
  int cutAfter_;
  std::uintmax_t cutTo_;
  int shownCount_ = 0;
};

class CutShortInput final : public InputFile {
 public:
  CutShortInput(std::unique_ptr<InputFile> file, fs::path path, int cutAfter, std::uintmax_t cutTo)
      : file_(std::move(file)), path_(std::move(path)), cutAfter_(cutAfter), cutTo_(cutTo) {}

  std::size_t read(std::span<char> buffer) override { return file_->read(buffer); }
  void close() override { file_->close(); }
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    std::unique_ptr<FileWindows> shown = file_->windows(longestWindow);
    if (shown == nullptr) return nullptr;
    return std::make_unique<CutShortWindows>(std::move(shown), path_, cutAfter_, cutTo_);
  }

 private:
  std::unique_ptr<InputFile> file_;
  fs::path path_;
  int cutAfter_;
  std::uintmax_t cutTo_;
};

// One scan's file and what it must give.
struct Job {
  std::string name;
  std::string lines;
  ProtocolTally expected;
  bool cutShort = false;
};

struct Outcome {
  ProtocolTally tally;
  std::optional<RunError> error;
  bool inWindows = false;
};

// `count` node lines of the one flag `flag`, each of `width` bytes with its line end.
std::string nodeLines(int count, const std::string& flag, std::size_t width) {
  std::string line = ",1,Node," + flag + ",";
  line += std::string(width - line.size() - 2, 'x') + "\r\n";
  std::string text;
  for (int i = 0; i < count; ++i) text += line;
  return text;
}

TEST(ConcurrentScans, EachScanGetsTheCountsOfItsOwnFileAndItsOwnReadError) {
  const ScopedTempDir dir;
  // Small blocks make windows of 2 KiB: every scan maps dozens of them while the others do.
  constexpr std::size_t block = 256;
  std::vector<Job> jobs = {
      {"hst", nodeLines(3000, "HST", 24), {.hstCount = 3000, .totalSystems = 3000}},
      {"v34", nodeLines(2500, "V34", 40), {.v34Count = 2500, .totalSystems = 2500}},
      {"cut", nodeLines(4000, "PEP", 20), {}, true},
      {"zyx",
       nodeLines(2000, "ZYX", 33),
       {.zyxCount = 2000, .v32Count = -2000, .v32bCount = 2000, .totalSystems = 2000}},
      {"h16", nodeLines(3500, "H16", 28), {.h16Count = 3500, .totalSystems = 3500}},
  };
  const std::span<const ScanKernel> kernels = scanKernels();
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    for (const Job& job : jobs) writeFileBytes(dir.path() / job.name, job.lines);
    std::vector<Outcome> outcomes(jobs.size());
    std::latch start(static_cast<std::ptrdiff_t>(jobs.size()));
    {
      std::vector<std::jthread> threads;
      for (std::size_t i = 0; i < jobs.size(); ++i) {
        threads.emplace_back([&, i] {
          const Job& job = jobs[i];
          Outcome& outcome = outcomes[i];
          const fs::path path = dir.path() / job.name;
          // A kernel of the table each, the same kernel in several threads too.
          const ScanKernel& kernel =
              kernels[(i + static_cast<std::size_t>(round)) % kernels.size()];
          try {
            const std::unique_ptr<FileSystem> files = makeSystemFileSystem();
            std::unique_ptr<InputFile> file =
                RoleFiles(*files).openRead(path.string(), FileRole::nodelist);
            outcome.inWindows = file->windows(1) != nullptr;  // the guard is let go at once
            if (job.cutShort) {
              file = std::make_unique<CutShortInput>(std::move(file), path, 3, 4096);
            }
            start.arrive_and_wait();
            scanNodelist(*file, ZoneSelection::allZones(), outcome.tally, kernel, block);
          } catch (const RunError& error) {
            outcome.error = error;
          }
        });
      }
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) {
      const Job& job = jobs[i];
      const Outcome& outcome = outcomes[i];
      SCOPED_TRACE(job.name);
      EXPECT_TRUE(outcome.inWindows) << "the file was not shown in windows";
      if (!job.cutShort) {
        EXPECT_FALSE(outcome.error.has_value()) << outcome.error->reason();
        EXPECT_EQ(tallyText(outcome.tally), tallyText(job.expected));
        continue;
      }
      ASSERT_TRUE(outcome.error.has_value()) << "the cut went unnoticed";
      EXPECT_EQ(outcome.error->errorNumber(), err::deviceIo);
      EXPECT_EQ(outcome.error->location(), Location::nodelistRead);
      EXPECT_EQ(outcome.error->reason(), "cannot read nodelist '" +
                                             (dir.path() / job.name).string() +
                                             "': the file was cut short while it was read");
      // The lines of the windows before the cut are counted, and only PEP lines.
      EXPECT_GT(outcome.tally.pepCount, 0);
      EXPECT_LT(outcome.tally.pepCount, 4000);
      EXPECT_EQ(outcome.tally.totalSystems, outcome.tally.pepCount);
    }
  }
}

}  // namespace
}  // namespace hscompare
