// A file system's files as the run's code uses them: each file opened as what it is to the run (a
// role), and every failure of it, at its opening or later, that file's RunError (onFile), as
// run/, stats/ and report/ make it. The tests of a file system's failures look at them so.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/file_system.h"

namespace hscompare::testing {

class RoleWindows final : public FileWindows {
 public:
  RoleWindows(std::unique_ptr<FileWindows> windows, FileRole role)
      : windows_(std::move(windows)), role_(role) {}
  [[nodiscard]] std::uint64_t size() const override { return windows_->size(); }
  std::span<char> window(std::uint64_t offset, std::size_t length) override {
    return onFile(role_, [&] { return windows_->window(offset, length); });
  }
  void check() override {
    onFile(role_, [&] { windows_->check(); });
  }

 private:
  std::unique_ptr<FileWindows> windows_;
  FileRole role_;
};

class RoleInput final : public InputFile {
 public:
  RoleInput(std::unique_ptr<InputFile> file, FileRole role) : file_(std::move(file)), role_(role) {}
  std::size_t read(std::span<char> buffer) override {
    return onFile(role_, [&] { return file_->read(buffer); });
  }
  void close() override {
    onFile(role_, [&] { file_->close(); });
  }
  std::unique_ptr<FileWindows> windows(std::size_t longestWindow) override {
    std::unique_ptr<FileWindows> windows =
        onFile(role_, [&] { return file_->windows(longestWindow); });
    if (!windows) return nullptr;
    return std::make_unique<RoleWindows>(std::move(windows), role_);
  }
  [[nodiscard]] std::optional<FileIdentity> identity() const override { return file_->identity(); }

 private:
  std::unique_ptr<InputFile> file_;
  FileRole role_;
};

class RoleOutput final : public OutputFile {
 public:
  RoleOutput(std::unique_ptr<OutputFile> file, FileRole role)
      : file_(std::move(file)), role_(role) {}
  void write(std::string_view text) override {
    onFile(role_, [&] { file_->write(text); });
  }
  void close() override {
    onFile(role_, [&] { file_->close(); });
  }

 private:
  std::unique_ptr<OutputFile> file_;
  FileRole role_;
};

// The calls of FileSystem with the role of the file each opens.
class RoleFiles {
 public:
  explicit RoleFiles(FileSystem& files) : files_(files) {}

  std::unique_ptr<InputFile> openRead(const std::string& name, FileRole role) {
    return input(role, [&] { return files_.openRead(name); });
  }
  std::unique_ptr<InputFile> openRegularFileForReading(const std::string& name, FileRole role) {
    return input(role, [&] { return files_.openRegularFileForReading(name); });
  }
  std::unique_ptr<InputFile> openStandardInput(FileRole role) {
    return input(role, [&] { return files_.openStandardInput(); });
  }
  std::unique_ptr<OutputFile> create(const std::string& name, FileRole role,
                                     const KeptInput* keep) {
    return output(role, [&] { return files_.create(name, keep); });
  }
  std::unique_ptr<OutputFile> replace(const std::string& name, FileRole role,
                                      const KeptInput* keep) {
    return output(role, [&] { return files_.replace(name, keep); });
  }
  std::unique_ptr<OutputFile> openStandardOutput(FileRole role, const KeptInput* keep) {
    return output(role, [&] { return files_.openStandardOutput(keep); });
  }
  // The run refuses a hold on the history as a history that can't be written.
  std::unique_ptr<FileLock> lockHistory(const std::string& name, std::chrono::milliseconds wait) {
    return onFile(FileRole::historyOut, [&] { return files_.lockHistory(name, wait); });
  }

 private:
  template <typename Open>
  std::unique_ptr<InputFile> input(FileRole role, Open open) {
    return std::make_unique<RoleInput>(onFile(role, open), role);
  }
  template <typename Open>
  std::unique_ptr<OutputFile> output(FileRole role, Open open) {
    return std::make_unique<RoleOutput>(onFile(role, open), role);
  }

  FileSystem& files_;
};

}  // namespace hscompare::testing
