// The chart as others read it: Python's XML parser takes it whole (the page, the title, one line
// per series with one point per list, one legend swatch per series, the note), and headless
// Chromium draws it, every series' colour showing in the picture.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "report/trend_chart.h"
#include "report/trend_chart_rows.h"
#include "support/child_process.h"
#include "support/test_support.h"

namespace hscompare {
namespace {

namespace fs = std::filesystem;
using testing::chartRow;
using testing::chartSeriesNames;
using testing::ChildLaunch;
using testing::ChildResult;
using testing::findProgram;
using testing::ScopedTempDir;
using testing::ymd;

// Parses the SVG file (argument 1) and prints, one line each, tab-separated: the root's
// attributes, the title, each polyline and legend swatch (series, stroke, dash pattern, points),
// and the note's text.
constexpr const char* describeSvg = R"py(
import sys, xml.etree.ElementTree as ET
svg = '{http://www.w3.org/2000/svg}'
root = ET.parse(sys.argv[1]).getroot()
lines = ['\t'.join(['root', root.tag, root.get('width'), root.get('height'), root.get('viewBox')])]
lines.append('title\t' + root.find(svg + 'title').text)
for e in root.iter():
    kind = e.get('class')
    if e.tag == svg + 'polyline' and kind == 'series':
        lines.append('\t'.join(['line', e.get('data-series'), e.get('stroke'),
                                e.get('stroke-dasharray', ''), str(len(e.get('points').split()))]))
    elif e.tag == svg + 'line' and kind == 'swatch':
        lines.append('\t'.join(['swatch', e.get('data-series'), e.get('stroke'),
                                e.get('stroke-dasharray', '')]))
    elif e.tag == svg + 'text' and kind == 'note':
        lines.append('note\t' + ' '.join(e.itertext()))
sys.stdout.buffer.write(('\n'.join(lines) + '\n').encode('utf-8'))
)py";

// Decodes the PNG file (argument 1: 8-bit RGB or RGBA, not interlaced) and prints its width and
// height, then each colour asked for (#rrggbb, arguments 2 on) and the number of its pixels.
constexpr const char* countColours = R"py(
import sys, zlib, struct
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n', 'not a PNG'
pos, idat = 8, b''
while pos < len(data):
    length, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + length]
    pos += 12 + length
    if kind == b'IHDR':
        width, height, depth, ctype, _, _, interlace = struct.unpack('>IIBBBBB', body)
    elif kind == b'IDAT':
        idat += body
    elif kind == b'IEND':
        break
assert depth == 8 and ctype in (2, 6) and interlace == 0, (depth, ctype, interlace)
bpp = 3 if ctype == 2 else 4
raw = zlib.decompress(idat)
stride = width * bpp
prev = bytearray(stride)
counts = {}
at = 0
for y in range(height):
    kind = raw[at]
    line = bytearray(raw[at + 1:at + 1 + stride])
    at += 1 + stride
    for x in range(stride):
        a = line[x - bpp] if x >= bpp else 0
        b = prev[x]
        c = prev[x - bpp] if x >= bpp else 0
        if kind == 1:
            line[x] = (line[x] + a) & 255
        elif kind == 2:
            line[x] = (line[x] + b) & 255
        elif kind == 3:
            line[x] = (line[x] + (a + b) // 2) & 255
        elif kind == 4:
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    for x in range(0, stride, bpp):
        key = bytes(line[x:x + 3])
        counts[key] = counts.get(key, 0) + 1
    prev = line
print(width, height)
for colour in sys.argv[2:]:
    print(colour, counts.get(bytes.fromhex(colour[1:]), 0))
)py";

// Splits at newlines and then at tabs, keeping empty fields, so a line with n tabs gives n + 1
// fields. "swatch\tHST 9600\t#112233\t" gives four, the last one empty: that is how a solid line's
// missing dash pattern arrives. Even a blank line has one field, so line[0] can be read without a
// check.
std::vector<std::vector<std::string>> tabbedLines(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
      fields.push_back(line.substr(start, tab - start));
    }
    // What follows the last tab, or the whole line when it has none. Dropping it when empty would
    // shorten a solid swatch's line and put swatches[s][3] out of range.
    fields.push_back(line.substr(start));
    lines.push_back(fields);
  }
  return lines;
}

