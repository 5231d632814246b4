// Every file operation of a run against every way it can fail, on the in-memory file system:
// the console text, the exit status and what the files hold afterwards. The rows that the real
// system can produce run again on the real program in tests/e2e/fault_matrix_test.cpp; here are
// all of them, including the faults no test machine can make on demand (a device error, a full
// disk at a chosen write, a failing close). Each call of each operation failing in turn, once or
// for good, is the fault driver's (tests/run/fault_driver_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "common/run_error.h"
#include "run/failures.h"
#include "support/fake_run.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

using testing::FakeFileSystem;

constexpr std::string_view nodelist = testing::faultNodelist;
const std::string oldHistory(testing::recordBeforeTheRun);
const std::string newHistory(testing::recordOfTheRun);
const std::string oldReport = "an older report\r\n";

const std::string prompts(testing::pipedPrompts);

// A run of the nodelist above for zone 2 into out.txt, with or without a lastnl.dat before it.
struct MatrixRun : testing::FakeRun {
  int status = -1;

  explicit MatrixRun(bool withHistory) : FakeRun(nodelist) {
    if (withHistory) files.files["lastnl.dat"] = oldHistory;
  }
  void go(const std::string& nodelistName = "NODELIST.351") {
    status = run({nodelistName, "2", "out.txt"});
  }
};

// The report of a clean run, with and without a previous record.
std::string cleanReport(bool withHistory) {
  MatrixRun r(withHistory);
  r.go();
  return r.file("out.txt").value_or("(no report)");
}

enum class Op {
  nodelistOpen,
  nodelistRead,
  nodelistClose,
  historyOpen,
  historyRead,
  historyReadClose,
  historyCreate,
  historyWrite,
  historyWriteClose,
  reportCreate,
  reportWrite,
  reportClose,
};
const std::map<Op, std::string> opNames = {
    {Op::nodelistOpen, "nodelist open"},
    {Op::nodelistRead, "nodelist read"},
    {Op::nodelistClose, "nodelist close"},
    {Op::historyOpen, "lastnl.dat open"},
    {Op::historyRead, "lastnl.dat read"},
    {Op::historyReadClose, "lastnl.dat close (read)"},
    {Op::historyCreate, "lastnl.dat create"},
    {Op::historyWrite, "lastnl.dat write"},
    {Op::historyWriteClose, "lastnl.dat close (write)"},
    {Op::reportCreate, "report create"},
    {Op::reportWrite, "report write"},
    {Op::reportClose, "report close"},
};

enum class Fault {
  missingFile,
  missingDirectory,
  directory,
  permission,
  diskFull,
  deviceError,
  deviceErrorOnce,
};
const std::map<Fault, std::string> faultNames = {
    {Fault::missingFile, "missing file"},
    {Fault::missingDirectory, "missing dir"},
    {Fault::directory, "a directory"},
    {Fault::permission, "permission"},
    {Fault::diskFull, "disk full"},
    {Fault::deviceError, "device error"},
    {Fault::deviceErrorOnce, "dev. error once"},
};

enum class Ending { normal, earlyFailure, fatal };
enum class ReportAfter { absent, empty, unchanged, asWithHistory, asWithoutHistory };
enum class HistoryAfter { absent, unchanged, current };

struct Row {
  Op op;
  Fault fault;
  bool historyBefore;  // a complete lastnl.dat before the run
  std::function<void(MatrixRun&)> arrange;
  Ending ending;
  int errorNumber = 0;  // for the fatal report
  Location location = Location::none;
  ReportAfter report = ReportAfter::absent;
  HistoryAfter history = HistoryAfter::unchanged;
  std::string nodelistName = "NODELIST.351";
};

FakeFileSystem::Fault always(FileRole role, FileOp op, int errorNumber) {
  return {role, op, 0, -1, errorNumber};
}
FakeFileSystem::Fault once(FileRole role, FileOp op, int errorNumber) {
  return {role, op, 0, 1, errorNumber};
}

