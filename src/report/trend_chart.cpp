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

// The step between the years labelled: at most 15 labels.
int yearStep(int span) {
  for (int step = 1;; step *= 10) {
    for (const int factor : {1, 2, 5}) {
      if (span / (step * factor) <= 15) return step * factor;
    }
  }
}

}  // namespace

std::string renderTrendChart(std::span<const NodelistRow> rows,
                             std::span<const std::string> countedFlags) {
  std::vector<const NodelistRow*> drawn;
  std::string network;
  if (!rows.empty()) {
    network = networkDrawn(rows);
    for (const NodelistRow& row : rows) {
      if (row.header.network != network) continue;
      if (row.flagCounts.size() != countedFlags.size()) {
        throw std::invalid_argument("a row of the chart has not one count per counted flag");
      }
      drawn.push_back(&row);
    }
  }
  const std::size_t otherRows = rows.size() - drawn.size();

  std::vector<Series> series;
  for (const ProtocolEntry& entry : protocolTable) {
    if (entry.protocol != Protocol::v32) series.push_back({protocolName(entry), &entry, 0});
  }
  for (std::size_t k = 0; k < countedFlags.size(); ++k) {
    series.push_back({"flag " + countedFlags[k], nullptr, k});
  }
  if (drawn.empty()) series.clear();
  const std::vector<SeriesStyle> styles = seriesStyles(series.size());

  // The lists that have a share, each share, and the range of dates and shares.
  std::vector<const NodelistRow*> points;
  for (const NodelistRow* row : drawn) {
    if (row->figures.totalSystems > 0) points.push_back(row);
  }
  std::vector<std::vector<std::uint64_t>> shares(series.size());
  std::uint64_t highestShare = 0;
  for (std::size_t s = 0; s < series.size(); ++s) {
    for (const NodelistRow* row : points) {
      const Count count = series[s].protocol != nullptr ? row->tally.*(series[s].protocol->count)
                                                        : row->flagCounts[series[s].flag];
      shares[s].push_back(shareOf(count, row->figures.totalSystems));
      highestShare = std::max(highestShare, shares[s].back());
    }
  }
  // The percent axis: 0 to the highest share rounded up to a step of 1, 2 or 5 times a power of
  // ten percent, the smallest step that needs at most 10 of them.
  std::uint64_t tickStep = shareUnitsPerPercent;
  std::uint64_t tickCount = 1;
  for (std::uint64_t scale = 1;; scale *= 10) {
    bool found = false;
    for (const std::uint64_t factor : {1U, 2U, 5U}) {
      tickStep = factor * scale * shareUnitsPerPercent;
      tickCount = std::max<std::uint64_t>(1, (highestShare + tickStep - 1) / tickStep);
      if (tickCount <= 10) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  const std::uint64_t topShare = tickStep * tickCount;

  // The year axis: from New Year's Day of the first list's year to that of the year after the
  // last list's.
  int firstYear = 0;
  int lastYear = 0;
  std::chrono::year_month_day firstDate{};
  std::chrono::year_month_day lastDate{};
  if (!drawn.empty()) {
    firstDate = drawn.front()->header.date;
    lastDate = firstDate;
    for (const NodelistRow* row : drawn) {
      firstDate = std::min(firstDate, row->header.date);
      lastDate = std::max(lastDate, row->header.date);
    }
    firstYear = static_cast<int>(firstDate.year());
    lastYear = static_cast<int>(lastDate.year()) + 1;
  } else {
    firstYear = 2000;
    lastYear = 2001;
  }
  const auto newYear = [](int year) {
    return daysSinceEpoch(std::chrono::year{year} / std::chrono::January / 1);
  };
  const long long firstDay = newYear(firstYear);
  const long long daySpan = newYear(lastYear) - firstDay;
  const auto xOf = [&](long long day) {
    return plotLeft + static_cast<int>(mulDivRound(static_cast<std::uint64_t>(day - firstDay),
                                                   plotWidth, static_cast<std::uint64_t>(daySpan)));
  };
  const auto yOf = [&](std::uint64_t share) {
    return plotBottom -
           static_cast<int>(mulDivRound(std::min(share, topShare), plotHeight, topShare));
  };

  std::string title;
  std::string subtitle;
  if (drawn.empty()) {
    title = "No nodelist";
  } else {
    title = xmlText(network) + (drawn.size() == 1 ? " nodelist, " : " nodelists, ") +
            xmlText(zoneWords(drawn)) + ", " + isoDate(firstDate);
    if (lastDate != firstDate) title += " to " + isoDate(lastDate);
    subtitle = "Share of Total Systems in each of " + number(static_cast<long long>(drawn.size())) +
               (drawn.size() == 1 ? " list" : " lists");
    if (otherRows > 0) {
      subtitle += "; " + number(static_cast<long long>(otherRows)) +
                  (otherRows == 1 ? " list" : " lists") + " of other networks not drawn";
    }
  }

  std::string svg;
  svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"277mm\" height=\"190mm\" viewBox=\"0 0 " +
      number(pageWidth) + " " + number(pageHeight) + "\" font-family=\"sans-serif\">\n";
  svg += "<title>" + title + "</title>\n";
  svg += "<rect width=\"" + number(pageWidth) + "\" height=\"" + number(pageHeight) +
         "\" fill=\"#ffffff\"/>\n";
  addText(svg, (plotLeft + plotRight) / 2, 90, 55, "middle", title, " class=\"title\"");
  if (!subtitle.empty()) addText(svg, (plotLeft + plotRight) / 2, 150, 34, "middle", subtitle);

  // The grid and the labels of both axes.
  const int step = yearStep(lastYear - firstYear);
  svg += "<g class=\"grid\" stroke=\"#d0d0d0\" stroke-width=\"2\">\n";
  for (std::uint64_t tick = 0; tick <= tickCount; ++tick) {
    const int y = yOf(tick * tickStep);
    addLine(svg, plotLeft, y, plotRight, y);
  }
  for (int year = firstYear; year <= lastYear; ++year) {
    if (year % step != 0) continue;
    const int x = xOf(newYear(year));
    addLine(svg, x, plotTop, x, plotBottom);
  }
  svg += "</g>\n";
  svg += "<g class=\"axes\" fill=\"#000000\">\n";
  for (std::uint64_t tick = 0; tick <= tickCount; ++tick) {
    const int y = yOf(tick * tickStep);
    addText(svg, plotLeft - 15, y + 11, 32, "end",
            number(static_cast<long long>(tick * tickStep / shareUnitsPerPercent)) + "%");
  }
  for (int year = firstYear; year <= lastYear; ++year) {
    if (year % step != 0) continue;
    addText(svg, xOf(newYear(year)), plotBottom + 45, 32, "middle", number(year));
  }
  addText(svg, (plotLeft + plotRight) / 2, plotBottom + 110, 36, "middle", "Year");
  addText(svg, 60, (plotTop + plotBottom) / 2, 36, "middle", "Share of Total Systems (%)",
          " transform=\"rotate(-90 60 " + number((plotTop + plotBottom) / 2) + ")\"");
  svg += "</g>\n";
  svg += "<rect class=\"frame\" x=\"" + number(plotLeft) + "\" y=\"" + number(plotTop) +
         "\" width=\"" + number(plotWidth) + "\" height=\"" + number(plotHeight) +
         "\" fill=\"none\" stroke=\"#000000\" stroke-width=\"3\"/>\n";

  // One line per series, one point per list that has a share.
  svg += "<g class=\"lines\" fill=\"none\" stroke-width=\"" + number(seriesStrokeWidth) +
         "\" stroke-linejoin=\"round\" stroke-linecap=\"round\">\n";
  for (std::size_t s = 0; s < series.size(); ++s) {
    svg += "<polyline class=\"series\" data-series=\"" + xmlText(series[s].name) + "\" stroke=\"" +
           styles[s].colour + "\"" + dashAttribute(styles[s].dashes) + " points=\"";
    for (std::size_t p = 0; p < points.size(); ++p) {
      if (p > 0) svg += ' ';
      svg += number(xOf(daysSinceEpoch(points[p]->header.date))) + "," + number(yOf(shares[s][p]));
    }
    svg += "\"/>\n";
  }
  svg += "</g>\n";

  // The legend: as many rows as fit above the note, smaller ones when there are many series.
  std::vector<std::string> note = {"V32 is not drawn: its count is net",
                                   "(each V32t, V32b, ZYX and Z19 line",
                                   "takes one back) and can go below zero."};
  const std::size_t withoutShare = drawn.size() - points.size();
  if (withoutShare > 0) {
    note.push_back(number(static_cast<long long>(withoutShare)) +
                   (withoutShare == 1 ? " list has" : " lists have") + " no node line in the");
    note.emplace_back("zone (Total Systems 0): no point there.");
  }
  const int noteHeight = static_cast<int>(note.size()) * noteLineHeight;
  const int legendSpace = plotBottom - plotTop - noteHeight - 40;
  const int rowHeight =
      std::min(legendRowHeight, legendSpace / std::max(1, static_cast<int>(series.size())));
  const int fontSize = std::min(legendFontSize, rowHeight * 4 / 5);
  svg += "<g class=\"legend\" fill=\"#000000\">\n";
  for (std::size_t s = 0; s < series.size(); ++s) {
    const int y = plotTop + 20 + static_cast<int>(s) * rowHeight + rowHeight / 2;
    svg += "<line class=\"swatch\" data-series=\"" + xmlText(series[s].name) + "\" x1=\"" +
           number(legendLeft) + "\" y1=\"" + number(y) + "\" x2=\"" +
           number(legendLeft + swatchLength) + "\" y2=\"" + number(y) + "\" stroke=\"" +
           styles[s].colour + "\" stroke-width=\"" + number(swatchStrokeWidth) + "\"" +
           dashAttribute(styles[s].dashes) + "/>\n";
    addText(svg, legendTextLeft, y + fontSize * 7 / 20, fontSize, {}, xmlText(series[s].name));
  }
  const int noteTop = plotTop + 20 + static_cast<int>(series.size()) * rowHeight + 40;
  svg += "<text class=\"note\" x=\"" + number(legendLeft) + "\" y=\"" + number(noteTop) +
         "\" font-size=\"" + number(noteFontSize) + "\">";
  for (std::size_t k = 0; k < note.size(); ++k) {
    svg += "<tspan x=\"" + number(legendLeft) + "\" dy=\"" + number(k == 0 ? 0 : noteLineHeight) +
           "\">" + note[k] + "</tspan>";
  }
  svg += "</text>\n</g>\n</svg>\n";
  return svg;
}

}  // namespace hscompare
