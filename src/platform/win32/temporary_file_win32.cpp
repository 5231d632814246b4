#include "platform/win32/temporary_file_win32.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/win32/windows_api.h"

namespace hscompare::win32 {
namespace {

std::mutex guard;
std::vector<std::string> noted;  // the run's temporary files, and those of runs in other threads

}  // namespace

void noteTemporaryFile(const std::string& path) {
  const std::lock_guard<std::mutex> lock(guard);
  noted.push_back(path);
}

void forgetTemporaryFile(const std::string& path) {
  const std::lock_guard<std::mutex> lock(guard);
  const auto found = std::find(noted.begin(), noted.end(), path);
  if (found != noted.end()) noted.erase(found);
}

void removeTemporaryFiles() {
  const std::lock_guard<std::mutex> lock(guard);
  // Each file is open with FILE_SHARE_DELETE: it goes when the ending process closes it.
  for (const std::string& path : noted) DeleteFileA(path.c_str());
  noted.clear();
}

}  // namespace hscompare::win32
