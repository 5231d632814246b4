// What the member walk and the list finder hand their visitors, written down as lines that the
// tests compare, and the nodelists they are tried on.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_walk.h"
#include "run/list_finder.h"

namespace hscompare::testing {

// Everything an input file gives from where it stands.
inline std::string restOf(InputFile& file) {
  std::string out;
  std::string buffer(4096, '\0');
  while (const std::size_t n = file.read(std::span<char>(buffer))) out.append(buffer, 0, n);
  return out;
}

// A small nodelist of the date given (a Friday's header whatever the day) whose node lines
// name `name`, so that each list is known by its content. LF line ends with `lf`.
inline std::string smallList(int year, unsigned month, unsigned day, std::string_view name,
                             std::string_view check = "12345", bool lf = false) {
  static constexpr const char* months[] = {"January",   "February", "March",    "April",
                                           "May",       "June",     "July",     "August",
                                           "September", "October",  "November", "December"};
  const std::string end = lf ? "\n" : "\r\n";
  return ";A FidoNet Nodelist for Friday, " + std::string(months[month - 1]) + " " +
         std::to_string(day) + ", " + std::to_string(year) +
         " -- Day number 100 : " + std::string(check) + end + ";A" + end +
         "Zone,1,Zone_One,Somewhere,Sysop,1-1-1-1,9600,CM" + end + ",1," + std::string(name) +
         ",Place,Op,1-2-3-4,9600,V34" + end;
}

// A nodediff: the header of the list it brings up to date, then its commands.
inline std::string smallDiff() {
  return ";A FidoNet Nodelist for Friday, December 20, 1996 -- Day number 355 : 11111\r\n"
         "D2\r\nA1\r\n;A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : "
         "21696\r\nC10\r\n";
}

// The member walk's findings: "file WHERE (member): BYTES" with the bytes read from the
// content, "failure WHERE: REASON".
class WalkRecord final : public MemberVisitor {
 public:
  void file(const std::string& whereFound, std::string_view head, InputFile& content,
            bool member) override {
    const std::string bytes = restOf(content);
    lines.push_back("file " + whereFound + (member ? " (member): " : ": ") + bytes);
    if (bytes.substr(0, head.size()) != head) lines.push_back("head differs: " + whereFound);
  }
  void failure(const std::string& whereFound, const RunError& error) override {
    lines.push_back("failure " + whereFound + ": " + error.reason());
  }
  std::vector<std::string> lines;
};

// The finder's findings: "list WHERE DATE NETWORK: BYTES", "failure WHERE: REASON".
class ListRecord final : public ListVisitor {
 public:
  void list(const FoundList& found) override {
    const std::string bytes = restOf(found.content);
    found.content.close();
    const std::chrono::year_month_day date = found.header.date;
    char iso[16];
    std::snprintf(iso, sizeof iso, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    lines.push_back("list " + found.whereFound + " " + iso + " " + found.header.network + ": " +
                    bytes);
  }
  void failure(const std::string& whereFound, const RunError& error) override {
    lines.push_back("failure " + whereFound + ": " + error.reason());
  }
  std::vector<std::string> lines;
};

}  // namespace hscompare::testing
