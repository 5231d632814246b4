// What a file is to the run, and the words and location numbers of its failures: the file
// systems report what failed (platform/file_system.h), the code that knows which file it is
// (the nodelist, the history, the report) puts it in these words.
#pragma once

#include <string>
#include <string_view>

#include "common/run_error.h"

namespace hscompare {

// The files a run touches. The role decides the location number of each failure.
enum class FileRole { nodelist, historyIn, historyOut, report };
// The operations on a file; opening stands for creating too.
enum class FileOp { open, read, write, close };

// Location number of an operation on a file of the given role.
Location fileLocation(FileRole role, FileOp op);

// The operator's words for a failed operation on a file: "cannot open nodelist 'NAME': WHY",
// then " (HINT)" when there is a hint. WHY is the system's reason (strerror and the like).
std::string fileFailureReason(FileRole role, FileOp op, std::string_view name, std::string_view why,
                              std::string_view hint = {});

// The reason for an empty name: "the nodelist name is empty", "the report file name is empty".
std::string emptyNameReason(FileRole role);

// The refusal to write the nodelist a run reads as the report or the history: err::pathFileAccess
// at the role's create location, "the report 'NAME' would overwrite the nodelist 'NODELIST'" (or
// "the history file 'NAME' ...").
[[noreturn]] void raiseOverwritesNodelist(FileRole role, std::string_view name,
                                          std::string_view nodelistName);

// What a file system tells of an operation on a file that failed (raised as the SystemFailure of
// platform/file_system.h): the code that knows which file it is makes it that file's RunError
// with fileRunError.
struct FileFailure {
  enum class Kind {
    system,            // the operation failed for the reason `why`
    emptyName,         // the name is empty: nothing was tried
    keptInput,         // the name leads to the file the write was told to leave alone, keptName
    placing,           // the replacement could not be renamed over `name`
    rewritingInPlace,  // the file `name` could not be opened to be rewritten in place
  };
  Kind kind = Kind::system;
  FileOp op = FileOp::open;
  int errorNumber = 0;   // the error the system's reason stands for (err::fileNotFound, ...)
  std::string name;      // the file it was met on: as given, or a link or the target on the way
  std::string why;       // the system's words (strerror and the like); none from a fake
  std::string hint;      // what the file system knows besides ("the directory 'D' does not exist")
  std::string keptName;  // keptInput: the name the kept file goes by
};

// The failure as the RunError of a file of the role: its error number, the role's location of
// the operation, and the words of the kind. A failure without words (why is empty) gives a
// RunError without a reason, which the front ends show by its number and location.
RunError fileRunError(FileRole role, const FileFailure& failure);

}  // namespace hscompare
