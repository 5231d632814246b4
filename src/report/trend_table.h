// The table of a trend run: one row per nodelist, as CSV, JSON or aligned text. A single run
// with --format gives the same table of one row.
//
// The columns, in order, named so in the CSV's header row, as the JSON objects' keys and in the
// text's heading:
//   date         the header's date, ISO 8601 (1996-12-27)
//   day          the header's day number
//   network      the network the header names (FidoNet)
//   where_found  the file, then "/" and each archive member on the way to the list
//   zone         ALL, or the zone counted as given
//   total        Total Systems
//   V32 ... V34  the 13 protocol counts, in the report's order: V32, H96, CSP, MAX, HST, V32b,
//                H14, H16, ZYX, Z19, V32t, PEP, V34
//   9600+        the 9600+ modems
//   19200+       the 19200+ modems
//   hst_only     HST Only
//   hst_ds       HST DS
//   count:FLAG   per counted flag, in the order given: the node lines carrying it
// A row whose list has no header (a single run of a file that does not begin with one) has no
// date, day or network: empty in CSV and text, null in JSON.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/nodelist_row.h"

namespace hscompare {

enum class TableFormat { csv, json, text };

// The format of its name ("csv", "json", "text"); false for any other name.
bool tableFormatNamed(std::string_view name, TableFormat& format);

// The names of the columns, for the flags counted.
std::vector<std::string> trendColumnNames(std::span<const std::string> countedFlags);

// The table of the rows, in the order given, each row's flagCounts matching countedFlags.
//  - csv: RFC 4180: a header row, then one record per row; a field holding a comma, a double
//    quote, a carriage return or a line feed is quoted, its double quotes doubled; each record
//    ends in CR LF.
//  - json: one array of objects, one per row, each with every column as a key: texts as
//    strings, figures as numbers; then a line feed. Texts that are not UTF-8 have each byte of
//    128 or more that is no part of a UTF-8 character written as the character of that number.
//  - text: a heading line and one line per row, each column right-aligned to its widest entry
//    and two blanks apart, figures with thousands commas; lines end in a line feed.
std::string renderTrendTable(std::span<const NodelistRow> rows,
                             std::span<const std::string> countedFlags, TableFormat format);

}  // namespace hscompare
