#include "report/trend_chart.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "common/protocols.h"

namespace hscompare {
namespace {

// The page in its user unit, 0.1 mm.
constexpr int pageWidth = 2770;
constexpr int pageHeight = 1900;
// The plot's frame.
constexpr int plotLeft = 230;
constexpr int plotRight = 1990;
constexpr int plotTop = 200;
constexpr int plotBottom = 1660;
constexpr int plotWidth = plotRight - plotLeft;
constexpr int plotHeight = plotBottom - plotTop;
// The legend, right of the plot: a swatch, then the series' name.
constexpr int legendLeft = 2050;
constexpr int swatchLength = 130;
constexpr int legendTextLeft = legendLeft + swatchLength + 25;
constexpr int legendRowHeight = 68;
constexpr int legendFontSize = 32;
constexpr int noteFontSize = 27;
constexpr int noteLineHeight = 36;

constexpr int seriesStrokeWidth = 6;
constexpr int swatchStrokeWidth = 10;

// A share of Total Systems in steps of 0.00001 %: 10,000,000 is 100 %.
constexpr std::uint64_t shareUnitsPerPercent = 100'000;

// round(a * b / c), halves up, with the product held in 128 bits; c > 0. A quotient beyond 64
// bits gives the largest value.
std::uint64_t mulDivRound(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  constexpr std::uint64_t low32 = 0xffff'ffffU;
  const std::uint64_t aLow = a & low32;
  const std::uint64_t aHigh = a >> 32U;
  const std::uint64_t bLow = b & low32;
  const std::uint64_t bHigh = b >> 32U;
  const std::uint64_t lowLow = aLow * bLow;
  const std::uint64_t highLow = aHigh * bLow;
  const std::uint64_t lowHigh = aLow * bHigh;
  const std::uint64_t middle = (lowLow >> 32U) + (highLow & low32) + (lowHigh & low32);
  const std::uint64_t productLow = (middle << 32U) | (lowLow & low32);
  const std::uint64_t productHigh =
      (aHigh * bHigh) + (highLow >> 32U) + (lowHigh >> 32U) + (middle >> 32U);

  // Long division, one bit at a time; the remainder stays below c, so a carry out of its top
  // bit means it has reached c.
  std::uint64_t quotient = 0;
  std::uint64_t remainder = 0;
  for (int bit = 127; bit >= 0; --bit) {
    const std::uint64_t word = bit >= 64 ? productHigh : productLow;
    const bool carry = (remainder >> 63U) != 0;
    remainder = (remainder << 1U) | ((word >> (static_cast<unsigned>(bit) % 64U)) & 1U);
    if (carry || remainder >= c) {
      remainder -= c;
      if (bit >= 64) return UINT64_MAX;
      quotient |= std::uint64_t{1} << static_cast<unsigned>(bit);
    }
  }
  if (remainder >= c - remainder) {
    return quotient == UINT64_MAX ? quotient : quotient + 1;
  }
  return quotient;
}

// A count's share of the total (> 0), in shareUnitsPerPercent steps. The counts drawn are never
// below zero; one that were would be drawn at 0 %.
std::uint64_t shareOf(Count count, Count total) {
  if (count <= 0) return 0;
  return mulDivRound(static_cast<std::uint64_t>(count), 100 * shareUnitsPerPercent,
                     static_cast<std::uint64_t>(total));
}

// The text as XML character data or an attribute value: &, <, >, " and ' as references; control
// characters dropped (C0, DEL, C1); each byte that doesn't begin a well-formed UTF-8 sequence,
// and the non-characters U+FFFE and U+FFFF, as U+FFFD.
std::string xmlText(std::string_view text) {
  constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80U) {
      ++at;
      switch (lead) {
        case '&':
          out += "&amp;";
          break;
        case '<':
          out += "&lt;";
          break;
        case '>':
          out += "&gt;";
          break;
        case '"':
          out += "&quot;";
          break;
        case '\'':
          out += "&apos;";
          break;
        default:
          if (lead >= 0x20U && lead != 0x7FU) out += static_cast<char>(lead);
          break;
      }
      continue;
    }
    // The length of the sequence and the range of its second byte (which rules out overlong
    // forms, surrogates and code points past U+10FFFF).
    std::size_t length = 0;
    unsigned low = 0x80U;
    unsigned high = 0xBFU;
    if (lead >= 0xC2U && lead <= 0xDFU) {
      length = 2;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
      length = 3;
      if (lead == 0xE0U) low = 0xA0U;
      if (lead == 0xEDU) high = 0x9FU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
      length = 4;
      if (lead == 0xF0U) low = 0x90U;
      if (lead == 0xF4U) high = 0x8FU;
    }
    bool wellFormed = length != 0 && at + length <= text.size();
    for (std::size_t k = 1; wellFormed && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      wellFormed = k == 1 ? (next >= low && next <= high) : (next >= 0x80U && next <= 0xBFU);
    }
    if (!wellFormed) {
      out += replacement;
      ++at;
      continue;
    }
    const std::string_view sequence = text.substr(at, length);
    at += length;
    const bool c1Control =
        length == 2 && lead == 0xC2U && static_cast<unsigned char>(sequence[1]) < 0xA0U;
    const bool nonCharacter = sequence == "\xEF\xBF\xBE" || sequence == "\xEF\xBF\xBF";
    if (nonCharacter) {
      out += replacement;
    } else if (!c1Control) {
      out += sequence;
    }
  }
  return out;
}

