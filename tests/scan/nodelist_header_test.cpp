/*
 * Checks that readNodelistHeader takes the network, date, day number and check value out of the
 * start of a nodelist, and gives nothing for a file that is something else. Each test hands it a
 * head of at most nodelistHeadLength bytes and compares the optional result. Made-up texts cover
 * accepted and refused forms, and a built head covers a second line that is cut off. The last test
 * reads real lists, passes over those that are absent, and is skipped when none is found.
 */
#include "scan/nodelist_header.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace hscompare {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::year;
using std::chrono::year_month_day;

constexpr const char* fidoNet1996 =
    ";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696";

// One text and what must be read from it. An expected value of std::nullopt means that the text
// must be refused.
struct HeaderCase {
  const char* what;
  // May be longer than nodelistHeadLength: the loop cuts it before the call.
  std::string head;
  std::optional<NodelistHeader> expected;
};

// The day number counts from 1 January: 27 December 1996, in a leap year, is 335 + 27 = 362. The
// check value is passed as text, so the leading zero of "02616" has to survive.
NodelistHeader header(const char* network, int y, unsigned m, unsigned d, int dayNumber,
                      const char* check) {
  // The chrono constructors are explicit, so each part of the date must be named. Building the
  // date does not check that it exists in the calendar.
  return {network, year_month_day{year{y}, month{m}, day{d}}, dayNumber, check};
}

TEST(NodelistHeader, TellsAListByItsFirstTwoLines) {
  const NodelistHeader fido = header("FidoNet", 1996, 12, 27, 362, "21696");
  // Accepted texts come first, then refused ones. A nodediff opens with the same header line, so
  // only its second line gives it away: A, C or D followed by nothing but digits, with or without
  // a line end after it. The row with a first line longer than the head is refused although
  // trailing blanks are allowed elsewhere: the blanks fill the head, and no line end is seen. The
  // header alone has no line end either, but there the text itself stops before the head is full.
  const std::vector<HeaderCase> cases{
      {"CR LF line ends", std::string(fidoNet1996) + "\r\n;A\r\n", fido},
      {"LF line ends", std::string(fidoNet1996) + "\n;A\n", fido},
      {"CR alone", std::string(fidoNet1996) + "\r;A\r", fido},
      {"the header alone", fidoNet1996, fido},
      {"the header and a byte 26", std::string(fidoNet1996) + "\x1a", fido},
      {"another network, several words",
       ";A Zone 6 Network Nodelist for Friday, January 2, 1998 -- Day number 002 : 20497\r\n",
       header("Zone 6 Network", 1998, 1, 2, 2, "20497")},
      {"small letters",
       ";a fidonet nodelist for friday, december 27, 1996 -- day number 362 : 21696\r\n",
       header("fidonet", 1996, 12, 27, 362, "21696")},
      {"capitals", ";A AMIGANET NODELIST FOR SATURDAY, MARCH 8, 2025 -- DAY NUMBER 067 : 62185\r\n",
       header("AMIGANET", 2025, 3, 8, 67, "62185")},
      {"a check value with a leading zero",
       ";A FidoNet Nodelist for Friday, January 3, 1997 -- Day number 003 : 02616\n",
       header("FidoNet", 1997, 1, 3, 3, "02616")},
      {"blanks doubled and trailing",
       ";A  FidoNet  Nodelist for  Friday,  May 2,  2014 -- Day number  122  :  22374  \r\n",
       header("FidoNet", 2014, 5, 2, 122, "22374")},
      {"29 February of a leap year",
       ";A FidoNet Nodelist for Friday, February 29, 2008 -- Day number 060 : 1\r\n",
       header("FidoNet", 2008, 2, 29, 60, "1")},
      {"a second line that looks like a command but is longer",
       std::string(fidoNet1996) + "\r\nA12x\r\n", fido},
      {"a second line that is a letter alone", std::string(fidoNet1996) + "\r\nA\r\n", fido},
      {"a nodediff: an add command", std::string(fidoNet1996) + "\r\nA12\r\n;A\r\n", std::nullopt},
      {"a nodediff: a copy command", std::string(fidoNet1996) + "\r\nC3\r\n", std::nullopt},
      {"a nodediff: a delete command, LF line ends", std::string(fidoNet1996) + "\nD1\n",
       std::nullopt},
      {"a nodediff's command as the last line", std::string(fidoNet1996) + "\r\nD7", std::nullopt},
      {"a readme", "This archive holds the nodelist of week 52.\r\n", std::nullopt},
      {"an empty file", "", std::nullopt},
      {";A and blanks only", ";A  \r\n", std::nullopt},
      {";A and a blank at the end of the file", ";A ", std::nullopt},
      {"a comment line of another kind", ";S FidoNet Nodelist for Friday, December 27, 1996\r\n",
       std::nullopt},
      {"no network", ";A Nodelist for Friday, December 27, 1996 -- Day number 362 : 21696\r\n",
       std::nullopt},
      {"30 February", ";A FidoNet Nodelist for Friday, February 30, 1996 -- Day number 061 : 1\r\n",
       std::nullopt},
      {"29 February of a year that is no leap year",
       ";A FidoNet Nodelist for Friday, February 29, 1900 -- Day number 060 : 1\r\n", std::nullopt},
      {"no such month", ";A FidoNet Nodelist for Friday, Smarch 27, 1996 -- Day number 362 : 1\r\n",
       std::nullopt},
      {"no such weekday",
       ";A FidoNet Nodelist for Caturday, December 27, 1996 -- Day number 362 : 1\r\n",
       std::nullopt},
      {"no check value", ";A FidoNet Nodelist for Friday, December 27, 1996 -- Day number 362\r\n",
       std::nullopt},
      {"a text after the check value", std::string(fidoNet1996) + " extra\r\n", std::nullopt},
      {"the header not on the first line", "\r\n" + std::string(fidoNet1996) + "\r\n",
       std::nullopt},
      {"a first line longer than the head",
       std::string(fidoNet1996) + std::string(nodelistHeadLength, ' '), std::nullopt},
      {"the header after a byte 26", "\x1a" + std::string(fidoNet1996) + "\r\n", std::nullopt},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A text shorter than the limit is kept whole, and an empty one stays empty.
    std::string head = c.head.substr(0, nodelistHeadLength);
    // Two empty optionals are equal, so this one comparison serves accepted and refused rows
    // alike.
    EXPECT_EQ(readNodelistHeader(head), c.expected);
  }
}

