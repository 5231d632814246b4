// The scan of a synthetic nodelist held in memory, in bytes per second: every kernel (the
// automatic choice and each one forced) and the reference scan of the tests, for all zones and
// for one zone, with CR LF and with LF line ends, read into blocks and (".../inplace") seen in
// place as a mapped file is. HSCOMPARE_BENCH_MIB sets the size of the nodelist (default 64);
// HSCOMPARE_BENCH_FILE names a nodelist to measure instead (a real one), taken as it is for
// "CRLF" and with its carriage returns removed for "LF".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/tally.h"
#include "common/zone_selection.h"
#include "gen-nodelist/generator.h"
#include "platform/file_system.h"
#include "scan/nodelist_reader.h"
#include "support/memory_input.h"
#include "support/reference_scan.h"

namespace {

using namespace hscompare;

std::string& nodelist(bool lfOnly) {
  static std::string crlf = [] {
    if (const char* name = std::getenv("HSCOMPARE_BENCH_FILE")) {
      std::ifstream in(name, std::ios::binary);
      if (!in) {
        std::cerr << "hscompare_bench: cannot read " << name << "\n";
        std::exit(1);
      }
      return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::uint64_t mib = 64;
    if (const char* v = std::getenv("HSCOMPARE_BENCH_MIB")) mib = std::strtoull(v, nullptr, 10);
    gen::Options o;
    o.seed = 1;
    o.bytes = std::max<std::uint64_t>(mib, 1) << 20;
    return gen::generateToString(o);
  }();
  static std::string lf = [] {
    std::string s;
    s.reserve(crlf.size());
    for (char c : crlf) {
      if (c != '\r') s += c;
    }
    return s;
  }();
  return lfOnly ? lf : crlf;
}

// The scan measured: a kernel of the table, the automatic choice (null) or the reference scan.
struct Scanner {
  const ScanKernel* kernel = nullptr;
  bool reference = false;
};

void scan(benchmark::State& state, Scanner scanner, bool lfOnly, bool oneZone, bool inPlace) {
  std::string& data = nodelist(lfOnly);
  const ZoneSelection zone = oneZone ? ZoneSelection::oneZone(2, "2") : ZoneSelection::allZones();
  if (scanner.kernel != nullptr && !scanner.kernel->available()) {
    state.SkipWithError("kernel not available on this processor");
    return;
  }
  const ScanKernel& kernel = scanner.kernel != nullptr ? *scanner.kernel : automaticScanKernel();
  Count systems = 0;
  for (auto _ : state) {
    // The nodelist handed out from memory as a file would be: a copy into the reader's block,
    // or, for a file seen in place, windows of the memory itself.
    testing::MemoryInput file(std::span<char>(data), std::numeric_limits<std::size_t>::max());
    if (inPlace) file.showInPlace();
    ProtocolTally tally;
    if (scanner.reference) {
      reference::scanNodelist(file, zone, tally);
    } else {
      scanNodelist(file, zone, tally, kernel);
    }
    systems = tally.totalSystems;
    benchmark::DoNotOptimize(tally);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
  state.counters["systems"] = static_cast<double>(systems);
}

void registerAll() {
  struct Named {
    std::string name;
    Scanner scanner;
  };
  std::vector<Named> scanners = {{"auto", {}}};
  for (const ScanKernel& k : scanKernels()) scanners.push_back({std::string(k.name), {&k}});
  scanners.push_back({"reference", {nullptr, true}});
  for (const Named& s : scanners) {
    for (bool lfOnly : {false, true}) {
      for (bool oneZone : {false, true}) {
        for (bool inPlace : {false, true}) {
          if (inPlace && s.scanner.reference) continue;
          const std::string name = "Scan/" + s.name + (lfOnly ? "/LF" : "/CRLF") +
                                   (oneZone ? "/zone2" : "/all") + (inPlace ? "/inplace" : "");
          auto* b =
              benchmark::RegisterBenchmark(name.c_str(), scan, s.scanner, lfOnly, oneZone, inPlace);
          b->Unit(benchmark::kMillisecond);
          if (s.scanner.reference) b->Iterations(1);
        }
      }
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  registerAll();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
