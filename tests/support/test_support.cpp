/*
 * Gives the tests file access, line splitting, test names, a lookup of real nodelists and a
 * temporary directory that removes itself. Reading and writing throw on failure, so a broken setup
 * stops a test at once, while an absent real nodelist comes back as nullopt and leaves the
 * decision to the caller. The lookup and the message about a missing list get their folder from
 * one function, so the message names the place that was searched.
 */
#include "support/test_support.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace hscompare::testing {

std::string readFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> crlfLines(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  // Only the pair CR LF ends a line; a lone CR or LF stays inside its line. "a\r\nb" gives "a" and
  // then, below, "(no line end) b".
  for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    out.push_back(text.substr(start, end - start));
  }
  if (start != text.size()) out.push_back("(no line end) " + text.substr(start));
  return out;
}

std::vector<std::string> namesIn(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so without the sort a comparison with a fixed list could
  // fail by chance.
  std::sort(names.begin(), names.end());
  return names;
}

std::string testNameOf(std::string_view text) {
  std::string out;
  bool wordStart = true;
  for (const char c : text) {
    if (std::isalnum(static_cast<unsigned char>(c)) == 0) {
      wordStart = true;
    } else {
      // A digit also uses up the word start, so "v32 3d" gives V323d. The casts matter because the
      // character functions are undefined for negative char values.
      out += wordStart ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
      wordStart = false;
    }
  }
  return out;
}

std::filesystem::path fixturePath(std::string_view name) {
  return std::filesystem::path(HSCOMPARE_FIXTURES) / name;
}

std::filesystem::path sharedNodelistFolder() {
  if (const char* dir = std::getenv("HSCOMPARE_SHARED_NODELISTS")) return dir;
  return HSCOMPARE_SHARED_NODELISTS;
}

std::optional<std::filesystem::path> sharedNodelist(std::string_view name) {
  const std::filesystem::path p = sharedNodelistFolder() / name;
  std::error_code ec;
  // The error_code form returns false for a path that cannot be examined, where the other form
  // could throw.
  if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
  return p;
}

std::string sharedNodelistMissing(std::string_view name) {
  const std::string what = name.empty() ? "no real nodelist" : std::string(name) + " is absent";
  return what + ": needs the real nodelists in " + sharedNodelistFolder().string() +
         " (or HSCOMPARE_SHARED_NODELISTS naming their folder)";
}

ScopedTempDir::ScopedTempDir(bool enter) {
  std::random_device rd;
  std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::filesystem::path candidate = base / ("hscompare-test-" + std::to_string(rd()));
    // False means that the name is already taken, and the loop then draws another number.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      break;
    }
  }
  if (path_.empty()) throw std::runtime_error("cannot make a temporary directory");
  if (enter) {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
}

ScopedTempDir::~ScopedTempDir() {
  std::error_code ec;
  // The old directory is restored before the removal, so the process is not left in a deleted one.
  // The error codes keep exceptions from leaving the destructor.
  if (previous_) std::filesystem::current_path(*previous_, ec);
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

}  // namespace hscompare::testing
