// The system date in the local time zone.
#include <ctime>

#include "platform/platform.h"

namespace hscompare {
namespace {

class PosixClock final : public Clock {
 public:
  [[nodiscard]] LocalDate today() const override {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return {};
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
  }
};

}  // namespace

std::unique_ptr<Clock> makeSystemClock() {
  return std::make_unique<PosixClock>();
}

}  // namespace hscompare
