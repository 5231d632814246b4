// A clock for tests: returns a date the test sets, and counts how often it was read.
#pragma once

#include <functional>
#include <utility>

#include "platform/clock.h"

namespace hscompare::testing {

class FakeClock : public Clock {
 public:
  FakeClock() = default;
  explicit FakeClock(LocalDate date) : date_(date) {}

  void set(LocalDate date) { date_ = date; }
  // Called on every read, before the date is returned (e.g. to look at a file at that moment).
  void onRead(std::function<void()> hook) { hook_ = std::move(hook); }

  [[nodiscard]] LocalDate today() const override {
    ++reads_;
    if (hook_) hook_();
    return date_;
  }
  [[nodiscard]] int reads() const { return reads_; }

 private:
  LocalDate date_{1994, 3, 5};
  std::function<void()> hook_;
  mutable int reads_ = 0;
};

}  // namespace hscompare::testing
