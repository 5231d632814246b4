/*
 * Checks which continuation a trap hands out, which location each file operation maps to, and
 * which numbers a raised error carries. Each trap test builds its own ErrorTrap, because a taken
 * trap stays spent even when armed again.
 */
#include "run/error_trap.h"

#include <gtest/gtest.h>

#include <set>

#include "common/run_error.h"
#include "platform/file_system.h"
#include "support/run_errors.h"

namespace hscompare {
namespace {

TEST(ErrorTrap, NothingArmedLeadsToTheFatalReport) {
  ErrorTrap trap;
  EXPECT_EQ(trap.take(), Continuation::none);
  EXPECT_FALSE(trap.trapTaken());
}

TEST(ErrorTrap, ATrapIsTakenOnceAndArmingAgainDoesNotReset) {
  ErrorTrap trap;
  trap.armTrap(Continuation::startHandler);
  EXPECT_EQ(trap.take(), Continuation::startHandler);
  EXPECT_TRUE(trap.trapTaken());
  EXPECT_EQ(trap.take(), Continuation::none);
  trap.armTrap(Continuation::historyRewrite);
  EXPECT_EQ(trap.take(), Continuation::none);
}

TEST(ErrorTrap, HistoryTrapReplacesTheStartTrap) {
  ErrorTrap trap;
  trap.armTrap(Continuation::startHandler);
  // Before any take, the later arming wins.
  trap.armTrap(Continuation::historyRewrite);
  EXPECT_EQ(trap.take(), Continuation::historyRewrite);
}

TEST(FileLocation, EveryOperationOfEveryFileHasItsOwnNumber) {
  const FileRole roles[] = {FileRole::nodelist, FileRole::historyIn, FileRole::historyOut,
                            FileRole::report};
  EXPECT_EQ(fileLocation(FileRole::nodelist, FileOp::open), Location::nodelistOpen);
  EXPECT_EQ(fileLocation(FileRole::historyOut, FileOp::write), Location::historyWrite);
  EXPECT_EQ(fileLocation(FileRole::report, FileOp::close), Location::reportClose);
  std::set<Location> seen;
  for (FileRole role : roles) {
    seen.insert(fileLocation(role, FileOp::open));
    seen.insert(fileLocation(role, FileOp::close));
  }
  // Four roles times two operations give 8; two pairs sharing a location would collapse in the
  // set.
  EXPECT_EQ(seen.size(), 8u);
  // A single pair mapped to none would still leave 8 distinct values, so the size alone can't
  // catch it.
  EXPECT_EQ(seen.count(Location::none), 0u);
}

TEST(RunError, CarriesNumberAndLocation) {
  const auto e =
      testing::runErrorOf([] { raiseRunError(err::badFileName, Location::reportCreate); });
  // Stops here if nothing was raised, before e is dereferenced.
  ASSERT_TRUE(e.has_value());
  // Literals, so renumbering a constant fails here.
  EXPECT_EQ(e->errorNumber(), 64);
  EXPECT_EQ(e->locationNumber(), 501);
}

}  // namespace
}  // namespace hscompare
