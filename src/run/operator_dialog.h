// The operator dialog: the three questions, the typing rules of a typed line and the rule by
// which an answer is taken from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/zone_selection.h"
#include "platform/console.h"

namespace hscompare {

inline constexpr std::string_view nodelistPrompt = "Enter nodelist path and name to check";
inline constexpr std::string_view zonePrompt = "Enter Zone # to check (defaults to all)";
inline constexpr std::string_view reportPrompt = "Enter Output Filename";

struct OperatorAnswers {
  std::string nodelistName;
  ZoneSelection zone;  // every zone, or one named as typed
  std::string reportName;
};

// The first item of a typed line: leading blanks, tabs and line feeds skipped; a quoted item
// runs to the next double quote (or the end of the line), an unquoted one to the first comma.
std::string takeAnswer(std::string_view typedLine);

// Reads one typed line. On an interactive keyboard every accepted key is echoed and Backspace,
// the left arrow and Esc edit the line; otherwise the next input line is taken (an empty line
// when the input has ended). At most longestLine characters are kept.
std::string readTypedLine(Console& console);

// Clears the rest of the console line (where the console can), writes the prompt, "?" and a
// blank, reads a typed line, ends the console line and returns the answer taken from the typed
// line.
std::string askText(Console& console, std::string_view prompt);

// The zone of a zone answer: the number at its start, rounded to the nearest 16-bit integer (a
// RunError with err::overflow outside that range), named as typed. Zone 0 selects every zone.
ZoneSelection selectZone(std::string zoneAnswer);

}  // namespace hscompare
