// ErrorTrap: which continuation a failure leads to, and whether a trap was already taken.
#pragma once

namespace hscompare {

enum class Continuation { none, startHandler, historyRewrite };

class ErrorTrap {
 public:
  void armTrap(Continuation continuation) { armed_ = continuation; }

  // Called when a RunError reaches the trap. Returns the continuation to take, or
  // Continuation::none when the failure must end in the fatal error report (no trap armed,
  // or a trap was already taken in this run). A trap is taken at most once per run.
  Continuation take() {
    if (taken_ || armed_ == Continuation::none) return Continuation::none;
    taken_ = true;
    return armed_;
  }

  [[nodiscard]] Continuation armedContinuation() const { return armed_; }
  [[nodiscard]] bool trapTaken() const { return taken_; }

 private:
  Continuation armed_ = Continuation::none;
  bool taken_ = false;
};

}  // namespace hscompare
