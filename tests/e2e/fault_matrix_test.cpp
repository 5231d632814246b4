// The file faults that a real system produces on demand, on the real program: a missing file or
// directory, a directory where a file should be, a file the user may not read or write, a full
// disk (/dev/full) and a device error (/proc/self/mem read at its start). Each row checks the
// console text, the reason line on standard error, the exit status, which names the directory
// holds afterwards and their bytes.
// The faults no machine makes on demand are in tests/run/fault_matrix_test.cpp.
//
// File modes stop nobody who runs as root, so when the tests run as root the permission rows run
// the program as the user nobody (through setpriv), from a copy that nobody can reach wherever
// the build tree lies; they are skipped, saying why, when that is not possible.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <iomanip>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare::testing {
namespace {

namespace fs = std::filesystem;

constexpr unsigned nobody = 65534;
const std::string oldHistory = "\"NODELIST.344\",44,17,0,0,3,1,41,33,30,2,0,0,4\r\n";
const std::string newHistory = "\"NODELIST.351\",41,22,0,5,4,1,40,35,30,2,1,0,3\r\n";
const std::string oldReport = "an older report\r\n";
const std::string prompts(pipedPrompts);

enum class Ending { normal, earlyFailure, fatal };

// What a name of the directory is after the run.
struct Entry {
  enum class Kind { file, link, directory } kind = Kind::file;
  std::string content;  // the bytes of a file, the target of a link
};
using Listing = std::map<std::string, Entry>;

Entry file(std::string bytes) {
  return {Entry::Kind::file, std::move(bytes)};
}
Entry link(std::string target) {
  return {Entry::Kind::link, std::move(target)};
}
Entry directory() {
  return {Entry::Kind::directory, {}};
}

std::string describe(const Entry& e) {
  switch (e.kind) {
    case Entry::Kind::file:
      return "file " + ::testing::PrintToString(e.content);
    case Entry::Kind::link:
      return "link to " + e.content;
    case Entry::Kind::directory:
      return "directory";
  }
  return "?";
}

Listing listing(const fs::path& dir) {
  Listing out;
  for (const auto& item : fs::directory_iterator(dir)) {
    const std::string name = item.path().filename().string();
    if (name == "NODELIST.351") continue;  // the input, checked by the rows that touch it
    if (item.is_symlink()) {
      out[name] = link(fs::read_symlink(item.path()).string());
    } else if (item.is_directory()) {
      out[name] = directory();
    } else {
      out[name] = file(readFileBytes(item.path()));
    }
  }
  return out;
}

struct Row {
  std::string operation;
  std::string fault;
  std::function<void(const fs::path&)> arrange;  // in the run's directory
  std::string nodelistName = "NODELIST.351";
  std::string reportName = "report.txt";
  bool asNobody = false;  // file modes must stop the program
  Ending ending = Ending::normal;
  std::string fatalText;  // e.g. "Error 61  at pgm-ctr: 412 "
  std::string reason;     // the reason line on standard error, without "hscompare: "
  // The names besides NODELIST.351 afterwards; a report of the run is checked for its form.
  Listing after;
  bool reportWritten = false;
};

std::string outcomeText(const Row& row) {
  switch (row.ending) {
    case Ending::normal:
      return "report written";
    case Ending::earlyFailure:
      return "Oh NO!";
    case Ending::fatal: {
      // "Error 61  at pgm-ctr: 412 " -> "fatal 61@412"
      std::istringstream in(row.fatalText);
      std::string error, number, at, counter, location;
      in >> error >> number >> at >> counter >> location;
      return "fatal " + number + "@" + location;
    }
  }
  return "?";
}

Row makeRow(std::string operation, std::string fault,
            std::function<void(const fs::path&)> arrange) {
  Row row;
  row.operation = std::move(operation);
  row.fault = std::move(fault);
  row.arrange = std::move(arrange);
  return row;
}

void writeHistory(const fs::path& dir) {
  writeFileBytes(dir / "lastnl.dat", oldHistory);
}

// Makes a file the program's own when it runs as nobody.
void giveToNobody(const fs::path& path) {
  if (::geteuid() == 0 && ::chown(path.c_str(), nobody, nobody) != 0) {
    throw std::runtime_error("chown failed: " + path.string());
  }
}

std::vector<Row> rows() {
  std::vector<Row> table;
  const Listing oldOnly = {{"lastnl.dat", file(oldHistory)}};
  const Listing newOnly = {{"lastnl.dat", file(newHistory)}};

  // The control: the user nobody runs the program to its end in such a directory.
  {
    Row row = makeRow("whole run", "none", [](const fs::path& d) {
      writeHistory(d);
      giveToNobody(d / "lastnl.dat");
    });
    row.asNobody = true;
    row.after = newOnly;
    row.reportWritten = true;
    table.push_back(row);
  }

  // The nodelist: the early failure, nothing written.
  auto earlyFailure = [&](std::string fault, std::string name,
                          std::function<void(const fs::path&)> arrange, std::string reason,
                          bool asNobody = false) {
    Row row = makeRow("nodelist open", std::move(fault), [arrange](const fs::path& d) {
      writeHistory(d);
      if (arrange) arrange(d);
    });
    row.nodelistName = std::move(name);
    row.asNobody = asNobody;
    row.ending = Ending::earlyFailure;
    row.reason = std::move(reason);
    row.after = oldOnly;
    return row;
  };
  table.push_back(earlyFailure("missing file", "NODELIST.999", nullptr,
                               "cannot open nodelist 'NODELIST.999': No such file or directory"));
  table.push_back(earlyFailure("missing dir", "no-such-dir/NODELIST.351", nullptr,
                               "cannot open nodelist 'no-such-dir/NODELIST.351': No such file or "
                               "directory (there is no directory 'no-such-dir')"));
  {
    Row row = earlyFailure(
        "a directory", "adir", [](const fs::path& d) { fs::create_directory(d / "adir"); },
        "cannot open nodelist 'adir': Is a directory");
    row.after["adir"] = directory();
    table.push_back(row);
  }
  table.push_back(earlyFailure(
      "permission", "NODELIST.351",
      [](const fs::path& d) { fs::permissions(d / "NODELIST.351", fs::perms::none); },
      "cannot open nodelist 'NODELIST.351': Permission denied", true));
  if (fs::exists("/proc/self/mem")) {
    Row row = earlyFailure("device error", "/proc/self/mem", nullptr,
                           "cannot read nodelist '/proc/self/mem': Input/output error");
    row.operation = "nodelist read";  // the program's own memory, unmapped at its start
    table.push_back(row);
  }

  // lastnl.dat, read and rewritten.
  {
    Row row = makeRow("lastnl.dat open", "missing file", nullptr);
    row.after = newOnly;
    row.reportWritten = true;
    table.push_back(row);
  }
  auto historyFatal = [&](std::string operation, std::string fault,
                          std::function<void(const fs::path&)> arrange, std::string fatalText,
                          std::string reason, Listing after, bool asNobody = false) {
    Row row = makeRow(std::move(operation), std::move(fault), std::move(arrange));
    row.ending = Ending::fatal;
    row.fatalText = std::move(fatalText);
    row.reason = std::move(reason);
    row.after = std::move(after);
    row.asNobody = asNobody;
    table.push_back(row);
  };
  // A link into a directory that does not exist: not there to read, nowhere to write beside it.
  historyFatal(
      "lastnl.dat open", "missing dir",
      [](const fs::path& d) { fs::create_symlink("no-such-dir/lastnl.dat", d / "lastnl.dat"); },
      "Error 76  at pgm-ctr: 411 ",
      "cannot create history file 'no-such-dir/lastnl.dat': No such file or directory (there is "
      "no directory 'no-such-dir')",
      {{"lastnl.dat", link("no-such-dir/lastnl.dat")}});
  historyFatal("lastnl.dat open", "a directory",
               [](const fs::path& d) { fs::create_directory(d / "lastnl.dat"); },
               "Error 75  at pgm-ctr: 411 ",
               "cannot create history file 'lastnl.dat': Is a directory",
               {{"lastnl.dat", directory()}});
  historyFatal(
      "lastnl.dat open", "permission",
      [](const fs::path& d) {
        writeHistory(d);
        fs::permissions(d / "lastnl.dat", fs::perms::none);
      },
      "Error 75  at pgm-ctr: 411 ", "cannot create history file 'lastnl.dat': Permission denied",
      oldOnly, true);
  historyFatal(
      "lastnl.dat create", "permission",
      [](const fs::path& d) {
        writeHistory(d);
        fs::permissions(d / "lastnl.dat",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      },
      "Error 75  at pgm-ctr: 411 ", "cannot create history file 'lastnl.dat': Permission denied",
      oldOnly, true);
  // A writable lastnl.dat in a directory that takes no new file: the new content can't be put
  // beside it, so lastnl.dat is rewritten in place (the report goes into a file of the user's).
  {
    Row row = makeRow("lastnl.dat create", "permission (directory)", [](const fs::path& d) {
      writeHistory(d);
      writeFileBytes(d / "report.txt", oldReport);
      const fs::perms readAndSearch = fs::perms::owner_read | fs::perms::owner_exec |
                                      fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec;
      if (::geteuid() == 0) {
        // The program runs as nobody: lastnl.dat and the report are its own, the directory is
        // not.
        if (::chown((d / "lastnl.dat").c_str(), nobody, nobody) != 0 ||
            ::chown((d / "report.txt").c_str(), nobody, nobody) != 0 ||
            ::chown(d.c_str(), 0, 0) != 0) {
          throw std::runtime_error("chown failed");
        }
        fs::permissions(d, readAndSearch | fs::perms::owner_write);
      } else {
        fs::permissions(d, readAndSearch);
      }
    });
    row.asNobody = true;
    row.after = newOnly;
    row.reportWritten = true;
    table.push_back(row);
  }
  // Only a regular file holds the history (a full disk while it is written is shown under a
  // file-size limit, in hardened_files_test.cpp).
  if (fs::exists("/dev/full")) {
    historyFatal("lastnl.dat create", "a device",
                 [](const fs::path& d) { fs::create_symlink("/dev/full", d / "lastnl.dat"); },
                 "Error 75  at pgm-ctr: 411 ",
                 "cannot create history file '/dev/full': it is not a regular file (a FIFO, a "
                 "device or a socket)",
                 {{"lastnl.dat", link("/dev/full")}});
  }

  // The report, after a complete lastnl.dat was read and its new record written beside it: the
  // history advances only with a written report, so the old one stays on every report failure.
  auto reportFatal = [&](std::string operation, std::string fault, std::string reportName,
                         std::function<void(const fs::path&)> arrange, std::string fatalText,
                         std::string reason, Listing after, bool asNobody = false) {
    Row row = makeRow(std::move(operation), std::move(fault), [arrange](const fs::path& d) {
      writeHistory(d);
      if (arrange) arrange(d);
    });
    row.reportName = std::move(reportName);
    row.ending = Ending::fatal;
    row.fatalText = std::move(fatalText);
    row.reason = std::move(reason);
    row.after = std::move(after);
    row.after["lastnl.dat"] = file(oldHistory);
    row.asNobody = asNobody;
    table.push_back(row);
  };
  reportFatal("report create", "missing dir", "no-such-dir/report.txt", nullptr,
              "Error 76  at pgm-ctr: 501 ",
              "cannot create report 'no-such-dir/report.txt': No such file or directory (there "
              "is no directory 'no-such-dir')",
              {});
  reportFatal("report create", "a directory", "report.txt",
              [](const fs::path& d) { fs::create_directory(d / "report.txt"); },
              "Error 75  at pgm-ctr: 501 ", "cannot create report 'report.txt': Is a directory",
              {{"report.txt", directory()}});
  reportFatal(
      "report create", "permission", "report.txt",
      [](const fs::path& d) {
        giveToNobody(d / "lastnl.dat");  // the program's own; the report is not
        writeFileBytes(d / "report.txt", oldReport);
        fs::permissions(d / "report.txt",
                        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
      },
      "Error 75  at pgm-ctr: 501 ", "cannot create report 'report.txt': Permission denied",
      {{"report.txt", file(oldReport)}}, true);
  if (fs::exists("/dev/full")) {
    reportFatal("report write", "disk full", "/dev/full", nullptr, "Error 61  at pgm-ctr: 502 ",
                "cannot write report '/dev/full': No space left on device", {});
  }
  return table;
}

class FaultMatrixOnTheProgram : public ::testing::TestWithParam<Row> {
 protected:
  void SetUp() override {
    binary_ = programUnderTest();
    if (::geteuid() != 0) return;
    setpriv_ = findProgram("setpriv");
    if (!setpriv_) {
      whyNotAsNobody_ = "no setpriv";
      return;
    }
    try {
      binaryForNobody_ = programUnderTestForAnyUser();
    } catch (const std::exception& e) {
      whyNotAsNobody_ = e.what();  // the rows run as nobody are skipped with it
    }
  }

  // Runs one row in a fresh directory; the reason when the row can't run here.
  std::optional<std::string> runRow(const Row& row) {
    if (row.asNobody && ::geteuid() == 0 && binaryForNobody_.empty()) {
      return "skipped: " + whyNotAsNobody_;
    }
    ScopedTempDir dir;
    fs::copy_file(fixturePath("e2e/march_1994.nodelist"), dir.path() / "NODELIST.351");
    const bool dropPrivileges = row.asNobody && ::geteuid() == 0;
    if (dropPrivileges && ::chown(dir.path().c_str(), nobody, nobody) != 0) {
      return "skipped: chown failed";
    }
    if (row.arrange) row.arrange(dir.path());

    ChildLaunch launch;
    launch.workingDirectory = dir.path();
    launch.input = row.nodelistName + "\n2\n" + row.reportName + "\n";
    launch.environment["COMSPEC"] = "/bin/true";
    if (dropPrivileges) {
      launch.program = setpriv_->string();
      launch.arguments = {"--reuid=" + std::to_string(nobody), "--regid=" + std::to_string(nobody),
                          "--clear-groups", binaryForNobody_};
    } else {
      launch.program = binary_;
    }
    const ChildResult result = runChild(launch);
    // Let the directory be looked at and cleaned up whatever the row did to its modes.
    fs::permissions(dir.path(), fs::perms::owner_all, fs::perm_options::add);
    fs::permissions(dir.path() / "NODELIST.351", fs::perms::owner_read, fs::perm_options::add);

    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(result.errors, row.reason.empty() ? "" : "hscompare: " + row.reason + "\n");
    const std::string banner = "   hscompare " HSCOMPARE_VERSION;
    const std::size_t at = result.output.find(banner);
    const std::string afterBanner = at == std::string::npos
                                        ? "(no banner) " + result.output
                                        : result.output.substr(result.output.find('\n', at) + 1);
    switch (row.ending) {
      case Ending::normal:
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(afterBanner, prompts);
        break;
      case Ending::earlyFailure:
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(afterBanner, prompts + "Error Oh NO! What did I do?\n");
        break;
      case Ending::fatal:
        EXPECT_EQ(result.exitStatus, 1);
        EXPECT_EQ(afterBanner, prompts + "\n" + row.fatalText);
        break;
    }

    // Exactly the names expected, each with its bytes; no half-made file stays behind.
    Listing found = listing(dir.path());
    if (row.reportWritten) {
      const auto it = found.find(row.reportName);
      EXPECT_NE(it, found.end()) << "no report";
      if (it != found.end()) {
        const std::string& report = it->second.content;
        EXPECT_EQ(report.rfind("HS Protocol Comparison for NODELIST.351 Zone 2 ", 0), 0u);
        std::size_t lines = 0;
        for (std::size_t p = 0; (p = report.find("\r\n", p)) != std::string::npos; p += 2) ++lines;
        EXPECT_EQ(lines, 22u);
        EXPECT_EQ(report.substr(report.size() - 2), "\r\n");
        found.erase(it);
      }
    }
    for (const auto& [name, entry] : row.after) {
      const auto it = found.find(name);
      if (it == found.end()) {
        ADD_FAILURE() << name << " is missing; expected " << describe(entry);
        continue;
      }
      EXPECT_EQ(describe(it->second), describe(entry)) << name;
      found.erase(it);
    }
    for (const auto& [name, entry] : found)
      ADD_FAILURE() << "unexpected " << name << ": " << describe(entry);
    // The nodelist is read, never changed.
    EXPECT_EQ(readFileBytes(dir.path() / "NODELIST.351"),
              readFileBytes(fixturePath("e2e/march_1994.nodelist")));
    return std::nullopt;
  }

  std::string binary_;
  std::optional<fs::path> setpriv_;
  std::string binaryForNobody_;  // when the tests run as root
  std::string whyNotAsNobody_;
};

std::string rowName(const Row& row) {
  return testNameOf(row.operation) + "_" + testNameOf(row.fault);
}

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.operation << " / " << row.fault << ": " << outcomeText(row)
       << (row.asNobody ? " (as nobody when the tests run as root)" : "");
}

TEST(FaultMatrixOnTheProgramRows, EachRowEndsOneWayAndAllAreListed) {
  std::ostringstream log;
  log << "Fault matrix, the real program (each row is the test "
         "RealProgram/FaultMatrixOnTheProgram.EndsTheRunAsItsRowSays/<Operation>_<Fault>):\n"
      << std::left << std::setw(20) << "operation" << std::setw(24) << "fault"
      << "outcome\n";
  for (const Row& row : rows()) {
    EXPECT_EQ(row.ending == Ending::fatal, !row.fatalText.empty()) << rowName(row);
    EXPECT_EQ(row.ending == Ending::normal, row.reason.empty()) << rowName(row);
    log << std::setw(20) << row.operation << std::setw(24) << row.fault << outcomeText(row)
        << (row.asNobody ? " (as nobody when run as root)" : "") << "\n";
  }
  std::cout << log.str();
}

TEST_P(FaultMatrixOnTheProgram, EndsTheRunAsItsRowSays) {
  if (const std::optional<std::string> skipped = runRow(GetParam())) GTEST_SKIP() << *skipped;
}

INSTANTIATE_TEST_SUITE_P(RealProgram, FaultMatrixOnTheProgram, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& cell) {
                           return rowName(cell.param);
                         });

}  // namespace
}  // namespace hscompare::testing
