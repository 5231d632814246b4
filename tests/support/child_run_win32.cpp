// runChild on Windows: the program started by CreateProcess with its standard input, output and
// error on files of a directory of its own, its arguments quoted as the C runtime reads them.
#include "support/child_run.h"

#include <cctype>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/win32/windows_api.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

// One argument as the C runtime's command-line parser gives it back: within double quotes,
// backslashes doubled before a quote (and at the end), quotes escaped.
std::string quotedArgument(const std::string& argument) {
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos) {
    return argument;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') backslashes = backslashes * 2 + 1;
    quoted.append(backslashes, '\\');
    backslashes = 0;
    quoted.push_back(c);
  }
  quoted.append(backslashes * 2, '\\');
  quoted.push_back('"');
  return quoted;
}

bool sameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// This process's environment with the changes (names match without regard to case), as the
// block CreateProcess takes: NAME=value entries, each ending in a NUL, and one NUL more.
std::string environmentBlock(const std::map<std::string, std::optional<std::string>>& changes) {
  std::string block;
  char* const strings = GetEnvironmentStringsA();
  for (const char* entry = strings; entry != nullptr && *entry != '\0';
       entry += std::strlen(entry) + 1) {
    const std::string text(entry);
    const std::string name = text.substr(0, text.find('=', 1));
    bool changed = false;
    for (const auto& change : changes) changed = changed || sameName(change.first, name);
    if (!changed) block += text + '\0';
  }
  if (strings != nullptr) FreeEnvironmentStringsA(strings);
  for (const auto& [name, value] : changes) {
    if (value) block += name + "=" + *value + '\0';
  }
  block += '\0';
  return block;
}

// A file of the run's own directory as a handle the child inherits.
HANDLE inheritedFile(const std::filesystem::path& path, bool forWriting) {
  SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  HANDLE h =
      CreateFileA(path.string().c_str(), forWriting ? GENERIC_WRITE : GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                  forWriting ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path.string());
  return h;
}

}  // namespace

std::string programUnderTest() {
  return HSCOMPARE_BINARY;
}

std::string asTextLines(const std::string& text) {
  std::string lines;
  for (const char c : text) {
    if (c == '\n') lines.push_back('\r');
    lines.push_back(c);
  }
  return lines;
}

std::string quietInterpreter() {
  char path[MAX_PATH];
  const DWORD length = GetEnvironmentVariableA("ComSpec", path, MAX_PATH);
  return length > 0 && length < MAX_PATH ? std::string(path, length) : std::string("cmd.exe");
}

ChildResult runChild(const ChildLaunch& launch) {
  if (launch.output != ChildLaunch::Output::captured) {
    throw std::invalid_argument("only a captured output on Windows");
  }
  const ScopedTempDir streams;
  writeFileBytes(streams.path() / "input", launch.input);
  HANDLE input = inheritedFile(streams.path() / "input", false);
  HANDLE output = inheritedFile(streams.path() / "output", true);
  HANDLE errors = inheritedFile(streams.path() / "errors", true);

  std::string commandLine = quotedArgument(launch.program);
  for (const std::string& argument : launch.arguments) {
    commandLine += " " + quotedArgument(argument);
  }
  std::string environment = environmentBlock(launch.environment);
  const std::string directory = launch.workingDirectory.string();

  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input;
  startup.hStdOutput = output;
  startup.hStdError = errors;
  PROCESS_INFORMATION process{};
  // Under Wine a start has failed now and then for no reason of the program's (once in a whole
  // CI run, and not in the runs before or after it): it is tried three times, and the last
  // failure's system error goes into the message.
  BOOL started = FALSE;
  DWORD startError = 0;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) {
    if (attempt > 0) Sleep(200);
    started = CreateProcessA(launch.program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0,
                             environment.data(), directory.empty() ? nullptr : directory.c_str(),
                             &startup, &process);
    if (!started) startError = GetLastError();
  }
  CloseHandle(input);
  CloseHandle(output);
  CloseHandle(errors);
  if (!started) {
    throw std::runtime_error("cannot start " + launch.program + " (system error " +
                             std::to_string(startError) + ")");
  }

  ChildResult result;
  const auto waitMs = static_cast<DWORD>(launch.timeout.count() * 1000);
  if (WaitForSingleObject(process.hProcess, waitMs) != WAIT_OBJECT_0) {
    result.timedOut = true;
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, INFINITE);
  }
  DWORD code = 0;
  if (GetExitCodeProcess(process.hProcess, &code)) result.exitStatus = static_cast<int>(code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.output = readFileBytes(streams.path() / "output");
  result.errors = readFileBytes(streams.path() / "errors");
  return result;
}

}  // namespace hscompare::testing
