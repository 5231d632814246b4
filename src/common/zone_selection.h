// ZoneSelection: which zones a run counts, and how the report names them. Every zone (the report
// says "ALL"), or one zone by its number, named as the operator gave it ("02" selects zone 2 and
// the report shows "02").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace hscompare {

class ZoneSelection {
 public:
  // What the report shows for every zone.
  static constexpr std::string_view allZonesText = "ALL";

  // Every zone.
  ZoneSelection() = default;
  static ZoneSelection allZones() { return {}; }
  // The zone `number`, shown as `text`. Zone 0 is the part of the list before its first zone
  // line (and after a zone line without a number); the dialog and the command line never select
  // it, they take 0 for every zone.
  static ZoneSelection oneZone(std::int16_t number, std::string text) {
    ZoneSelection zone;
    zone.all_ = false;
    zone.number_ = number;
    zone.text_ = std::move(text);
    return zone;
  }

  [[nodiscard]] bool all() const { return all_; }
  // The zone's number; 0 for every zone.
  [[nodiscard]] std::int16_t number() const { return number_; }
  // The zone as the report names it.
  [[nodiscard]] std::string_view text() const { return all_ ? allZonesText : text_; }

  friend bool operator==(const ZoneSelection&, const ZoneSelection&) = default;

 private:
  bool all_ = true;
  std::int16_t number_ = 0;
  std::string text_;  // for one zone
};

}  // namespace hscompare
