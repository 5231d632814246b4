// The rule that takes the answer from a typed line, on any bytes: the answer is a piece of the
// line, never longer than it, and holds no character that would have ended it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "run/operator_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace hscompare;
  const std::string_view typed(reinterpret_cast<const char*>(data), size);
  const std::string answer = takeAnswer(typed);
  const std::string where =
      "typed " + fuzz::printable(typed) + ", answer " + fuzz::printable(answer);

  fuzz::check(answer.size() <= typed.size(), "answer longer than the line: " + where);
  const std::size_t at = typed.find(answer);
  fuzz::check(at != std::string_view::npos, "answer is no piece of the line: " + where);

  // Where the answer must stand: after the leading blanks, tabs and line feeds, and after an
  // opening quote when there is one.
  const std::size_t first = typed.find_first_not_of(" \t\n");
  if (first == std::string_view::npos) {
    fuzz::check(answer.empty(), "a line of blanks gave an answer: " + where);
    return 0;
  }
  const bool quoted = typed[first] == '"';
  const std::size_t start = first + (quoted ? 1 : 0);
  fuzz::check(typed.substr(start, answer.size()) == answer,
              "answer does not start where the item starts: " + where);
  const char stop = quoted ? '"' : ',';
  fuzz::check(answer.find(stop) == std::string::npos, "answer runs past its end: " + where);
  // It runs to the stop character or to the end of the line, never shorter.
  const std::size_t after = start + answer.size();
  fuzz::check(after == typed.size() || typed[after] == stop, "answer cut short: " + where);
  return 0;
}
