// A whole platform of fakes for runs in tests: a console fed with piped answers, the in-memory
// file system, a command runner that records the listing, and a clock on 5 March 1994.
#pragma once

#include "platform/fake_clock.h"
#include "platform/fake_command_runner.h"
#include "platform/fake_console.h"
#include "platform/fake_file_system.h"
#include "platform/platform.h"

namespace hscompare::testing {

struct FakePlatform {
  FakeConsole console{/*interactive=*/false};
  FakeFileSystem files;
  FakeCommandRunner commands;
  FakeClock clock{LocalDate{1994, 3, 5}};
  Platform platform{console, files, commands, clock};
};

}  // namespace hscompare::testing
