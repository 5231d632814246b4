// A generator of synthetic FidoNet nodelists in the style of the mid-1990s, for tests, benchmarks
// and the bundled sample. Every name, place and number in its output is invented. The output
// depends only on the options: the same options give the same bytes on every platform.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace hscompare::gen {

struct Options {
  std::uint64_t seed = 1994;
  // The size: exactly `lines` lines, or, when `bytes` is not 0, the lines up to the first line
  // end at or after `bytes` bytes (the trailing Ctrl-Z not counted).
  std::uint64_t lines = 5000;
  std::uint64_t bytes = 0;
  bool lfOnly = false;  // line feed alone in place of carriage return and line feed
  bool ctrlZ = false;   // one byte 26 after the last line
  int dayNumber = 351;  // the day of the year named in the first line
  int year = 1994;
};

// Small, fast and the same everywhere (splitmix64).
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27U)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31U);
  }
  // A number from 0 to n - 1 (n > 0).
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  int belowInt(int n) { return static_cast<int>(below(static_cast<std::uint64_t>(n))); }
  // True with a chance of `perMille` in 1000.
  bool chance(int perMille) { return belowInt(1000) < perMille; }

 private:
  std::uint64_t state_;
};

// Hands the nodelist to `sink` in pieces, in order.
void generate(const Options& options, const std::function<void(std::string_view)>& sink);
std::string generateToString(const Options& options);

}  // namespace hscompare::gen