// A second line cut by the end of the head is no command: a command is short.
TEST(NodelistHeader, ASecondLineThatGoesOnPastTheHeadIsNoCommand) {
  // The digits alone are as many as the head is long, so the resize below can only cut and never
  // pads with zero bytes. What is left of the second line is an A and digits up to the last byte,
  // so its form is that of a command and only its length speaks against it.
  std::string head = std::string(fidoNet1996) + "\r\nA" + std::string(nodelistHeadLength, '1');
  head.resize(nodelistHeadLength);
  EXPECT_TRUE(readNodelistHeader(head).has_value());
}

// The real lists' headers, in every variant they come in: a weekly list, a daily one, a zone's
// segment, CR LF and LF line ends.
TEST(NodelistHeader, ReadsTheHeadersOfTheRealLists) {
  struct RealList {
    const char* name;
    NodelistHeader expected;
  };
  // Where a file name ends in three digits, they are the day number: nodelist.032 is 1 February,
  // day 31 + 1.
  const std::vector<RealList> lists{
      {"nodelist.362", header("FidoNet", 1996, 12, 27, 362, "21696")},
      {"nodelist.003", header("FidoNet", 1997, 1, 3, 3, "02616")},
      {"nodelist.032", header("FidoNet", 2013, 2, 1, 32, "08696")},
      {"nodelist.txt", header("FidoNet", 2014, 5, 2, 122, "22374")},
      {"nodelist.oldzoomer.txt", header("FidoNet", 2025, 3, 8, 67, "62185")},
      {"NODELIST.002", header("Zone", 1998, 1, 2, 2, "20497")},
  };
  // Counts the lists found, so that a run without any is reported as skipped and not as passed.
  int read = 0;
  for (const RealList& list : lists) {
    const auto path = testing::sharedNodelist(list.name);
    if (!path) continue;
    SCOPED_TRACE(list.name);
    std::string head = testing::readFileBytes(*path).substr(0, nodelistHeadLength);
    // An empty result differs from any header, so a refused list fails here without being
    // dereferenced.
    EXPECT_EQ(readNodelistHeader(head), list.expected);
    ++read;
  }
  if (read == 0) GTEST_SKIP() << testing::sharedNodelistMissing();
}

}  // namespace
}  // namespace hscompare
