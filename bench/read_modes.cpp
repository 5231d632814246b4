// How the scan should take a regular file: seen in place in windows of 2 MiB, or read() into a
// block of its own of each given size. Every way scans the same file (warm in the page cache)
// once per round, the order rotating from round to round; the figures are the median time of
// each way and the median of its per-round ratios to the windows.
//
//   hscompare_read_modes FILE [ROUNDS] [BLOCK_KIB...]
//
// Pin it to one processor (taskset -c N) on a shared machine. The tallies of every way must
// agree: the program says so, and fails when they don't.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/tally.h"
#include "common/zone_selection.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "scan/nodelist_reader.h"

namespace {

using namespace hscompare;

// The file as the system opened it, but with no windows: the scan reads it.
class ReadOnly final : public InputFile {
 public:
  explicit ReadOnly(std::unique_ptr<InputFile> file) : file_(std::move(file)) {}
  std::size_t read(std::span<char> buffer) override { return file_->read(buffer); }
  void close() override { file_->close(); }

 private:
  std::unique_ptr<InputFile> file_;
};

struct Way {
  std::string name;
  std::size_t blockSize;  // 0: the windows
  std::vector<double> seconds;
  ProtocolTally tally{};
};

double scanOnce(FileSystem& files, const std::string& name, Way& way) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<InputFile> file = files.openRead(name);
  ProtocolTally tally{};
  if (way.blockSize == 0) {
    scanNodelist(*file, ZoneSelection::allZones(), tally);
  } else {
    ReadOnly reading(std::move(file));
    scanNodelist(reading, ZoneSelection::allZones(), tally, automaticScanKernel(), way.blockSize);
    reading.close();
  }
  if (file) file->close();
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  way.tally = tally;
  return took.count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hscompare_read_modes FILE [ROUNDS] [BLOCK_KIB...]\n");
    return 2;
  }
  const std::string name = argv[1];
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 11;
  std::vector<Way> ways;
  ways.push_back({"windows 2 MiB", 0, {}, {}});
  std::vector<std::size_t> kib;
  for (int i = 3; i < argc; ++i) kib.push_back(std::strtoul(argv[i], nullptr, 10));
  if (kib.empty()) kib = {128, 256, 512, 1024};
  for (const std::size_t k : kib) {
    ways.push_back({"read() " + std::to_string(k) + " KiB", k * 1024, {}, {}});
  }

  const std::unique_ptr<FileSystem> files = makeSystemFileSystem();
  for (Way& way : ways) scanOnce(*files, name, way);  // warm-up; the file into the cache
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < ways.size(); ++i) {
      Way& way = ways[(i + static_cast<std::size_t>(r)) % ways.size()];
      way.seconds.push_back(scanOnce(*files, name, way));
    }
  }

  std::printf("%s, scan kernel %s, %d rounds\n", name.c_str(),
              std::string(automaticScanKernel().name).c_str(), rounds);
  std::printf("%-18s %12s %14s\n", "way", "median ms", "x windows");
  bool agree = true;
  for (const Way& way : ways) {
    std::vector<double> ratios;
    for (int r = 0; r < rounds; ++r) {
      ratios.push_back(way.seconds[static_cast<std::size_t>(r)] /
                       ways.front().seconds[static_cast<std::size_t>(r)]);
    }
    std::printf("%-18s %12.3f %14.3f\n", way.name.c_str(), median(way.seconds) * 1e3,
                median(ratios));
    if (!(way.tally == ways.front().tally)) agree = false;
  }
  std::printf(agree ? "the tallies agree\n" : "THE TALLIES DIFFER\n");
  return agree ? 0 : 1;
}
