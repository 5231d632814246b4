// Helpers shared by the tests: fixture files, temporary directories, in-memory files.
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/copied_windows.h"
#include "platform/file_system.h"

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

// A file under tests/fixtures.
std::filesystem::path fixturePath(std::string_view name);
// A real nodelist from the shared folder beside the project; nullopt when it is absent.
std::optional<std::filesystem::path> sharedNodelist(std::string_view name);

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

// An InputFile over bytes in memory, handed out in pieces of at most `chunk` bytes.
class MemoryInput : public InputFile {
 public:
  explicit MemoryInput(std::string data, std::size_t chunk = 1 << 20)
      : data_(std::move(data)), chunk_(chunk) {}
  std::size_t read(std::span<char> buffer) override;
  void close() override {}
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override;
  [[nodiscard]] std::size_t consumed() const { return pos_; }

  // From now on the data is also shown in windows (none when it is empty), as CopiedWindows
  // (platform/copied_windows.h) shows them: with failingWindow n, the check after window n
  // (from 1) fails with err::deviceIo.
  void showWindows(int failingWindow = 0) {
    windowed_ = true;
    failingWindow_ = failingWindow;
  }
  // How many windows were asked for, and which.
  [[nodiscard]] int windowsShown() const { return static_cast<int>(requests_.size()); }
  [[nodiscard]] const std::vector<WindowRequest>& windowRequests() const { return requests_; }

 private:
  std::string data_;
  std::size_t chunk_;
  std::size_t pos_ = 0;
  bool windowed_ = false;
  int failingWindow_ = 0;
  std::vector<WindowRequest> requests_;
};

}  // namespace hscompare::testing
