// What every FileSystem does, the system's and the in-memory fake alike: one suite of tests
// (file_system_contract_test.cpp) runs over each, so that the fake the run tests rely on behaves
// as the real file system does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace hscompare::testing {

// A file system under test, with the means to arrange its files. Names are relative to a
// directory of the test's own; "" stays the empty name.
class FileSystemSubject {
 public:
  virtual ~FileSystemSubject() = default;
  virtual FileSystem& files() = 0;
  // The name by which the file system reaches the relative name.
  [[nodiscard]] virtual std::string nameOf(const std::string& relative) const = 0;
  virtual void putFile(const std::string& relative, std::string_view bytes) = 0;
  virtual void putDirectory(const std::string& relative) = 0;
  // The bytes of a file; nullopt when there is no file of that name.
  [[nodiscard]] virtual std::optional<std::string> bytesOf(const std::string& relative) const = 0;
  // The names in the test's directory, sorted.
  [[nodiscard]] virtual std::vector<std::string> names() const = 0;
  // Makes `relative` a link to the directory `target`; false when this system (or this
  // process) can't make one.
  virtual bool putDirectoryLink(const std::string& relative, const std::string& target) = 0;
  // Makes an existing file one that may not be written; false when that can't bind this process
  // (permission bits do not bind root).
  virtual bool forbidWriting(const std::string& relative) = 0;
};

struct FileSystemKind {
  const char* name;
  std::function<std::unique_ptr<FileSystemSubject>()> make;
};

inline void PrintTo(const FileSystemKind& kind, std::ostream* out) {
  *out << kind.name;
}

// The file system of the system the tests run on (platform/posix or platform/win32).
FileSystemKind systemFileSystem();

// A directory holding a file "plain" (with "old\r\n") and an empty directory "sub".
class FileSystemContract : public ::testing::TestWithParam<FileSystemKind> {
 protected:
  void SetUp() override {
    subject = GetParam().make();
    subject->putFile("plain", "old\r\n");
    subject->putDirectory("sub");
  }
  [[nodiscard]] FileSystem& files() const { return subject->files(); }
  [[nodiscard]] std::string at(const std::string& relative) const {
    return subject->nameOf(relative);
  }

  std::unique_ptr<FileSystemSubject> subject;
};

}  // namespace hscompare::testing
