// What reading a regular file costs the scan: read() into blocks of each given size, with the
// scan, against the bare ways of taking the bytes: read() into 256 KiB doing nothing, and
// 2 MiB windows mapped in turn and touched (a byte a page), as the scan once looked at regular
// files. Every way takes the same file (warm in the page cache) once per round, the order
// rotating from round to round; the figures are the median time of each way and the median of
// its per-round ratios to the windows.
//
//   hscompare_read_modes FILE [ROUNDS] [BLOCK_KIB...]
//
// Pin it to one processor (taskset -c N) on a shared machine. The tallies of the scans must
// agree: the program says so, and fails when they don't.
#include <algorithm>
#include <chrono>
#include <cstdint>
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

enum class Kind { windowsTouched, readLoop, scan };

struct Way {
  std::string name;
  Kind kind;
  std::size_t blockSize;
  std::vector<double> seconds;
  ProtocolTally tally{};
};

// Where the bytes touched go, so that the touching is not left out.
volatile char sink = 0;

constexpr std::size_t windowLength = std::size_t{2} << 20;
constexpr std::size_t loopBlock = std::size_t{256} << 10;

double scanOnce(FileSystem& files, const std::string& name, Way& way) {
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<InputFile> file = files.openRead(name);
  ProtocolTally tally{};
  switch (way.kind) {
    case Kind::windowsTouched: {
      const std::unique_ptr<FileWindows> windows = file->windows(windowLength);
      if (!windows) {
        std::fprintf(stderr, "hscompare_read_modes: %s can't be shown in windows\n", name.c_str());
        std::exit(1);
      }
      for (std::uint64_t at = 0; at < windows->size(); at += windowLength) {
        const std::span<char> window = windows->window(at, windowLength);
        for (std::size_t i = 0; i < window.size(); i += 4096) sink = window[i];
        windows->check();
      }
      break;
    }
    case Kind::readLoop: {
      const auto block = std::make_unique_for_overwrite<char[]>(loopBlock);
      while (file->read(std::span<char>(block.get(), loopBlock)) != 0) sink = block[0];
      break;
    }
    case Kind::scan:
      scanNodelist(*file, ZoneSelection::allZones(), tally, automaticScanKernel(), way.blockSize);
      break;
  }
  file->close();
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
  ways.push_back({"windows touched", Kind::windowsTouched, 0, {}, {}});
  ways.push_back({"read() 256 KiB", Kind::readLoop, loopBlock, {}, {}});
  std::vector<std::size_t> kib;
  for (int i = 3; i < argc; ++i) kib.push_back(std::strtoul(argv[i], nullptr, 10));
  if (kib.empty()) kib = {128, 256, 512, 1024};
  for (const std::size_t k : kib) {
    ways.push_back({"scan, " + std::to_string(k) + " KiB", Kind::scan, k * 1024, {}, {}});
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
    if (way.kind == Kind::scan && !(way.tally == ways.back().tally)) agree = false;
  }
  std::printf(agree ? "the tallies of the scans agree\n" : "THE TALLIES OF THE SCANS DIFFER\n");
  return agree ? 0 : 1;
}
