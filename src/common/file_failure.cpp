/*
 * Turns a file's role and the operation that failed into a location number and a sentence for the
 * operator. A file system's FileFailure comes in through fileRunError, which takes the location
 * from fileLocation and then chooses the sentence by the kind of failure. raiseOverwritesNodelist
 * throws the same refusal as the keptInput kind without needing a FileFailure; both take their
 * words from overwritesNodelistReason, so they read alike. File names go through quotedName, while
 * the system's reason and the hint are inserted as they come.
 */
#include "common/file_failure.h"

#include "common/reason_text.h"

namespace hscompare {

// A pair that is not expected still needs a value, so it borrows the number of the role's other
// data operation: historyOut with read gives historyWrite, 412. The switches have no default
// label, which lets a compiler that warns about unhandled enumerators point here when a role or
// operation is added.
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
    // Both history roles share these words; for opening, the verb tells them apart: "cannot open
    // history file" against "cannot create history file".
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

std::string overwritesNodelistReason(FileRole role, std::string_view name,
                                     std::string_view nodelistName) {
  // Only the report is told apart here; any other role gets the words of the history file.
  const bool report = role == FileRole::report;
  return std::string(report ? "the report " : "the history file ") + quotedName(name) +
         " would overwrite the nodelist " + quotedName(nodelistName);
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
  // The reason and the hint are tested separately, so neither leaves a stray colon or empty
  // brackets behind when it is missing.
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
  // Both history roles leave the switch to end here.
  return "the history file name is empty";
}

void raiseOverwritesNodelist(FileRole role, std::string_view name, std::string_view nodelistName) {
  // The refusal stands in for creating the file, hence the open operation: the report gives
  // reportCreate, 501.
  raiseRunError(err::pathFileAccess, fileLocation(role, FileOp::open),
                overwritesNodelistReason(role, name, nodelistName));
}

RunError fileRunError(FileRole role, const FileFailure& failure) {
  using Kind = FileFailure::Kind;
  // Each kind relies on failure.op for its number, even where nothing was tried: an empty nodelist
  // name with the default op gives 201.
  const Location location = fileLocation(role, failure.op);
  switch (failure.kind) {
    case Kind::system:
      break;
    case Kind::emptyName:
      return {failure.errorNumber, location, emptyNameReason(role)};
    case Kind::keptInput:
      return {failure.errorNumber, location,
              overwritesNodelistReason(role, failure.name, failure.keptName)};
    case Kind::placing:
      return {failure.errorNumber, location,
              std::string("cannot put the new ") + roleWords(role) + " in place as " +
                  quotedName(failure.name) + ": " + failure.why};
    case Kind::rewritingInPlace:
      return {failure.errorNumber, location,
              std::string("cannot rewrite the ") + roleWords(role) + " " +
                  quotedName(failure.name) + " in place: " + failure.why};
  }
  // Of the five kinds only system gets this far. An empty why drops the hint as well, and the
  // reason stays empty, so what() falls back to its fixed text.
  if (failure.why.empty()) return {failure.errorNumber, location};
  return {failure.errorNumber, location,
          fileFailureReason(role, failure.op, failure.name, failure.why, failure.hint)};
}

}  // namespace hscompare
