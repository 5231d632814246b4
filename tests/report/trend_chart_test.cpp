// The chart of a time series as text: which rows it draws, its title and note, its series'
// styles, exact coordinates, and the escaping of what the lists and the operator wrote.
// tests/report/trend_chart_render_test.cpp reads it as XML and renders it.
#include "report/trend_chart.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "report/trend_chart_rows.h"

namespace hscompare {
namespace {

using testing::chartRow;
using testing::chartSeriesNames;
using testing::ymd;

using Attributes = std::map<std::string, std::string>;

// The attributes of every element of the kind `tag` whose class is `cls`, in document order.
std::vector<Attributes> elements(const std::string& svg, const std::string& tag,
                                 const std::string& cls) {
  std::vector<Attributes> found;
  // The blank after the tag's name keeps "line" from matching a longer name such as
  // linearGradient. It also passes over elements without attributes.
  const std::string opening = "<" + tag + " ";
  for (std::size_t at = svg.find(opening); at != std::string::npos;
       at = svg.find(opening, at + 1)) {
    // The first '>' is taken as the end of the tag, so this reader depends on attribute values
    // holding that character as &gt;.
    const std::size_t end = svg.find('>', at);
    if (end == std::string::npos) break;
    const std::string text = svg.substr(at + opening.size(), end - at - opening.size());
    // name="value" pairs, separated by blanks.
    Attributes attributes;
    // For `class="swatch" x1="5"/` the first pass finds `="` at 5 and the closing quote at 13, and
    // stores class. It goes on from 14, finds the next `="` at 17 and the blank at 14, and stores
    // x1. The slash that is left has no `="`, which ends the loop.
    std::size_t pos = 0;
    while (true) {
      const std::size_t equals = text.find("=\"", pos);
      if (equals == std::string::npos) break;
      const std::size_t close = text.find('"', equals + 2);
      if (close == std::string::npos) break;
      std::size_t nameStart = text.find_last_of(' ', equals);
      // The search backwards can run past pos into an earlier value, such as the blank in "flag
      // IBN". A blank found there does not count, and the name then starts at pos.
      nameStart = nameStart == std::string::npos || nameStart < pos ? pos : nameStart + 1;
      attributes[text.substr(nameStart, equals - nameStart)] =
          text.substr(equals + 2, close - equals - 2);
      pos = close + 1;
    }
    // operator[] adds an empty class to an element that has none, so such an element is not taken
    // for a "series" or a "swatch".
    if (attributes["class"] == cls) found.push_back(std::move(attributes));
  }
  return found;
}

// The attribute's value; empty when the element has none.
std::string attributeOf(const Attributes& element, const std::string& name) {
  // at() would throw for a missing attribute. Here a missing dash pattern and an empty one read
  // alike, so two solid lines compare equal.
  const auto it = element.find(name);
  return it == element.end() ? std::string() : it->second;
}

// Splits the attribute at white space into "x,y" texts. A polyline without points makes at()
// throw, which googletest reports as a failure.
std::vector<std::string> pointsOf(const Attributes& polyline) {
  std::vector<std::string> points;
  std::istringstream text(polyline.at("points"));
  for (std::string point; text >> point;) points.push_back(point);
  return points;
}

// "#" and six lower-case hexadecimal digits.
bool isColour(const std::string& text) {
  return text.size() == 7 && text[0] == '#' &&
         text.find_first_not_of("0123456789abcdef", 1) == std::string::npos;
}

// Returns the title as it stands in the file, entities still escaped, or an empty string when
// either tag is missing. The 7 is the length of "<title>". An unescaped "</title>" in a network's
// name would cut the result short and so fail the comparison.
std::string titleOf(const std::string& svg) {
  const std::size_t start = svg.find("<title>");
  const std::size_t end = svg.find("</title>");
  if (start == std::string::npos || end == std::string::npos) return {};
  return svg.substr(start + 7, end - start - 7);
}

// The weights add up to 1000 and the 500 rounds to the nearest whole number: "#ffffff" gives 255,
// and "#ff0000" gives (76245 + 500) / 1000 = 76. The text must have passed isColour, since stoi
// throws where it finds no hexadecimal digit.
int luma(const std::string& colour) {
  const int r = std::stoi(colour.substr(1, 2), nullptr, 16);
  const int g = std::stoi(colour.substr(3, 2), nullptr, 16);
  const int b = std::stoi(colour.substr(5, 2), nullptr, 16);
  return (299 * r + 587 * g + 114 * b + 500) / 1000;
}

TEST(TrendChart, DrawsTheNetworkWithTheMostRowsOnePointPerRow) {
  const std::vector<std::string> flags = {"IBN", "INA"};
  // FidoNet has three rows and Zone two, but Zone's comes first and has the earliest date. So
  // neither the first row nor the oldest list may decide which network is drawn.
  const std::vector<NodelistRow> rows = {
      chartRow("Zone", ymd(1995, 3, 3), 100, {1, 2}),
      chartRow("FidoNet", ymd(1996, 12, 27), 29150, {3, 4}, 1),
      chartRow("FidoNet", ymd(1997, 1, 3), 29027, {5, 6}, 2),
      chartRow("Zone", ymd(1998, 1, 2), 151, {7, 8}),
      chartRow("FidoNet", ymd(2013, 2, 1), 2290, {900, 1000}, 3),
  };
  const std::string svg = renderTrendChart(rows, flags);
  EXPECT_EQ(titleOf(svg), "FidoNet nodelists, all zones, 1996-12-27 to 2013-02-01");
  EXPECT_NE(svg.find("2 lists of other networks not drawn"), std::string::npos);

  const std::vector<Attributes> lines = elements(svg, "polyline", "series");
  const std::vector<Attributes> swatches = elements(svg, "line", "swatch");
  const std::vector<std::string> names = chartSeriesNames(flags);
  ASSERT_EQ(lines.size(), names.size());
  ASSERT_EQ(swatches.size(), names.size());
  for (std::size_t s = 0; s < names.size(); ++s) {
    EXPECT_EQ(lines[s].at("data-series"), names[s]);
    EXPECT_EQ(swatches[s].at("data-series"), names[s]);
    EXPECT_EQ(lines[s].at("stroke"), swatches[s].at("stroke")) << names[s];
    // Read with attributeOf because a solid line may lack the attribute.
    EXPECT_EQ(attributeOf(lines[s], "stroke-dasharray"),
              attributeOf(swatches[s], "stroke-dasharray"))
        << names[s];
    // A point is "x,y" and stoi stops at the comma, so the comparisons below are of x alone.
    const std::vector<std::string> points = pointsOf(lines[s]);
    ASSERT_EQ(points.size(), 3U) << names[s];
    // Later lists lie further right.
    EXPECT_LT(std::stoi(points[0]), std::stoi(points[1])) << names[s];
    EXPECT_LT(std::stoi(points[1]), std::stoi(points[2])) << names[s];
  }
  EXPECT_EQ(svg.find("V32 9600"), std::string::npos);
  EXPECT_NE(svg.find("V32 is not drawn: its count is net"), std::string::npos);
}

TEST(TrendChart, TitleNamesTheNetworkZoneAndDates) {
  struct Case {
    std::vector<NodelistRow> rows;
    std::string title;
  };
  // A zone is shown as it was written, so "02" must keep its leading zero in the title.
  NodelistRow zone2 = chartRow("FidoNet", ymd(2014, 5, 2), 1832);
  zone2.zone = "02";
  NodelistRow alsoZone2 = chartRow("FidoNet", ymd(2025, 3, 8), 815);
  alsoZone2.zone = "02";
  const std::vector<Case> cases = {
      // A tie: the network whose first row comes first.
      {{chartRow("Zone", ymd(1998, 1, 2), 151), chartRow("FidoNet", ymd(1999, 1, 1), 9),
        chartRow("FidoNet", ymd(2000, 1, 1), 9), chartRow("Zone", ymd(2001, 1, 1), 151)},
       "Zone nodelists, all zones, 1998-01-02 to 2001-01-01"},
      {{zone2, alsoZone2}, "FidoNet nodelists, zone 02, 2014-05-02 to 2025-03-08"},
      {{zone2}, "FidoNet nodelist, zone 02, 2014-05-02"},
      {{}, "No nodelist"},
  };
  // The title is checked twice, as the document's title element and as the heading drawn on the
  // chart. With no rows there is still a chart with a title, but no series in it.
  for (const Case& c : cases) {
    const std::string svg = renderTrendChart(c.rows, {});
    EXPECT_EQ(titleOf(svg), c.title);
    EXPECT_NE(svg.find("class=\"title\">" + c.title + "</text>"), std::string::npos) << c.title;
    if (c.rows.empty()) {
      EXPECT_TRUE(elements(svg, "polyline", "series").empty());
    }
  }
}

// A share of Total Systems 0 would be a division by zero, so the middle list is left out of every
// line: three rows, two points. The 13 series are the 12 protocols and one flag.
TEST(TrendChart, AListWithoutNodeLinesHasNoPointAndTheNoteSaysSo) {
  const std::vector<NodelistRow> rows = {
      chartRow("FidoNet", ymd(1996, 12, 27), 500, {10}),
      chartRow("FidoNet", ymd(2013, 2, 1), 0, {0}),
      chartRow("FidoNet", ymd(2025, 3, 8), 200, {150}),
  };
  const std::string svg = renderTrendChart(rows, std::vector<std::string>{"IBN"});
  const std::vector<Attributes> lines = elements(svg, "polyline", "series");
  ASSERT_EQ(lines.size(), 13U);
  for (const Attributes& line : lines) EXPECT_EQ(pointsOf(line).size(), 2U);
  // The sentence is looked for in two pieces, so the test does not depend on what separates them
  // in the note.
  EXPECT_NE(svg.find("1 list has no node line in the"), std::string::npos);
  EXPECT_NE(svg.find("zone (Total Systems 0): no point there."), std::string::npos);
  // The dates still span the axis.
  EXPECT_EQ(titleOf(svg), "FidoNet nodelists, all zones, 1996-12-27 to 2025-03-08");
}

// Every coordinate is worked out exactly: counts and totals of the same ratio give the same
// bytes however large they are, up to the largest count.
TEST(TrendChart, TheSameSharesGiveTheSameBytesAtAnyScale) {
  const auto rowsScaledBy = [](Count scale) {
    std::vector<NodelistRow> rows;
    for (Count k = 0; k < 3; ++k) {
      // chartRow gives a valid row, but its counts are percentages rounded down and would not
      // scale exactly. They are replaced below by whole thirds of the total. The dates are
      // 2000-01-01, 2007-01-10 and 2014-01-19 at every scale.
      NodelistRow row = chartRow(
          "FidoNet", ymd(2000 + static_cast<int>(k) * 7, 1, 1 + static_cast<unsigned>(k) * 9), 3,
          {k}, k);
      for (const ProtocolEntry& entry : protocolTable) {
        const auto place = static_cast<Count>(reportRow(entry.protocol));
        // With a total of 3 * scale the shares are 0, 1/3, 2/3 and 1. For k = 1 and place 2 the
        // count is 3 * scale, which is 100 %.
        row.tally.*(entry.count) = ((k + place) % 4) * scale;
      }
      row.figures.totalSystems = 3 * scale;
      row.flagCounts = {k * scale};
      rows.push_back(row);
    }
    return rows;
  };
  const std::vector<std::string> flags = {"IBN"};
  const std::string small = renderTrendChart(rowsScaledBy(1), flags);
  // The largest scale at which 3 * scale still fits in a Count. The total is then so near the
  // limit that even doubling it in a Count would overflow, so arithmetic that multiplies before it
  // divides needs a wider type to pass.
  const Count largest = std::numeric_limits<Count>::max() / 3;
  for (const Count scale : {Count{1'000'003}, Count{1} << 40, largest}) {
    EXPECT_EQ(renderTrendChart(rowsScaledBy(scale), flags), small) << scale;
  }
  // A share of 1/3 lies a third of the way up from 0 % to 100 %, rounded to the unit.
  const std::vector<Attributes> lines = elements(small, "polyline", "series");
  const std::vector<Attributes> grid = elements(small, "rect", "frame");
  ASSERT_EQ(grid.size(), 1U);
  // In SVG y grows downwards: the frame's y is the 100 % line, and y plus height is the 0 % line.
  const int top = std::stoi(grid[0].at("y"));
  const int bottom = top + std::stoi(grid[0].at("height"));
  // The flag IBN's shares: 0, 1/3, 2/3; the highest share, 100 %, is the top of the axis.
  const std::vector<std::string> points = pointsOf(lines.back());
  ASSERT_EQ(points.size(), 3U);
  const auto yOf = [](const std::string& point) {
    return std::stoi(point.substr(point.find(',') + 1));
  };
  EXPECT_EQ(yOf(points[0]), bottom);
  // Adding 1 before dividing by 3 rounds to the nearest unit. A height of 100 gives 101 / 3 = 33
  // for one third and 201 / 3 = 67 for two thirds.
  EXPECT_EQ(yOf(points[1]), bottom - ((bottom - top) + 1) / 3);
  EXPECT_EQ(yOf(points[2]), bottom - (2 * (bottom - top) + 1) / 3);
}

// Each series its colour, and its own pair of dash pattern and grey level (the colour's luma),
// so many flags counted included.
TEST(TrendChart, EverySeriesHasItsColourAndItsDashAndGrey) {
  // That makes 12, 15 and 52 series.
  for (const std::size_t flagCount : {std::size_t{0}, std::size_t{3}, std::size_t{40}}) {
    std::vector<std::string> flags;
    std::vector<Count> counts;
    for (std::size_t k = 0; k < flagCount; ++k) {
      flags.push_back("F" + std::to_string(k));
      // One count per flag, as a row must have: renderTrendChart throws when the numbers differ.
      counts.push_back(static_cast<Count>(k));
    }
    const std::vector<NodelistRow> rows = {chartRow("FidoNet", ymd(2013, 2, 1), 2290, counts),
                                           chartRow("FidoNet", ymd(2014, 5, 2), 1832, counts)};
    const std::vector<Attributes> lines =
        elements(renderTrendChart(rows, flags), "polyline", "series");
    ASSERT_EQ(lines.size(), 12 + flagCount);
    std::set<std::string> colours;
    std::map<std::string, std::vector<int>> lumasByDash;
    for (const Attributes& line : lines) {
      const std::string& colour = line.at("stroke");
      // An assertion, because luma below cannot read anything but a colour of this form.
      ASSERT_TRUE(isColour(colour)) << colour;
      EXPECT_TRUE(colours.insert(colour).second) << colour << " twice";
      const std::string dash = attributeOf(line, "stroke-dasharray");
      // Solid lines have no dash pattern and are grouped under the empty string.
      lumasByDash[dash].push_back(luma(colour));
      // Light enough to tell from the black of the text, dark enough to see on white.
      EXPECT_GE(luma(colour), 40) << colour;
      EXPECT_LE(luma(colour), 180) << colour;
    }
    // Lines of the same dash pattern are greys far enough apart to tell in greyscale.
    for (auto& [dash, lumas] : lumasByDash) {
      // Once sorted, neighbours at least 30 apart mean that any two are. Between 40 and 180 there
      // is room for five such greys (40, 70, 100, 130, 160), so 52 series need at least 11 dash
      // patterns.
      std::sort(lumas.begin(), lumas.end());
      for (std::size_t k = 1; k < lumas.size(); ++k) {
        EXPECT_GE(lumas[k] - lumas[k - 1], 30) << "dash '" << dash << "' with " << flagCount;
      }
    }
  }
}

TEST(TrendChart, TextFromTheListsAndTheOperatorIsEscaped) {
  const std::string hostile = "<Net&\"'>\x01\t\x1b\x7f\xff\xc3\xa9\xc2\x85\xef\xbf\xbe</svg>";
  // The tab goes with the other control bytes, and the stray \xff becomes U+FFFD. The valid
  // \xc3\xa9 stays. After it come U+0085, a control character, and U+FFFE, which XML does not
  // allow; together they leave a single U+FFFD.
  const std::string escaped =
      "&lt;Net&amp;&quot;&apos;&gt;\xef\xbf\xbd\xc3\xa9\xef\xbf\xbd&lt;/svg&gt;";
  std::vector<NodelistRow> rows = {chartRow(hostile, ymd(2025, 3, 8), 815, {1})};
  rows[0].zone = "<2>";
  const std::string svg = renderTrendChart(rows, std::vector<std::string>{"I&<"});
  EXPECT_EQ(titleOf(svg), escaped + " nodelist, zone &lt;2&gt;, 2025-03-08");
  EXPECT_NE(svg.find("data-series=\"flag I&amp;&lt;\""), std::string::npos);
  EXPECT_NE(svg.find(">flag I&amp;&lt;</text>"), std::string::npos);
  EXPECT_EQ(svg.find("<Net"), std::string::npos);
  // find gives the first match, so the closing tag must be the only one in the text. It is six
  // characters long, and the seventh is the newline that ends the file.
  EXPECT_EQ(svg.find("</svg>"), svg.size() - 7);
  // The cast matters where char is signed: the bytes of U+FFFD would be negative and count as
  // below 0x20.
  for (const char c : svg) {
    EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == '\x7f')
        << "control byte " << static_cast<int>(c);
  }
}

// Two flags but one count: the chart is refused rather than drawn with a value missing.
TEST(TrendChart, ARowWithoutACountPerFlagIsRefused) {
  const std::vector<NodelistRow> rows = {chartRow("FidoNet", ymd(2013, 2, 1), 2290, {1})};
  EXPECT_THROW((void)renderTrendChart(rows, std::vector<std::string>{"IBN", "INA"}),
               std::invalid_argument);
}

}  // namespace
}  // namespace hscompare
