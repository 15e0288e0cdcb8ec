// Holds the C locale for its lifetime, for calls into libics.
#pragma once

#include <clocale>
#include <string>

namespace morvane {

// Holds the C locale while libics reads or writes a file. libics keeps the pointer that
// setlocale returns for the current locale and restores it after writing;
// when the process locale is composite (Qt sets the user's locale at
// start-up), that text is freed by libics's own switch to "C" and read
// afterwards. With "C" in force the name is a static one.
class CLocaleScope {
 public:
  CLocaleScope() {
    if (const char* current = std::setlocale(LC_ALL, nullptr)) saved_ = current;
    std::setlocale(LC_ALL, "C");
  }
  ~CLocaleScope() {
    if (!saved_.empty()) std::setlocale(LC_ALL, saved_.c_str());
  }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace morvane
