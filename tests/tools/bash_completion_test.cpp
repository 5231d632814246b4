// The bash completion that the build writes from the option table, run by bash as completion
// runs it: the words typed so far in COMP_WORDS, then the function, then what it offers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "run/command_line_options.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

#ifdef HSCOMPARE_COMPLETION_FILE
const std::string completionFile = HSCOMPARE_COMPLETION_FILE;
#else
const std::string completionFile;
#endif

std::vector<std::string> sortedLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  std::sort(lines.begin(), lines.end());
  return lines;
}

class BashCompletion : public ::testing::Test {
 protected:
  void SetUp() override {
    if (completionFile.empty()) GTEST_SKIP() << "no bash completion is built here";
    const auto found = findProgram("bash");
    if (!found) GTEST_SKIP() << "bash is not installed";
    bash_ = found->string();
    writeFileBytes(dir_.path() / "NODELIST.351", "x");
    writeFileBytes(dir_.path() / "nodelist.344", "x");
    writeFileBytes(dir_.path() / "-odd.351", "x");
    fs::create_directory(dir_.path() / "NODEDIFF");
  }

  // What the completion offers with `words` typed after "hscompare", the last one being the word
  // under the cursor; `wordBreaks` is bash's COMP_WORDBREAKS.
  [[nodiscard]] std::vector<std::string> offers(const std::vector<std::string>& words,
                                                const std::string& wordBreaks = "\"'><=;|&(:") {
    ChildLaunch launch;
    launch.program = bash_;
    launch.arguments = {
        "--norc",
        "--noprofile",
        "-c",
        "COMP_WORDBREAKS=$1; source \"$2\" || exit 9; shift 2; "
        "COMP_WORDS=(hscompare \"$@\"); COMP_CWORD=$#; COMP_LINE=\"${COMP_WORDS[*]}\"; "
        "_hscompare; printf '%s\\n' \"${COMPREPLY[@]}\"",
        "bash",
        wordBreaks,
        completionFile};
    launch.arguments.insert(launch.arguments.end(), words.begin(), words.end());
    launch.workingDirectory = dir_.path();
    const ChildResult r = runChild(launch);
    EXPECT_EQ(r.exitStatus, 0) << r.errors;
    EXPECT_EQ(r.errors, "");
    std::vector<std::string> lines = sortedLines(r.output);
    lines.erase(std::remove(lines.begin(), lines.end(), ""), lines.end());
    return lines;
  }

  ScopedTempDir dir_;
  std::string bash_;
};

TEST_F(BashCompletion, OffersEveryLongOptionOfTheTable) {
  std::vector<std::string> expected;
  for (const CommandLineOption& o : commandLineOptions) {
    expected.push_back("--" + std::string(o.name) + (o.value == OptionValue::none ? "" : "="));
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(offers({"--"}), expected);
  EXPECT_EQ(offers({"-z", "2", "--"}), expected);
}

TEST_F(BashCompletion, RegistersItsFunctionForTheProgram) {
  ChildLaunch launch;
  launch.program = bash_;
  launch.arguments = {"--norc", "--noprofile", "-c", "source \"$1\" && complete -p hscompare",
                      "bash",   completionFile};
  const ChildResult r = runChild(launch);
  EXPECT_EQ(r.exitStatus, 0) << r.errors;
  EXPECT_EQ(r.output, "complete -F _hscompare hscompare\n");
}

struct CompletionCase {
  std::vector<std::string> words;
  std::vector<std::string> offered;  // sorted
};

TEST_F(BashCompletion, OffersOptionsNumbersAndFilesWhereEachBelongs) {
  const std::vector<CompletionCase> cases = {
      // Options by their first letters, short forms with a single dash.
      {{"--h"}, {"--help", "--history="}},
      {{"--no"}, {"--no-history"}},
      {{"--ou"}, {"--output="}},
      {{"-"}, {"-odd.351"}},  // a lone '-' is standard input or a file, not an option yet
      {{"-V"}, {"-V"}},
      // The NODELIST: file names of the directory, directories among them.
      {{"NODE"}, {"NODEDIFF", "NODELIST.351"}},
      {{"-z", "2", "nod"}, {"nodelist.344"}},
      // A zone is a number: no file is offered.
      {{"-z", ""}, {}},
      {{"--zone", "=", ""}, {}},
      // The files of -o, --output and --history, with the value apart or after '='.
      {{"-o", "NODEL"}, {"NODELIST.351"}},
      {{"--history", "nodel"}, {"nodelist.344"}},
      {{"--output", "=", "NODEL"}, {"NODELIST.351"}},
      {{"--output", "="}, {"-odd.351", "NODEDIFF", "NODELIST.351", "nodelist.344"}},
      // After "--" a word with a dash is a file name.
      {{"--", "-o"}, {"-odd.351"}},
  };
  for (const CompletionCase& c : cases) {
    std::string typed;
    for (const std::string& w : c.words) typed += " '" + w + "'";
    EXPECT_EQ(offers(c.words), c.offered) << "typed:" << typed;
  }
}

TEST_F(BashCompletion, CompletesTheValueOfALongOptionWhenEqualsDoesNotBreakWords) {
  EXPECT_EQ(offers({"--output=NODEL"}, " \t\n"), std::vector<std::string>{"--output=NODELIST.351"});
  EXPECT_EQ(offers({"--zone=2"}, " \t\n"), std::vector<std::string>{});
}

}  // namespace
}  // namespace hscompare::testing
