// Login name, date and time: facts of the system, no backend involved.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/platform.h"

namespace morvane {
namespace {

// Returns an empty string if localtime_r fails, or if the formatted text does not fit the 32-byte
// buffer, because strftime then returns 0.
std::string formatNow(const char* format) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  std::array<char, 32> text{};
  const std::size_t n = std::strftime(text.data(), text.size(), format, &local);
  return std::string(text.data(), n);
}

}  // namespace

// The name comes from the password entry of the effective user ID. sysconf may report no limit
// (-1), so the buffer falls back to 16384 bytes.
int GetCurrentUser(std::string& name) {
  name.clear();
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384U);
  passwd entry{};
  passwd* found = nullptr;
  const int rc = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
  if (rc != 0 || found == nullptr || found->pw_name == nullptr) return UI_ERR_NOT_SUPPORTED;
  name = found->pw_name;
  return UI_OK;
}

// Copies at most bufferSize - 1 bytes and always NUL-terminates. Example: bufferSize 4 and name
// "alice" give "ali", length 3, and UI_OK, because truncation is not an error. A failed lookup
// leaves an empty string and returns the lookup's code.
int GetCurrentUser(char* buffer, int bufferSize, int* length) {
  if (length != nullptr) *length = 0;
  if (buffer == nullptr || bufferSize < 1) return UI_ERR_BAD_VALUE;
  std::string name;
  const int rc = GetCurrentUser(name);
  const std::size_t n = std::min(name.size(), static_cast<std::size_t>(bufferSize - 1));
  std::memcpy(buffer, name.data(), n);
  buffer[n] = '\0';
  if (length != nullptr) *length = static_cast<int>(n);
  return rc;
}

// Month-day-year with four-digit year, ten characters.
std::string DateStr() {
  return formatNow("%m-%d-%Y");
}
std::string TimeStr() {
  return formatNow("%H:%M:%S");
}

}  // namespace morvane
