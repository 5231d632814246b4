// The environment and the command interpreter through the Windows API.
#include "platform/process.h"

#include <memory>
#include <string>
#include <vector>

#include "common/run_error.h"
#include "platform/platform.h"
#include "platform/win32/system_error_win32.h"
#include "platform/win32/windows_api.h"

namespace hscompare {

namespace {

// A standard handle as the child gets it: the same console or pipe, made inheritable.
HANDLE inheritableStdHandle(DWORD which) {
  HANDLE h = GetStdHandle(which);
  if (h != nullptr && h != INVALID_HANDLE_VALUE) {
    SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
  }
  return h;
}

// Closes a handle, when there is one, at the end of its scope.
struct HandleCloser {
  explicit HandleCloser(HANDLE h) : handle(h) {}
  HANDLE handle;
  ~HandleCloser() {
    if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;
};

class Win32CommandRunner final : public CommandRunner {
 public:
  // Windows matches the names of environment variables without regard to case, so "COMSPEC"
  // finds the "ComSpec" that the system sets.
  [[nodiscard]] std::optional<std::string> environmentVariable(
      const std::string& name) const override {
    std::string value(256, '\0');
    for (;;) {
      SetLastError(ERROR_SUCCESS);
      DWORD n =
          GetEnvironmentVariableA(name.c_str(), value.data(), static_cast<DWORD>(value.size()));
      if (n == 0) {
        if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
        return std::string();
      }
      if (n < value.size()) {
        value.resize(n);
        return value;
      }
      value.assign(n, '\0');  // n is the size needed, terminator included
    }
  }

  // Windows always sets ComSpec; a run without it ends as it always has.
  [[nodiscard]] std::optional<std::string> defaultInterpreter() const override {
    return std::nullopt;
  }

  // The command line is the quoted program path, then the arguments joined by blanks as they
  // are: cmd.exe takes everything after "/C" as its command, unquoted. The program shares our
  // standard input only when that is the console: answers that come from a pipe or a file are
  // ours, and a program that reads its input would take them; it reads NUL instead.
  void runAndWait(const std::string& program, const std::vector<std::string>& arguments) override {
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) commandLine += " " + argument;

    DWORD mode = 0;
    HANDLE nothing = INVALID_HANDLE_VALUE;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) {
      SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
      nothing = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (nothing == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        raiseRunError(win32::startErrorNumber(code), Location::listingStart,
                      "NUL can't be opened for its input: " + win32::systemReason(code));
      }
    }
    const HandleCloser closeNothing{nothing};

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput =
        nothing != INVALID_HANDLE_VALUE ? nothing : inheritableStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = inheritableStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = inheritableStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    // A directory of that name is refused access, as by Windows itself; not every system that
    // runs Windows programs says so.
    const DWORD attributes = GetFileAttributesA(program.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      raiseRunError(err::pathFileAccess, Location::listingStart,
                    win32::systemReason(ERROR_ACCESS_DENIED));
    }
    // The program is named as it is (no search along PATH, no extension added).
    if (!CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        nullptr, &startup, &child)) {
      const DWORD code = GetLastError();
      raiseRunError(win32::startErrorNumber(code), Location::listingStart,
                    win32::systemReason(code));
    }
    CloseHandle(child.hThread);
    WaitForSingleObject(child.hProcess, INFINITE);
    CloseHandle(child.hProcess);
  }
};

}  // namespace

std::unique_ptr<CommandRunner> makeSystemCommandRunner() {
  return std::make_unique<Win32CommandRunner>();
}

}  // namespace hscompare