std::vector<Row> rows() {
  using F = FileRole;
  using O = FileOp;
  const auto fault = [](FakeFileSystem::Fault f) {
    return [f](MatrixRun& r) { r.files.addFault(f); };
  };
  const auto nothing = [](MatrixRun&) {};
  std::vector<Row> table;
  auto add = [&table](Row row) { table.push_back(std::move(row)); };

  // The nodelist: the early failure, nothing written, lastnl.dat left as it was.
  const auto earlyFailure = [&](Op op, Fault f, std::function<void(MatrixRun&)> arrange,
                                std::string name = "NODELIST.351") {
    Row row{op, f, true, std::move(arrange), Ending::earlyFailure};
    row.nodelistName = std::move(name);
    add(row);
  };
  earlyFailure(Op::nodelistOpen, Fault::missingFile, nothing, "NODELIST.999");
  earlyFailure(Op::nodelistOpen, Fault::missingDirectory,
               fault(always(F::nodelist, O::open, err::pathNotFound)));
  earlyFailure(Op::nodelistOpen, Fault::directory,
               [](MatrixRun& r) { r.files.directories.insert("NODELIST.351"); });
  earlyFailure(Op::nodelistOpen, Fault::permission,
               fault(always(F::nodelist, O::open, err::pathFileAccess)));
  earlyFailure(Op::nodelistOpen, Fault::deviceError,
               fault(always(F::nodelist, O::open, err::deviceIo)));
  earlyFailure(Op::nodelistRead, Fault::deviceError,
               fault(always(F::nodelist, O::read, err::deviceIo)));
  earlyFailure(Op::nodelistRead, Fault::deviceErrorOnce,
               fault(once(F::nodelist, O::read, err::mediaError)));
  earlyFailure(Op::nodelistClose, Fault::deviceError,
               fault(always(F::nodelist, O::close, err::deviceIo)));

  // Reading lastnl.dat: absorbed; the run writes the current record and the report.
  add({Op::historyOpen, Fault::missingFile, false, nothing, Ending::normal, 0, Location::none,
       ReportAfter::asWithoutHistory, HistoryAfter::current});
  // A dangling link into a missing directory: not found for reading, no directory for the new
  // file beside its target.
  add({Op::historyOpen, Fault::missingDirectory, true,
       [](MatrixRun& r) {
         r.files.addFault(always(F::historyIn, O::open, err::fileNotFound));
         r.files.addFault(always(F::historyOut, O::open, err::pathNotFound));
       },
       Ending::fatal, err::pathNotFound, Location::historyCreate, ReportAfter::absent,
       HistoryAfter::unchanged});
  add({Op::historyOpen, Fault::directory, false,
       [](MatrixRun& r) { r.files.directories.insert("lastnl.dat"); }, Ending::fatal,
       err::pathFileAccess, Location::historyCreate, ReportAfter::absent, HistoryAfter::absent});
  // Neither readable nor writable (mode 000).
  add({Op::historyOpen, Fault::permission, true,
       [](MatrixRun& r) {
         r.files.addFault(always(F::historyIn, O::open, err::pathFileAccess));
         r.files.readOnly.insert("lastnl.dat");
       },
       Ending::fatal, err::pathFileAccess, Location::historyCreate, ReportAfter::absent,
       HistoryAfter::unchanged});
  add({Op::historyOpen, Fault::deviceError, true,
       fault(always(F::historyIn, O::open, err::deviceIo)), Ending::normal, 0, Location::none,
       ReportAfter::asWithoutHistory, HistoryAfter::current});
  add({Op::historyRead, Fault::deviceError, true,
       fault(always(F::historyIn, O::read, err::deviceIo)), Ending::normal, 0, Location::none,
       ReportAfter::asWithoutHistory, HistoryAfter::current});
  add({Op::historyReadClose, Fault::deviceError, true,
       fault(always(F::historyIn, O::close, err::deviceIo)), Ending::normal, 0, Location::none,
       ReportAfter::asWithHistory, HistoryAfter::current});

  // Writing lastnl.dat after a complete read: one rewrite, then the fatal report; the old file
  // stays whole. A failure that does not come back is absorbed.
  const auto historyFatal = [&](Op op, Fault f, std::function<void(MatrixRun&)> arrange, int number,
                                Location where) {
    add({op, f, true, std::move(arrange), Ending::fatal, number, where, ReportAfter::absent,
         HistoryAfter::unchanged});
  };
  historyFatal(Op::historyCreate, Fault::missingDirectory,
               fault(always(F::historyOut, O::open, err::pathNotFound)), err::pathNotFound,
               Location::historyCreate);
  // Mode 444: read completely, not writable.
  historyFatal(
      Op::historyCreate, Fault::permission,
      [](MatrixRun& r) { r.files.readOnly.insert("lastnl.dat"); }, err::pathFileAccess,
      Location::historyCreate);
  // No room for a new file (no free inode).
  historyFatal(Op::historyCreate, Fault::diskFull,
               fault(always(F::historyOut, O::open, err::diskFull)), err::diskFull,
               Location::historyCreate);
  historyFatal(Op::historyCreate, Fault::deviceError,
               fault(always(F::historyOut, O::open, err::deviceIo)), err::deviceIo,
               Location::historyCreate);
  historyFatal(
      Op::historyWrite, Fault::diskFull, [](MatrixRun& r) { r.files.diskCapacity = 10; },
      err::diskFull, Location::historyWrite);
  historyFatal(Op::historyWrite, Fault::deviceError,
               fault(always(F::historyOut, O::write, err::deviceIo)), err::deviceIo,
               Location::historyWrite);
  // The new record is put in place (its close) only after the report has been written: a close
  // that fails twice leaves the report of the second attempt and the old history.
  for (const auto& [f, number] :
       {std::pair{Fault::diskFull, err::diskFull}, std::pair{Fault::deviceError, err::deviceIo}}) {
    add({Op::historyWriteClose, f, true, fault(always(F::historyOut, O::close, number)),
         Ending::fatal, number, Location::historyWriteClose, ReportAfter::asWithHistory,
         HistoryAfter::unchanged});
  }
  for (const auto& [op, fileOp] :
       {std::pair{Op::historyCreate, O::open}, std::pair{Op::historyWrite, O::write},
        std::pair{Op::historyWriteClose, O::close}}) {
    add({op, Fault::deviceErrorOnce, true, fault(once(F::historyOut, fileOp, err::deviceIo)),
         Ending::normal, 0, Location::none, ReportAfter::asWithHistory, HistoryAfter::current});
  }

  // The report after a complete read: the new record written beside lastnl.dat, the report
  // tried once more, then the fatal report; the report keeps what was written before the
  // failure, and lastnl.dat, which advances only with a written report, stays as it was.
  const auto reportFatal = [&](Op op, Fault f, std::function<void(MatrixRun&)> arrange, int number,
                               Location where, ReportAfter report) {
    add({op, f, true, std::move(arrange), Ending::fatal, number, where, report,
         HistoryAfter::unchanged});
  };
  reportFatal(Op::reportCreate, Fault::missingDirectory,
              fault(always(F::report, O::open, err::pathNotFound)), err::pathNotFound,
              Location::reportCreate, ReportAfter::absent);
  reportFatal(
      Op::reportCreate, Fault::directory,
      [](MatrixRun& r) { r.files.directories.insert("out.txt"); }, err::pathFileAccess,
      Location::reportCreate, ReportAfter::absent);
  reportFatal(
      Op::reportCreate, Fault::permission,
      [](MatrixRun& r) {
        r.files.files["out.txt"] = oldReport;
        r.files.readOnly.insert("out.txt");
      },
      err::pathFileAccess, Location::reportCreate, ReportAfter::unchanged);
  reportFatal(Op::reportCreate, Fault::diskFull, fault(always(F::report, O::open, err::diskFull)),
              err::diskFull, Location::reportCreate, ReportAfter::absent);
  reportFatal(Op::reportCreate, Fault::deviceError,
              fault(always(F::report, O::open, err::deviceIo)), err::deviceIo,
              Location::reportCreate, ReportAfter::absent);
  reportFatal(Op::reportWrite, Fault::diskFull, fault(always(F::report, O::write, err::diskFull)),
              err::diskFull, Location::reportWrite, ReportAfter::empty);
  reportFatal(Op::reportWrite, Fault::deviceError,
              fault(always(F::report, O::write, err::deviceIo)), err::deviceIo,
              Location::reportWrite, ReportAfter::empty);
  reportFatal(Op::reportClose, Fault::diskFull, fault(always(F::report, O::close, err::diskFull)),
              err::diskFull, Location::reportClose, ReportAfter::asWithHistory);
  reportFatal(Op::reportClose, Fault::deviceError,
              fault(always(F::report, O::close, err::deviceIo)), err::deviceIo,
              Location::reportClose, ReportAfter::asWithHistory);
  for (const auto& [op, fileOp] :
       {std::pair{Op::reportCreate, O::open}, std::pair{Op::reportWrite, O::write},
        std::pair{Op::reportClose, O::close}}) {
    add({op, Fault::deviceErrorOnce, true, fault(once(F::report, fileOp, err::deviceIo)),
         Ending::normal, 0, Location::none, ReportAfter::asWithHistory, HistoryAfter::current});
  }
  // Without a previous record the failed read is the failure absorbed, so a report failure
  // ends the run at once.
  add({Op::reportWrite, Fault::deviceErrorOnce, false,
       fault(once(F::report, O::write, err::deviceIo)), Ending::fatal, err::deviceIo,
       Location::reportWrite, ReportAfter::empty, HistoryAfter::absent});
  return table;
}

