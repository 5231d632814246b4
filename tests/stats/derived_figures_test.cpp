#include "stats/derived_figures.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "common/run_error.h"
#include "report/worked_example.h"
#include "support/run_errors.h"

namespace hscompare {
namespace {

using testing::expectRunError;

constexpr Count maxCount = std::numeric_limits<Count>::max();
constexpr Count minCount = std::numeric_limits<Count>::min();

struct PercentCase {
  Count value;
  Count total;
  Count expected;
};

TEST(PercentOfTotal, RoundsThroughTheRoundedDivisor) {
  const PercentCase cases[] = {
      // The divisor total/100 is inexact: the decimal half lands on either side.
      {9, 120, 7},
      {65, 104, 63},
      // Exact divisors: ties go to the even neighbour.
      {125, 1000, 12},
      {135, 1000, 14},
      {1, 200, 0},
      {3, 200, 2},
      {1, 3, 33},
      {2, 3, 67},
      {1, 1, 100},
      {0, 1, 0},
      {0, 7, 0},
      {300, 100, 300},
      {105, 100, 105},
      // Negative values and totals: rounding is symmetric.
      {-9, 120, -7},
      {9, -120, -7},
      {-9, -120, 7},
      {-1, 200, 0},
      {-3, 200, -2},
      // The whole 64-bit range where the result fits.
      {maxCount, 100, maxCount},
      {minCount, 100, minCount},
      {maxCount, -100, -maxCount},
      {maxCount, maxCount, 100},
      {minCount, minCount, 100},
      {minCount, maxCount, -100},
      {1, maxCount, 0},
      {maxCount / 2, maxCount, 50},
  };
  for (const PercentCase& c : cases) {
    EXPECT_EQ(percentOfTotal(c.value, c.total), c.expected) << c.value << " of " << c.total;
  }
}

TEST(PercentOfTotal, TotalZeroIsDivisionByZero) {
  for (Count value : {Count{0}, Count{1}, Count{-1}, maxCount, minCount}) {
    SCOPED_TRACE(::testing::Message() << value);
    expectRunError([&] { percentOfTotal(value, 0); }, err::divisionByZero, Location::percentage);
  }
}

TEST(PercentOfTotal, ResultOutsideCountIsOverflow) {
  const PercentCase cases[] = {
      {maxCount, 1, 0},      {minCount, 1, 0},
      {maxCount / 5, 10, 0}, {minCount, -100, 0},  // +2^63 is one past the largest count
      {maxCount, 99, 0},
  };
  for (const PercentCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.value << " of " << c.total);
    expectRunError([&] { percentOfTotal(c.value, c.total); }, err::overflow, Location::percentage);
  }
}

#if (defined(__x86_64__) || defined(__i386__)) && LDBL_MANT_DIG == 64
// The x87 extended format computes exactly the rounding the integer emulation reproduces.
std::int64_t extendedReference(Count value, Count total, bool& fits) {
  long double d = static_cast<long double>(total) / 100.0L;
  long double q = static_cast<long double>(value) / d;
  long double r = nearbyintl(q);
  fits = r >= -9223372036854775808.0L && r <= 9223372036854775807.0L;
  return fits ? static_cast<std::int64_t>(r) : 0;
}

void expectMatchesExtended(Count value, Count total) {
  bool fits = false;
  std::int64_t expected = extendedReference(value, total, fits);
  if (fits) {
    ASSERT_EQ(percentOfTotal(value, total), expected) << value << " of " << total;
  } else {
    SCOPED_TRACE(::testing::Message() << value << " of " << total);
    expectRunError([&] { percentOfTotal(value, total); }, err::overflow, Location::percentage);
  }
}

TEST(PercentOfTotal, MatchesExtendedPrecisionForSmallTotals) {
  for (Count total = 1; total <= 2000; ++total) {
    for (Count value = 0; value <= 3 * total; ++value) {
      bool fits = false;
      std::int64_t expected = extendedReference(value, total, fits);
      if (percentOfTotal(value, total) != expected) {
        FAIL() << value << " of " << total << " gives " << percentOfTotal(value, total)
               << ", expected " << expected;
      }
    }
  }
}

TEST(PercentOfTotal, MatchesExtendedPrecisionForWideValues) {
  std::mt19937_64 random(19940305);
  // Magnitudes of every size, signs of both kinds, and the extremes.
  auto draw = [&random]() -> Count {
    int bits = static_cast<int>(random() % 64);
    auto magnitude = static_cast<Count>(random() >> (64 - bits - 1) >> 1);
    if (bits == 0) magnitude = static_cast<Count>(random() % 2);
    return (random() & 1) != 0 ? -magnitude : magnitude;
  };
  for (int i = 0; i < 200000; ++i) {
    Count total = draw();
    if (total == 0) continue;
    Count value = draw();
    expectMatchesExtended(value, total);
    // Values near a few hundred percent of the total, the range the table produces.
    if (total > 0 && total < maxCount / 4) {
      expectMatchesExtended(
          static_cast<Count>(random() % static_cast<std::uint64_t>(3 * total + 1)), total);
    }
  }
  for (Count total : {Count{1}, Count{3}, Count{100}, Count{120}, maxCount, minCount, Count{-7}}) {
    for (Count value :
         {Count{0}, Count{1}, Count{-1}, maxCount, minCount, maxCount / 100, minCount / 100}) {
      expectMatchesExtended(value, total);
    }
  }
}
#else
TEST(PercentOfTotal, MatchesExtendedPrecisionForSmallTotals) {
  GTEST_SKIP() << "no 64-bit-significand long double on this platform";
}
#endif

TEST(ComputeReportFigures, WorkedExample) {
  ReportFigures figures = computeReportFigures(testing::workedExampleTally());
  EXPECT_EQ(figures.hstOnly, testing::workedExampleHstOnly);
  for (std::size_t i = 0; i < protocolCount; ++i) {
    std::array<Count, 8> expected = testing::workedExampleRows[i];
    expected[7] = 0;  // the change column is not filled here
    EXPECT_EQ(figures.rows[i].values(), expected) << protocolTable[i].label;
  }
  // The totals under the table are the tally's own.
  EXPECT_EQ(figures.totalSystems, 100);
  EXPECT_EQ(figures.flag9600Count, 7);
  EXPECT_EQ(figures.hstDualStandardCount, 9);
  EXPECT_EQ(figures.flag19200Count, 2);
}

// Builds the expected figures row by row in report order.
ReportFigures expectedFigures(const std::array<std::array<Count, 7>, protocolCount>& rows,
                              Count hstOnly) {
  ReportFigures f;
  f.hstOnly = hstOnly;
  for (std::size_t i = 0; i < protocolCount; ++i) {
    ReportRow& r = f.rows[i];
    r.count = rows[i][0];
    r.count9600 = rows[i][1];
    r.percent9600 = rows[i][2];
    r.count14400 = rows[i][3];
    r.percent14400 = rows[i][4];
    r.countAbove14400 = rows[i][5];
    r.percentAbove14400 = rows[i][6];
  }
  return f;
}

TEST(ComputeReportFigures, SingleHstLine) {
  ProtocolTally t;
  t.totalSystems = 1;
  t.hstCount = 1;
  ReportFigures expected =
      expectedFigures({{
                          {0, 0, 0, 0, 0, 0, 0},    // V32
                          {0, 0, 0, 0, 0, 0, 0},    // H96
                          {0, 0, 0, 0, 0, 0, 0},    // CSP
                          {0, 0, 0, 0, 0, 0, 0},    // MAX
                          {1, 1, 100, 0, 0, 0, 0},  // HST
                          {0, 0, 0, 0, 0, 0, 0},    // V32b
                          {0, 1, 100, 0, 0, 0, 0},  // H14: 9600 percentage without guard
                          {0, 1, 0, 0, 0, 0, 0},    // H16: guard on its own count fails
                          {0, 0, 0, 0, 0, 0, 0},    // ZYX
                          {0, 0, 0, 0, 0, 0, 0},    // Z19
                          {0, 0, 0, 0, 0, 0, 0},    // V32t
                          {0, 0, 0, 0, 0, 0, 0},    // PEP
                          {0, 0, 0, 0, 0, 0, 0},    // V34
                      }},
                      1);
  expected.totalSystems = 1;
  EXPECT_EQ(computeReportFigures(t), expected);
}

TEST(ComputeReportFigures, GuardsTestTheRowsOwnCount) {
  ProtocolTally t;
  t.totalSystems = 10;
  t.h14Count = 3;  // no HST, no H16
  t.z19Count = 2;  // Z19 lines also count as V32b and take 1 from V32
  t.v32bCount = 2;
  t.v32Count = -2;
  ReportFigures f = computeReportFigures(t);

  const ReportRow& hst = f.row(Protocol::hst);
  EXPECT_EQ(hst.count9600, 3);
  EXPECT_EQ(hst.percent9600, 0);
  const ReportRow& h14 = f.row(Protocol::h14);
  EXPECT_EQ(h14.count9600, 3);
  EXPECT_EQ(h14.percent9600, 30);
  EXPECT_EQ(h14.count14400, 3);
  EXPECT_EQ(h14.percent14400, 30);
  const ReportRow& h16 = f.row(Protocol::h16);
  EXPECT_EQ(h16.count9600, 3);
  EXPECT_EQ(h16.percent9600, 0);
  EXPECT_EQ(h16.count14400, 3);
  EXPECT_EQ(h16.percent14400, 0);

  const ReportRow& zyx = f.row(Protocol::zyx);
  EXPECT_EQ(zyx.countAbove14400, 2);
  EXPECT_EQ(zyx.percentAbove14400, 0);
  const ReportRow& z19 = f.row(Protocol::z19);
  EXPECT_EQ(z19.countAbove14400, 2);
  EXPECT_EQ(z19.percentAbove14400, 20);

  // Lines whose only V.32-family flag is Z19: a negative V32 count, which the 9600 sum cancels.
  const ReportRow& v32 = f.row(Protocol::v32);
  EXPECT_EQ(v32.count, -2);
  EXPECT_EQ(v32.count9600, 0);
  EXPECT_EQ(v32.percent9600, 0);
  EXPECT_EQ(f.row(Protocol::v32b).count14400, 2);
  EXPECT_EQ(f.row(Protocol::v32b).percent14400, 20);
}

TEST(ComputeReportFigures, V34RowLeavesV32tOutOfItsNineSixHundredSum) {
  ProtocolTally t;
  t.totalSystems = 40;
  t.v32Count = 10;
  t.v32bCount = 6;
  t.v32tCount = 2;
  t.v34Count = 4;
  ReportFigures f = computeReportFigures(t);
  const ReportRow& v34 = f.row(Protocol::v34);
  EXPECT_EQ(v34.count9600, 20);  // 6 + 10 + 4
  EXPECT_EQ(v34.percent9600, 50);
  EXPECT_EQ(v34.count14400, 12);  // 2 + 6 + 4, as in the other V.32-family rows
  EXPECT_EQ(v34.percent14400, 30);
  EXPECT_EQ(v34.countAbove14400, 4);
  EXPECT_EQ(v34.percentAbove14400, 10);
  const ReportRow& v32t = f.row(Protocol::v32t);
  EXPECT_EQ(v32t.count9600, 22);  // 6 + 10 + 2 + 4
  EXPECT_EQ(v32t.count14400, 12);
  EXPECT_EQ(v32t.countAbove14400, 2);
  EXPECT_EQ(v32t.percentAbove14400, 5);
}

TEST(ComputeReportFigures, DualStandardLineIsNotHstOnly) {
  ProtocolTally t;  // one line with HST and V32b
  t.totalSystems = 1;
  t.hstCount = 1;
  t.v32bCount = 1;
  t.hstDualStandardCount = 1;
  EXPECT_EQ(computeReportFigures(t).hstOnly, 0);

  t.totalSystems = 2;  // and one with HST, H14 and H16 alone
  t.hstCount = 2;
  t.h14Count = 1;
  t.h16Count = 1;
  EXPECT_EQ(computeReportFigures(t).hstOnly, 3);
}

TEST(ComputeReportFigures, TotalZeroFailsWithDivisionByZero) {
  expectRunError([] { computeReportFigures(ProtocolTally{}); }, err::divisionByZero,
                 Location::percentage);
  ProtocolTally counts;  // counts without a total still fail at the first percentage
  counts.hstCount = 3;
  expectRunError([&] { computeReportFigures(counts); }, err::divisionByZero, Location::percentage);
}

TEST(ComputeReportFigures, PercentageOutsideCountIsOverflow) {
  ProtocolTally t;
  t.totalSystems = 1;
  t.hstCount = 100'000'000'000'000'000;  // 10^19 percent
  expectRunError([&] { computeReportFigures(t); }, err::overflow, Location::percentage);
}

}  // namespace
}  // namespace hscompare
