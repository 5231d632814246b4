/*
 * Turns what the operator types into answers. askText writes a prompt, gets a raw line from
 * readTypedLine and passes it to takeAnswer, which cuts out the first item; selectZone makes a
 * zone of such an answer. The console is the only state they share, and no answer is kept between
 * calls.
 */
#include "run/operator_dialog.h"

#include <optional>
#include <utility>

#include "common/number_text.h"
#include "common/reason_text.h"
#include "common/run_error.h"
#include "common/text_limits.h"

namespace hscompare {

std::string takeAnswer(std::string_view typedLine) {
  std::size_t start = typedLine.find_first_not_of(" \t\n");
  if (start == std::string_view::npos) return {};
  std::string_view rest = typedLine.substr(start);
  if (rest.front() == '"') {
    rest.remove_prefix(1);
    return std::string(rest.substr(0, rest.find('"')));
  }
  // Without a comma find gives npos and the rest of the line is taken. Blanks before the comma
  // stay: "a b ,c" gives "a b ".
  return std::string(rest.substr(0, rest.find(',')));
}

std::string readTypedLine(Console& console) {
  if (!console.interactive()) {
    std::optional<std::string> line = console.readInputLine(longestLine);
    if (!line) return {};
    if (line->size() > longestLine) line->resize(longestLine);
    return std::move(*line);
  }
  std::string line;
  for (;;) {
    const Key key = console.readKey();
    switch (key.kind) {
      case Key::Kind::enter:
      case Key::Kind::endOfInput:
        return line;
      case Key::Kind::backspace:
      case Key::Kind::left:
        // With nothing typed there is nothing to erase, so the prompt stays on the screen.
        if (!line.empty()) {
          line.pop_back();
          console.eraseBack(1);
        }
        break;
      case Key::Kind::escape:
        if (!line.empty()) {
          console.eraseBack(line.size());
          line.clear();
        }
        break;
      case Key::Kind::character:
        // A key past the limit is neither stored nor echoed, so that eraseBack can count on one
        // echoed character for each stored one.
        if (line.size() < longestLine) {
          line.push_back(key.ch);
          console.write(std::string_view(&key.ch, 1));
        }
        break;
      case Key::Kind::ignored:
        break;
    }
  }
}

std::string askText(Console& console, std::string_view prompt) {
  // Over a long listing the prompt lands on the listing's text: the rest of that line goes, so
  // that the typed answer can be read.
  console.clearLineEnd();
  console.write(prompt);
  console.write("? ");
  const std::string typed = readTypedLine(console);
  console.lineBreak();
  return takeAnswer(typed);
}

ZoneSelection selectZone(std::string zoneAnswer) {
  std::int16_t number = 0;
  try {
    number = nearestInt16(leadingNumber(zoneAnswer), Location::zoneAnswer);
  } catch (RunError& error) {
    error.setReason("zone " + shownText(zoneAnswer) + " is out of range (-32768 to 32767)");
    throw;
  }
  // Tested after rounding, so 0.4 selects every zone too.
  if (number == 0) return ZoneSelection::allZones();
  return ZoneSelection::oneZone(number, std::move(zoneAnswer));
}

}  // namespace hscompare
