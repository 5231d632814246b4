// hscompare-dir: a minimal command interpreter for COMSPEC on POSIX systems. It knows one
// command, "dir", run as hscompare runs its listing: hscompare-dir /C "dir ??????st.* /w".
#include <cstdio>
#include <string>
#include <string_view>

#include "dir_command.h"

namespace {

constexpr const char* usage =
    "usage: hscompare-dir /C \"dir [PATTERN] [/w]\"\n"
    "Lists the names of the current directory that match PATTERN (default *.*), one a line\n"
    "with size and date, or with /w in columns across the line.\n";

void write(std::FILE* stream, const std::string& text) {
  if (!text.empty()) {
    std::fwrite(text.data(), 1, text.size(), stream);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string_view first = argc > 1 ? argv[1] : "";
  if (first == "--help" || first == "-h") {
    std::fputs(usage, stdout);
    return 0;
  }
  if (first == "--version") {
    std::printf("hscompare-dir %s\n", HSCOMPARE_VERSION);
    return 0;
  }
  if (first != "/C" && first != "/c") {
    std::fputs(usage, stderr);
    return 1;
  }
  // The command line may come as one argument or split over several.
  std::string commandLine;
  for (int i = 2; i < argc; ++i) {
    if (i > 2) {
      commandLine += ' ';
    }
    commandLine += argv[i];
  }
  hscompare::dir::Result result =
      hscompare::dir::runCommandLine(commandLine, hscompare::dir::currentDirectory());
  write(stdout, result.out);
  std::fflush(stdout);
  write(stderr, result.err);
  return result.status;
}
