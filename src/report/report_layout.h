// The 22-line report file.
#pragma once

#include <string>
#include <string_view>

#include "common/figures.h"
#include "common/zone_selection.h"
#include "platform/clock.h"
#include "platform/file_system.h"

namespace hscompare {

// MM-DD-YYYY: month and day with a leading zero where needed, the year in four digits (a
// value out of range shows its last digits).
std::string dateText(const LocalDate& date);

struct ReportInputs {
  std::string_view reportName;
  std::string_view nodelistName;
  ZoneSelection zone;
  std::string_view previousNodelistName;
  const ReportFigures& figures;     // change filled in
  bool toStandardOutput = false;    // the report goes to standard output, reportName being "-"
  const KeptInput* keep = nullptr;  // the nodelist, which the report may not take the place of
};

// Creates (or truncates) the report file and writes it, in one write once it is formed. The
// date is read from the clock while line 1 is formed. A failure raises RunError and leaves what
// the system took of the write.
void writeReport(FileSystem& files, const Clock& clock, const ReportInputs& inputs);

}  // namespace hscompare
