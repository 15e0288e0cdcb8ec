#include "platform/file_types.h"

#include <algorithm>
#include <cctype>

namespace morvane {
namespace {

bool EndsWithNoCase(const std::string& text, const std::string& tail) {
  if (tail.empty() || tail.size() > text.size()) return false;
  return std::equal(tail.rbegin(), tail.rend(), text.rbegin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// The spellings that name a type's ending: the ending, its last part, and for a TIFF ending
// the same with "tiff".
std::vector<std::string> Spellings(const std::string& ending) {
  std::vector<std::string> forms{ending};
  const std::size_t last = ending.rfind('.');
  if (last != std::string::npos && last > 0) forms.push_back(ending.substr(last));
  for (std::size_t i = 0, n = forms.size(); i < n; ++i) {
    if (EndsWithNoCase(forms[i], ".tif")) forms.push_back(forms[i] + "f");
  }
  return forms;
}

}  // namespace

std::vector<std::string> TypeEndings(const std::string& typeList) {
  std::vector<std::string> endings;
  std::size_t from = 0;
  while (from <= typeList.size()) {
    const std::size_t semi = std::min(typeList.find(';', from), typeList.size());
    std::string pattern = typeList.substr(from, semi - from);
    // A named type: its pattern is in the parentheses.
    if (const std::size_t open = pattern.find('(');
        open != std::string::npos && !pattern.empty() && pattern.back() == ')') {
      pattern = pattern.substr(open + 1, pattern.size() - open - 2);
    }
    std::string ending;
    if (pattern.size() > 2 && pattern[0] == '*' && pattern[1] == '.' &&
        pattern.find_first_of("*?", 1) == std::string::npos) {
      ending = pattern.substr(1);
    }
    if (!pattern.empty()) endings.push_back(ending);
    from = semi + 1;
  }
  return endings;
}

int TypeOfName(const std::string& name, const std::vector<std::string>& endings,
               std::size_t* length) {
  int type = -1;
  std::size_t longest = 0;
  for (std::size_t t = 0; t < endings.size(); ++t) {
    if (endings[t].empty()) continue;
    for (const std::string& form : Spellings(endings[t])) {
      // A bare ending ("a/.tif") is a hidden name, not a name with an ending.
      if (form.size() > longest && name.size() > form.size() && EndsWithNoCase(name, form) &&
          name[name.size() - form.size() - 1] != '/') {
        longest = form.size();
        type = static_cast<int>(t);
      }
    }
  }
  if (length != nullptr) *length = longest;
  return type;
}

std::string WithTypeEnding(const std::string& name, const std::vector<std::string>& endings,
                           int type) {
  std::size_t length = 0;
  const int named = TypeOfName(name, endings, &length);
  // An ending the name has names its type, whatever was chosen.
  const int chosen = named != -1 ? named : type;
  if (chosen < 0 || static_cast<std::size_t>(chosen) >= endings.size()) return name;
  const std::string& own = endings[static_cast<std::size_t>(chosen)];
  if (own.empty()) return name;
  if (named == -1) return name + own;
  if (length == own.size()) return name;  // its own ending, in whatever case it was typed
  return name.substr(0, name.size() - length) + own;
}

std::string WithoutTypeEnding(const std::string& name, const std::vector<std::string>& endings) {
  std::size_t length = 0;
  if (TypeOfName(name, endings, &length) == -1) return name;
  std::string stem = name.substr(0, name.size() - length);
  // What is left of a longer ending whose last part a dialog swapped for another's.
  for (const std::string& ending : endings) {
    const std::size_t last = ending.rfind('.');
    if (last == std::string::npos || last == 0) continue;
    const std::string front = ending.substr(0, last);
    if (stem.size() > front.size() && EndsWithNoCase(stem, front)) {
      return stem.substr(0, stem.size() - front.size());
    }
  }
  return stem;
}

}  // namespace morvane
