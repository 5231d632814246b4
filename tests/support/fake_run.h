// One run of the program on the fake platform (platform/fake_platform.h): the listing's
// interpreter is set, the nodelist lies in the in-memory file system under NODELIST.351, the
// answers are typed, and what the run left behind can be looked at.
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/banner.h"
#include "platform/fake_platform.h"
#include "run/dialog_run.h"

namespace hscompare::testing {

// The nodelist the fault tests run on (two systems, in zone 2), and the records lastnl.dat holds
// before a run on it and after one.
inline constexpr std::string_view faultNodelist =
    ";A comment line\r\n"
    "Zone,2,Europe,City,Sysop,1-2,9600,CM\r\n"
    ",2,Two,City,Sysop,1-2,9600,HST,V32b\r\n"
    ",3,Three,City,Sysop,1-3,19200,PEP\r\n";
inline constexpr std::string_view recordBeforeTheRun =
    "\"NODELIST.344\",3,0,0,0,0,0,2,0,0,0,0,0,0\r\n";
inline constexpr std::string_view recordOfTheRun = "\"NODELIST.351\",0,1,0,0,0,0,1,0,0,0,0,0,1\r\n";

struct FakeRun : FakePlatform {
  explicit FakeRun(std::string_view nodelist) {
    commands.environment["COMSPEC"] = "/bin/cmd";
    files.files["NODELIST.351"] = std::string(nodelist);
  }

  // Runs the program with the three answers; returns its exit status.
  int run(std::vector<std::string> answers) {
    console.inputLines.assign(answers.begin(), answers.end());
    return runDialog(platform);
  }

  // What the console shows after the banner.
  [[nodiscard]] std::string afterBanner() const {
    const std::string banner = std::string(dialogBannerLine) + "\n";
    const std::size_t at = console.output.find(banner);
    return at == std::string::npos ? "(no banner) " + console.output
                                   : console.output.substr(at + banner.size());
  }

  // The bytes of a file after the run; nullopt when there is none of that name.
  [[nodiscard]] std::optional<std::string> file(const std::string& name) const {
    const auto it = files.files.find(name);
    if (it == files.files.end()) return std::nullopt;
    return it->second;
  }

  // How often the file system's log holds the entry, e.g. "create report out.txt".
  [[nodiscard]] int logged(std::string_view entry) const {
    const auto& log = files.log();
    return static_cast<int>(std::count(log.begin(), log.end(), entry));
  }
};

}  // namespace hscompare::testing
