// A nodelist's first bytes told apart from any other file's: any bytes are read without a fault;
// a header read gives a date that exists, a network without blanks around it and a check value
// of digits, and the header written again from what was read is read as the same header.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "scan/nodelist_header.h"

namespace {

using namespace hscompare;

constexpr const char* monthNames[] = {"January",   "February", "March",    "April",
                                      "May",       "June",     "July",     "August",
                                      "September", "October",  "November", "December"};

std::string written(const NodelistHeader& header) {
  char date[64];
  std::snprintf(date, sizeof date, "%s %u, %04d", monthNames[unsigned(header.date.month()) - 1],
                unsigned(header.date.day()), int(header.date.year()));
  return ";A " + header.network + " Nodelist for Monday, " + date + " -- Day number " +
         std::to_string(header.dayNumber) + " : " + header.checkValue + "\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::string_view head = bytes.substr(0, nodelistHeadLength);
  const std::optional<NodelistHeader> header = readNodelistHeader(head);
  if (!header) return 0;
  const std::string where = "head \"" + std::string(head.substr(0, 120)) + "\"";
  fuzz::check(header->date.ok(), "a date that does not exist; " + where);
  fuzz::check(!header->network.empty() && header->network.front() != ' ' &&
                  header->network.back() != ' ' &&
                  header->network.find('\r') == std::string::npos &&
                  header->network.find('\n') == std::string::npos,
              "the network \"" + header->network + "\"; " + where);
  fuzz::check(!header->checkValue.empty() &&
                  header->checkValue.find_first_not_of("0123456789") == std::string::npos,
              "the check value \"" + header->checkValue + "\"; " + where);
  fuzz::check(header->dayNumber >= 0 && header->dayNumber <= 999, "the day number; " + where);
  const std::optional<NodelistHeader> again = readNodelistHeader(written(*header));
  fuzz::check(again == header, "written again, the header reads otherwise; " + where);
  return 0;
}