std::string isoDate(const std::chrono::year_month_day& date) {
  const int year = static_cast<int>(date.year());
  const auto month = static_cast<unsigned>(date.month());
  const auto day = static_cast<unsigned>(date.day());
  std::string text = std::to_string(year < 0 ? -year : year);
  if (text.size() < 4) text.insert(0, 4 - text.size(), '0');
  if (year < 0) text.insert(0, 1, '-');
  text += month < 10 ? "-0" : "-";
  text += std::to_string(month);
  text += day < 10 ? "-0" : "-";
  text += std::to_string(day);
  return text;
}

long long daysSinceEpoch(const std::chrono::year_month_day& date) {
  return std::chrono::sys_days(date).time_since_epoch().count();
}

// What a series draws: a protocol's count or a counted flag's.
struct Series {
  std::string name;
  const ProtocolEntry* protocol = nullptr;  // null for a flag
  std::size_t flag = 0;                     // the flag's place among the counts
};

// How a series looks: its colour (luma = grey level), dash pattern (empty: solid), grey level.
struct SeriesStyle {
  std::string colour;
  std::vector<int> dashes;
  int grey = 0;
};

// The protocol's name and speed as the report's label has them: "V32b 14400".
std::string protocolName(const ProtocolEntry& entry) {
  std::string name;
  for (const char c : entry.label.substr(0, entry.label.size() - 1)) {
    if (c != ' ') {
      name += c;
    } else if (!name.empty() && name.back() != ' ') {
      name += ' ';
    }
  }
  return name;
}

// The lumas of the lines, darkest first: far enough apart to tell in greyscale, the lightest
// still plain on white.
constexpr std::array<int, 4> greyLevels = {50, 95, 135, 170};
// The dash patterns, as dash and gap lengths in 0.1 mm.
const std::array<std::vector<int>, 6>& dashPatterns() {
  static const std::array<std::vector<int>, 6> patterns = {{
      {},
      {60, 20},
      {15, 15},
      {60, 15, 15, 15},
      {100, 20},
      {60, 15, 15, 15, 15, 15},
  }};
  return patterns;
}

// The colour of full saturation at the hue (degrees), then darkened toward black or lightened
// toward white until its luma is `grey`.
std::array<int, 3> colourOf(int hue, int grey) {
  const int sector = hue / 60;
  const int up = ((hue % 60) * 255 + 30) / 60;
  const int down = 255 - up;
  std::array<int, 3> rgb{};
  switch (sector) {
    case 0:
      rgb = {255, up, 0};
      break;
    case 1:
      rgb = {down, 255, 0};
      break;
    case 2:
      rgb = {0, 255, up};
      break;
    case 3:
      rgb = {0, down, 255};
      break;
    case 4:
      rgb = {up, 0, 255};
      break;
    default:
      rgb = {255, 0, down};
      break;
  }
  const int luma = 299 * rgb[0] + 587 * rgb[1] + 114 * rgb[2];  // 0 to 255,000
  const int target = grey * 1000;
  for (int& c : rgb) {
    if (luma >= target) {
      c = (2 * c * target + luma) / (2 * luma);
    } else {
      c += (2 * (255 - c) * (target - luma) + (255'000 - luma)) / (2 * (255'000 - luma));
    }
  }
  return rgb;
}

