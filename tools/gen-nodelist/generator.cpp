/*
 * Builds a synthetic nodelist from a seed and a wanted size and hands the text piece by piece to a
 * sink. The tables at the top hold the raw words and their weights; Generator joins them into
 * lines, going from the header to zones, regions, nets, hubs and nodes. Every line passes through
 * emit(), which counts lines and bytes and sets done_ once the size is reached; the loops above it
 * watch that flag and stop. The random choices all come from one Rng, so adding, dropping or
 * moving a single draw, or changing a table's length or weights, changes the text that follows for
 * the same seed.
 */
#include "generator.h"

#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace hscompare::gen {
namespace {

using Words = std::span<const char* const>;

// Both strings go into the comma-separated lines as they are, so neither may hold a comma; words
// are joined with underscores.
struct Place {
  const char* city;
  const char* phonePrefix;  // country code and area code, joined by '-'
};

// Regions are numbered upwards from firstRegion. firstNet itself is not given to a host, because
// netBlock() adds at least 1 before it writes the first one: with 100, the first host of the zone
// is 101 to 104. The places are a view of one of the static tables, not a copy.
struct ZoneInfo {
  int number;
  const char* name;
  int sharePerMille;  // of the node-bearing lines of the whole list
  int firstRegion;
  int firstNet;
  std::span<const Place> places;
  bool northAmericanPhones;  // NNN-NNNN after the prefix
};

constexpr Place zone1Places[] = {
    {"San_Jose_CA", "1-408"},     {"Sacramento_CA", "1-916"},     {"Los_Angeles_CA", "1-213"},
    {"San_Diego_CA", "1-619"},    {"Seattle_WA", "1-206"},        {"Portland_OR", "1-503"},
    {"Phoenix_AZ", "1-602"},      {"Denver_CO", "1-303"},         {"Dallas_TX", "1-214"},
    {"Houston_TX", "1-713"},      {"Austin_TX", "1-512"},         {"Chicago_IL", "1-312"},
    {"Detroit_MI", "1-313"},      {"Minneapolis_MN", "1-612"},    {"St_Louis_MO", "1-314"},
    {"Atlanta_GA", "1-404"},      {"Miami_FL", "1-305"},          {"Tampa_FL", "1-813"},
    {"Charlotte_NC", "1-704"},    {"Richmond_VA", "1-804"},       {"Baltimore_MD", "1-410"},
    {"Philadelphia_PA", "1-215"}, {"Pittsburgh_PA", "1-412"},     {"New_York_NY", "1-212"},
    {"Boston_MA", "1-617"},       {"Hartford_CT", "1-203"},       {"Cleveland_OH", "1-216"},
    {"Columbus_OH", "1-614"},     {"Indianapolis_IN", "1-317"},   {"Kansas_City_MO", "1-816"},
    {"Omaha_NE", "1-402"},        {"Salt_Lake_City_UT", "1-801"}, {"Albuquerque_NM", "1-505"},
    {"Toronto_ON", "1-416"},      {"Ottawa_ON", "1-613"},         {"Montreal_PQ", "1-514"},
    {"Vancouver_BC", "1-604"},    {"Calgary_AB", "1-403"},        {"Winnipeg_MB", "1-204"},
    {"Halifax_NS", "1-902"},
};

constexpr Place zone2Places[] = {
    {"Hamburg", "49-40"},    {"Berlin", "49-30"},        {"Muenchen", "49-89"},
    {"Koeln", "49-221"},     {"Frankfurt", "49-69"},     {"Stuttgart", "49-711"},
    {"Amsterdam", "31-20"},  {"Rotterdam", "31-10"},     {"Eindhoven", "31-40"},
    {"Brussel", "32-2"},     {"Antwerpen", "32-3"},      {"Paris", "33-1"},
    {"Lyon", "33-78"},       {"London", "44-81"},        {"Manchester", "44-61"},
    {"Edinburgh", "44-31"},  {"Dublin", "353-1"},        {"Stockholm", "46-8"},
    {"Goteborg", "46-31"},   {"Oslo", "47-22"},          {"Kobenhavn", "45-31"},
    {"Helsinki", "358-0"},   {"Tampere", "358-31"},      {"Zuerich", "41-1"},
    {"Bern", "41-31"},       {"Wien", "43-1"},           {"Graz", "43-316"},
    {"Milano", "39-2"},      {"Roma", "39-6"},           {"Torino", "39-11"},
    {"Madrid", "34-1"},      {"Barcelona", "34-3"},      {"Lisboa", "351-1"},
    {"Praha", "42-2"},       {"Warszawa", "48-22"},      {"Budapest", "36-1"},
    {"Moskva", "7-095"},     {"St_Petersburg", "7-812"}, {"Tel_Aviv", "972-3"},
    {"Ljubljana", "386-61"}, {"Athina", "30-1"},
};

constexpr Place zone3Places[] = {
    {"Sydney_NSW", "61-2"},  {"Melbourne_Vic", "61-3"}, {"Brisbane_Qld", "61-7"},
    {"Adelaide_SA", "61-8"}, {"Perth_WA", "61-9"},      {"Hobart_Tas", "61-02"},
    {"Auckland_NZ", "64-9"}, {"Wellington_NZ", "64-4"}, {"Christchurch_NZ", "64-3"},
};

constexpr Place zone4Places[] = {
    {"Buenos_Aires", "54-1"},    {"Cordoba", "54-51"}, {"Sao_Paulo", "55-11"},
    {"Rio_de_Janeiro", "55-21"}, {"Santiago", "56-2"}, {"Montevideo", "598-2"},
    {"Caracas", "58-2"},         {"Lima", "51-14"},    {"Bogota", "57-1"},
    {"Mexico_DF", "52-5"},
};

constexpr Place zone5Places[] = {
    {"Johannesburg_RSA", "27-11"}, {"Cape_Town_RSA", "27-21"}, {"Durban_RSA", "27-31"},
    {"Pretoria_RSA", "27-12"},     {"Harare", "263-4"},        {"Nairobi", "254-2"},
};

constexpr Place zone6Places[] = {
    {"Tokyo", "81-3"},   {"Osaka", "81-6"},   {"Seoul", "82-2"},        {"Hong_Kong", "852"},
    {"Taipei", "886-2"}, {"Singapore", "65"}, {"Kuala_Lumpur", "60-3"}, {"Bangkok", "66-2"},
    {"Beijing", "86-1"}, {"Manila", "63-2"},
};

// The shares add up to 1000. The order matters: zones are written as they stand here, and the last
// entry ignores its share and fills whatever is left of the size.
constexpr std::array zones = {
    ZoneInfo{1, "North_America", 330, 10, 100, zone1Places, true},
    ZoneInfo{2, "Europe", 500, 20, 200, zone2Places, false},
    ZoneInfo{3, "Oceania", 60, 50, 620, zone3Places, false},
    ZoneInfo{4, "Latin_America", 40, 80, 900, zone4Places, false},
    ZoneInfo{5, "Africa", 20, 70, 710, zone5Places, false},
    ZoneInfo{6, "Asia", 50, 60, 740, zone6Places, false},
};

// The name tables are drawn from with equal chance for each entry, so a name is made more frequent
// by listing it twice. As with places, no entry may hold a comma.
constexpr const char* firstNames[] = {
    "John",   "Mike",   "Dave",    "Bob",    "Tom",     "Jim",   "Bill",    "Steve", "Mark",
    "Paul",   "Peter",  "Chris",   "Gary",   "Ken",     "Rick",  "Frank",   "Joe",   "Max",
    "Dan",    "Ron",    "Mary",    "Linda",  "Susan",   "Karen", "Anne",    "Ellen", "Jan",
    "Hans",   "Klaus",  "Juergen", "Pierre", "Marco",   "Lars",  "Erik",    "Kari",  "Jukka",
    "Andrew", "Ian",    "Neil",    "Colin",  "Carlos",  "Jorge", "Hiroshi", "Kenji", "Wei",
    "Pieter", "Stefan", "Thomas",  "Michel", "Giorgio",
};

constexpr const char* lastNames[] = {
    "Smith",    "Johnson",  "Miller",    "Brown",    "Davis",    "Wilson", "Moore",    "Taylor",
    "Anderson", "Thomas",   "Jackson",   "White",    "Harris",   "Martin", "Thompson", "Garcia",
    "Clark",    "Lewis",    "Walker",    "Hall",     "Allen",    "Young",  "King",     "Wright",
    "Hill",     "Scott",    "Green",     "Baker",    "Adams",    "Nelson", "Carter",   "Mitchell",
    "Roberts",  "Turner",   "Phillips",  "Campbell", "Parker",   "Evans",  "Edwards",  "Collins",
    "Mueller",  "Schmidt",  "Schneider", "Fischer",  "Weber",    "Meyer",  "Wagner",   "Becker",
    "de_Vries", "Janssen",  "Peeters",   "Dubois",   "Lefevre",  "Rossi",  "Bianchi",  "Larsen",
    "Nielsen",  "Virtanen", "Korhonen",  "Novak",    "Kowalski", "Ivanov", "Silva",    "Tanaka",
};

constexpr const char* adjectives[] = {
    "Silver", "Golden",   "Midnight", "Lost",    "Electric", "Crystal", "Black",   "Red",
    "Blue",   "Northern", "Southern", "Wild",    "Hidden",   "Flying",  "Digital", "Lunar",
    "Solar",  "Twilight", "Iron",     "Ancient", "Cosmic",   "Thunder", "Emerald", "Rusty",
    "Quiet",  "Frozen",   "Burning",  "Secret",  "Lonely",   "Happy",   "Mad",     "Final",
};

constexpr const char* nouns[] = {
    "Dragon",     "Castle", "Tower",   "Harbor",   "Forest",  "Valley", "Station", "Bridge",
    "Lighthouse", "Garden", "Cave",    "Phoenix",  "Wizard",  "Falcon", "Outpost", "Junction",
    "Frontier",   "Tavern", "Library", "Workshop", "Lab",     "Depot",  "Island",  "River",
    "Mountain",   "Keep",   "Asylum",  "Oasis",    "Dungeon", "Portal", "Nexus",   "Grid",
};

constexpr const char* systemSuffixes[] = {
    "BBS", "Online", "Connection", "Exchange", "Board", "Point", "Systems", "Net",
};

// System names that begin with a flag's letters, as some real systems' names did.
constexpr const char* flagLikeNames[] = {
    "HST_Heaven",  "MAX_Power_BBS", "PEPper_Pot",  "H16_Express",  "ZYXEL_Users_Club",
    "V34_Central", "V32bis_Land",   "CSP_Outpost", "H14_Hideaway",
};

// Used to pad overlong node lines in lengthen(); the user flags of ordinary lines come from
// userFlagBlocks.
constexpr const char* userFlags[] = {
    "ENC", "NEC", "RPK",   "IBN",   "ITN",   "IFC",   "IMI", "ITX",   "IUC",  "IVM",
    "K12", "X75", "V110L", "V110H", "V120L", "V120H", "CDP", "GUUCP", "PING", "NODIFF",
};

// A modem profile: the baud field and the modem flags. "@b", "@t" and "@v" stand for the
// V.32bis, V.32terbo and V.32 flags, written in one of the case mixes of the time.
struct Profile {
  // Relative to the sum of the weights in the table, which need not be a round number.
  int weight;
  const char* baud;
  const char* flags;
};

// The weights add up to 935, so the plain "@b,V42b" at 9600 with weight 300 is drawn for about 32%
// of the node lines. "ISDN" is a marker for flagsField(), not a flag that reaches the list. An
// empty string gives a line with a baud rate and no modem flags.
constexpr Profile profiles[] = {
    {40, "2400", ""},
    {30, "300", "ISDN"},
    {45, "9600", "@v,V42b"},
    {8, "9600", "@v,V42,MNP"},
    {300, "9600", "@b,V42b"},
    {20, "14400", "@b,V42b"},
    {60, "9600", "@b,V42b,VFC"},
    {45, "9600", "V34,V42b"},
    {55, "9600", "@b,V42b,V34,VFC"},
    {15, "28800", "V34,@b,V42b"},
    {50, "9600", "ZYX"},
    {15, "9600", "ZYX,@b,V42b"},
    {5, "19200", "ZYX,@b,V42b"},
    {10, "9600", "ZYX,Z19"},
    {4, "9600", "Z19,@b,V42b"},
    {25, "9600", "@t,@b,V42b"},
    {12, "9600", "@b,V42b,@t,VFC"},
    {15, "9600", "HST"},
    {8, "9600", "HST,V42b"},
    {15, "9600", "HST,H14,V42b"},
    {15, "9600", "H14,@b,V42b"},
    {5, "9600", "HST,H14,@b,V42b"},
    {40, "9600", "HST,H16,@b,V42b"},
    {25, "9600", "H16,@b,V42b"},
    {15, "9600", "H16,V34,@t,VFC"},
    {4, "16800", "HST,H16,@b,V42b"},
    {5, "9600", "PEP,@b,V42b"},
    {3, "19200", "PEP"},
    {2, "9600", "PEP,@v,V42b"},
    {3, "9600", "CSP,@b"},
    {5, "9600", "H96"},
    {2, "9600", "H96,@v,V42b"},
    {3, "9600", "MAX"},
    {1, "9600", "MAX,@b"},
    {30, "9600", ""},
};

// One way of writing a flag or a block of flags, with its relative weight as in Profile.
struct Form {
  int weight;
  const char* text;
};

// The three tables of spellings each add up to 1000, so these weights can be read as per mille:
// "V32b" and "V32B" take 45% each.
constexpr Form v32bForms[] = {{450, "V32b"}, {450, "V32B"}, {70, "v32b"}, {30, "v32B"}};
constexpr Form v32tForms[] = {{780, "V32T"}, {140, "V32t"}, {50, "v32t"}, {30, "v32T"}};
constexpr Form v32Forms[] = {{950, "V32"}, {50, "v32"}};
// Each text is a whole tail for the flags field and may hold several flags. Some put the flag
// straight after the U and others put a comma between, so readers of the list meet both forms.
constexpr Form userFlagBlocks[] = {
    {20, "U,ENC"},       {15, "U,NEC"}, {15, "UV32t"},    {10, "UV32T"}, {15, "UVFC"},
    {10, "U,V110L,X75"}, {8, "UISDNA"}, {5, "U,K12,Z19"}, {2, "U,V34"},
};

// Draws a number below the sum of the weights and walks the table, taking off each weight it
// passes. With v32Forms a draw of 960 is not below 950, becomes 10, and 10 is below 50, so "v32"
// is chosen. The items must not be empty and their weights must add up to more than zero. The
// result refers into the table. Callers name the span type because an array is not converted to a
// span during template deduction.
template <typename T>
const T& pickWeighted(Rng& rng, std::span<const T> items) {
  int total = 0;
  for (const T& item : items) {
    total += item.weight;
  }
  int r = rng.belowInt(total);
  for (const T& item : items) {
    if (r < item.weight) {
      return item;
    }
    r -= item.weight;
  }
  // A draw below the total has always been matched inside the loop; this return gives the function
  // a value on every path.
  return items.back();
}

// Takes exactly one draw. The words must not be empty.
const char* pick(Rng& rng, Words words) {
  return words[rng.below(words.size())];
}

// Sunday comes first because the weekday formula in dateOfDay() gives 0 for Sunday.
const char* const weekdays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                "Thursday", "Friday", "Saturday"};
const char* const months[] = {"January",   "February", "March",    "April",
                              "May",       "June",     "July",     "August",
                              "September", "October",  "November", "December"};

