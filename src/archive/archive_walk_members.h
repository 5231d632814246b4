// The part of the member walk that each archive variant builds (archive_walk_libarchive.cpp,
// archive_none.cpp), and the part they call back for each member.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "archive/archive_format.h"
#include "archive/archive_walk.h"

namespace hscompare {

// The failure of `step`, as a walk hands it on: an archive's RunError as it is, a failure of the
// file system in the words of a nodelist's (fileRunError); none when the step succeeds.
template <typename Step>
std::optional<RunError> walkFailureOf(Step&& step) {
  try {
    std::forward<Step>(step)();
  } catch (const RunError& error) {
    return error;
  } catch (const SystemFailure& failure) {
    return fileRunError(FileRole::nodelist, failure.failure());
  }
  return std::nullopt;
}

// Does `step` and hands its failure, if any, to the visitor under `whereFound`; true when it
// succeeded.
template <typename Step>
bool reportedStep(MemberVisitor& visitor, const std::string& whereFound, Step&& step) {
  const std::optional<RunError> failure = walkFailureOf(std::forward<Step>(step));
  if (failure) visitor.failure(whereFound, *failure);
  return !failure;
}

// Windows and files the walk keeps, lent to a reader that takes them as its own.
class LentWindows final : public FileWindows {
 public:
  explicit LentWindows(FileWindows& windows) : windows_(windows) {}
  [[nodiscard]] std::uint64_t size() const override { return windows_.size(); }
  std::span<char> window(std::uint64_t offset, std::size_t length) override {
    return windows_.window(offset, length);
  }
  void check() override { windows_.check(); }

 private:
  FileWindows& windows_;
};
class LentFile final : public InputFile {
 public:
  explicit LentFile(InputFile& file) : file_(file) {}
  std::size_t read(std::span<char> buffer) override { return file_.read(buffer); }
  void close() override {}  // the walk closes it

 private:
  InputFile& file_;
};

// Walks `content` found at `whereFound` inside `depth` archives: an archive among its members,
// a file that is none to the visitor (`member`: it is an archive's member, not the walked file).
// The content is read from its first byte; the walked file (depth 0), when it is an archive, is
// then shown in windows if it can be. Every failure goes to the visitor.
void walkContent(InputFile& content, const std::string& whereFound, int depth, bool member,
                 MemberVisitor& visitor);

// Walks the members of the archive of `format` in `content`, which is the `depth`th archive on
// the way (the walked file is the first): each member through walkContent, a failure to the
// visitor. `head` holds the bytes already read from the content (none when it is shown in
// `windows`).
void walkMembers(ArchiveFormat format, InputFile& content, FileWindows* windows, std::string head,
                 const std::string& whereFound, int depth, MemberVisitor& visitor);

}  // namespace hscompare