std::string outcomeText(const Row& row) {
  switch (row.ending) {
    case Ending::normal:
      return "report written";
    case Ending::earlyFailure:
      return "Oh NO!";
    case Ending::fatal: {
      std::ostringstream out;
      out << "fatal " << row.errorNumber << "@" << static_cast<int>(row.location);
      return out.str();
    }
  }
  return "?";
}

// The test name of a row: operation, fault and, without a lastnl.dat before the run, a mark.
std::string rowName(const Row& row) {
  return testing::testNameOf(opNames.at(row.op)) + "_" +
         testing::testNameOf(faultNames.at(row.fault)) + (row.historyBefore ? "" : "_NoHistory");
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << opNames.at(row.op) << " / " << faultNames.at(row.fault)
       << (row.historyBefore ? "" : " (no lastnl.dat)") << ": " << outcomeText(row);
}

// The matrix, one line per operation, for the test log. A cell shows the outcome that its row
// expects; a second row for the same cell (another starting point) is listed below.
void printMatrix(const std::vector<Row>& table) {
  std::ostringstream out;
  std::ostringstream more;
  constexpr int firstColumn = 25;
  constexpr int column = 16;
  out << "Fault matrix, in-memory file system:\n"
      << std::left << std::setw(firstColumn) << "operation";
  for (const auto& [fault, name] : faultNames) out << std::setw(column) << name;
  out << "\n";
  for (const auto& [op, opName] : opNames) {
    out << std::setw(firstColumn) << opName;
    for (const auto& [fault, name] : faultNames) {
      std::string cell = "-";
      for (const Row& row : table) {
        if (row.op != op || row.fault != fault) continue;
        const std::string text = outcomeText(row) + (row.historyBefore ? "" : "*");
        if (cell == "-") {
          cell = text;
        } else {
          more << "  also " << opName << " / " << name << ": " << text << "\n";
        }
      }
      out << std::setw(column) << cell + " ";
    }
    out << "\n";
  }
  out << more.str();
  out << "(* no lastnl.dat before the run, otherwise a complete one; - not a failure of that "
         "operation; each cell is the test FaultMatrix/FileFault.EndsTheRunAsItsRowSays/"
         "<Operation>_<Fault>)\n";
  std::cout << out.str();
}