std::string hexColour(const std::array<int, 3>& rgb) {
  constexpr std::string_view digits = "0123456789abcdef";
  std::string text = "#";
  for (const int c : rgb) {
    text += digits[static_cast<std::size_t>(c) / 16];
    text += digits[static_cast<std::size_t>(c) % 16];
  }
  return text;
}

// The styles of `count` series. The grey level turns fastest, then the dash pattern; after
// every pair of the tables the patterns come again with every length longer by a further
// multiple, the solid line as long dashes. The series of one grey level are 60 degrees of hue
// apart, each grey level's hues turned by 105 degrees from the one before (which sets neighbours
// in the legend apart), each round's by 25 more; a colour already taken moves on one degree.
std::vector<SeriesStyle> seriesStyles(std::size_t count) {
  const std::size_t greys = greyLevels.size();
  const std::size_t pairs = greys * dashPatterns().size();
  std::vector<SeriesStyle> styles;
  std::vector<std::string> taken;
  for (std::size_t i = 0; i < count; ++i) {
    SeriesStyle style;
    style.grey = greyLevels[i % greys];
    const std::size_t round = i / pairs;
    style.dashes = dashPatterns()[(i / greys) % dashPatterns().size()];
    if (round > 0) {
      if (style.dashes.empty()) style.dashes = {150, 15};
      for (int& length : style.dashes) length *= static_cast<int>(round) + 1;
    }
    const std::size_t ofGrey = (i % pairs) / greys;  // the series before it of its grey level
    int hue = static_cast<int>((ofGrey * 60 + (i % greys) * 105 + round * 25) % 360);
    for (;;) {
      style.colour = hexColour(colourOf(hue, style.grey));
      if (std::find(taken.begin(), taken.end(), style.colour) == taken.end()) break;
      hue = (hue + 1) % 360;
    }
    taken.push_back(style.colour);
    styles.push_back(std::move(style));
  }
  return styles;
}

std::string dashAttribute(const std::vector<int>& dashes) {
  if (dashes.empty()) return {};
  std::string text = " stroke-dasharray=\"";
  for (std::size_t k = 0; k < dashes.size(); ++k) {
    if (k > 0) text += ' ';
    text += std::to_string(dashes[k]);
  }
  return text + '"';
}

// The network drawn: the one with the most rows, at a tie the one whose first row comes first.
std::string networkDrawn(std::span<const NodelistRow> rows) {
  struct Seen {
    std::size_t rows = 0;
    std::size_t first = 0;
  };
  std::map<std::string, Seen> seen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto [it, added] = seen.try_emplace(rows[i].header.network, Seen{0, i});
    ++it->second.rows;
  }
  const auto best = std::max_element(seen.begin(), seen.end(), [](const auto& a, const auto& b) {
    return a.second.rows != b.second.rows ? a.second.rows < b.second.rows
                                          : a.second.first > b.second.first;
  });
  return best->first;
}

// The zone or zones of the rows drawn, for the title.
std::string zoneWords(const std::vector<const NodelistRow*>& drawn) {
  std::vector<std::string> zones;
  for (const NodelistRow* row : drawn) {
    if (std::find(zones.begin(), zones.end(), row->zone) == zones.end()) {
      zones.push_back(row->zone);
    }
  }
  if (zones.size() == 1 && zones.front() == "ALL") return "all zones";
  std::string words = zones.size() == 1 ? "zone " : "zones ";
  for (std::size_t k = 0; k < zones.size(); ++k) {
    if (k > 0) words += ", ";
    words += zones[k];
  }
  return words;
}

std::string number(long long value) {
  return std::to_string(value);
}

void addText(std::string& svg, int x, int y, int fontSize, std::string_view anchor,
             std::string_view escaped, std::string_view extra = {}) {
  svg += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" font-size=\"" + number(fontSize) +
         "\"";
  if (!anchor.empty()) {
    svg += " text-anchor=\"";
    svg += anchor;
    svg += '"';
  }
  svg += extra;
  svg += '>';
  svg += escaped;
  svg += "</text>\n";
}

