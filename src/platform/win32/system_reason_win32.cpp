// The system's own words for a failure code, as FormatMessage gives them.
#include <string>

#include "platform/win32/system_error_win32.h"
#include "platform/win32/windows_api.h"

namespace hscompare::win32 {

std::string systemReason(std::uint32_t systemError) {
  char* text = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, systemError, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
      reinterpret_cast<char*>(&text), 0, nullptr);
  std::string reason = length > 0 && text != nullptr ? std::string(text, length) : std::string();
  if (text != nullptr) LocalFree(text);
  // The message ends with a full stop and a line end; the reason line has its own end.
  while (!reason.empty() && (reason.back() == '\r' || reason.back() == '\n' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  if (reason.empty()) reason = "system error " + std::to_string(systemError);
  return reason;
}

}  // namespace hscompare::win32
