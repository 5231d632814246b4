#include "scan/nodelist_header.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <string>

namespace hscompare {
namespace {

constexpr char ctrlZ = 26;

bool sameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The index of `word` among the names, in full or by their first three letters; none when it is
// no such name.
template <std::size_t N>
std::optional<unsigned> nameIndex(const std::array<std::string_view, N>& names,
                                  std::string_view word) {
  for (unsigned i = 0; i < N; ++i) {
    if (sameLetters(word, names[i]) || sameLetters(word, names[i].substr(0, 3))) return i;
  }
  return std::nullopt;
}

constexpr std::array<std::string_view, 7> weekdays{"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                   "Thursday", "Friday", "Saturday"};
constexpr std::array<std::string_view, 12> months{"January",   "February", "March",    "April",
                                                  "May",       "June",     "July",     "August",
                                                  "September", "October",  "November", "December"};

bool isBlank(char c) {
  return c == ' ' || c == '\t';
}
bool isLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// A walk along the header line, one piece after the other; each piece taken or not.
class Cursor {
 public:
  explicit Cursor(std::string_view text) : rest_(text) {}

  // At least `least` blanks or tabs, as many as there are.
  bool blanks(std::size_t least = 1) {
    std::size_t n = 0;
    while (n < rest_.size() && isBlank(rest_[n])) ++n;
    rest_.remove_prefix(n);
    return n >= least;
  }
  // The word, in any case.
  bool literal(std::string_view word) {
    if (!sameLetters(rest_.substr(0, word.size()), word)) return false;
    rest_.remove_prefix(word.size());
    return true;
  }
  // An optional character.
  void optional(char c) {
    if (!rest_.empty() && rest_.front() == c) rest_.remove_prefix(1);
  }
  // A run of letters, or of `least` to `most` digits; empty when there is none.
  std::string_view letters() { return run(isLetter, 1, std::string_view::npos); }
  std::string_view digits(std::size_t least, std::size_t most) { return run(isDigit, least, most); }
  [[nodiscard]] bool atEnd() const { return rest_.empty(); }

 private:
  std::string_view run(bool (*in)(char), std::size_t least, std::size_t most) {
    std::size_t n = 0;
    while (n < rest_.size() && in(rest_[n])) ++n;
    if (n < least || n > most) return {};
    const std::string_view taken = rest_.substr(0, n);
    rest_.remove_prefix(n);
    return taken;
  }
  std::string_view rest_;
};

template <typename Number>
Number numberOf(std::string_view digits) {
  Number value{};
  std::from_chars(digits.data(), digits.data() + digits.size(), value);
  return value;
}

// What follows "Nodelist for": "WEEKDAY, MONTH DAY, YEAR -- Day number N : CHECK", the words
// in any case, the blanks any number of blanks or tabs; nothing when it is not so.
std::optional<NodelistHeader> readDate(Cursor c, std::string_view network) {
  if (!nameIndex(weekdays, c.letters())) return std::nullopt;
  c.optional(',');
  if (!c.blanks()) return std::nullopt;
  const std::optional<unsigned> month = nameIndex(months, c.letters());
  if (!month || !c.blanks()) return std::nullopt;
  const std::string_view day = c.digits(1, 2);
  if (day.empty()) return std::nullopt;
  c.optional(',');
  if (!c.blanks()) return std::nullopt;
  const std::string_view year = c.digits(4, 4);
  if (year.empty() || !c.blanks() || !c.literal("--") || !c.blanks() || !c.literal("Day") ||
      !c.blanks() || !c.literal("number") || !c.blanks()) {
    return std::nullopt;
  }
  const std::string_view dayNumber = c.digits(1, 3);
  if (dayNumber.empty()) return std::nullopt;
  c.blanks(0);
  if (!c.literal(":")) return std::nullopt;
  c.blanks(0);
  const std::string_view check = c.digits(1, 9);
  c.blanks(0);
  if (check.empty() || !c.atEnd()) return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year{numberOf<int>(year)},
                                         std::chrono::month{*month + 1},
                                         std::chrono::day{numberOf<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;
  return NodelistHeader{std::string(network), date, numberOf<int>(dayNumber), std::string(check)};
}

// ";A NETWORK Nodelist for ...": the network is what stands between ";A" and the first
// "Nodelist for" after which the date can be read.
std::optional<NodelistHeader> readHeaderLine(std::string_view line) {
  Cursor start(line);
  if (!start.literal(";A") || !start.blanks()) return std::nullopt;
  const std::size_t from = line.find_first_not_of(" \t", 2);
  if (from == std::string_view::npos) return std::nullopt;
  for (std::size_t at = from; at + 1 < line.size(); ++at) {
    if (!isBlank(line[at]) || isBlank(line[at + 1])) continue;
    Cursor c(line.substr(at));
    if (!c.blanks() || !c.literal("Nodelist") || !c.blanks() || !c.literal("for") || !c.blanks()) {
      continue;
    }
    std::string_view network = line.substr(from, at - from);
    while (!network.empty() && isBlank(network.back())) network.remove_suffix(1);
    if (network.empty()) continue;
    if (std::optional<NodelistHeader> header = readDate(c, network)) return header;
  }
  return std::nullopt;
}

// The line that begins `text`, and where the next begins (npos when the line does not end
// within the text).
struct Line {
  std::string_view text;
  std::size_t next = std::string_view::npos;
  bool ended = false;  // by a line end, not by the end of the head
};

Line firstLine(std::string_view text, bool dataEnds) {
  const std::size_t end = text.find_first_of("\r\n");
  if (end == std::string_view::npos) return {text, std::string_view::npos, dataEnds};
  std::size_t next = end + 1;
  if (text[end] == '\r') {
    while (next < text.size() && text[next] == '\n') ++next;
  }
  return {text.substr(0, end), next, true};
}

// A nodediff's command: "A", "C" or "D" and a count, nothing else.
bool isDiffCommand(std::string_view line) {
  return line.size() >= 2 && (line[0] == 'A' || line[0] == 'C' || line[0] == 'D') &&
         std::all_of(line.begin() + 1, line.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::optional<NodelistHeader> readNodelistHeader(std::string_view head) {
  // A head shorter than its length holds the whole file.
  bool dataEnds = head.size() < nodelistHeadLength;
  if (const std::size_t z = head.find(ctrlZ); z != std::string_view::npos) {
    head = head.substr(0, z);
    dataEnds = true;
  }
  const Line header = firstLine(head, dataEnds);
  if (!header.ended) return std::nullopt;  // a first line longer than any header
  std::optional<NodelistHeader> read = readHeaderLine(header.text);
  if (!read) return std::nullopt;
  if (header.next != std::string_view::npos) {
    const Line second = firstLine(head.substr(header.next), dataEnds);
    if (second.ended && isDiffCommand(second.text)) return std::nullopt;
  }
  return read;
}

}  // namespace hscompare
