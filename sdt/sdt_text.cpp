/*
 * Escapes and parses the history lines kept in an SDT setup section. HistorySetupLine escapes a
 * key and a value with EscapeSetupText and wraps them as one line. ParseSetupHistory finds such
 * lines by their start, splits each at the first type mark and undoes the escapes with
 * UnescapeSetupText. EscapeSetupText always escapes ',' and ']', so the first ",S," and the final
 * ']' of a written line can only be separators.
 */
#include "sdt/sdt_text.h"

namespace morvane::sdt {

namespace {

constexpr std::string_view kLineStart = "#MV [";
constexpr std::string_view kTypeMark = ",S,";

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string EscapeSetupText(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // For example, the UTF-8 bytes 0xc3 0xa9 become "\xc3\xa9" and a comma becomes "\x2c"; '#' is
    // escaped too.
    if (u < 0x20 || u > 0x7e || c == '\\' || c == '#' || c == ',' || c == ']') {
      out += "\\x";
      out += kHex[u >> 4];
      out += kHex[u & 0x0f];
    } else {
      out += c;
    }
  }
  return out;
}

bool UnescapeSetupText(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    // An escape needs all four characters "\xHH"; a backslash near the end, or one followed by
    // anything but 'x', is refused.
    if (i + 3 >= text.size() || text[i + 1] != 'x') return false;
    const int hi = HexDigit(text[i + 2]), lo = HexDigit(text[i + 3]);
    if (hi < 0 || lo < 0) return false;
    // Either case of hex digit is accepted, though EscapeSetupText writes only lower case.
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return true;
}

std::string HistorySetupLine(std::string_view key, std::string_view value) {
  return "  " + std::string(kLineStart) + EscapeSetupText(key) + std::string(kTypeMark) +
         EscapeSetupText(value) + "]\r\n";
}

bool ParseSetupHistory(std::string_view setup,
                       std::vector<std::pair<std::string, std::string>>& lines) {
  // Cleared first, so after a false return `lines` holds the pairs that came before the broken
  // line.
  lines.clear();
  std::size_t from = 0;
  while (from < setup.size()) {
    std::size_t end = setup.find('\n', from);
    if (end == std::string_view::npos) end = setup.size();
    std::string_view line = setup.substr(from, end - from);
    from = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    // Lines of other kinds, such as the reader's own parameters, are skipped rather than refused.
    if (line.substr(0, kLineStart.size()) != kLineStart) continue;
    line.remove_prefix(kLineStart.size());
    const std::size_t mark = line.find(kTypeMark);
    // With the start removed, "a,S,b]" has its mark at 1: the key is "a" and the value runs from 4
    // for 6 - 1 - 1 - 3 = 1 character, giving "b".
    if (mark == std::string_view::npos || line.empty() || line.back() != ']') return false;
    std::string key, value;
    if (!UnescapeSetupText(line.substr(0, mark), key) ||
        !UnescapeSetupText(
            line.substr(mark + kTypeMark.size(), line.size() - 1 - mark - kTypeMark.size()),
            value)) {
      return false;
    }
    lines.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

}  // namespace morvane::sdt
