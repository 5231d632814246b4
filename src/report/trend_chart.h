// The chart of a time series: each protocol's share of Total Systems and each counted flag's, one
// line per series against the dates of the lists, as an SVG document.
//
// The chart shows one network: the one with the most rows; at equal numbers the one whose first
// row comes first (rows come by date, then where found, so the earliest). The title names it, the
// zone and the first and last date. V32 is not drawn: its count is net (V32t, V32b, ZYX and Z19
// lines take one back each) and can go below zero, which a share can't show; the note under the
// legend says so. A list whose Total Systems is 0 (a zone that list lacks) has no share: its
// point is left out, the line goes from the list before it to the one after, and the note under
// the legend counts such lists.
//
// Every series has its own colour and its own pair of dash pattern and grey level: the colour's
// luma (0.299 R + 0.587 G + 0.114 B, the weights of the usual greyscale conversion) is the grey
// level, so that a greyscale print still tells the lines apart. The page is 277 x 190 mm (A4
// landscape less a margin), its user unit 0.1 mm. Every coordinate is an integer worked out with
// integer arithmetic: the same rows give the same bytes on every system.
#pragma once

#include <span>
#include <string>

#include "common/nodelist_row.h"

namespace hscompare {

// The SVG document (UTF-8, ending in a line feed) of the chart of `rows`, in the order given.
// `countedFlags` are the flags counted, in the order of each row's flagCounts. No rows: a chart
// with its frame, the title "No nodelist" and no series. Raises std::invalid_argument when a
// row of the network drawn has not one count per counted flag.
std::string renderTrendChart(std::span<const NodelistRow> rows,
                             std::span<const std::string> countedFlags);

}  // namespace hscompare
