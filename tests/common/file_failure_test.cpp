// The words and locations a failure of the file system is given by the file it happened to.
#include "common/file_failure.h"

#include <gtest/gtest.h>

#include <string>

namespace hscompare {
namespace {

using Kind = FileFailure::Kind;

// The first two fields go in, the last two are expected back. The failure is filled by position:
// kind, operation, error number, file name, the system's words, a detail, and the nodelist that
// would be overwritten. Several of these are texts, so two swapped ones would still compile.
struct WordsCase {
  FileRole role;
  FileFailure failure;
  Location location;
  const char* reason;
};

// The role supplies the noun and the group of locations, the kind the sentence. A kept input
// opened as the report gives reportCreate, while as the outgoing history it gives historyCreate.
// Placing and rewriting in place share historyWriteClose, so only their words tell them apart. A
// detail is added in parentheses, as in "No such file (no 'out')".
TEST(FileFailureWords, EachKindOfFailureGetsTheWordsAndLocationOfItsFile) {
  const WordsCase cases[] = {
      {FileRole::nodelist,
       {Kind::system, FileOp::open, err::fileNotFound, "NODELIST.351", "No such file", {}, {}},
       Location::nodelistOpen,
       "cannot open nodelist 'NODELIST.351': No such file"},
      {FileRole::report,
       {Kind::system, FileOp::open, err::pathNotFound, "out/r.txt", "No such file", "no 'out'", {}},
       Location::reportCreate,
       "cannot create report 'out/r.txt': No such file (no 'out')"},
      {FileRole::historyOut,
       {Kind::system, FileOp::write, err::diskFull, "lastnl.dat", "No space left", {}, {}},
       Location::historyWrite,
       "cannot write history file 'lastnl.dat': No space left"},
      // A failure without the system's words, as the fake file system of the tests gives them.
      {FileRole::historyIn,
       {Kind::system, FileOp::read, err::deviceIo, "lastnl.dat", {}, {}, {}},
       Location::historyRead,
       ""},
      {FileRole::report,
       {Kind::emptyName, FileOp::open, err::badFileName, {}, {}, {}, {}},
       Location::reportCreate,
       "the report file name is empty"},
      {FileRole::nodelist,
       {Kind::emptyName, FileOp::open, err::badFileName, {}, {}, {}, {}},
       Location::nodelistOpen,
       "the nodelist name is empty"},
      {FileRole::report,
       {Kind::keptInput, FileOp::open, err::pathFileAccess, "/dev/stdin", {}, {}, "-"},
       Location::reportCreate,
       "the report '/dev/stdin' would overwrite the nodelist '-'"},
      {FileRole::historyOut,
       {Kind::keptInput, FileOp::open, err::pathFileAccess, "lastnl.dat", {}, {}, "N.351"},
       Location::historyCreate,
       "the history file 'lastnl.dat' would overwrite the nodelist 'N.351'"},
      {FileRole::historyOut,
       {Kind::placing, FileOp::close, err::pathFileAccess, "d/lastnl.dat", "Denied", {}, {}},
       Location::historyWriteClose,
       "cannot put the new history file in place as 'd/lastnl.dat': Denied"},
      {FileRole::historyOut,
       {Kind::rewritingInPlace, FileOp::close, err::pathFileAccess, "lastnl.dat", "Loop", {}, {}},
       Location::historyWriteClose,
       "cannot rewrite the history file 'lastnl.dat' in place: Loop"},
  };
  for (const WordsCase& c : cases) {
    // The expected words name the row in a failure message, as the rows have no titles.
    SCOPED_TRACE(c.reason);
    const RunError error = fileRunError(c.role, c.failure);
    // The number is compared with the one put in, not with a column of its own: it must pass
    // through unchanged whatever the role and kind.
    EXPECT_EQ(error.errorNumber(), c.failure.errorNumber);
    EXPECT_EQ(error.location(), c.location);
    EXPECT_EQ(error.reason(), c.reason);
  }
}

}  // namespace
}  // namespace hscompare
