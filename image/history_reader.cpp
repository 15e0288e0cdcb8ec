/*
 * Keeps the first value of each history key and records which keys appear more than once. Every
 * lookup goes through Find, which remembers the first repeated key actually read, so Repeated
 * should be checked after the reads. Number parses with from_chars and then requires the rest of
 * the value to be exactly " unit"; Integer narrows that to a whole number in a range.
 */
#include "image/history_reader.h"

#include <charconv>
#include <cmath>
#include <locale>
#include <sstream>

namespace morvane {

HistoryReader::HistoryReader(const std::vector<std::pair<std::string, std::string>>& lines) {
  for (const auto& [k, v] : lines) {
    // emplace keeps the first value; a later duplicate is dropped but its key is recorded.
    if (!values_.emplace(k, v).second) repeated_.insert(k);
  }
}

HistoryProblem HistoryReader::Number(const std::string& key, const char* unit, double& out) const {
  const auto it = Find(key);
  if (it == values_.end()) return "history line '" + key + "' is missing";
  const std::string& v = it->second;
  const char* end = v.data() + v.size();
  // from_chars ignores the locale and takes no leading space or plus sign. With unit "ns",
  // "1.796875 ns" leaves rest " ns" and passes; "12ns" leaves "ns" and fails.
  const auto r = std::from_chars(v.data(), end, out);
  std::string rest(r.ptr, end);
  const std::string expected = unit[0] != '\0' ? std::string(" ") + unit : std::string();
  // The finite check rejects the "inf" and "nan" spellings that from_chars accepts.
  if (r.ec != std::errc() || !std::isfinite(out) || rest != expected) {
    return "history line '" + key + "' does not hold a number" +
           (unit[0] != '\0' ? std::string(" in ") + unit : std::string()) + ": '" + v + "'";
  }
  return std::nullopt;
}

HistoryProblem HistoryReader::Integer(const std::string& key, const char* unit, long long lo,
                                      long long hi, long long& out) const {
  double v = 0.0;
  if (HistoryProblem p = Number(key, unit, v)) return p;
  // With lo 1 and hi 4096, "2.5" fails as not whole and "5000" as too large; the range test on the
  // double keeps the cast below in range.
  if (v != std::floor(v) || v < static_cast<double>(lo) || v > static_cast<double>(hi)) {
    return "history line '" + key + "' is out of range (" + std::to_string(lo) + ".." +
           std::to_string(hi) + ")";
  }
  out = static_cast<long long>(v);
  return std::nullopt;
}

HistoryProblem HistoryReader::Integers(const std::string& key, std::size_t count,
                                       std::vector<long long>& out) const {
  const auto it = Find(key);
  if (it == values_.end()) return "history line '" + key + "' is missing";
  std::istringstream in(it->second);
  // Counts beyond `count` are not checked, so trailing text after them is allowed.
  in.imbue(std::locale::classic());
  out.assign(count, 0);
  for (std::size_t i = 0; i < count; ++i) {
    if (!(in >> out[i])) return "history line '" + key + "' is malformed";
  }
  return std::nullopt;
}

const std::string* HistoryReader::Text(const std::string& key) const {
  const auto it = Find(key);
  return it == values_.end() ? nullptr : &it->second;
}

std::map<std::string, std::string>::const_iterator HistoryReader::Find(
    const std::string& key) const {
  // Only the first repeated key read is kept; the member is mutable because Find is const.
  if (firstRepeated_.empty() && repeated_.count(key) != 0) firstRepeated_ = key;
  return values_.find(key);
}

}  // namespace morvane
