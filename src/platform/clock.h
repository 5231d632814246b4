// The system date.
#pragma once

namespace hscompare {

struct LocalDate {
  int year = 0;
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual LocalDate today() const = 0;
};

}  // namespace hscompare
