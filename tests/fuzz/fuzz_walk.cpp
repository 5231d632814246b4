// Bytes through the member walk, two ways, as the first byte picks:
// - even: the rest is a file put twice into a ZIP, once inside a ZIP of its own; when it is no
//   archive, the walk must find it in both places with its bytes, and nothing else;
// - odd: the rest is the walked file itself; whatever it holds, the walk must end, hand every
//   failure to the visitor under a name that begins with the file's, and raise nothing.
// The second byte says how the file comes: in windows (a regular file) or read in pieces of a
// size (a pipe).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_format.h"
#include "archive/archive_walk.h"
#include "archive/archive_writer.h"
#include "fuzz/fuzz_support.h"
#include "support/memory_input.h"

namespace {

using namespace hscompare;
using testing::WrittenFormat;

class Findings final : public MemberVisitor {
 public:
  void file(const std::string& whereFound, std::string_view, InputFile& content, bool) override {
    std::string bytes;
    std::string buffer(4096, '\0');
    while (const std::size_t n = content.read(std::span<char>(buffer))) bytes.append(buffer, 0, n);
    content.close();
    found.push_back(whereFound + ": " + bytes);
  }
  void failure(const std::string& whereFound, const RunError& error) override {
    fuzz::check(whereFound.starts_with("f"), "a failure named " + whereFound);
    fuzz::check(!error.reason().empty(), "a failure without words at " + whereFound);
    failures.push_back(whereFound);
  }
  std::vector<std::string> found;
  std::vector<std::string> failures;
};

Findings walked(const std::string& bytes, std::uint8_t delivery) {
  auto file = std::make_unique<testing::MemoryInput>(
      bytes, delivery % 4 == 1 ? std::size_t{1} << 20 : std::size_t{delivery} + 1);
  if (delivery % 4 == 0) file->showWindows();
  Findings findings;
  walkArchive(std::move(file), "f", findings);
  return findings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzBytes in(data, size);
  const std::uint8_t mode = in.byte();
  const std::uint8_t delivery = in.byte();
  const std::string rest(in.rest());
  if (mode % 2 == 1) {
    walked(rest, delivery);
    return 0;
  }
  const std::string inner = testing::writeArchive(WrittenFormat::zip, {{"x", rest}});
  const std::string outer =
      testing::writeArchive(WrittenFormat::zip, {{"a.zip", inner}, {"y", rest}});
  const Findings findings = walked(outer, delivery);
  if (recogniseArchive(std::string_view(rest).substr(0, archiveHeadLength)) !=
      ArchiveFormat::none) {
    return 0;
  }
  fuzz::check(
      findings.failures.empty(),
      "a failure at " + (findings.failures.empty() ? std::string() : findings.failures.front()));
  fuzz::check(findings.found == std::vector<std::string>{"f/a.zip/x: " + rest, "f/y: " + rest},
              "the walk found otherwise");
  return 0;
}
