#include "common/reason_text.h"

#include <gtest/gtest.h>

#include <string>

namespace hscompare {
namespace {

using namespace std::string_literals;

struct TextCase {
  std::string text;
  std::string shown;
};

// Names without a control byte are shown as reason lines have always shown them, between
// apostrophes and untouched (unlike ls, which quotes 'a b' and "it's" its own way): existing
// reason lines stay byte for byte the same.
TEST(QuotedName, ANameWithoutControlBytesGoesBetweenApostrophesAsItIs) {
  const TextCase cases[] = {
      {"NODELIST.351", "'NODELIST.351'"},
      {"", "''"},
      {"it's", "'it's'"},
      {"a b", "'a b'"},
      {"$HOME/*.351", "'$HOME/*.351'"},
      {"caf\xc3\xa9\xff", "'caf\xc3\xa9\xff'"},  // bytes from 0x80 on are not control bytes
      {"back\\slash", "'back\\slash'"},
  };
  for (const TextCase& c : cases) {
    EXPECT_FALSE(holdsControlBytes(c.text)) << c.text;
    EXPECT_EQ(quotedName(c.text), c.shown) << c.text;
  }
}

// The forms GNU ls gives (tests/platform/posix/shell_escape_ls_test.cpp compares with ls itself);
// here the ones ls can't show, since no file name holds them: NUL, and texts that are no names.
TEST(QuotedName, ANameWithAControlByteIsShellEscaped) {
  const TextCase cases[] = {
      {"x\x1b[31m", "'x'$'\\033''[31m'"},
      {"a\nhscompare: forged", "'a'$'\\n''hscompare: forged'"},
      {"2\0"s
       "1",
       "'2'$'\\0''1'"},  // NUL as \0, the digit after it outside
      {"\x01\x02", "''$'\\001\\002'"},
      {"\x7f", "''$'\\177'"},
      {"a\x01'b", "'a'$'\\001'\\''b'"},
  };
  for (const TextCase& c : cases) {
    EXPECT_TRUE(holdsControlBytes(c.text));
    EXPECT_EQ(quotedName(c.text), c.shown);
    EXPECT_EQ(shellEscaped(c.text), c.shown);
  }
}

TEST(ShownText, AnUnquotedTextStaysAsItIsUnlessItHoldsAControlByte) {
  EXPECT_EQ(shownText("2 x"), "2 x");
  EXPECT_EQ(shownText("99999"), "99999");
  EXPECT_EQ(shownText("2\x1b[2J"), "'2'$'\\033''[2J'");
}

TEST(OneLineMessage, ALibrarysMessageLosesItsLineEndAndKeepsNoControlByte) {
  const TextCase cases[] = {
      {"Truncated input file (needed 4 bytes)\n", "Truncated input file (needed 4 bytes)"},
      {"Damaged header\r\n", "Damaged header"},
      {"ends in blanks \n \n", "ends in blanks"},
      {"two\nlines", "two lines"},
      {"a name x\x1b[31m inside", "a name x [31m inside"},
      {"\n", ""},
      {"", ""},
      {"as it is", "as it is"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(oneLineMessage(c.text), c.shown) << c.text;
}

TEST(OneSafeLine, AControlByteLeftInALineIsAQuestionMark) {
  EXPECT_EQ(oneSafeLine("cannot open nodelist 'N.351': No such file"),
            "cannot open nodelist 'N.351': No such file");
  EXPECT_EQ(oneSafeLine("a\nb\rc\x1b[31m\x7f\0"s), "a?b?c?[31m??");
}

}  // namespace
}  // namespace hscompare
