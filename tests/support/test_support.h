// Helpers shared by the tests: fixture files, temporary directories, the bytes of files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hscompare::testing {

// What the console shows for the three questions when the answers come from a pipe.
inline constexpr std::string_view pipedPrompts =
    "Enter nodelist path and name to check? \n"
    "Enter Zone # to check (defaults to all)? \n"
    "Enter Output Filename? \n";

// The lines of a text whose lines end with CR LF; a last piece without a line end is kept,
// marked "(no line end) ".
std::vector<std::string> crlfLines(const std::string& text);

// The bytes of a file, exactly.
std::string readFileBytes(const std::filesystem::path& path);
void writeFileBytes(const std::filesystem::path& path, std::string_view bytes);

// The names in a directory, sorted.
std::vector<std::string> namesIn(const std::filesystem::path& dir);

// A test name made of the words of a text, each capitalised: "lastnl.dat close (read)" gives
// LastnlDatCloseRead.
std::string testNameOf(std::string_view text);

// A file under tests/fixtures.
std::filesystem::path fixturePath(std::string_view name);
// The folder of the real nodelists: the one that HSCOMPARE_SHARED_NODELISTS names in the
// environment, else ../shared/nodelists beside the project.
std::filesystem::path sharedNodelistFolder();
// A real nodelist from that folder; nullopt when it is absent.
std::optional<std::filesystem::path> sharedNodelist(std::string_view name);
// The reason a test that needs the real nodelist `name` (any of them when empty) gives for its
// skip: the list is not in the folder.
std::string sharedNodelistMissing(std::string_view name = {});

// A fresh empty directory that is removed with everything in it on destruction. With
// enter=true it is also made the current directory until then.
class ScopedTempDir {
 public:
  explicit ScopedTempDir(bool enter = false);
  ~ScopedTempDir();
  ScopedTempDir(const ScopedTempDir&) = delete;
  ScopedTempDir& operator=(const ScopedTempDir&) = delete;
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  std::optional<std::filesystem::path> previous_;
};

}  // namespace hscompare::testing
