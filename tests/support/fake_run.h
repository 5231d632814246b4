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
