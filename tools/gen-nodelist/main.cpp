// hscompare-gen: writes a synthetic FidoNet nodelist to standard output or to a file.
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "generator.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

constexpr const char* usage =
    "usage: hscompare-gen [--seed N] [--lines N | --bytes N] [--lf] [--ctrl-z]\n"
    "                     [--day N] [--year N] [-o FILE]\n"
    "Writes a synthetic mid-1990s FidoNet nodelist (invented systems only).\n"
    "  --seed N    seed of the generator (default 1994); the same options give the same bytes\n"
    "  --lines N   exactly N lines (default 5000)\n"
    "  --bytes N   lines up to the first line end at or after N bytes\n"
    "  --lf        end lines with a line feed alone (default: carriage return, line feed)\n"
    "  --ctrl-z    end the file with a Ctrl-Z (byte 26)\n"
    "  --day N     day number named in the first line (default 351)\n"
    "  --year N    year named in the first line (default 1994)\n"
    "  -o FILE     write to FILE (default: standard output)\n";

// Only plain decimal digits pass: from_chars takes no leading blank or plus sign, and no minus for
// an unsigned target. The check on ptr refuses trailing text such as "12x", and a number beyond 64
// bits comes back as an error in ec.
bool parseNumber(std::string_view text, std::uint64_t& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && !text.empty();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "hscompare-gen: %s\n%s", message.c_str(), usage);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  hscompare::gen::Options options;
  std::string outputPath;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Captures i by reference, so taking the value also steps the main loop past it. When the
    // option is the last argument, i and the target stay as they are.
    auto value = [&](std::uint64_t& target) {
      if (i + 1 >= argc) {
        return false;
      }
      return parseNumber(argv[++i], target);
    };
    std::uint64_t number = 0;
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage, stdout);
      return 0;
    } else if (arg == "--seed") {
      if (!value(options.seed)) {
        return fail("--seed needs a number");
      }
    } else if (arg == "--lines") {
      if (!value(options.lines)) {
        return fail("--lines needs a number");
      }
      // A nonzero byte count overrides the line count, so it has to be cleared here for the later
      // of --lines and --bytes to win.
      options.bytes = 0;
    } else if (arg == "--bytes") {
      // Zero is refused because in Options it means that the size is given in lines.
      if (!value(options.bytes) || options.bytes == 0) {
        return fail("--bytes needs a number > 0");
      }
    } else if (arg == "--lf") {
      options.lfOnly = true;
    } else if (arg == "--ctrl-z") {
      options.ctrlZ = true;
    } else if (arg == "--day") {
      // The range is checked on the 64-bit value, so the cast to int below can't cut anything off.
      if (!value(number) || number < 1 || number > 366) {
        return fail("--day needs 1 to 366");
      }
      options.dayNumber = static_cast<int>(number);
    } else if (arg == "--year") {
      if (!value(number) || number < 1980 || number > 9999) {
        return fail("--year needs a year");
      }
      options.year = static_cast<int>(number);
    } else if (arg == "-o" || arg == "--output") {
      if (i + 1 >= argc) {
        return fail("-o needs a file name");
      }
      outputPath = argv[++i];
    } else {
      return fail("unknown argument: " + std::string(arg));
    }
  }

  std::FILE* out = stdout;
#ifdef _WIN32
  // In text mode Windows would write each line feed as carriage return and line feed, which would
  // change the generated bytes.
  _setmode(_fileno(stdout), _O_BINARY);
#endif
  if (!outputPath.empty()) {
    // Opening with "wb" empties an existing file, so it waits until the whole command line has
    // been accepted.
    out = std::fopen(outputPath.c_str(), "wb");
    if (out == nullptr) {
      std::fprintf(stderr, "hscompare-gen: %s: %s\n", outputPath.c_str(), std::strerror(errno));
      return 1;
    }
  }
  bool ok = true;
  hscompare::gen::generate(options, [&](std::string_view piece) {
    // The sink can't stop the generator; after the first short write the remaining pieces are just
    // dropped.
    if (ok && std::fwrite(piece.data(), 1, piece.size(), out) != piece.size()) {
      ok = false;
    }
  });
  // Buffered output may reach a full disk only now, so a failed flush or close counts as a failed
  // write too.
  if (std::fflush(out) != 0) {
    ok = false;
  }
  if (out != stdout && std::fclose(out) != 0) {
    ok = false;
  }
  if (!ok) {
    std::fprintf(stderr, "hscompare-gen: write failed\n");
    return 1;
  }
  return 0;
}
