/*
 * Reads the system's local time anew on each call to today and passes on only its year, month and
 * day.
 */
#include "platform/clock.h"

#include <memory>

#include "platform/platform.h"
#include "platform/win32/windows_api.h"

namespace hscompare {

namespace {

class Win32Clock final : public Clock {
 public:
  [[nodiscard]] LocalDate today() const override {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return LocalDate{now.wYear, now.wMonth, now.wDay};
  }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<Win32Clock>();
}

}  // namespace hscompare
