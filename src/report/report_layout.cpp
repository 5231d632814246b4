/*
 * Forms the whole report in a fixed order: title line, banner, two heading lines, one row for each
 * entry of protocolTable, then the totals. The figures arrive already computed; this code only
 * places them, through a ReportWriter that takes the target first and hands over the text at the
 * end.
 */
#include "report/report_layout.h"

#include <cstddef>

#include "common/banner.h"
#include "report/numeric_format.h"

namespace hscompare {

namespace {

constexpr std::string_view headingLine1 =
    " Protocol | Number | # of Compatible Systems & % of Nodelist | Change since";
constexpr std::string_view headingLine2 =
    "  & BPS   | in NL  |    9600   % |   14400   % |  >14400   % | ";
constexpr std::size_t totalsSecondColumn = 41;

// A number of exactly `width` digits with leading zeros (its last `width` digits).
std::string fixedDigits(int value, int width) {
  unsigned magnitude = value < 0 ? 0U - static_cast<unsigned>(value) : static_cast<unsigned>(value);
  std::string digits(static_cast<std::size_t>(width), '0');
  // Fills from the right and stops when the places or the digits run out: 7 in width 2 gives "07",
  // 12345 in width 4 gives "2345". The sign is dropped.
  for (std::size_t i = digits.size(); i-- > 0 && magnitude != 0; magnitude /= 10) {
    digits[i] = static_cast<char>('0' + magnitude % 10);
  }
  return digits;
}

}  // namespace

std::string dateText(const LocalDate& date) {
  return fixedDigits(date.month, 2) + "-" + fixedDigits(date.day, 2) + "-" +
         fixedDigits(date.year, 4);
}

void writeReport(FileSystem& files, const Clock& clock, const ReportInputs& inputs) {
  ReportWriter out(files);
  if (inputs.toStandardOutput) {
    out.openStandardOutput(inputs.keep);
  } else {
    out.open(std::string(inputs.reportName), inputs.keep);
  }

  out.writeText("HS Protocol Comparison for ");
  out.writeText(inputs.nodelistName);
  out.writeText(" Zone ");
  out.writeText(inputs.zone.text());
  out.writeText(" ");
  out.writeText(dateText(clock.today()));
  out.endLine();

  out.writeText(reportBannerLine);
  out.endLine();
  out.writeText(" ");
  out.endLine();
  out.writeText(headingLine1);
  out.endLine();
  out.writeText(headingLine2);
  // The name completes the heading: headingLine2 ends just after its last bar, so the name stands
  // under "Change since".
  out.writeText(inputs.previousNodelistName);
  out.endLine();

  for (const ProtocolEntry& protocol : protocolTable) {
    out.writeText(protocol.label);
    out.writeRow(inputs.figures.row(protocol.protocol).values());
    out.endLine();
  }

  out.writeText(" ");
  out.endLine();
  out.writeText("Total Systems =");
  out.writeNumber(inputs.figures.totalSystems);
  // The label has 15 characters and a total of 1234 adds " 1234 ", so 19 blanks follow and the
  // second label starts in column 41.
  out.tabTo(totalsSecondColumn);
  out.writeText("HST Only mod. =");
  out.writeNumber(inputs.figures.hstOnly);
  out.endLine();
  out.writeText("9600+  Modems =");
  out.writeNumber(inputs.figures.flag9600Count);
  out.tabTo(totalsSecondColumn);
  out.writeText("HST DS Modems =");
  out.writeNumber(inputs.figures.hstDualStandardCount);
  out.endLine();
  out.writeText("19200+ Modems =");
  out.writeNumber(inputs.figures.flag19200Count);
  out.endLine();

  // Must come last: until this call the text is only in memory, and an exception before it leaves
  // the opened file without any.
  out.close();
}

}  // namespace hscompare
