// Holds the C locale while libics reads or writes a header.
#pragma once

#include <clocale>
#include <string>

namespace morvane {

// libics keeps the pointer that setlocale returns for the current locale, switches to "C"
// (which frees the text that pointer points to unless it is the static "C") and restores from
// it afterwards; with "C" already in force that pointer stays valid. The caller's locale comes
// back when the scope ends.
class CLocaleScope {
 public:
  CLocaleScope() {
    const char* current = std::setlocale(LC_ALL, nullptr);
    saved_ = current != nullptr ? current : "C";
    std::setlocale(LC_ALL, "C");
  }
  ~CLocaleScope() { std::setlocale(LC_ALL, saved_.c_str()); }
  CLocaleScope(const CLocaleScope&) = delete;
  CLocaleScope& operator=(const CLocaleScope&) = delete;

 private:
  std::string saved_;
};

}  // namespace morvane
