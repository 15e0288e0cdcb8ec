// Reading back the key-value history lines the writers in stack_metadata.h and
// classic_history.h put into a file, for rebuilding what made it (--like).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace morvane {

/// A problem with a history line, worded for the user ("history line 'bins' is missing"); none
/// when the line reads well.
using HistoryProblem = std::optional<std::string>;

class HistoryReader {
 public:
  explicit HistoryReader(const std::vector<std::pair<std::string, std::string>>& lines);

  bool Has(const std::string& key) const { return Find(key) != values_.end(); }

  /// The first key read that the history gives more than once: which of its values made the
  /// stack cannot be told, so the file is refused. Keys never read may repeat (the classic
  /// per-region blocks do).
  const std::string* Repeated() const { return firstRepeated_.empty() ? nullptr : &firstRepeated_; }

  /// The leading number of the key's value, followed by " unit" (or by nothing when unit is
  /// empty).
  HistoryProblem Number(const std::string& key, const char* unit, double& out) const;

  /// The same for a whole number in lo..hi.
  HistoryProblem Integer(const std::string& key, const char* unit, long long lo, long long hi,
                         long long& out) const;

  /// `count` whitespace-separated integers at the start of the value.
  HistoryProblem Integers(const std::string& key, std::size_t count,
                          std::vector<long long>& out) const;

  /// The value, or null when the key is missing.
  const std::string* Text(const std::string& key) const;

 private:
  std::map<std::string, std::string>::const_iterator Find(const std::string& key) const;

  std::map<std::string, std::string> values_;
  std::set<std::string> repeated_;
  mutable std::string firstRepeated_;
};

}  // namespace morvane