// Googletest builds a new fixture object for each test, so the tests share neither the directory
// nor the files in it. Two of them write a chart.svg without meeting.
class TrendChartRender : public ::testing::Test {
 protected:
  // A skip raised in SetUp keeps the test's body from running. That is why runPython may
  // dereference python_ without looking.
  void SetUp() override {
    python_ = findProgram("python3");
    if (!python_) GTEST_SKIP() << "python3 is not installed";
  }

  // A Python exception ends the interpreter with a non-zero status and a traceback. So malformed
  // XML, a missing title or a failed assertion in a script all reach the test as exitStatus, and
  // the tests check that before they read the output.
  ChildResult runPython(const char* script, std::vector<std::string> arguments) {
    ChildLaunch launch;
    launch.program = python_->string();
    // After -c and the script's text, Python takes the remaining arguments as the script's own:
    // the first one added below is sys.argv[1].
    launch.arguments = {"-c", script};
    launch.arguments.insert(launch.arguments.end(), arguments.begin(), arguments.end());
    return runChild(launch);
  }

  fs::path writeChart(const std::string& name, const std::string& svg) {
    const fs::path path = dir_.path() / name;
    testing::writeFileBytes(path, svg);
    return path;
  }

  ScopedTempDir dir_;
  // Empty until SetUp finds the interpreter.
  std::optional<fs::path> python_;
};

