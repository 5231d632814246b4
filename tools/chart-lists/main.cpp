// hscompare-chart-lists [--count=FLAG[,FLAG]...] NODELIST... : the chart of the lists named (plain
// files or archives holding one list), every zone, as SVG on standard output.
//
// Each list is opened as a single run opens it, its tally comes from the scan and its figures
// from the report's derivation; its network and date come from its first line (";A NETWORK
// Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696"). A node line (one that
// begins with ",") carries FLAG when one of its fields is FLAG or begins with "FLAG:". The rows
// are ordered by date, then by name as given.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <iostream>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_reader.h"
#include "common/nodelist_row.h"
#include "common/zone_selection.h"
#include "platform/platform.h"
#include "report/trend_chart.h"
#include "scan/nodelist_reader.h"
#include "stats/derived_figures.h"

namespace {

using hscompare::NodelistHeader;
using hscompare::NodelistRow;

std::vector<std::string> split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.emplace_back(text.substr(start, end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The whole content of the list (the member, for an archive), to its data end.
std::string contentOf(hscompare::FileSystem& files, const std::string& name) {
  auto file = hscompare::openNodelistContent(files.openRead(name), name);
  std::string content;
  std::array<char, 65536> block{};
  while (const std::size_t got = file->read(block)) content.append(block.data(), got);
  file->close();
  return content.substr(0, content.find('\x1a'));
}

NodelistHeader headerOf(const std::string& content, const std::string& name) {
  static constexpr std::array<std::string_view, 12> months = {
      "January", "February", "March",     "April",   "May",      "June",
      "July",    "August",   "September", "October", "November", "December"};
  const std::string line = content.substr(0, content.find_first_of("\r\n"));
  const std::size_t nodelist = line.find(" Nodelist for ");
  const std::size_t comma = line.find(", ", nodelist == std::string::npos ? 0 : nodelist);
  const std::size_t day = line.find(" -- Day number ");
  const std::size_t check = line.find(" : ", day == std::string::npos ? 0 : day);
  if (line.rfind(";A ", 0) != 0 || nodelist == std::string::npos || comma == std::string::npos ||
      day == std::string::npos || check == std::string::npos) {
    throw std::runtime_error(name + ": the first line is no nodelist header");
  }
  NodelistHeader header;
  header.network = line.substr(3, nodelist - 3);
  const std::vector<std::string> words = split(line.substr(comma + 2, day - comma - 2), ' ');
  const auto month = std::find(months.begin(), months.end(), words.empty() ? "" : words[0]);
  if (words.size() != 3 || month == months.end() || words[1].empty() || words[1].back() != ',') {
    throw std::runtime_error(name + ": the header's date is not readable");
  }
  header.date = std::chrono::year{std::stoi(words[2])} /
                std::chrono::month{static_cast<unsigned>(month - months.begin()) + 1} /
                std::chrono::day{static_cast<unsigned>(std::stoi(words[1]))};
  header.dayNumber = std::stoi(line.substr(day + 15, check - day - 15));
  header.checkValue = line.substr(check + 3);
  return header;
}

std::vector<hscompare::Count> flagCountsOf(const std::string& content,
                                           const std::vector<std::string>& flags) {
  std::vector<hscompare::Count> counts(flags.size(), 0);
  for (std::string line : split(content, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line.front() != ',') continue;
    const std::vector<std::string> fields = split(line, ',');
    for (std::size_t k = 0; k < flags.size(); ++k) {
      const std::string prefix = flags[k] + ":";
      const bool carried = std::any_of(fields.begin(), fields.end(), [&](const std::string& f) {
        return f == flags[k] || f.rfind(prefix, 0) == 0;
      });
      if (carried) ++counts[k];
    }
  }
  return counts;
}

// The row of one list; a failure of the file is put in the words of a nodelist's failure.
NodelistRow rowOf(hscompare::FileSystem& files, const std::string& name,
                  const std::vector<std::string>& flags) {
  return hscompare::onFile(hscompare::FileRole::nodelist, [&] {
    const std::string content = contentOf(files, name);
    NodelistRow row;
    row.header = headerOf(content, name);
    row.whereFound = name;
    row.zone = std::string(hscompare::ZoneSelection::allZonesText);
    auto file = hscompare::openNodelistContent(files.openRead(name), name);
    hscompare::scanNodelist(*file, hscompare::ZoneSelection::allZones(), row.tally);
    file->close();
    row.figures = hscompare::computeReportFigures(row.tally);
    row.flagCounts = flagCountsOf(content, flags);
    return row;
  });
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const std::span<char*> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
    std::vector<std::string> flags;
    std::vector<std::string> names;
    for (const std::string argument : arguments) {
      if (argument.rfind("--count=", 0) == 0) {
        flags = split(argument.substr(8), ',');
      } else {
        names.push_back(argument);
      }
    }
    if (names.empty()) {
      std::cerr << "usage: hscompare-chart-lists [--count=FLAG[,FLAG]...] NODELIST...\n";
      return 2;
    }
    const auto files = hscompare::makeSystemFileSystem();
    std::vector<NodelistRow> rows;
    rows.reserve(names.size());
    for (const std::string& name : names) rows.push_back(rowOf(*files, name, flags));
    std::stable_sort(rows.begin(), rows.end(), [](const NodelistRow& a, const NodelistRow& b) {
      return a.header.date != b.header.date ? a.header.date < b.header.date
                                            : a.whereFound < b.whereFound;
    });
    std::cout << hscompare::renderTrendChart(rows, flags);
    return std::cout.flush() ? 0 : 1;
  } catch (const std::exception& error) {
    std::cerr << "hscompare-chart-lists: " << error.what() << "\n";
    return 1;
  }
}
