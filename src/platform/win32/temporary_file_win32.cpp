#include "platform/win32/temporary_file_win32.h"

#include <mutex>

#include "platform/win32/windows_api.h"

namespace hscompare::win32 {
namespace {

std::mutex guard;
std::string noted;  // empty when there is none

}  // namespace

void noteTemporaryFile(const std::string& path) {
  const std::lock_guard<std::mutex> lock(guard);
  noted = path;
}

void forgetTemporaryFile() {
  const std::lock_guard<std::mutex> lock(guard);
  noted.clear();
}

void removeTemporaryFile() {
  const std::lock_guard<std::mutex> lock(guard);
  // The file is open with FILE_SHARE_DELETE: it goes when the ending process closes it.
  if (!noted.empty()) DeleteFileA(noted.c_str());
  noted.clear();
}

}  // namespace hscompare::win32
