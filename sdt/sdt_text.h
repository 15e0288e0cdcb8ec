// The setup section's lines of our own: one key-value pair a line, in printable ASCII only, so
// that readers that decode the section in a Windows code page or search it for their own
// parameters read past them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morvane::sdt {

/// `text` with every byte outside printable ASCII, and '\\', '#', ',' and ']', written as
/// "\xHH".
std::string EscapeSetupText(std::string_view text);

/// The inverse of EscapeSetupText; false for a broken escape.
bool UnescapeSetupText(std::string_view text, std::string& out);

/// One setup line for a history pair: "  #MV [KEY,S,VALUE]\r\n", both escaped.
std::string HistorySetupLine(std::string_view key, std::string_view value);

/// The pairs of the history lines in a setup section's text, in order; other lines are
/// skipped. False for a history line that does not read back.
bool ParseSetupHistory(std::string_view setup,
                       std::vector<std::pair<std::string, std::string>>& lines);

}  // namespace morvane::sdt