void addLine(std::string& svg, int x1, int y1, int x2, int y2) {
  svg += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
         "\" y2=\"" + number(y2) + "\"/>\n";
}

// What the chart shows: the rows of the network drawn, those among them that have a share (their
// Total Systems above 0), the series and each series' share in each of those rows.
struct ChartContent {
  std::string network;
  std::vector<const NodelistRow*> drawn;
  std::size_t otherRows = 0;
  std::vector<const NodelistRow*> points;
  std::vector<Series> series;
  std::vector<SeriesStyle> styles;
  std::vector<std::vector<std::uint64_t>> shares;  // [series][point]
  std::uint64_t highestShare = 0;
  std::chrono::year_month_day firstDate{};
  std::chrono::year_month_day lastDate{};
};

ChartContent contentOf(std::span<const NodelistRow> rows,
                       std::span<const std::string> countedFlags) {
  ChartContent chart;
  if (rows.empty()) return chart;
  chart.network = networkDrawn(rows);
  for (const NodelistRow& row : rows) {
    if (row.header.network != chart.network) continue;
    if (row.flagCounts.size() != countedFlags.size()) {
      throw std::invalid_argument("a row of the chart has not one count per counted flag");
    }
    chart.drawn.push_back(&row);
    if (row.figures.totalSystems > 0) chart.points.push_back(&row);
  }
  chart.otherRows = rows.size() - chart.drawn.size();
  chart.firstDate = chart.drawn.front()->header.date;
  chart.lastDate = chart.firstDate;
  for (const NodelistRow* row : chart.drawn) {
    chart.firstDate = std::min(chart.firstDate, row->header.date);
    chart.lastDate = std::max(chart.lastDate, row->header.date);
  }

  for (const ProtocolEntry& entry : protocolTable) {
    if (entry.protocol != Protocol::v32) chart.series.push_back({protocolName(entry), &entry, 0});
  }
  for (std::size_t k = 0; k < countedFlags.size(); ++k) {
    chart.series.push_back({"flag " + countedFlags[k], nullptr, k});
  }
  chart.styles = seriesStyles(chart.series.size());
  for (const Series& series : chart.series) {
    std::vector<std::uint64_t>& shares = chart.shares.emplace_back();
    for (const NodelistRow* row : chart.points) {
      const Count count = series.protocol != nullptr ? row->tally.*(series.protocol->count)
                                                     : row->flagCounts[series.flag];
      shares.push_back(shareOf(count, row->figures.totalSystems));
      chart.highestShare = std::max(chart.highestShare, shares.back());
    }
  }
  return chart;
}

// Where dates and shares lie on the page. The year axis runs from New Year's Day of the first
// list's year to that of the year after the last list's; the percent axis from 0 to the highest
// share rounded up to a step of 1, 2 or 5 times a power of ten percent, the smallest step that
// needs at most 10 of them.
class Axes {
 public:
  explicit Axes(const ChartContent& chart) {
    if (!chart.drawn.empty()) {
      firstYear_ = static_cast<int>(chart.firstDate.year());
      lastYear_ = static_cast<int>(chart.lastDate.year()) + 1;
    }
    firstDay_ = newYear(firstYear_);
    daySpan_ = newYear(lastYear_) - firstDay_;
    for (std::uint64_t scale = 1; tickCount_ == 0; scale *= 10) {
      for (const std::uint64_t factor : {1U, 2U, 5U}) {
        const std::uint64_t step = factor * scale * shareUnitsPerPercent;
        const std::uint64_t count =
            std::max<std::uint64_t>(1, (chart.highestShare + step - 1) / step);
        if (count <= 10) {
          tickStep_ = step;
          tickCount_ = count;
          break;
        }
      }
    }
  }

  [[nodiscard]] int firstYear() const { return firstYear_; }
  [[nodiscard]] int lastYear() const { return lastYear_; }
  // The years labelled: at most 16 of them, 1, 2 or 5 times a power of ten years apart.
  [[nodiscard]] int yearStep() const {
    const int span = lastYear_ - firstYear_;
    for (int scale = 1;; scale *= 10) {
      for (const int factor : {1, 2, 5}) {
        if (span / (scale * factor) <= 15) return scale * factor;
      }
    }
  }
  [[nodiscard]] std::uint64_t tickStep() const { return tickStep_; }
  [[nodiscard]] std::uint64_t tickCount() const { return tickCount_; }