TEST(FaultMatrix, EveryFileOperationHasItsRows) {
  const std::vector<Row> table = rows();
  for (const auto& [op, name] : opNames) {
    EXPECT_TRUE(
        std::any_of(table.begin(), table.end(), [op = op](const Row& row) { return row.op == op; }))
        << "no row for " << name;
  }
  for (const Row& row : table) {
    EXPECT_EQ(row.ending == Ending::fatal, row.errorNumber != 0) << rowName(row);
    EXPECT_EQ(row.ending == Ending::fatal, row.location != Location::none) << rowName(row);
  }
  printMatrix(table);
}

class FileFault : public ::testing::TestWithParam<Row> {};

TEST_P(FileFault, EndsTheRunAsItsRowSays) {
  const Row& row = GetParam();
  const std::string withHistory = cleanReport(true);
  const std::string withoutHistory = cleanReport(false);
  ASSERT_NE(withHistory, withoutHistory);

  MatrixRun r(row.historyBefore);
  row.arrange(r);
  const std::optional<std::string> historyBefore = r.file("lastnl.dat");
  r.go(row.nodelistName);

  // Console and exit status.
  switch (row.ending) {
    case Ending::normal:
      EXPECT_EQ(r.status, exitSuccess);
      EXPECT_EQ(r.afterBanner(), prompts);
      break;
    case Ending::earlyFailure:
      EXPECT_EQ(r.status, exitFailure);
      EXPECT_EQ(r.afterBanner(), prompts + "Error Oh NO! What did I do?\n");
      break;
    case Ending::fatal: {
      EXPECT_EQ(r.status, exitFailure);
      std::ostringstream text;
      text << "\nError " << row.errorNumber << "  at pgm-ctr: " << static_cast<int>(row.location)
           << " ";
      EXPECT_EQ(r.afterBanner(), prompts + text.str());
      break;
    }
  }

  // lastnl.dat: never empty or partial, only ever the old bytes or the current record.
  const std::optional<std::string> historyAfter = r.file("lastnl.dat");
  EXPECT_TRUE(historyAfter == historyBefore || historyAfter == newHistory)
      << ::testing::PrintToString(historyAfter);
  switch (row.history) {
    case HistoryAfter::absent:
      EXPECT_EQ(historyAfter, std::nullopt);
      break;
    case HistoryAfter::unchanged:
      EXPECT_EQ(historyAfter, historyBefore);
      break;
    case HistoryAfter::current:
      EXPECT_EQ(historyAfter, newHistory);
      break;
  }

  // The report.
  const std::optional<std::string> report = r.file("out.txt");
  switch (row.report) {
    case ReportAfter::absent:
      EXPECT_EQ(report, std::nullopt);
      break;
    case ReportAfter::empty:
      EXPECT_EQ(report, std::string());
      break;
    case ReportAfter::unchanged:
      EXPECT_EQ(report, oldReport);
      break;
    case ReportAfter::asWithHistory:
      EXPECT_EQ(report, withHistory);
      break;
    case ReportAfter::asWithoutHistory:
      EXPECT_EQ(report, withoutHistory);
      break;
  }
  // A failure before the report leaves it untried; the new history is put in place after it.
  if (row.ending != Ending::normal) {
    EXPECT_EQ(r.files.opens(FileRole::report) > 0,
              row.op >= Op::reportCreate || row.op == Op::historyWriteClose);
  }
  // No other file appears, and nothing stays open.
  for (const auto& [name, bytes] : r.files.files) {
    EXPECT_TRUE(name == "NODELIST.351" || name == "lastnl.dat" || name == "out.txt") << name;
  }
  EXPECT_EQ(r.files.openFiles(), 0);
}

INSTANTIATE_TEST_SUITE_P(FaultMatrix, FileFault, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& cell) {
                           return rowName(cell.param);
                         });

}  // namespace
}  // namespace hscompare
