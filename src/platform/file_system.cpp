#include "platform/file_system.h"

#include "common/reason_text.h"

namespace hscompare {

Location fileLocation(FileRole role, FileOp op) {
  switch (role) {
    case FileRole::nodelist:
      switch (op) {
        case FileOp::open:
          return Location::nodelistOpen;
        case FileOp::read:
          return Location::nodelistRead;
        case FileOp::write:
          return Location::nodelistRead;  // never written
        case FileOp::close:
          return Location::nodelistClose;
      }
      break;
    case FileRole::historyIn:
      switch (op) {
        case FileOp::open:
          return Location::historyOpen;
        case FileOp::read:
          return Location::historyRead;
        case FileOp::write:
          return Location::historyRead;  // never written
        case FileOp::close:
          return Location::historyReadClose;
      }
      break;
    case FileRole::historyOut:
      switch (op) {
        case FileOp::open:
          return Location::historyCreate;
        case FileOp::read:
          return Location::historyWrite;  // never read
        case FileOp::write:
          return Location::historyWrite;
        case FileOp::close:
          return Location::historyWriteClose;
      }
      break;
    case FileRole::report:
      switch (op) {
        case FileOp::open:
          return Location::reportCreate;
        case FileOp::read:
          return Location::reportWrite;  // never read
        case FileOp::write:
          return Location::reportWrite;
        case FileOp::close:
          return Location::reportClose;
      }
      break;
  }
  return Location::none;
}

namespace {

const char* roleWords(FileRole role) {
  switch (role) {
    case FileRole::nodelist:
      return "nodelist";
    case FileRole::historyIn:
    case FileRole::historyOut:
      return "history file";
    case FileRole::report:
      return "report";
  }
  return "file";
}

const char* operationWords(FileRole role, FileOp op) {
  const bool written = role == FileRole::historyOut || role == FileRole::report;
  switch (op) {
    case FileOp::open:
      return written ? "create" : "open";
    case FileOp::read:
      return "read";
    case FileOp::write:
      return "write";
    case FileOp::close:
      return "close";
  }
  return "use";
}

}  // namespace

std::string fileFailureReason(FileRole role, FileOp op, std::string_view name, std::string_view why,
                              std::string_view hint) {
  std::string reason = "cannot ";
  reason += operationWords(role, op);
  reason += ' ';
  reason += roleWords(role);
  reason += ' ';
  reason += quotedName(name);
  if (!why.empty()) {
    reason += ": ";
    reason += why;
  }
  if (!hint.empty()) {
    reason += " (";
    reason += hint;
    reason += ")";
  }
  return reason;
}

std::string emptyNameReason(FileRole role) {
  switch (role) {
    case FileRole::nodelist:
      return "the nodelist name is empty";
    case FileRole::report:
      return "the report file name is empty";
    case FileRole::historyIn:
    case FileRole::historyOut:
      break;
  }
  return "the history file name is empty";
}

void raiseOverwritesNodelist(FileRole role, std::string_view name, std::string_view nodelistName) {
  const bool report = role == FileRole::report;
  raiseRunError(err::pathFileAccess, fileLocation(role, FileOp::open),
                std::string(report ? "the report " : "the history file ") + quotedName(name) +
                    " would overwrite the nodelist " + quotedName(nodelistName));
}

void raiseFileError(int errorNumber, FileRole role, FileOp op, std::string_view name,
                    std::string_view why, std::string_view hint) {
  raiseRunError(errorNumber, fileLocation(role, op), fileFailureReason(role, op, name, why, hint));
}

std::string lockWaitReason(std::chrono::milliseconds wait) {
  const long long ms = wait.count();
  return "another run has held it locked for " +
         (ms % 1000 == 0 ? std::to_string(ms / 1000) + " seconds" : std::to_string(ms) + " ms");
}

void checkFileName(const std::string& name, FileRole role) {
  if (name.empty()) {
    raiseRunError(err::badFileName, fileLocation(role, FileOp::open), emptyNameReason(role));
  }
  if (name.find('\0') != std::string::npos) {
    raiseFileError(err::osOther, role, FileOp::open, name.substr(0, name.find('\0')),
                   "the name holds a NUL byte");
  }
}

}  // namespace hscompare
