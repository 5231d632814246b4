// RunError: the one way any operation of a run reports a failure.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

namespace hscompare {

// Error numbers shown by the fatal error report. One per kind of failure.
namespace err {
inline constexpr int noInterpreter = 5;    // COMSPEC is not set
inline constexpr int overflow = 6;         // a value does not fit the integer it must become
inline constexpr int outOfMemory = 7;      // not enough memory to start the interpreter
inline constexpr int divisionByZero = 11;  // a percentage of a total of 0
inline constexpr int osOther = 51;         // any other failure reported by the system
inline constexpr int fileNotFound = 53;    // file (or drive) does not exist
inline constexpr int deviceIo = 57;        // device input/output error
inline constexpr int diskFull = 61;        // the device took fewer bytes than were written
inline constexpr int inputPastEnd = 62;    // an item was to be read at the data end
inline constexpr int badFileName = 64;     // the name is empty
inline constexpr int tooManyFiles = 67;    // too many files open
inline constexpr int writeProtected = 70;  // permission denied: the medium is write-protected
inline constexpr int diskNotReady = 71;    // disk not ready
inline constexpr int mediaError = 72;      // read or write fault, bad sector
inline constexpr int pathFileAccess = 75;  // access refused: a read-only file, a directory
inline constexpr int pathNotFound = 76;    // a directory on the path does not exist
}  // namespace err

// Which operation failed. Every operation that can fail has its own fixed number; the fatal
// error report prints it. Numbers never change meaning between versions.
enum class Location : std::uint16_t {
  none = 0,
  // The listing and the dialog.
  listingLookup = 101,  // COMSPEC lookup
  listingStart = 102,   // starting the command interpreter
  zoneAnswer = 110,     // turning the zone answer into a zone number
  startupMemory = 120,  // the memory check before the run
  // The nodelist.
  nodelistOpen = 201,
  nodelistRead = 202,
  nodelistClose = 203,
  zoneLine = 210,  // turning the number of a zone line into a zone number
  // The derived figures.
  percentage = 301,
  // "lastnl.dat", reading.
  historyOpen = 401,
  historyRead = 402,   // a read failure of the device
  historyItem = 403,   // the data ended before an item
  historyCount = 404,  // a count outside the range of a count
  historyReadClose = 405,
  // "lastnl.dat", writing.
  historyCreate = 411,
  historyWrite = 412,
  historyWriteClose = 413,
  // The report.
  reportCreate = 501,
  reportWrite = 502,
  reportClose = 503,
};

// One failure: what failed (errorNumber), where (locationNumber) and why, in the operator's
// words: the operation, the file, the system's reason and a hint where one is plain, e.g.
// "cannot open nodelist 'NODELIST.362': No such file or directory". The run shows the reason on
// standard error; the classic console texts show only the numbers.
class RunError : public std::exception {
 public:
  RunError(int errorNumber, Location location, std::string reason = {})
      : errorNumber_(errorNumber), location_(location), reason_(std::move(reason)) {}

  [[nodiscard]] int errorNumber() const noexcept { return errorNumber_; }
  [[nodiscard]] Location location() const noexcept { return location_; }
  [[nodiscard]] int locationNumber() const noexcept { return static_cast<int>(location_); }
  // Empty only where nobody has put the failure in words.
  [[nodiscard]] const std::string& reason() const noexcept { return reason_; }
  // For a caller that knows the failure better than the operation that raised it (the run
  // knows which zone of which nodelist a division by zero comes from).
  void setReason(std::string reason) { reason_ = std::move(reason); }
  [[nodiscard]] const char* what() const noexcept override {
    return reason_.empty() ? "hscompare run error" : reason_.c_str();
  }

 private:
  int errorNumber_;
  Location location_;
  std::string reason_;
};

// Raises the failure at the point where it happens. Never returns.
[[noreturn]] inline void raiseRunError(int errorNumber, Location location,
                                       std::string reason = {}) {
  throw RunError(errorNumber, location, std::move(reason));
}

}  // namespace hscompare