bool isLeap(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "Friday, December 16, 1994" for a day number of a year.
std::string dateOfDay(int year, int dayNumber) {
  static constexpr std::array<int, 12> lengths = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  int yearDays = isLeap(year) ? 366 : 365;
  // Clamping keeps the month walk below inside its table: day 0 is taken as January 1, and day 366
  // of 1995 as December 31.
  if (dayNumber < 1) {
    dayNumber = 1;
  }
  if (dayNumber > yearDays) {
    dayNumber = yearDays;
  }
  // Takes off whole months until the rest fits into one. Day 350 of 1994 loses the 334 days of
  // January to November and leaves 16, with month at 11: December 16.
  int month = 0;
  int day = dayNumber;
  for (;;) {
    int length = lengths[static_cast<std::size_t>(month)] + (month == 1 && isLeap(year) ? 1 : 0);
    if (day <= length) {
      break;
    }
    day -= length;
    ++month;
  }
  // Day of the week (Sakamoto's method).
  static constexpr std::array<int, 12> offsets = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  // January and February count as part of the year before, so that a leap day comes at the end of
  // the counted year. For December 16, 1994 the sum is 1994 + 498 - 19 + 4 + 4 + 16 = 2497, and
  // 2497 % 7 is 5, Friday.
  int y = month < 2 ? year - 1 : year;
  int weekday =
      (y + y / 4 - y / 100 + y / 400 + offsets[static_cast<std::size_t>(month)] + day) % 7;
  return std::string(weekdays[weekday]) + ", " + months[month] + " " + std::to_string(day) + ", " +
         std::to_string(year);
}

// Where one line or field takes several random draws, each draw is made in a statement of its
// own, the last field first. The order of the operands of one expression is the compiler's
// choice (GCC and clang differ), and the bundled sample was made with the fields drawn from the
// right.
class Generator {
 public:
  // Keeps references to the options and the sink, so both must outlive the object.
  Generator(const Options& options, const std::function<void(std::string_view)>& sink)
      : options_(options), sink_(sink), rng_(options.seed) {}

  // The header comes first because its lines count towards the size, and the zones share only what
  // remains. A byte size wins over a line size when both are set.
  void run() {
    header();
    // The size is shared out among the zones by their share of the list; the last zone goes on
    // until the size is reached.
    std::uint64_t total = options_.bytes != 0 ? options_.bytes : options_.lines;
    // The comparison guards the unsigned subtraction, which would wrap round when the header alone
    // has reached the size.
    std::uint64_t planned = total > progress() ? total - progress() : 1;
    for (std::size_t z = 0; z < zones.size() && !done_; ++z) {
      const ZoneInfo& zone = zones[z];
      bool last = z + 1 == zones.size();
      // Whole thousands and the remainder are multiplied apart, so a huge size can't overflow on
      // the way. With 12345 planned and a share of 330 this is 12 * 330 + 345 * 330 / 1000 = 3960
      // + 113 = 4073.
      std::uint64_t quota = planned / 1000 * static_cast<std::uint64_t>(zone.sharePerMille) +
                            planned % 1000 * static_cast<std::uint64_t>(zone.sharePerMille) / 1000;
      if (quota == 0) {
        quota = 1;
      }
      // Taken before the zone's own lines are written, so they count against its quota.
      std::uint64_t start = progress();
      netNumber_ = zone.firstNet;
      zoneBlock(zone);
      // The quota is looked at after the zone block, so even a very small share yields a Zone line
      // unless the list is already full. The last zone leaves this loop only through done_.
      for (int region = zone.firstRegion; !done_ && (last || progress() - start < quota);
           ++region) {
        regionBlock(zone, region, start, quota, last);
      }
    }
    // Sends what is still in the buffer. It runs for an empty list too, so a wanted Ctrl-Z is
    // written even then.
    flush(true);
  }

 private:
  // --- output -------------------------------------------------------------------------------
  // How far the list has come, in the unit of its size: bytes or lines.
  [[nodiscard]] std::uint64_t progress() const { return options_.bytes != 0 ? bytes_ : lines_; }

  // Lines after the end are dropped here, so callers may emit several in a row without looking at
  // done_. The line that reaches the size is still written whole: a list sized by lines is exact,
  // while one sized by bytes may run over. With 1000 bytes wanted and 990 written, a 60-byte line
  // with CRLF ends the list at 1052.
  void emit(const std::string& line) {
    if (done_) {
      return;
    }
    buffer_ += line;
    buffer_ += options_.lfOnly ? "\n" : "\r\n";
    ++lines_;
    bytes_ += line.size() + (options_.lfOnly ? 1 : 2);
    if (options_.bytes != 0 ? bytes_ >= options_.bytes : lines_ >= options_.lines) {
      done_ = true;
    }
    // Pieces are cut between lines, so one may be somewhat longer than 64 KiB.
    if (buffer_.size() >= (1U << 16)) {
      flush(false);
    }
  }

  // The sink gets a view of the buffer, which is cleared right after the call, so a sink must copy
  // what it wants to keep. The Ctrl-Z is not counted in bytes_.
  void flush(bool end) {
    if (end && options_.ctrlZ) {
      buffer_ += '\x1a';
    }
    if (!buffer_.empty()) {
      sink_(buffer_);
    }
    buffer_.clear();
  }

  // --- the parts of the list ----------------------------------------------------------------
  void header() {
    // With neither size set, done_ stops the zone loop before it starts and no line is written.
    if (options_.bytes == 0 && options_.lines == 0) {
      done_ = true;
      return;
    }
    // The number after the colon is drawn at random, not computed from the text of the list. It is
    // the first draw of the run.
    emit(";A FidoNet Nodelist for " + dateOfDay(options_.year, options_.dayNumber) +
         " -- Day number " + std::to_string(options_.dayNumber) + " : " +
         fiveDigits(rng_.below(65536)));
    emit(";A");
    emit(";A A synthetic nodelist, generated with seed " + std::to_string(options_.seed) + ".");
    emit(";A Every system, operator, place and telephone number in it is invented;");
    emit(";A the list may be copied, changed and handed on freely.");
    emit(";A");
    emit(";S");
    emit(";S Changes to your entry go to your network coordinator, who forwards them");
    emit(";S to the region.  Segments received after Wednesday wait for the next week.");
    emit(";S");
  }

  // Zone and region entries have a fixed modem pattern, while hosts and hubs draw theirs. Without
  // a place, entryFields() picks a city from the whole zone.
  void zoneBlock(const ZoneInfo& zone) {
    emit(";S");
    emit(";S Zone " + std::to_string(zone.number) + " -- " + zone.name);
    emit(";S");
    const std::string flags = flagsField("9600", "@b,V42b");
    const std::string entry = entryFields(zone);
    emit("Zone," + std::to_string(zone.number) + "," + zone.name + "," + entry + "," + flags);
  }

  // Writes the Region line and then 3 to 12 nets. The quota is checked before each net, so a zone
  // that is not the last can overrun its quota by the rest of one net, and its final region may
  // have fewer nets than drawn.
  void regionBlock(const ZoneInfo& zone, int region, std::uint64_t zoneStart, std::uint64_t quota,
                   bool lastZone) {
    emit(";");
    const std::string flags = flagsField("9600", "@b,V42b");
    const std::string entry = entryFields(zone);
    const std::string name = regionName(zone);
    emit("Region," + std::to_string(region) + "," + name + "," + entry + "," + flags);
    int nets = 3 + rng_.belowInt(10);
    for (int n = 0; n < nets && !done_; ++n) {
      if (!lastZone && progress() - zoneStart >= quota) {
        return;
      }
      netBlock(zone);
    }
  }

  // Writes a host and then `size` entries, hubs included. The size is 3 to 27, with two occasional
  // additions that can bring it to 225 at most.
  void netBlock(const ZoneInfo& zone) {
    netNumber_ += 1 + rng_.belowInt(4);
    const Place& place = zone.places[rng_.below(zone.places.size())];
    emit(";");
    {
      // The host gets the net's own place, so its city agrees with the city in the net's name.
      const std::string flags = flagsField("9600", randomModemFlags());
      const std::string entry = entryFields(zone, &place);
      const std::string name = netName(place);
      emit("Host," + std::to_string(netNumber_) + "," + name + "," + entry + "," + flags);
    }
    if (rng_.chance(60)) {
      emit(netComment());
    }
    int size = 3 + rng_.belowInt(25);
    if (rng_.chance(350)) {
      size += rng_.belowInt(50);
    }
    if (rng_.chance(50)) {
      size += rng_.belowInt(150);
    }
    int number = 0;
    int hubBase = 0;
    bool hubs = size > 15;
    for (int i = 0; i < size && !done_; ++i) {
      // Nets of more than 15 entries start with hub 100 and open another hub once the numbers pass
      // 80 above the current one. The chance is drawn only when the tests before it fail, so
      // reordering them would shift the later draws.
      if (hubs && (i == 0 || number - hubBase > 80 || rng_.chance(40))) {
        hubBase += 100;
        number = hubBase;
        hubLine(zone, place, hubBase);
        continue;
      }
      // Steps are 1, or 2 to 6 to leave gaps. A number is at most 80 above its hub before the
      // step, hence at most 86 after it, so it never reaches the next hub's number and the numbers
      // in a net keep rising.
      number += rng_.chance(700) ? 1 : 2 + rng_.belowInt(5);
      nodeLine(zone, place, number);
      if (rng_.chance(8)) {
        emit(netComment());
      }
    }
  }

  void hubLine(const ZoneInfo& zone, const Place& place, int number) {
    const std::string flags = flagsField("9600", randomModemFlags());
    const std::string entry = entryFields(zone, &place);
    const std::string name = systemName();
    emit("Hub," + std::to_string(number) + "," + name + "," + entry + "," + flags);
  }

  // An ordinary node has an empty keyword, so its line begins with a comma. Of 1000 draws about 20
  // give Pvt, 15 Hold and 30 Down; Pvt entries alone go without a telephone number.
  void nodeLine(const ZoneInfo& zone, const Place& netPlace, int number) {
    std::string keyword;
    bool unpublished = false;
    int k = rng_.belowInt(1000);
    if (k < 20) {
      keyword = "Pvt";
      unpublished = true;
    } else if (k < 35) {
      keyword = "Hold";
    } else if (k < 65) {
      keyword = "Down";
    }
    // Nodes mostly share the net's city; otherwise the place is drawn from the whole zone, which
    // may give the same city again. The second draw happens only in that case.
    const Place& place = rng_.chance(750) ? netPlace : zone.places[rng_.below(zone.places.size())];
    const std::string phoneField = unpublished ? std::string("-Unpublished-") : phone(zone, place);
    const std::string sysop = sysopName();
    const std::string name = systemName();
    std::string line = keyword + "," + std::to_string(number) + "," + name + "," + place.city +
                       "," + sysop + "," + phoneField + ",";
    const Profile& profile = pickWeighted(rng_, std::span<const Profile>(profiles));
    line += flagsField(profile.baud, profile.flags);
    if (rng_.chance(4)) {
      lengthen(line);
    }
    emit(line);
  }

  // A node line of more than 255 bytes: a long list of user flags, sometimes with a speed flag
  // after the 255th byte.
  void lengthen(std::string& line) {
    // The target is 256 to 425 bytes without the line end. Flags are added whole, so the line may
    // pass it slightly: with a target of 300, a line of 297 bytes takes ",ENC" and stops at 301.
    std::size_t target = 256 + rng_.below(170);
    line += ",U";
    while (line.size() < target) {
      line += ",";
      line += pick(rng_, userFlags);
    }
    // The loop has already brought the line to 256 bytes or more, so a speed flag added here lies
    // wholly beyond the 255th byte.
    if (rng_.chance(400)) {
      line += rng_.chance(500) ? ",V34" : ",HST";
    }
  }

  // --- fields -------------------------------------------------------------------------------
  // City, sysop and phone of a coordinator's entry.
  std::string entryFields(const ZoneInfo& zone, const Place* place = nullptr) {
    // A place that is passed in costs no draw.
    const Place& p = place != nullptr ? *place : zone.places[rng_.below(zone.places.size())];
    const std::string phoneField = phone(zone, p);
    return std::string(p.city) + "," + sysopName() + "," + phoneField;
  }

  // Gathers the flags in four groups and joins them after the baud rate. With "CM" in lead, "XA"
  // in mail and the modem flags "V32b" and "V42b", the most frequent order gives
  // "9600,CM,XA,V32b,V42b". The groups are drawn in a fixed order, whatever order they are written
  // in.
  std::string flagsField(const char* baud, std::string_view modem) {
    std::vector<std::string> lead;
    std::vector<std::string> mail;
    std::vector<std::string> tail;
    bool isdn = modem == "ISDN";
    if (rng_.chance(720)) {
      lead.emplace_back("CM");
    } else if (rng_.chance(300)) {
      lead.emplace_back(rng_.chance(800) ? "MO" : "LO");
    }
    // The bounds add up step by step: 62% XA, 14% XX, 5% XW, 3% XB, 3% XR, 1% XP, and none of them
    // for the remaining 12%.
    int x = rng_.belowInt(1000);
    if (x < 620) {
      mail.emplace_back("XA");
    } else if (x < 760) {
      mail.emplace_back("XX");
    } else if (x < 810) {
      mail.emplace_back("XW");
    } else if (x < 840) {
      mail.emplace_back("XB");
    } else if (x < 870) {
      mail.emplace_back("XR");
    } else if (x < 880) {
      mail.emplace_back("XP");
    }
    if (rng_.chance(20)) {
      mail.emplace_back("MN");
    }
    if (rng_.chance(20)) {
      mail.emplace_back(rng_.chance(500) ? "#02" : "#09");
    }
    // An ISDN line always gets a user flag block that tells its protocol, and below it gets no
    // modem flags, which keeps the marker itself out of the list.
    if (isdn) {
      tail.emplace_back(rng_.chance(700) ? "U,X75" : "U,V110H,X75");
    } else if (rng_.chance(110)) {
      tail.emplace_back(pickWeighted(rng_, std::span<const Form>(userFlagBlocks)).text);
    }
    std::vector<std::string> speed = isdn ? std::vector<std::string>{} : modemFlags(modem);

    std::vector<std::string> all;
    auto add = [&all](const std::vector<std::string>& part) {
      all.insert(all.end(), part.begin(), part.end());
    };
    // Lead, mail, speed in 60 of 100 cases, speed first in 25 and mail first in 15. The user flags
    // come last in every case.
    int order = rng_.belowInt(100);
    if (order < 60) {
      add(lead), add(mail), add(speed);
    } else if (order < 85) {
      add(speed), add(lead), add(mail);
    } else {
      add(mail), add(lead), add(speed);
    }
    add(tail);
    std::string field = baud;
    for (const std::string& flag : all) {
      field += "," + flag;
    }
    return field;
  }

  // Splits the pattern at its commas and replaces each "@" token by a drawn spelling:
  // "@b,V42b,VFC" may become "V32B", "V42b" and "VFC". Other tokens are copied without a draw, and
  // an empty pattern gives no flags.
  std::vector<std::string> modemFlags(std::string_view pattern) {
    std::vector<std::string> flags;
    while (!pattern.empty()) {
      std::size_t comma = pattern.find(',');
      std::string_view token = pattern.substr(0, comma);
      if (token == "@b") {
        flags.emplace_back(pickWeighted(rng_, std::span<const Form>(v32bForms)).text);
      } else if (token == "@t") {
        flags.emplace_back(pickWeighted(rng_, std::span<const Form>(v32tForms)).text);
      } else if (token == "@v") {
        flags.emplace_back(pickWeighted(rng_, std::span<const Form>(v32Forms)).text);
      } else if (!token.empty()) {
        flags.emplace_back(token);
      }
      if (comma == std::string_view::npos) {
        break;
      }
      pattern.remove_prefix(comma + 1);
    }
    return flags;
  }

  // Gives hosts and hubs the flags of a random profile but not its baud rate, since the callers
  // write 9600. Profiles without modem flags and the ISDN one are replaced by "@b,V42b", so these
  // entries always show a modem.
  const char* randomModemFlags() {
    const Profile& profile = pickWeighted(rng_, std::span<const Profile>(profiles));
    std::string_view flags = profile.flags;
    return flags == "ISDN" || flags.empty() ? "@b,V42b" : profile.flags;
  }

  // Apart from a rare name from flagLikeNames, uses one of four shapes with equal chance, such as
  // "The_Silver_Dragon" or "Mueller's_Castle". Each expression holds a single draw; the other
  // words are drawn in statements before it.
  std::string systemName() {
    if (rng_.chance(3)) {
      return pick(rng_, flagLikeNames);
    }
    switch (rng_.belowInt(4)) {
      case 0: {
        const char* noun = pick(rng_, nouns);
        return std::string("The_") + pick(rng_, adjectives) + "_" + noun;
      }
      case 1: {
        const char* suffix = pick(rng_, systemSuffixes);
        const char* noun = pick(rng_, nouns);
        return std::string(pick(rng_, adjectives)) + "_" + noun + "_" + suffix;
      }
      case 2: {
        const char* suffix = pick(rng_, systemSuffixes);
        return std::string(pick(rng_, nouns)) + "_" + suffix;
      }
      default: {
        const char* noun = pick(rng_, nouns);
        return std::string(pick(rng_, lastNames)) + "'s_" + noun;
      }
    }
  }

  std::string sysopName() {
    const char* last = pick(rng_, lastNames);
    return std::string(pick(rng_, firstNames)) + "_" + last;
  }

  std::string regionName(const ZoneInfo& zone) {
    const Place& p = zone.places[rng_.below(zone.places.size())];
    return std::string(p.city) + "_Region";
  }

  std::string netName(const Place& place) {
    static constexpr const char* kinds[] = {"Net", "FidoNet", "Area_Net", "Metro_Net"};
    return std::string(place.city) + "_" + pick(rng_, kinds);
  }

  // North American numbers get three digits and then four, of which the four are drawn first.
  // Elsewhere the prefix is followed by 4 to 7 digits.
  std::string phone(const ZoneInfo& zone, const Place& place) {
    std::string number = place.phonePrefix;
    if (zone.northAmericanPhones) {
      const std::string subscriber = digits(4, false);
      number += "-" + digits(3, true) + "-" + subscriber;
    } else {
      number += "-" + digits(4 + rng_.belowInt(4), true);
    }
    return number;
  }

  std::string digits(int count, bool noLeadingZero) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      int d = rng_.belowInt(10);
      // A leading 0 or 1 is raised to 2 or 3 instead of being drawn again, so each digit costs
      // exactly one draw. That makes 2 and 3 twice as frequent as the others in first place.
      if (i == 0 && noLeadingZero && d < 2) {
        d += 2;
      }
      text += static_cast<char>('0' + d);
    }
    return text;
  }

  // Each text must begin with ";" to be a comment line, since emit() writes it as it stands.
  std::string netComment() {
    static constexpr const char* texts[] = {
        ";S Mail for this net goes through the host during the zone mail hour.",
        ";S New nodes are welcome; ask the host for an application.",
        ";E Please send changes to the net coordinator by Tuesday.",
        ";U Nodes of this net poll the hub each night.",
        ";",
    };
    return pick(rng_, texts);
  }

  // Pads with zeros on the left, 362 to "00362". The value must have at most five digits, or the
  // unsigned subtraction wraps; the caller draws below 65536.
  static std::string fiveDigits(std::uint64_t value) {
    std::string text = std::to_string(value);
    return std::string(5 - text.size(), '0') + text;
  }

  const Options& options_;
  const std::function<void(std::string_view)>& sink_;
  Rng rng_;
  // Finished lines that have not gone to the sink yet.
  std::string buffer_;
  // Both totals cover the whole list, flushed lines included, and the bytes include line ends.
  std::uint64_t lines_ = 0;
  std::uint64_t bytes_ = 0;
  // Once set it stays set; draws may still follow it, but no more lines are added.
  bool done_ = false;
  // The number of the latest host. It is set back for each zone and only rises within one.
  int netNumber_ = 0;
};

}  // namespace

// The sink is called during this call, possibly many times, and not after it returns.
void generate(const Options& options, const std::function<void(std::string_view)>& sink) {
  Generator(options, sink).run();
}

// Holds the whole list in memory; generate() with a sink of its own suits large sizes better.
std::string generateToString(const Options& options) {
  std::string out;
  generate(options, [&out](std::string_view piece) { out += piece; });
  return out;
}

}  // namespace hscompare::gen
