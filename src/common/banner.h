// The program's banner, in the one wording that both places print. Under the listing the dialog
// shows it after three blanks, on the ninth line of the screen:
//
//   "   hscompare 1.0.0 - high-speed protocol comparison for FidoNet nodelists"
//
// and the report's second line is the banner alone:
//
//   "hscompare 1.0.0 - high-speed protocol comparison for FidoNet nodelists"
#pragma once

#include <string_view>

namespace hscompare {

// The dialog's line: three blanks, then the banner.
inline constexpr std::string_view dialogBannerLine =
    "   hscompare " HSCOMPARE_VERSION " - high-speed protocol comparison for FidoNet nodelists";

// The report's second line: the same banner without the blanks.
inline constexpr std::string_view reportBannerLine = dialogBannerLine.substr(3);
static_assert(dialogBannerLine.starts_with("   ") && reportBannerLine.front() == 'h');

}  // namespace hscompare
