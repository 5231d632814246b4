#include "run/operator_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include "common/run_error.h"
#include "common/text_limits.h"
#include "platform/fake_console.h"
#include "support/run_errors.h"

namespace hscompare {
namespace {

using testing::expectRunError;

using testing::FakeConsole;

struct AnswerCase {
  std::string typed;
  std::string answer;
};

TEST(TakeAnswer, TakesTheFirstItemOfTheTypedLine) {
  const AnswerCase cases[] = {
      {"", ""},
      {"   ", ""},
      {" \t\n ", ""},
      {"NODELIST.351", "NODELIST.351"},
      {"  \t\nNODELIST.351", "NODELIST.351"},                    // leading blanks, tabs, LF skipped
      {"\rNODELIST", "\rNODELIST"},                              // a carriage return is not skipped
      {"\"a,b c\"", "a,b c"},                                    // quoted: comma and blank kept
      {"  \"x, y\",z", "x, y"},                                  // quoted after leading blanks
      {"a,b", "a"},                                              // unquoted: cut at the comma
      {",b", ""},                                                // a comma first: empty answer
      {"name  \t", "name  \t"},                                  // trailing blanks and tabs kept
      {"\"open quote, to the end ", "open quote, to the end "},  // no closing quote
      {"\"abc\"def,ghi", "abc"},                                 // text after the closing quote
      {"\"\"rest", ""},                                          // empty quoted answer
      {"ab\"c\"d", "ab\"c\"d"},                                  // quotes inside an unquoted answer
  };
  for (const AnswerCase& c : cases) {
    EXPECT_EQ(takeAnswer(c.typed), c.answer) << "typed: [" << c.typed << "]";
  }
}

TEST(TypedLine, EchoesCharactersAndEditsWithBackspaceLeftAndEsc) {
  FakeConsole console(/*interactive=*/true);
  console.press(Key::Kind::backspace);  // on an empty line: nothing
  console.press(Key::Kind::left);
  console.press(Key::Kind::escape);
  console.type("abc");
  console.press(Key::Kind::backspace);
  console.type("\tx");  // a tab is a character like any other
  console.press(Key::Kind::left);
  console.press(Key::Kind::ignored);  // another cursor key adds nothing
  console.type("Z");
  console.press(Key::Kind::enter);
  console.type("after");  // not read: Enter ended the line

  EXPECT_EQ(readTypedLine(console), "ab\tZ");
  EXPECT_EQ(console.output, "abc<erase 1>\tx<erase 1>Z");
  EXPECT_EQ(console.keys.size(), 5u);
}

TEST(TypedLine, EscErasesTheWholeLineAndTypingGoesOn) {
  FakeConsole console(/*interactive=*/true);
  console.type("wrong");
  console.press(Key::Kind::escape);
  console.type("2");
  console.press(Key::Kind::enter);
  EXPECT_EQ(readTypedLine(console), "2");
  EXPECT_EQ(console.output, "wrong<erase 5>2");
  EXPECT_EQ(console.column(), 1u);
}

TEST(TypedLine, CharactersPastTheCapAreIgnoredButEditingStillWorks) {
  FakeConsole console(/*interactive=*/true);
  console.type(std::string(longestLine, 'a'));
  console.type("bcdef");  // 256th to 260th: neither shown nor kept
  console.press(Key::Kind::backspace);
  console.type("XY");  // room for one again
  console.press(Key::Kind::enter);

  const std::string line = readTypedLine(console);
  EXPECT_EQ(line, std::string(longestLine - 1, 'a') + "X");
  EXPECT_EQ(console.output, std::string(longestLine, 'a') + "<erase 1>X");
}

TEST(TypedLine, EndOfInputEndsTheLineLikeEnter) {
  FakeConsole console(/*interactive=*/true);
  console.type("part");
  EXPECT_EQ(readTypedLine(console), "part");
  EXPECT_EQ(readTypedLine(console), "");
}

TEST(TypedLine, WithoutATerminalTakesInputLinesOfAtMost255Characters) {
  FakeConsole console(/*interactive=*/false);
  console.inputLines = {"first", std::string(300, 'n')};
  EXPECT_EQ(readTypedLine(console), "first");
  EXPECT_EQ(readTypedLine(console), std::string(longestLine, 'n'));
  EXPECT_EQ(readTypedLine(console), "");  // the input has ended
  EXPECT_EQ(console.lineLimits, (std::vector<std::size_t>{255, 255, 255}));
  EXPECT_EQ(console.output, "");  // nothing echoed
}

TEST(AskText, WritesPromptQuestionMarkAndBlankThenEndsTheLine) {
  FakeConsole console(/*interactive=*/true);
  console.type("  \"my list,1\" ignored");
  console.press(Key::Kind::enter);
  EXPECT_EQ(askText(console, "Enter Output Filename"), "my list,1");
  EXPECT_EQ(console.output, "Enter Output Filename?   \"my list,1\" ignored\n");
  EXPECT_EQ(console.column(), 0u);
}

// Over a listing the prompt lands on the listing's text: the rest of the line is cleared before
// the prompt is written (on a terminal only: the fake leaves the marker out in a pipe too).
TEST(AskText, ClearsTheRestOfTheLineBeforeThePrompt) {
  FakeConsole console(/*interactive=*/true);
  console.terminalOutput = true;
  console.type("N.351");
  console.press(Key::Kind::enter);
  EXPECT_EQ(askText(console, "Enter nodelist path and name to check"), "N.351");
  EXPECT_EQ(console.output, "<clear line end>Enter nodelist path and name to check? N.351\n");
}

TEST(AskText, EndsTheLineAlsoWhenTheInputHasEnded) {
  FakeConsole console(/*interactive=*/false);
  EXPECT_EQ(askText(console, "Q"), "");
  EXPECT_EQ(console.output, "Q? \n");
}

struct ZoneCase {
  std::string typed;
  std::int16_t selectedZone;
  std::string zoneText;
};

TEST(SelectZone, SelectsTheZoneOfTheNumberAtTheStartOfTheAnswer) {
  const ZoneCase cases[] = {
      {"", 0, "ALL"},
      {"0", 0, "ALL"},
      {"ALL", 0, "ALL"},
      {"all", 0, "ALL"},
      {"abc", 0, "ALL"},
      {"0.4", 0, "ALL"},
      {"2E", 0, "ALL"},
      {"2", 2, "2"},
      {"02", 2, "02"},
      {"  2", 2, "2"},
      {"2,3", 2, "2"},
      {"2 x", 2, "2 x"},
      {"2.5", 2, "2.5"},
      {"3.5", 4, "3.5"},
      {"-1", -1, "-1"},
      {"\"7\"", 7, "7"},
      {"32767", 32767, "32767"},
      {"-32768", -32768, "-32768"},
      {"&H10", 16, "&H10"},
  };
  for (const ZoneCase& c : cases) {
    const ZoneSelection zone = selectZone(takeAnswer(c.typed));
    EXPECT_EQ(zone.number(), c.selectedZone) << "typed: [" << c.typed << "]";
    EXPECT_EQ(zone.text(), c.zoneText) << "typed: [" << c.typed << "]";
    EXPECT_EQ(zone.all(), c.selectedZone == 0) << "typed: [" << c.typed << "]";
  }
}

TEST(SelectZone, ANumberOutsideTheZoneRangeIsAnOverflow) {
  for (const char* typed : {"32768", "1E5", "-32769", "32767.5"}) {
    SCOPED_TRACE(typed);
    expectRunError([&] { selectZone(typed); }, err::overflow, Location::zoneAnswer);
  }
}

}  // namespace
}  // namespace hscompare
