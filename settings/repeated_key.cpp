/*
 * Finds a repeated key while parsing, through a callback. A stack holds one key set for each
 * object still open, pushed at its start and popped at its end, so a key is checked only against
 * the other keys of its own object.
 */
#include "settings/repeated_key.h"

#include <nlohmann/json.hpp>
#include <set>
#include <vector>

namespace morvane::settings {

std::string RepeatedJsonKey(const std::string& text, bool comments) {
  using nlohmann::json;
  std::vector<std::set<std::string>> open;  // the keys seen in each object being read
  std::string repeated;
  const json::parser_callback_t watch = [&](int /*depth*/, json::parse_event_t event,
                                            json& parsed) {
    if (event == json::parse_event_t::object_start) {
      open.emplace_back();
    } else if (event == json::parse_event_t::object_end) {
      if (!open.empty()) open.pop_back();
    } else if (event == json::parse_event_t::key && !open.empty() && parsed.is_string()) {
      // insert reports false for a key already in this object, and only the first such key is
      // kept, so {"a":1,"a":2,"b":3,"b":4} gives "a".
      if (!open.back().insert(parsed.get<std::string>()).second && repeated.empty()) {
        repeated = parsed.get<std::string>();
      }
    }
    return true;
  };
  // With exceptions off, text that is not JSON ends the parse without throwing, and any repeat
  // found before the fault is still returned.
  [[maybe_unused]] const json whole = json::parse(text, watch, false, comments);
  return repeated;
}

}  // namespace morvane::settings
