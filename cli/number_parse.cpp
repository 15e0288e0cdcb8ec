/*
 * Turns command-line text into doubles and bounded 64-bit integers with std::from_chars, so the
 * locale set in main never changes the decimal point, and formats doubles back with enough digits
 * to read back unchanged. Each parser drops one leading '+', then rejects empty, partial or
 * out-of-range text with a message that quotes the text as typed under the caller's name `what`.
 */
#include "cli/number_parse.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace morvane::cli {
namespace {

std::string Quoted(std::string_view text) {
  std::string q;
  q.reserve(text.size() + 2);
  q += '\'';
  q.append(text);
  q += '\'';
  return q;
}

// Drops one leading '+' in front of a digit or a point: from_chars does not take it.
std::string_view WithoutPlus(std::string_view text) {
  // A '+' is dropped only when a non-sign follows it: "+-3" and "++3" keep it, so from_chars fails
  // and they are reported as not a number, and a lone "+" is kept and fails the same way.
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
    return text.substr(1);
  }
  return text;
}

}  // namespace

Problem ParseFiniteDouble(std::string_view text, std::string_view what, double& out) {
  const std::string_view body = WithoutPlus(text);
  double value = 0.0;
  const char* end = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), end, value, std::chars_format::general);
  // Tested before the general failure below, so "1e400" is reported as out of range rather than as
  // not a number.
  if (ec == std::errc::result_out_of_range) {
    return std::string(what) + ": " + Quoted(text) + " is out of range";
  }
  // ptr != end catches trailing text such as "1.5x" or " 2", since from_chars stops at the first
  // character it cannot use.
  if (body.empty() || ec != std::errc() || ptr != end) {
    return std::string(what) + ": " + Quoted(text) + " is not a number";
  }
  // from_chars accepts "inf" and "nan" in general format, so they pass the checks above and are
  // refused only here.
  if (!std::isfinite(value)) {
    return std::string(what) + ": " + Quoted(text) + " is not a finite number";
  }
  out = value;
  return std::nullopt;
}

Problem ParseInteger(std::string_view text, std::string_view what, std::int64_t lo, std::int64_t hi,
                     std::int64_t& out) {
  const std::string_view body = WithoutPlus(text);
  std::int64_t value = 0;
  const char* end = body.data() + body.size();
  const auto [ptr, ec] = std::from_chars(body.data(), end, value);
  const std::string range = std::to_string(lo) + ".." + std::to_string(hi);
  if (ec == std::errc::result_out_of_range) {
    return std::string(what) + ": " + Quoted(text) + " is out of range " + range;
  }
  if (body.empty() || ec != std::errc() || ptr != end) {
    return std::string(what) + ": " + Quoted(text) + " is not a whole number";
  }
  // from_chars reports as out of range only values beyond std::int64_t; the caller's own bounds
  // are checked here, e.g. "0" with lo..hi 1..8192 fails.
  if (value < lo || value > hi) {
    return std::string(what) + ": " + Quoted(text) + " is out of range " + range;
  }
  out = value;
  return std::nullopt;
}

Problem WholeNumberInRange(std::int64_t v, std::string_view what, std::int64_t lo,
                           std::int64_t hi) {
  if (v >= lo && v <= hi) return std::nullopt;
  return std::string(what) + ": '" + std::to_string(v) + "' is out of range " + std::to_string(lo) +
         ".." + std::to_string(hi);
}

std::string FormatNumber(double v) {
  // 17 significant digits with sign, point and exponent take well under 64 characters, so to_chars
  // cannot run out of room.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::general, 17);
  return std::string(buffer, result.ptr);
}

}  // namespace morvane::cli