  [[nodiscard]] int xOfYear(int year) const { return xOfDay(newYear(year)); }
  [[nodiscard]] int xOf(const std::chrono::year_month_day& date) const {
    return xOfDay(daysSinceEpoch(date));
  }
  [[nodiscard]] int yOf(std::uint64_t share) const {
    const std::uint64_t top = tickStep_ * tickCount_;
    return plotBottom - static_cast<int>(mulDivRound(std::min(share, top), plotHeight, top));
  }

 private:
  static long long newYear(int year) {
    return daysSinceEpoch(std::chrono::year{year} / std::chrono::January / 1);
  }
  [[nodiscard]] int xOfDay(long long day) const {
    return plotLeft +
           static_cast<int>(mulDivRound(static_cast<std::uint64_t>(day - firstDay_), plotWidth,
                                        static_cast<std::uint64_t>(daySpan_)));
  }

  int firstYear_ = 2000;
  int lastYear_ = 2001;
  long long firstDay_ = 0;
  long long daySpan_ = 1;
  std::uint64_t tickStep_ = 0;
  std::uint64_t tickCount_ = 0;
};

std::string countOf(std::size_t count, std::string_view one, std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// The page, the title with the line under it, and the SVG's own title.
void drawHeading(std::string& svg, const ChartContent& chart) {
  std::string title = "No nodelist";
  std::string subtitle;
  if (!chart.drawn.empty()) {
    title = xmlText(chart.network) + (chart.drawn.size() == 1 ? " nodelist, " : " nodelists, ") +
            xmlText(zoneWords(chart.drawn)) + ", " + isoDate(chart.firstDate);
    if (chart.lastDate != chart.firstDate) title += " to " + isoDate(chart.lastDate);
    subtitle = "Share of Total Systems in each of " + countOf(chart.drawn.size(), "list", "lists");
    if (chart.otherRows > 0) {
      subtitle += "; " + countOf(chart.otherRows, "list", "lists") + " of other networks not drawn";
    }
  }
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"277mm\" height=\"190mm\" viewBox=\"0 0 " +
      number(pageWidth) + " " + number(pageHeight) + "\" font-family=\"sans-serif\">\n";
  svg += "<title>" + title + "</title>\n";
  svg += "<rect width=\"" + number(pageWidth) + "\" height=\"" + number(pageHeight) +
         "\" fill=\"#ffffff\"/>\n";
  addText(svg, (plotLeft + plotRight) / 2, 90, 55, "middle", title, " class=\"title\"");
  if (!subtitle.empty()) addText(svg, (plotLeft + plotRight) / 2, 150, 34, "middle", subtitle);
}

// The grid, the labels of both axes and the plot's frame.
void drawAxes(std::string& svg, const Axes& axes) {
  const int step = axes.yearStep();
  svg += "<g class=\"grid\" stroke=\"#d0d0d0\" stroke-width=\"2\">\n";
  for (std::uint64_t tick = 0; tick <= axes.tickCount(); ++tick) {
    const int y = axes.yOf(tick * axes.tickStep());
    addLine(svg, plotLeft, y, plotRight, y);
  }
  for (int year = axes.firstYear(); year <= axes.lastYear(); ++year) {
    if (year % step == 0) addLine(svg, axes.xOfYear(year), plotTop, axes.xOfYear(year), plotBottom);
  }
  svg += "</g>\n";
  svg += "<g class=\"axes\" fill=\"#000000\">\n";
  for (std::uint64_t tick = 0; tick <= axes.tickCount(); ++tick) {
    const std::uint64_t share = tick * axes.tickStep();
    addText(svg, plotLeft - 15, axes.yOf(share) + 11, 32, "end",
            number(static_cast<long long>(share / shareUnitsPerPercent)) + "%");
  }
  for (int year = axes.firstYear(); year <= axes.lastYear(); ++year) {
    if (year % step == 0)
      addText(svg, axes.xOfYear(year), plotBottom + 45, 32, "middle", number(year));
  }
  addText(svg, (plotLeft + plotRight) / 2, plotBottom + 110, 36, "middle", "Year");
  addText(svg, 60, (plotTop + plotBottom) / 2, 36, "middle", "Share of Total Systems (%)",
          " transform=\"rotate(-90 60 " + number((plotTop + plotBottom) / 2) + ")\"");
  svg += "</g>\n";
  svg += "<rect class=\"frame\" x=\"" + number(plotLeft) + "\" y=\"" + number(plotTop) +
         "\" width=\"" + number(plotWidth) + "\" height=\"" + number(plotHeight) +
         "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"3\"/>\n";
}

// One line per series, one point per list that has a share.
void drawLines(std::string& svg, const ChartContent& chart, const Axes& axes) {
  svg += "<g class=\"lines\" fill=\"none\" stroke-width=\"" + number(seriesStrokeWidth) +
         "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  for (std::size_t s = 0; s < chart.series.size(); ++s) {
    svg += "<polyline class=\"series\" data-series=\"" + xmlText(chart.series[s].name) +
           "\" stroke=\"" + chart.styles[s].colour + "\"" + dashAttribute(chart.styles[s].dashes) +
           " points=\"";
    for (std::size_t p = 0; p < chart.points.size(); ++p) {
      if (p > 0) svg += ' ';
      svg += number(axes.xOf(chart.points[p]->header.date)) + "," +
             number(axes.yOf(chart.shares[s][p]));
    }
    svg += "\"/>\n";
  }
  svg += "</g>\n";
}

