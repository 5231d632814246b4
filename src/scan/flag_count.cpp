#include "scan/flag_count.h"

#include <algorithm>
#include <cstring>

#include "common/number_text.h"
#include "common/text_limits.h"
#include "scan/nodelist_reader.h"

namespace hscompare {

namespace {

constexpr char carriageReturn = 13;
constexpr char lineFeed = 10;

// The nodelist as the scan reads it, each byte read also handed to the counter.
class CountingInput final : public InputFile {
 public:
  CountingInput(InputFile& file, FlagCounter& counter) : file_(file), counter_(counter) {}

  std::size_t read(std::span<char> buffer) override {
    const std::size_t n = file_.read(buffer);
    counter_.feed(std::span<const char>(buffer.data(), n));
    return n;
  }
  void close() override { file_.close(); }

 private:
  InputFile& file_;
  FlagCounter& counter_;
};

}  // namespace

bool countableFlag(std::string_view flag) {
  return !flag.empty() && flag.find_first_of(",:") == std::string_view::npos;
}

bool lineCarriesFlag(std::string_view line, std::string_view flag) {
  // Each place the flag stands, until one is a field's start and ends the field or its name: the
  // flag holds no ',' or ':', so no such place lies inside another field.
  for (std::size_t at = line.find(flag); at != std::string_view::npos;
       at = line.find(flag, at + 1)) {
    const std::size_t after = at + flag.size();
    if ((at == 0 || line[at - 1] == ',') &&
        (after == line.size() || line[after] == ',' || line[after] == ':')) {
      return true;
    }
  }
  return false;
}

FlagCounter::FlagCounter(const ZoneSelection& zone, std::span<const std::string> flags)
    : flags_(flags.begin(), flags.end()),
      counts_(flags.size(), 0),
      allZones_(zone.all()),
      selectedZone_(zone.number()),
      outsideZone_(!allZones_ && selectedZone_ != 0) {
  line_.reserve(longestLine);
}

namespace {

// The first carriage return, line feed or byte 26 in [at, stop), or stop: the C library's memchr,
// which looks at many bytes at once, for each of the three.
const char* firstLineEnd(const char* at, const char* stop) {
  const auto search = [](const char* from, const char* to, char c) {
    const void* found = std::memchr(from, c, static_cast<std::size_t>(to - from));
    return found != nullptr ? static_cast<const char*>(found) : to;
  };
  stop = search(at, stop, lineFeed);
  stop = search(at, stop, carriageReturn);
  return search(at, stop, dataEndByte);
}

}  // namespace

void FlagCounter::feed(std::span<const char> bytes) {
  const char* at = bytes.data();
  const char* const end = at + bytes.size();
  while (at < end && !dataEnded_) {
    if (afterCarriageReturn_) {
      while (at < end && *at == lineFeed) ++at;
      if (at == end) return;
      afterCarriageReturn_ = false;
    }
    // The bytes up to the next line end, the data end or the line's 255th byte. A line that
    // lies whole in these bytes is looked at where it is; one that began before them was kept.
    const std::size_t room = longestLine - line_.size();
    const char* const stop = end - at > static_cast<std::ptrdiff_t>(room) ? at + room : end;
    const char* const found = firstLineEnd(at, stop);
    const bool whole = line_.empty() && (found != stop || stop != end);
    if (!whole) line_.append(at, found);
    const std::string_view text =
        whole ? std::string_view(at, static_cast<std::size_t>(found - at)) : line_;
    at = found;
    if (at == stop) {
      // The next line starts with the next byte.
      if (text.size() == longestLine) lineEnded(text);
      continue;
    }
    const char c = *at++;
    lineEnded(text);
    if (c == dataEndByte) {
      dataEnded_ = true;
      return;
    }
    afterCarriageReturn_ = c == carriageReturn;
  }
}

void FlagCounter::finish() {
  if (dataEnded_) return;
  dataEnded_ = true;
  lineEnded(line_);
}

void FlagCounter::lineEnded(std::string_view text) {
  if (!allZones_ && text.starts_with("Zone")) {
    // The number starts at the sixth byte: "Zone", one separator, then the number.
    const std::string_view number = text.size() > 5 ? text.substr(5) : std::string_view();
    const std::optional<std::int64_t> zone = nearestInteger(leadingNumber(number), -32768, 32767);
    outsideZone_ = !zone || *zone != selectedZone_;
  }
  if (!outsideZone_ && text.starts_with(',')) {
    for (std::size_t i = 0; i < flags_.size(); ++i) {
      if (lineCarriesFlag(text, flags_[i])) ++counts_[i];
    }
  }
  line_.clear();
}

void scanNodelistCountingFlags(InputFile& nodelist, const ZoneSelection& zone,
                               std::span<const std::string> flags, ProtocolTally& tally,
                               std::vector<Count>& flagCounts, const ScanKernel& kernel) {
  if (flags.empty()) {
    flagCounts.clear();
    scanNodelist(nodelist, zone, tally, kernel);
    return;
  }
  FlagCounter counter(zone, flags);
  CountingInput input(nodelist, counter);
  try {
    scanNodelist(input, zone, tally, kernel);
  } catch (...) {
    flagCounts = counter.counts();
    throw;
  }
  counter.finish();
  flagCounts = counter.counts();
}

}  // namespace hscompare
