#include "scan/speed_flags.h"

#include <initializer_list>

namespace hscompare {
namespace {

// The position of the first form of a family that occurs in line; the forms are tried in the
// order given and the first one found wins. 0 when none occurs.
std::size_t familyPosition(std::string_view line, std::initializer_list<std::string_view> forms) {
  for (std::string_view form : forms) {
    if (std::size_t p = flagPosition(line, form); p > 0) return p;
  }
  return 0;
}

}  // namespace

std::size_t flagPosition(std::string_view line, std::string_view pattern) {
  if (pattern.empty()) return 0;
  std::size_t p = line.find(pattern);
  return p == std::string_view::npos ? 0 : p + 1;
}

void classifyNodeLine(std::string_view line, ProtocolTally& tally) {
  // Step 1: every position of the line, before any rule runs.
  const std::size_t v32t = familyPosition(line, {",V32t", ",v32T", ",v32t", ",V32T"});
  const std::size_t zyx = flagPosition(line, ",ZYX");
  const std::size_t z19 = flagPosition(line, ",Z19");
  std::size_t v32b = familyPosition(line, {",V32b", ",v32B", ",v32b", ",V32B"});
  const std::size_t v32 = familyPosition(line, {",V32", ",v32"});
  const std::size_t hst = flagPosition(line, ",HST");
  const std::size_t h14 = flagPosition(line, ",H14");
  const std::size_t h16 = flagPosition(line, ",H16");
  const std::size_t pep = flagPosition(line, ",PEP");
  const std::size_t csp = flagPosition(line, ",CSP");
  const std::size_t h96 = flagPosition(line, ",H96");
  const std::size_t max = flagPosition(line, ",MAX");
  const std::size_t flag9600 = flagPosition(line, ",9600");
  const std::size_t flag19200 = flagPosition(line, ",19200");
  const std::size_t v34 = flagPosition(line, ",V34");

  // Step 2: the counting rules, in order.
  LineMarkers markers;
  if (flag9600 > 0) tally.flag9600Count += 1;
  if (flag19200 > 0) tally.flag19200Count += 1;
  if (v34 > 0) {
    tally.v34Count += 1;
    markers.v32FamilySeen = 1;
  }
  if (v32t > 0) {
    tally.v32tCount += 1;
    markers.v32FamilySeen = 1;
    tally.v32Count -= 1;  // the V32 rule also fires on the ",V32"/",v32" inside every V32t form
  }
  if (zyx > 0) {
    tally.zyxCount += 1;
    markers.v32FamilySeen = 1;
    v32b = 1;  // a ZYX modem counts as a V32b modem too
  }
  if (z19 > 0) {
    tally.z19Count += 1;
    markers.v32FamilySeen = 1;
    v32b = 1;  // so does a Z19 modem
  }
  if (v32 > 0) {
    tally.v32Count += 1;
    markers.v32FamilySeen = 1;
  }
  if (v32b > 0) {
    tally.v32bCount += 1;
    markers.v32FamilySeen = 1;
    // Takes back the 1 that the V32 rule gave for the ",V32"/",v32" inside every V32b form.
    // A ZYX or Z19 line without any V.32 form has had nothing to take back, so it leaves
    // v32Count 1 lower: the net count can become negative.
    tally.v32Count -= 1;
  }
  if (hst > 0) {
    tally.hstCount += 1;
    markers.hstFamilySeen = 1;
  }
  if (h14 > 0) {
    tally.h14Count += 1;
    markers.hstFamilySeen = 1;
  }
  if (h16 > 0) {
    tally.h16Count += 1;
    markers.hstFamilySeen = 1;
  }
  if (pep > 0) tally.pepCount += 1;
  if (csp > 0) tally.cspCount += 1;
  if (h96 > 0) tally.h96Count += 1;
  if (max > 0) tally.maxCount += 1;

  // Step 3: dual standard.
  if (markers.hstFamilySeen > 0 && markers.v32FamilySeen > 0) tally.hstDualStandardCount += 1;

  // Step 4: the markers die with the line.
  tally.totalSystems += 1;
}

}  // namespace hscompare
