/*
 * Formats doubles with std::to_chars, which ignores the process locale, so the decimal point is
 * always '.'. A conversion error gives an empty string instead of partial text.
 */
#include "image/c_format.h"

#include <charconv>

namespace morvane {

namespace {

std::string Format(double value, std::chars_format fmt, int decimals) {
  char buf[400];  // the longest "%f" of a double is about 320 characters
  const auto r = std::to_chars(buf, buf + sizeof buf, value, fmt, decimals);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace

std::string FormatFixed(double value, int decimals) {
  return Format(value, std::chars_format::fixed, decimals);
}

std::string FormatExp(double value, int decimals) {
  return Format(value, std::chars_format::scientific, decimals);
}

std::string FormatExact(double value) {
  char buf[64];
  // Without a format or precision, to_chars writes the shortest text that round-trips, which fits
  // well inside 64 characters.
  const auto r = std::to_chars(buf, buf + sizeof buf, value);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string();
}

}  // namespace morvane
