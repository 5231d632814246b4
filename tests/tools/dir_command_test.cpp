/*
 * Checks the pattern matching, the layout and the refusals of the listing command without reading
 * a real directory. Most tests build a Directory from two callbacks, one giving the path and one
 * the entries, hand it to runCommandLine with a command line, and compare status, output and
 * errors as exact text. Pattern matching is tested apart, through a table of patterns, names and
 * expected answers. Each fake file has 1000 bytes and a fixed stamp, so the expected totals follow
 * from the names alone.
 */
#include "hscompare-dir/dir_command.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace hscompare::dir {
namespace {

struct PatternCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// GoogleTest finds this function through the namespace of PatternCase, so the two must stay
// together. Without it a failing parameter would be shown as raw bytes.
void PrintTo(const PatternCase& c, std::ostream* os) {
  *os << "\"" << c.pattern << "\" on \"" << c.name << "\"";
}

class DirPattern : public ::testing::TestWithParam<PatternCase> {};

TEST_P(DirPattern, MatchesByTheEightDotThreeRules) {
  const PatternCase& c = GetParam();
  EXPECT_EQ(matchesPattern(c.pattern, c.name), c.matches)
      << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

INSTANTIATE_TEST_SUITE_P(
    Table, DirPattern,
    ::testing::Values(
        // The listing that hscompare asks for.
        PatternCase{"??????st.*", "NODELIST.351", true},
        PatternCase{"??????st.*", "nodelist.z51", true},
        PatternCase{"??????st.*", "NodeList.A51", true},
        PatternCase{"??????st.*", "LIST.351", false},
        PatternCase{"??????st.*", "MYNODELIST.351", false},
        PatternCase{"??????st.*", "NODELIST", true},  // no extension matches ".*"
        PatternCase{"??????st.*", "NODELISX.351", false},
        // Everything, and a name without a dot.
        PatternCase{"*.*", "README", true}, PatternCase{"*.*", "a.b", true},
        PatternCase{"*", "archive.tar.gz", true},
        // A pattern without a dot stands for PATTERN.*.
        PatternCase{"NODELIST", "NODELIST.351", true}, PatternCase{"NODELIST", "NODELIST", true},
        PatternCase{"NODELIST", "NODELISTS", false},
        // A pattern ending in a dot: names without an extension only.
        PatternCase{"*.", "README", true}, PatternCase{"*.", "README.md", false},
        // '?' is one character, or none at the end of its part only.
        PatternCase{"?", "a", true}, PatternCase{"?", "ab", false},
        PatternCase{"NODE????.*", "NODE.1", true}, PatternCase{"???.???", "ab.c", true},
        PatternCase{"?b.*", "b.x", false},
        // '*' takes the rest of its part; what follows it there is ignored.
        PatternCase{"N*.3*", "NODELIST.351", true}, PatternCase{"*st.*", "ANYTHING.1", true},
        PatternCase{"*.3*", "NODELIST.451", false},
        // Case never matters, in name or extension.
        PatternCase{"nodelist.Z51", "NODELIST.z51", true},
        // The extension is what follows the last dot.
        PatternCase{"archive.tar.*", "archive.tar.gz", true},
        PatternCase{"archive.*", "archive.tar.gz", false},
        PatternCase{"*.gz", "archive.tar.gz", true},
        // Names that begin with a dot only for patterns that begin with one.
        PatternCase{"*.*", ".profile", false}, PatternCase{"*", ".hidden.txt", false},
        PatternCase{".*", ".profile", true}, PatternCase{".p*", ".profile", true},
        PatternCase{".*", "visible.txt", false}));

// A trailing slash in a name marks a directory and is cut off, so "OLD/" becomes the directory OLD
// with size 0. Names must not be empty, because back() needs a character.
std::vector<DirEntry> entriesNamed(const std::vector<std::string>& names) {
  std::vector<DirEntry> entries;
  for (const std::string& name : names) {
    bool directory = name.back() == '/';
    DirEntry e;
    e.name = directory ? name.substr(0, name.size() - 1) : name;
    e.directory = directory;
    e.size = directory ? 0 : 1000;
    e.stamp = "03-05-1994  14:07";
    entries.push_back(e);
  }
  return entries;
}

// The second callback holds its own copy of the names. A reference would dangle, since callers
// pass temporary lists that are gone before the command runs.
Directory fakeDirectory(const std::vector<std::string>& names) {
  return Directory{[] { return std::string("/home/fido/in"); },
                   [names] { return entriesNamed(names); }};
}

TEST(DirCommand, WideFormFillsFiveColumnsOfSixteenAndWraps) {
  // Eight names, given out of order, one a directory: two lines, sorted without regard to case;
  // the directory counts among the files.
  Directory d = fakeDirectory({"nodelist.358", "NODELIST.351", "OLDLISTS/", "nodelist.344",
                               "NODELIST.365", "Nodelist.337", "NODELIST.372", "README"});
  Result r = runCommandLine("dir *.* /w", d);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Names of 12 characters get four spaces to fill sixteen columns, [OLDLISTS] with its 10 gets
  // six, and the last name of a row gets none. Seven files of 1000 bytes and a directory of 0 make
  // 7,000 bytes for 8 entries.
  EXPECT_EQ(r.out,
            " Directory of /home/fido/in\n"
            "\n"
            "Nodelist.337    nodelist.344    NODELIST.351    nodelist.358    NODELIST.365\n"
            "NODELIST.372    [OLDLISTS]      README\n"
            "     8 file(s)          7,000 bytes\n");
}

TEST(DirCommand, WideFormGivesALongNameAsManyColumnsAsItNeeds) {
  // The long name has 26 characters and so needs two columns, 32 characters. After a to d only one
  // column is left in the row, so it moves to the next row, where f follows it after six spaces.
  Directory d = fakeDirectory({"a", "b", "c", "d", "e-nodelist-backup-1994.351", "f"});
  Result r = runCommandLine("dir /w", d);
  EXPECT_EQ(r.out,
            " Directory of /home/fido/in\n"
            "\n"
            "a               b               c               d\n"
            "e-nodelist-backup-1994.351      f\n"
            "     6 file(s)          6,000 bytes\n");
}

TEST(DirCommand, PlainFormShowsDateSizeAndDirectories) {
  Directory d = fakeDirectory({"NODELIST.351", "OLD/"});
  // Without a pattern everything is listed, and without /w each entry has its own line. The
  // directory shows <DIR> in place of a size but still counts in the 2 file(s).
  Result r = runCommandLine("DIR", d);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            " Directory of /home/fido/in\n"
            "\n"
            "03-05-1994  14:07           1,000 NODELIST.351\n"
            "03-05-1994  14:07  <DIR>          OLD\n"
            "     2 file(s)          1,000 bytes\n");
}

TEST(DirCommand, CountLineGroupsDigits) {
  // The byte count is right-aligned in fifteen columns, commas included: six spaces stand before
  // the nine characters of 4,912,345.
  EXPECT_EQ(countLine(2, 4912345), "     2 file(s)      4,912,345 bytes\n");
  EXPECT_EQ(countLine(0, 0), "     0 file(s)              0 bytes\n");
  EXPECT_EQ(groupDigits(999), "999");
  EXPECT_EQ(groupDigits(1000), "1,000");
  // This value does not fit in 32 bits, so it also checks that the size type is wide enough.
  EXPECT_EQ(groupDigits(12345678901ULL), "12,345,678,901");
}

TEST(DirCommand, NoMatchSaysFileNotFound) {
  // Neither name has st after six characters. Finding nothing is no failure: the heading is still
  // written and the status stays 0.
  Result r = runCommandLine("dir ??????st.* /w", fakeDirectory({"README", "LIST.351"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, " Directory of /home/fido/in\n\nFile not found\n");
}

TEST(DirCommand, SwitchesAttachAnywhereAndInAnyCase) {
  Directory d = fakeDirectory({"NODELIST.351", "README"});
  // README is in the directory but not here, so a line whose pattern was lost while its switch was
  // split off would fail too.
  const std::string wideOne =
      " Directory of /home/fido/in\n\nNODELIST.351\n     1 file(s)          1,000 bytes\n";
  for (const char* line :
       {"dir ??????st.* /w", "dir/W ??????st.*", "Dir ??????st.*/w", "  dir\t/w   ??????st.*  "}) {
    Result r = runCommandLine(line, d);
    EXPECT_EQ(r.status, 0) << line;
    EXPECT_EQ(r.out, wideOne) << line;
  }
}

struct Refusal {
  const char* line;
  const char* message;
};

TEST(DirCommand, RefusesWhatItDoesNotKnowWithStatusOne) {
  // Set by the entries callback, so that the test can tell whether a refused command got as far as
  // reading the directory.
  bool listed = false;
  Directory d{[] { return std::string("/x"); },
              [&listed] {
                listed = true;
                return std::vector<DirEntry>{};
              }};
  // The message quotes the offending part alone. In /etc/passwd the switch ends before the second
  // slash, which gives /etc, and in "a b" the first parameter is accepted and b is the one too
  // many.
  for (const Refusal& c :
       {Refusal{"copy a b", "Bad command or file name\n"},
        Refusal{"dirx", "Bad command or file name\n"},
        Refusal{"ls ??????st.*", "Bad command or file name\n"},
        Refusal{"dir /p", "Invalid switch - /p\n"}, Refusal{"dir *.* /", "Invalid switch - /\n"},
        Refusal{"dir a b", "Too many parameters - b\n"}, Refusal{"dir ..", "Invalid directory\n"},
        Refusal{"dir ..\\*.*", "Invalid directory\n"}, Refusal{"dir ../*.*", "Invalid directory\n"},
        Refusal{"dir /etc/passwd", "Invalid switch - /etc\n"}}) {
    Result r = runCommandLine(c.line, d);
    EXPECT_EQ(r.status, 1) << c.line;
    EXPECT_EQ(r.err, c.message) << c.line;
    EXPECT_EQ(r.out, "") << c.line;
  }
  EXPECT_FALSE(listed) << "a refused command must not read the directory";
}

TEST(DirCommand, EmptyCommandLineDoesNothing) {
  // The directory holds a file, so empty output shows that a blank line lists nothing, unlike a
  // bare dir.
  Result r = runCommandLine("   ", fakeDirectory({"A"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(DirCommand, ControlCharactersInNamesAreShownAsQuestionMarks) {
  Result r = runCommandLine("dir /w", fakeDirectory({"bad\x1b[2Jname"}));
  // Only the escape byte is replaced. The printable "[2J" after it stays, but without the escape a
  // terminal no longer takes it as a command to clear the screen.
  EXPECT_NE(r.out.find("bad?[2Jname"), std::string::npos);
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
}

}  // namespace
}  // namespace hscompare::dir