// The legend, as many rows as fit above the note (smaller ones when there are many series), and
// the note: why V32 is missing, and the lists without a point.
void drawLegend(std::string& svg, const ChartContent& chart) {
  std::vector<std::string> note = {"V32 is not drawn: its count is net",
                                   "(each V32t, V32b, ZYX and Z19 line",
                                   "takes one back) and can go below zero."};
  const std::size_t withoutShare = chart.drawn.size() - chart.points.size();
  if (withoutShare > 0) {
    note.push_back(countOf(withoutShare, "list has", "lists have") + " no node line in the");
    note.emplace_back("zone (Total Systems 0): no point there.");
  }
  const int noteHeight = static_cast<int>(note.size()) * noteLineHeight;
  const int legendSpace = plotBottom - plotTop - noteHeight - 40;
  const int rowHeight =
      std::min(legendRowHeight, legendSpace / std::max(1, static_cast<int>(chart.series.size())));
  const int fontSize = std::min(legendFontSize, rowHeight * 4 / 5);
  svg += "<g class=\"legend\" fill=\"#000000\">\n";
  for (std::size_t s = 0; s < chart.series.size(); ++s) {
    const int y = plotTop + 20 + static_cast<int>(s) * rowHeight + rowHeight / 2;
    svg += "<line class=\"swatch\" data-series=\"" + xmlText(chart.series[s].name) + "\" x1=\"" +
           number(legendLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(legendLeft + swatchLength) + "\" y2=\"" + number(y) + "\" stroke=\"" +
           chart.styles[s].colour + "\" stroke-width=\"" + number(swatchStrokeWidth) + "\"" +
           dashAttribute(chart.styles[s].dashes) + "/>\n";
    addText(svg, legendTextLeft, y + fontSize * 7 / 20, fontSize, {},
            xmlText(chart.series[s].name));
  }
  const int noteTop = plotTop + 20 + static_cast<int>(chart.series.size()) * rowHeight + 40;
  svg += "<text class=\"note\" x=\"" + number(legendLeft) + "\" y=\"" + number(noteTop) +
         "\" font-size=\"" + number(noteFontSize) + "\">";
  for (std::size_t k = 0; k < note.size(); ++k) {
    svg += "<tspan x=\"" + number(legendLeft) + "\" dy=\"" + number(k == 0 ? 0 : noteLineHeight) +
           "\">" + note[k] + "</tspan>";
  }
  svg += "</text>\n</g>\n";
}

}  // namespace

std::string renderTrendChart(std::span<const NodelistRow> rows,
                             std::span<const std::string> countedFlags) {
  const ChartContent chart = contentOf(rows, countedFlags);
  const Axes axes(chart);
  std::string svg;
  drawHeading(svg, chart);
  drawAxes(svg, axes);
  drawLines(svg, chart, axes);
  drawLegend(svg, chart);
  svg += "</svg>\n";
  return svg;
}

}  // namespace hscompare