// Five of the six rows are FidoNet's, so each polyline must have five points. The sixth belongs to
// another network and is dated between FidoNet's second and third lists, where a point drawn by
// mistake would raise the count to six.
TEST_F(TrendChartRender, IsWellFormedXmlWithALineAndASwatchPerSeries) {
  const std::vector<std::string> flags = {"IBN", "INA", "ITN"};
  const std::vector<NodelistRow> rows = {
      chartRow("FidoNet", ymd(1996, 12, 27), 29150, {0, 12, 3}, 1),
      chartRow("FidoNet", ymd(1997, 1, 3), 29027, {1, 15, 4}, 2),
      chartRow("FidoNet", ymd(2013, 2, 1), 2290, {1500, 900, 300}, 3),
      chartRow("FidoNet", ymd(2014, 5, 2), 1832, {1300, 800, 200}, 4),
      chartRow("FidoNet", ymd(2025, 3, 8), 815, {700, 600, 100}, 5),
      chartRow("Zone", ymd(1998, 1, 2), 151, {0, 0, 0}),
  };
  const fs::path chart = writeChart("chart.svg", renderTrendChart(rows, flags));
  const ChildResult result = runPython(describeSvg, {chart.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;

  // The script prints elements in document order, where lines and swatches may be mixed. Sorting
  // them into two lists lets the same index stand for the same series in both.
  std::vector<std::vector<std::string>> lines;
  std::vector<std::vector<std::string>> swatches;
  std::string note;
  for (const std::vector<std::string>& line : tabbedLines(result.output)) {
    if (line[0] == "root") {
      // ElementTree writes a tag as {namespace}name, so this checks the SVG namespace too. 2770 by
      // 1900 units on 277 by 190 mm makes ten units to the millimetre.
      EXPECT_EQ(line, (std::vector<std::string>{"root", "{http://www.w3.org/2000/svg}svg", "277mm",
                                                "190mm", "0 0 2770 1900"}));
    } else if (line[0] == "title") {
      EXPECT_EQ(line[1], "FidoNet nodelists, all zones, 1996-12-27 to 2025-03-08");
    } else if (line[0] == "line") {
      lines.push_back(line);
    } else if (line[0] == "swatch") {
      swatches.push_back(line);
    } else if (line[0] == "note") {
      // The script joins the pieces of the note's text with blanks, so a phrase split between
      // child elements can still be found whole.
      note = line[1];
    }
  }
  const std::vector<std::string> names = chartSeriesNames(flags);
  // The loop below indexes both lists by the position in names, so the sizes have to agree first.
  // Here that is 12 protocols and 3 flags, 15 series.
  ASSERT_EQ(lines.size(), names.size()) << result.output;
  ASSERT_EQ(swatches.size(), names.size()) << result.output;
  for (std::size_t s = 0; s < names.size(); ++s) {
    EXPECT_EQ(lines[s][1], names[s]);
    // The fields of a line are kind, series, stroke, dash pattern and number of points. The count
    // stays at index 4 for a solid line as well, because tabbedLines keeps the empty dash field.
    EXPECT_EQ(lines[s][4], "5") << names[s] << ": one point per list of FidoNet";
    // The swatch shows the line as it is drawn.
    EXPECT_EQ(swatches[s][1], names[s]);
    EXPECT_EQ(swatches[s][2], lines[s][2]) << names[s];
    EXPECT_EQ(swatches[s][3], lines[s][3]) << names[s];
  }
  // The rate is part of the search because the note itself speaks of V32. The series name "V32
  // 9600" must be nowhere, neither at a line nor at a swatch.
  EXPECT_EQ(result.output.find("V32 9600"), std::string::npos);
  EXPECT_NE(note.find("V32 is not drawn: its count is net"), std::string::npos) << note;
  EXPECT_NE(note.find("can go below zero."), std::string::npos) << note;
}

// A network's name and a flag come from files and from the command line: whatever they hold,
// the document stays well-formed and says what they said, the control bytes left out.
TEST_F(TrendChartRender, HostileNamesLeaveTheDocumentWellFormed) {
  // The name tries to close the title and open an element of its own. Its "&amp;" is five plain
  // characters and must come back as five, which fails if the renderer takes it for something
  // already escaped. Then come control bytes, two bytes that cannot occur in UTF-8, and a valid
  // three-byte character.
  const std::string network =
      "</title><x a=\"&amp;\"/>'\x01\x1b]0;\x07\xff\xfe"
      "ok\xe2\x82\xac";
  std::vector<NodelistRow> rows = {chartRow(network, ymd(2013, 2, 1), 2290, {5}),
                                   chartRow(network, ymd(2014, 5, 2), 1832, {6})};
  // A zone other than "ALL" is written out in the title, so it is one more text that needs
  // escaping.
  rows[0].zone = rows[1].zone = "1&<";
  const fs::path chart =
      writeChart("hostile.svg", renderTrendChart(rows, std::vector<std::string>{"<IBN&\"/>"}));
  const ChildResult result = runPython(describeSvg, {chart.string()});
  ASSERT_EQ(result.exitStatus, 0) << result.errors;
  // The parser has undone the escaping, so the markup reads as it was given. The control bytes are
  // gone and leave "]0;" behind, the two invalid bytes have become one U+FFFD apiece, and the
  // valid character is unchanged. The script writes UTF-8 bytes itself, so the comparison does not
  // hang on the child's locale.
  const std::string shown =
      "</title><x a=\"&amp;\"/>']0;\xef\xbf\xbd\xef\xbf\xbd"
      "ok\xe2\x82\xac";
  // The closing newline belongs to the pattern: it shows that the title ends after the last date.
  EXPECT_NE(
      result.output.find("title\t" + shown + " nodelists, zone 1&<, 2013-02-01 to 2014-05-02\n"),
      std::string::npos)
      << result.output;
  // The tab after the name shows that the attribute's value ends there, with nothing cut off or
  // added.
  EXPECT_NE(result.output.find("line\tflag <IBN&\"/>\t"), std::string::npos) << result.output;
  EXPECT_NE(result.output.find("swatch\tflag <IBN&\"/>\t"), std::string::npos) << result.output;
}

// Chromium's headless shell renders the chart to a PNG at 96 dots per inch; every series'
// colour is in it (the legend's swatch at least, where lines cross one another).
TEST_F(TrendChartRender, ChromiumDrawsEverySeriesColour) {
  std::optional<fs::path> chromium = findProgram("chromium-headless-shell");
  if (!chromium) chromium = findProgram("chromium");
  if (!chromium) {
    GTEST_SKIP() << "neither chromium-headless-shell nor chromium is installed "
                    "(scripts/install-deps installs chromium-headless-shell)";
  }
  const std::vector<std::string> flags = {"IBN", "INA"};
  const std::vector<NodelistRow> rows = {
      chartRow("FidoNet", ymd(1996, 12, 27), 29150, {0, 12}, 1),
      chartRow("FidoNet", ymd(2013, 2, 1), 2290, {1500, 900}, 3),
      chartRow("FidoNet", ymd(2025, 3, 8), 815, {700, 600}, 5),
  };
  // The text is kept as well as written to the file, because the colours to look for are read from
  // it further down.
  const std::string svg = renderTrendChart(rows, flags);
  const fs::path chart = writeChart("chart.svg", svg);
  const fs::path png = dir_.path() / "chart.png";

  ChildLaunch draw;
  // 277 / 25.4 * 96 is 1046.9 and 190 / 25.4 * 96 is 718.1, hence a window of 1047 by 718. A
  // change of the chart's size has to be carried over to the window and to the two checks of the
  // picture's size.
  draw.program = chromium->string();
  // 277 x 190 mm at 96 dots per inch.
  draw.arguments = {"--headless",
                    "--no-sandbox",
                    "--disable-gpu",
                    "--hide-scrollbars",
                    "--user-data-dir=" + (dir_.path() / "profile").string(),
                    "--window-size=1047,718",
                    "--screenshot=" + png.string(),
                    "file://" + chart.string()};
  // With its home and its profile both in the test's directory, the browser does not pick up the
  // settings of whoever runs the test.
  draw.environment["HOME"] = dir_.path().string();
  draw.timeout = std::chrono::seconds(120);
  const ChildResult drawn = runChild(draw);
  ASSERT_EQ(drawn.exitStatus, 0) << drawn.errors;
  // A status of 0 does not prove that a picture was written. Without this check the missing file
  // would show up later, as a Python traceback.
  ASSERT_TRUE(fs::exists(png)) << drawn.errors;

  // The series' colours, as the polylines have them.
  std::vector<std::string> colours;
  // The 9 is the length of ` stroke="`, and the seven characters after it are "#rrggbb". The
  // pattern does not match stroke-width or stroke-dasharray. The search runs on from the
  // polyline's start, so it relies on each polyline having a stroke of its own.
  for (std::size_t at = svg.find("<polyline"); at != std::string::npos;
       at = svg.find("<polyline", at + 1)) {
    const std::size_t stroke = svg.find(" stroke=\"", at) + 9;
    colours.push_back(svg.substr(stroke, 7));
  }
  // A polyline that is not a series, or a series without one, ends the test here.
  ASSERT_EQ(colours.size(), chartSeriesNames(flags).size());
  std::vector<std::string> arguments = {png.string()};
  arguments.insert(arguments.end(), colours.begin(), colours.end());
  const ChildResult counted = runPython(countColours, arguments);
  ASSERT_EQ(counted.exitStatus, 0) << counted.errors;
  // The script prints the size first and then pairs of colour and count; >> passes over blanks and
  // line ends alike.
  std::istringstream in(counted.output);
  int width = 0;
  int height = 0;
  in >> width >> height;
  EXPECT_EQ(width, 1047);
  EXPECT_EQ(height, 718);
  std::map<std::string, long> pixels;
  for (std::string colour; in >> colour;) in >> pixels[colour];
  // The script counts exact matches, so pixels blended at a line's edge do not count. The limit of
  // 20 therefore lies far below the 147 pixels of a whole swatch.
  for (const std::string& colour : colours) {
    // A swatch alone is 13 mm of 1 mm line: some 49 by 3 pixels.
    EXPECT_GT(pixels[colour], 20) << colour << " is not in the picture";
  }
}

}  // namespace
}  // namespace hscompare
