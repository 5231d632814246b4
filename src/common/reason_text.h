// How names and outside texts are shown in a reason line, the one line a failure writes on
// standard error: on that one line, and with no byte in it that a terminal or a mail reader would
// take as a control. Only reason lines show names so; the report and the history file keep every
// name as it was given.
#pragma once

#include <string>
#include <string_view>

namespace hscompare {

// True when the text holds a control byte: 0x00 to 0x1F, or DEL (0x7F).
[[nodiscard]] bool holdsControlBytes(std::string_view text);

// The text quoted for a POSIX shell with its control bytes as $'...' escapes, as GNU ls
// --quoting-style=shell-escape quotes a name that holds one, whatever the locale: the text
// between apostrophes, each run of control bytes taken out of them into $'...' (\a \b \t \n \v
// \f \r by letter, NUL as \0, the others in three octal digits), an apostrophe as '\''. So
// "x", ESC, "[31m" is 'x'$'\033''[31m'. Every other byte, those from 0x80 on included, stays as
// it is: the text is bytes, in no character set. Pasted into bash, the result gives the text back.
[[nodiscard]] std::string shellEscaped(std::string_view text);

// A name (of a file, an archive member, a program, an option) as reason lines show it. A name
// without control bytes goes between apostrophes as it is ('NODELIST.351', 'it's', 'a b'), as it
// always has; a name that holds one is shellEscaped, so that the line stays one line and shows
// what the name really holds.
[[nodiscard]] std::string quotedName(std::string_view name);

// An outside text that a reason line shows without quotes (a zone as it was typed or as a zone
// line gives it): as it is, or shellEscaped when it holds a control byte.
[[nodiscard]] std::string shownText(std::string_view text);

// A library's message (libarchive's, say) as a part of a reason line: line ends and blanks at
// its end dropped, every other control byte in it a blank.
[[nodiscard]] std::string oneLineMessage(std::string_view message);

// The last guard of a reason line as it is written: a control byte that is still in it (none
// should be: names and messages come through the functions above) is written as '?', so that
// the line stays one line.
[[nodiscard]] std::string oneSafeLine(std::string_view line);

}  // namespace hscompare
