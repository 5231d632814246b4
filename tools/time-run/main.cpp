// hscompare-time: times whole runs of a program, from its start to its end, with no shell in
// between. bench/compare takes it for commands of a few milliseconds: the start of a shell is of
// their size, and hyperfine, which subtracts an estimate of it, warns that its figures below
// 5 ms are inaccurate.
//
//   hscompare-time [--runs N] [--stdin FILE] [--env NAME=VALUE]... [--memory] -- PROGRAM
//                  [ARGUMENT...]
//
// PROGRAM is looked up on PATH when its name holds no slash. Its standard input is FILE
// (/dev/null when not given), its output and errors go to /dev/null, and it gets our
// environment with the --env settings. Prints the seconds of each run, one run a line; with
// --memory, a blank and the run's peak memory (maximum resident set size) in KiB follow. A
// child inherits the peak of the process it was started from, which here is small, unlike a
// test program's.
// Exit status: 0; 1 when the program can't be started or a run does not end with status 0;
// 2 for a wrong command line.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

extern "C" char** environ;

namespace {

int usage(const char* problem) {
  std::fprintf(stderr, "hscompare-time: %s\n", problem);
  std::fprintf(stderr,
               "usage: hscompare-time [--runs N] [--stdin FILE] [--env NAME=VALUE]... [--memory] "
               "-- PROGRAM [ARGUMENT...]\n");
  return 2;
}

// Our environment, with each NAME=VALUE of `settings` in place of NAME's entry.
std::vector<std::string> environmentWith(const std::vector<std::string>& settings) {
  std::vector<std::string> entries;
  for (char** e = environ; *e != nullptr; ++e) entries.emplace_back(*e);
  for (const std::string& setting : settings) {
    const std::string_view name(setting.data(), setting.find('=') + 1);  // with the '='
    std::erase_if(entries, [&](const std::string& entry) { return entry.starts_with(name); });
    entries.push_back(setting);
  }
  return entries;
}

}  // namespace

int main(int argc, char** argv) {
  long runs = 1;
  std::string input = "/dev/null";
  std::vector<std::string> settings;
  bool memory = false;
  int at = 1;
  for (; at < argc; ++at) {
    const std::string_view option = argv[at];
    if (option == "--") {
      ++at;
      break;
    }
    if (option == "--memory") {
      memory = true;
      continue;
    }
    if (at + 1 >= argc) return usage("an option without its value");
    const char* value = argv[++at];
    if (option == "--runs") {
      char* end = nullptr;
      runs = std::strtol(value, &end, 10);
      if (*value == '\0' || *end != '\0' || runs < 1) return usage("--runs takes a number above 0");
    } else if (option == "--stdin") {
      input = value;
    } else if (option == "--env") {
      if (std::strchr(value, '=') == nullptr || *value == '=')
        return usage("--env takes NAME=VALUE");
      settings.emplace_back(value);
    } else {
      return usage("unknown option");
    }
  }
  if (at >= argc) return usage("no program");

  std::vector<std::string> entries = environmentWith(settings);
  std::vector<char*> envp;
  envp.reserve(entries.size() + 1);
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  int result = 0;
  for (long run = 0; run < runs; ++run) {
    pid_t child = 0;
    const auto start = std::chrono::steady_clock::now();
    const int failure = posix_spawnp(&child, argv[at], &actions, nullptr, argv + at, envp.data());
    if (failure != 0) {
      std::fprintf(stderr, "hscompare-time: can't start %s: %s\n", argv[at],
                   std::strerror(failure));
      return 1;
    }
    int status = 0;
    struct rusage usage {};
    while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (memory) {
      std::printf("%.9f %ld\n", took.count(), usage.ru_maxrss);
    } else {
      std::printf("%.9f\n", took.count());
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result = 1;
  }
  posix_spawn_file_actions_destroy(&actions);
  return result;
}
