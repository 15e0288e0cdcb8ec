// JSON objects that name a key twice: a parser keeps one of the values without a word, so
// the files we read refuse them.
#pragma once

#include <string>

namespace morvane::settings {

/// The first key that an object of the JSON `text` gives more than once, or "" when every
/// object names each key once (or the text is not JSON: the caller's parse says so).
/// `comments`: the text may hold comments, as the caller's parse allows.
std::string RepeatedJsonKey(const std::string& text, bool comments);

}  // namespace morvane::settings
